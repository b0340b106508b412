// The browser's main window: the skinned frame with its tab strip, toolbar and
// address edit, hosting the native windows of every tab's browser.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "UIlib.h"
#include "include/cef_browser.h"

class CCefBrowserEventHandler;
class CDownloadDialog;
class CAddressListWnd;
struct MenuCommandRecord;
struct FavoriteRecord;

// One tab of the main window.
struct TabRecord {
  DuiLib::CControlUI* item = nullptr;    // the tab's CPageTabItemUI; null once it left the strip
  DuiLib::CControlUI* option = nullptr;  // the item's "taboption"; null with the item
  HWND host = nullptr;                   // native host window of the tab's browser
  int browserId = 0;
  CStringW title;
  CStringW url;
  HWND devtoolsWindow = nullptr;
};

class CWndMainFrame : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  CWndMainFrame();
  virtual ~CWndMainFrame();

  LPCTSTR GetWindowClassName() const override;
  LPCTSTR GetSuperClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

  void Notify(DuiLib::TNotifyUI& msg) override;

  // Message handlers; a handler that clears bHandled lets the default run.
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  void RelayoutTabsAfterSize();
  LRESULT OnGetMinMaxInfo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

  void InitWindow();
  void CreateFirstBrowser(RECT area);
  static bool RegisterDevToolsWindowClass();

  // Tabs.
  void AddTab(HWND host, int browserId);
  void SelectTab(DuiLib::CControlUI* option);
  void LayoutTabs();
  LRESULT OnBrowserClosed(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnPageClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnRemoveTab(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  void CloseTabBrowser(TabRecord& record);
  CefRefPtr<CefBrowser> FindBrowserById(int id);
  void UpdateNavigationButtons();
  static void OpenNewTab(CStringW url);

  // Browser events.
  void OnTitleChange(WCHAR* title, int browserId);
  void OnAddressChange(WCHAR* address, int browserId);
  void OnLoadStart(int browserId);
  void OnLoadEnd(int browserId);
  void ShowDevToolsWindow();
  void DockDevTools(HWND window);
  void NavigateCurrentTab(CStringW url);

  // Features that come with the menus, favicons and downloads; each one
  // releases what its message carries.
  void OnDownloadCreated(WPARAM wParam, LPARAM lParam);
  void OnDownloadUpdated(WPARAM wParam, LPARAM lParam);
  void OnBrowserFavicon(char* url, int browserId);
  void OnFaviconReady(WPARAM record);
  void OnAddFavorite();
  void OnMenuCommand(MenuCommandRecord* record);

  // Close request and message dialog.
  void RequestClose();
  int ShowMessageDialog(const CStringW& text, int mode);

  // Address bar, main menu and favourites menu.
  bool OnAddressBarNotify(DuiLib::TNotifyUI& msg);
  // "toolmenu", "toolfav", "favmenu_item_delete", "itemclick", "itemhover".
  bool OnMenuNotify(DuiLib::TNotifyUI& msg);
  void OpenMainMenu();
  void OpenFavoritesMenu();
  void FillFavoritesMenu(DuiLib::CMenuWnd* menu);
  // The kept favourites menu while its window is open, else null.
  DuiLib::CMenuWnd* OpenFavoritesMenuWindow() const;
  void AddCurrentPageToFavorites();
  void ApplySkinItem(const CStringW& skin);
  void ShowAboutBox();
  static bool IsSkinItem(const CStringW& name);

  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }
  const std::vector<TabRecord*>& GetTabs() const { return m_tabs; }
  TabRecord* GetCurrentTab() const { return m_currentTab; }
  DuiLib::CEditUI* GetAddressEdit() const { return m_addressEdit; }
  DuiLib::CControlUI* GetBackground() const { return m_background; }

  enum class Look { kNormal, kMaximized };
  void ApplyLook(Look look);

 protected:
  TabRecord* FindTab(int browserId) const;
  void SelectTabOption(TabRecord* record);
  // Takes a record out of the list and its item out of the strip; the
  // record stays allocated (the current tab may still name it).
  void UnlistTab(TabRecord* record);
  void RemoveTabItem(TabRecord* record);
  void PumpAfterSizeCommand();
  void DoToolbarCommand(const DuiLib::CDuiString& name);
  void FocusAndSelectAddress();
  // The favourite an element of the open favourites menu shows, or null.
  FavoriteRecord* FavoriteOf(DuiLib::CMenuElementUI* element) const;
  LRESULT DefaultHandling(UINT uMsg, WPARAM wParam, LPARAM lParam);

  CefRefPtr<CCefBrowserEventHandler> m_frameClient;
  DuiLib::CControlUI* m_background = nullptr;
  CAddressListWnd* m_addressListWnd = nullptr;
  DuiLib::CEditUI* m_addressEdit = nullptr;
  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CContainerUI* m_tabStrip = nullptr;
  std::vector<TabRecord*> m_tabs;
  TabRecord* m_currentTab = nullptr;
  CDownloadDialog* m_downloadDialog = nullptr;
  DuiLib::CControlUI* m_closeBtn = nullptr;
  DuiLib::CControlUI* m_maxBtn = nullptr;
  DuiLib::CControlUI* m_restoreBtn = nullptr;
  DuiLib::CControlUI* m_minBtn = nullptr;
  DuiLib::CControlUI* m_backBtn = nullptr;
  DuiLib::CControlUI* m_forwardBtn = nullptr;
  DuiLib::CControlUI* m_homeBtn = nullptr;
  DuiLib::CControlUI* m_refreshBtn = nullptr;

  // Records taken out of the list, kept until the window goes.
  std::vector<std::unique_ptr<TabRecord>> m_records;
  // Cleared when the window is destroyed; lets a pump notice it.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  bool m_destroying = false;
  // The last favourites menu opened; replaced (and deleted) at each opening.
  std::unique_ptr<DuiLib::CMenuWnd> m_favoritesMenu;
};


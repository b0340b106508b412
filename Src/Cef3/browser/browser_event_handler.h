// The engine client of every browser the main window hosts: tabs, pages a
// page opened (page popups, hosted as tabs too) and developer tools. It never
// touches the main window's controls; it reports with window messages and
// keeps the process-wide browser lists.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "include/cef_client.h"

// The main window, target of every message; set before any browser exists.
extern HWND MainWindowHandle;
// What the next created browser is: 1 a tab, 0 a page popup, 2 developer tools.
extern std::atomic<int> NewWindowMode;
// Set when the application closes; running favicon downloads stop.
extern std::atomic<bool> AppClosing;

// Guarded by BrowserListsLock; readers on any thread act on copies.
extern std::vector<CefRefPtr<CefBrowser>> TabBrowsers;
extern std::vector<CefRefPtr<CefBrowser>> PopupBrowsers;
extern std::vector<int> PopupBrowserIds;
extern std::vector<HWND> BrowserHostWindows;
extern std::mutex BrowserListsLock;

// Close preferences pages set from script, by browser id; entries are never
// removed. Guarded by ClosePreferencesLock.
extern std::map<int, CStringW> CloseAskTexts;
extern std::map<int, int> CloseToMinModes;
extern std::map<int, bool> ProhibitCloseFlags;
extern std::mutex ClosePreferencesLock;

// Context-menu commands of the main-window client.
enum {
  MENU_ID_SHOW_DEVTOOLS = MENU_ID_USER_FIRST + 1,    // 26501
  MENU_ID_OPEN_IN_NEW_TAB = MENU_ID_USER_FIRST + 2,  // 26502
  MENU_ID_ADD_FAVORITE = MENU_ID_USER_FIRST + 3,     // 26503
};

extern const char kDevToolsUrl[];

class CCefBrowserEventHandler : public CefClient,
                                public CefDisplayHandler,
                                public CefLoadHandler,
                                public CefLifeSpanHandler,
                                public CefContextMenuHandler,
                                public CefDownloadHandler,
                                public CefKeyboardHandler {
 public:
  CCefBrowserEventHandler() {}

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefDisplayHandler
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnFaviconURLChange(CefRefPtr<CefBrowser> browser, const std::vector<CefString>& icon_urls) override;

  // CefLoadHandler
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name, WindowOpenDisposition target_disposition,
                     bool user_gesture, const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int command_id,
                            EventFlags event_flags) override;

  // CefDownloadHandler
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefKeyboardHandler
  bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event) override;

  // Closes every listed browser, tabs first; callable from any thread.
  void CloseAllBrowsers(bool force_close);

  // Installed on the host window of every page popup.
  static LRESULT CALLBACK PopupHostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Changes the main window's state for the page call "showWindow".
  static void ShowMainWindow(int state);

 private:
  IMPLEMENT_REFCOUNTING(CCefBrowserEventHandler);
};

// The download callbacks belong to the download manager; it installs them
// here. Without them a download is not started.
struct BrowserDownloadHooks {
  void (*before_download)(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString&,
                          CefRefPtr<CefBeforeDownloadCallback>) = nullptr;
  void (*download_updated)(HWND, CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                           CefRefPtr<CefDownloadItemCallback>) = nullptr;
};
void SetBrowserDownloadHooks(const BrowserDownloadHooks& hooks);

// The error page shown for a failed load (HTML-escaped address and text).
CefString BuildLoadErrorPage(int errorCode, const CefString& errorText, const CefString& failedUrl);

// The popup menu: CMenuWnd is a top-level popup window built from a menu skin
// (a <Menu> of <MenuElement> items), placed at a point by an alignment.
// A press outside it, Esc, or losing the focus closes it. An enabled item
// that opens no sub-menu, when chosen, turns its check over and posts
// WM_MENU_COMMAND with a MenuCommandRecord to the window of the paint manager
// the menu was opened for. "click", "valuechanged", "itemhover" and
// "itemclick" raised inside a menu go on to that manager's notifiers too.
//
// A skin: <Window> (fonts as any skin) holding one <Menu> (a list: its
// attributes, width, inset, bkimage...) of <MenuElement> items (a row's
// attributes and text, textcolor, hottextcolor, disabledtextcolor, font,
// textpadding, align, endellipsis, icon, checkimage, checked, userdata). An
// item holding <MenuElement>s opens them as a sub-menu beside the menu.
// Keys: Up/Down move, Right/Enter open a sub-menu, Enter chooses, Left
// closes a sub-menu, Esc closes the menus.
//
// Ownership: a CMenuWnd belongs to whoever created it with new and is
// deleted by that owner, whether its window is still open (deleting closes
// it) or already gone; its controls live until then. A menu nobody keeps
// calls SetAutoDelete(true) and deletes itself when its window has gone;
// when Init opened no window (GetHWND() null) it is still the caller's.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <map>

#include "UIBase.h"
#include "UIDlgBuilder.h"
#include "UIList.h"

// A header that defines the message defines the record with it, the same.
#ifndef WM_MENU_COMMAND
// Posted: wParam a MenuCommandRecord* that the receiver deletes, lParam the
// chosen CMenuElementUI (not to be relied on once the menu has closed).
#define WM_MENU_COMMAND (WM_USER + 121)

// The chosen item: one heap object, zero-filled before the copies; each text
// is cut to its field and zero-terminated.
struct MenuCommandRecord {
  WCHAR name[256];       // the item's control name
  WCHAR userData[1024];  // its "userdata"
  WCHAR text[1024];      // its display text
  int32_t checked;       // 1 when the item is now checked, else 0
};
#endif
static_assert(WM_MENU_COMMAND == 0x400 + 121, "menu command number");
static_assert(offsetof(MenuCommandRecord, userData) == 256 * sizeof(WCHAR), "record layout");
static_assert(offsetof(MenuCommandRecord, text) == 1280 * sizeof(WCHAR), "record layout");
static_assert(offsetof(MenuCommandRecord, checked) == 2304 * sizeof(WCHAR), "record layout");

namespace DuiLib {

#define DUI_CTR_MENU (u"Menu")
#define DUI_CTR_MENUELEMENT (u"MenuElement")

// Alignment flags of CMenuWnd::Init: Right puts the menu's right edge at the
// point (it opens to the left), Bottom its bottom edge; otherwise its left
// and top edges are there (Left and Top name those defaults).
enum MenuAlignment {
  eMenuAlignment_Left = 1 << 1,
  eMenuAlignment_Top = 1 << 2,
  eMenuAlignment_Right = 1 << 3,
  eMenuAlignment_Bottom = 1 << 4,
};

// Where a menu of the given size goes: aligned at the point, turned to the
// other side of the point when that side does not fit, and kept inside the
// work area.
RECT CalcMenuRect(POINT pt, SIZE size, DWORD dwAlignment, const RECT& rcWork);

// A new zero-filled record with the texts cut to their fields.
MenuCommandRecord* MakeMenuCommandRecord(LPCTSTR pstrName, LPCTSTR pstrUserData, LPCTSTR pstrText, bool bChecked);
// Posts WM_MENU_COMMAND; when the post fails the record is deleted here.
bool PostMenuCommand(HWND hWnd, MenuCommandRecord* pRecord, LPARAM lParam);

class CMenuWnd;

// The menus open at the moment and the paint manager (and check-state map)
// they were opened with.
class CMenuObserver {
 public:
  static CPaintManagerUI* GetManager();
  static std::map<CDuiString, bool>* GetCheckInfo();
  static bool IsMenuWindow(HWND hWnd);
  static int GetMenuCount();
  // Closes every open menu (posted WM_CLOSE).
  static void CloseAll();

 private:
  friend class CMenuWnd;
  static void Open(CMenuWnd* pMenu, CPaintManagerUI* pManager, std::map<CDuiString, bool>* pCheckInfo);
  static void Closed(CMenuWnd* pMenu);
};

class CMenuUI : public CListUI {
 public:
  CMenuUI();

  LPCTSTR GetClass() const override;  // "MenuUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // Width: the fixed width, else the widest item; height: the items'.
  SIZE EstimateSize(SIZE szAvailable) override;
  // A menu keeps no marked row.
  bool SelectItem(int iIndex, bool bTakeFocus = false) override;
};

class CMenuElementUI : public CListContainerElementUI {
 public:
  CMenuElementUI();

  LPCTSTR GetClass() const override;  // "MenuElementUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // With a check-state map given to the menu, the state lives there under
  // the item's name; else in the item.
  bool GetChecked() const;
  void SetChecked(bool bChecked);
  // An item holding other menu elements opens a sub-menu and issues no
  // command itself.
  bool HasSubMenu() const;
  // Turns the check over, posts the command and closes the menus; false
  // (nothing done) for a disabled item or one with a sub-menu.
  bool Choose();
  // Opens the sub-menu beside the item (once); from the keyboard its first
  // item is lit.
  void OpenSubMenu(bool bByKey = false);
  // The sub-menu has closed: the item stays lit only under the pointer (or
  // when the keys closed it).
  void SubMenuClosed(bool bByKey);

  void DoEvent(TEventUI& event) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;

 protected:
  DWORD m_dwTextColor;
  DWORD m_dwHotTextColor;
  DWORD m_dwDisabledTextColor;
  int m_iFont;
  UINT m_uTextStyle;
  RECT m_rcTextPadding;
  bool m_bChecked;
  CDuiString m_sIcon;
  CDuiString m_sCheckImage;
};

class CMenuWnd : public CWindowWnd, public INotifyUI, public IDialogBuilderCallback {
 public:
  CMenuWnd();
  virtual ~CMenuWnd();

  // Builds the menu from the skin and shows it at point (screen coordinates).
  // pOwner: the item a sub-menu belongs to (null for a menu of its own). A
  // skin that cannot be built opens no window (GetMenuUI is then null).
  void Init(CMenuElementUI* pOwner, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
            std::map<CDuiString, bool>* pMenuCheckInfo = nullptr,
            DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);

  // The menu's item list (the skin's <Menu>), or null.
  CMenuUI* GetMenuUI() const;
  // Fits the window to its items again, keeping it at its point.
  void ResizeMenu();
  void SetAutoDelete(bool bAutoDelete) { m_bAutoDelete = bAutoDelete; }
  // The open sub-menu of an item, or null.
  static CMenuWnd* FindSubMenu(CMenuElementUI* pOwner);
  // Closes the open sub-menus of the items of one menu, but pExcept's.
  static void CloseSubMenusOf(CPaintManagerUI* pManager, CMenuElementUI* pExcept);
  CPaintManagerUI& GetPaintManager() { return m_pm; }
  // Lights the first enabled item (a sub-menu opened from the keyboard).
  void LightFirstItem();

  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(LPCTSTR pstrClass, CPaintManagerUI* pManager) override;

  LPCTSTR GetWindowClassName() const override;  // "MenuWnd"
  UINT GetClassStyle() const override;
  void OnFinalMessage(HWND hWnd) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 protected:
  LRESULT OnCreate();
  bool IsOutside(POINT ptClient) const;
  bool PassToMenuUnder(UINT uMsg, WPARAM wParam, LPARAM lParam);
  bool OnKey(WPARAM vk);
  void MoveHot(CMenuElementUI* pFrom, CMenuElementUI* pTo);
  CControlUI* BuildSubMenu();
  void AdoptOwnerItems(CMenuUI* pMenu);
  void ReturnOwnerItems();

  CPaintManagerUI m_pm;
  CMenuElementUI* m_pOwner;
  CDuiString m_sXml;
  POINT m_ptAnchor;
  DWORD m_dwAlignment;
  bool m_bAutoDelete;
  bool m_bHadFocus;
  bool m_bClosing;
  bool m_bPainted;
  bool m_bInButtonUp;
  bool m_bInInit;
  bool m_bClosedByKey;
  DWORD m_dwActivatedAt;
};

}  // namespace DuiLib

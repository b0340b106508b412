/*
 * Builds pop-up menus out of list controls, each menu or sub-menu in its own top-level window. The
 * open windows register in one shared state, which also holds the caller's manager and check map
 * while a menu is up. Init registers the window and creates it, OnCreate fills and measures it,
 * and HandleMessage then steers pointer, keys, focus and capture between the open menus. A
 * sub-menu borrows the child items of its owner item and must return them before it goes. Choosing
 * an item toggles its check, asks the menus to close and posts a heap record to the main window.
 */
#include "UIMenu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "UIRender.h"

namespace DuiLib {

namespace {

// Used when an item gives no positive height of its own, both in the item's estimate and in the
// menu's.
constexpr int kDefaultItemHeight = 28;
// Measured from the first activation of a menu; see WM_ACTIVATE in HandleMessage.
constexpr DWORD kLateFocusMs = 300;
constexpr UINT WM_MENU_REACTIVATE = WM_APP + 0x121;

// Shared by all menus of the process. Nothing here locks, so menus have to be opened and run on
// one UI thread.
struct MenuState {
  CPaintManagerUI* manager = nullptr;
  // Like manager, borrowed from the caller and never deleted here; both must outlive the open
  // menus.
  std::map<CDuiString, bool>* checkInfo = nullptr;
  // In order of opening. Init adds an entry before its window exists, so an entry may briefly have
  // no window.
  std::vector<CMenuWnd*> open;
  // The keys are moving the light: entering an item opens no sub-menu.
  bool keyMove = false;
};

MenuState& State() {
  static MenuState state;
  return state;
}

// Copies at most units - 1 characters and then terminates, so a 256-unit field keeps 255 of a
// longer string. A null src leaves dst untouched, which is why the caller zeroes the record first.
// units must be at least 1, because the terminator is written in any case.
void CopyCut(WCHAR* dst, size_t units, LPCTSTR src) {
  if (src == nullptr) return;
  size_t n = 0;
  while (n + 1 < units && src[n] != 0) ++n;
  std::memcpy(dst, src, n * sizeof(WCHAR));
  dst[n] = 0;
}

}  // namespace

// ---- placement and the command record --------------------------------------

RECT CalcMenuRect(POINT pt, SIZE size, DWORD dwAlignment, const RECT& rcWork) {
  // Each axis is settled on its own: align to the point, flip to its other side if that side has
  // room, then clamp. With pt.x 1900, width 200 and a work area of 0 to 1920, the left edge starts
  // at 1900, would end at 2100, and flips to 1700.
  LONG cx = size.cx, cy = size.cy;
  LONG left = (dwAlignment & eMenuAlignment_Right) ? pt.x - cx : pt.x;
  LONG top = (dwAlignment & eMenuAlignment_Bottom) ? pt.y - cy : pt.y;
  if (left + cx > rcWork.right && pt.x - cx >= rcWork.left)
    left = pt.x - cx;
  else if (left < rcWork.left && pt.x + cx <= rcWork.right)
    left = pt.x;
  if (top + cy > rcWork.bottom && pt.y - cy >= rcWork.top)
    top = pt.y - cy;
  else if (top < rcWork.top && pt.y + cy <= rcWork.bottom)
    top = pt.y;
  if (left + cx > rcWork.right) left = rcWork.right - cx;
  if (left < rcWork.left) left = rcWork.left;
  // The bottom clamp runs before the top one, so a menu too tall for the work area keeps its top
  // visible: height 1200 in 0 to 1080 gives -120, then 0. The horizontal pair favours the left
  // edge in the same way.
  if (top + cy > rcWork.bottom) top = rcWork.bottom - cy;
  if (top < rcWork.top) top = rcWork.top;
  return RECT{left, top, left + cx, top + cy};
}

// Returns a heap record that owns copies of the strings, so it does not depend on the item that
// made it. The caller owns it until it is handed to PostMenuCommand. Longer strings are cut to the
// field sizes.
MenuCommandRecord* MakeMenuCommandRecord(LPCTSTR pstrName, LPCTSTR pstrUserData, LPCTSTR pstrText, bool bChecked) {
  MenuCommandRecord* rec = new MenuCommandRecord;
  std::memset(rec, 0, sizeof(*rec));
  CopyCut(rec->name, 256, pstrName);
  CopyCut(rec->userData, 1024, pstrUserData);
  CopyCut(rec->text, 1024, pstrText);
  rec->checked = bChecked ? 1 : 0;
  return rec;
}

// Takes over pRecord whatever the result. On true the pointer travels in wParam and is no longer
// freed here; on false it has already been deleted, so the caller must not touch it again.
bool PostMenuCommand(HWND hWnd, MenuCommandRecord* pRecord, LPARAM lParam) {
  if (pRecord == nullptr) return false;
  if (hWnd != nullptr && ::PostMessageW(hWnd, WM_MENU_COMMAND, reinterpret_cast<WPARAM>(pRecord), lParam))
    return true;
  delete pRecord;
  return false;
}

// ---- CMenuObserver -----------------------------------------------------------

CPaintManagerUI* CMenuObserver::GetManager() { return State().manager; }
std::map<CDuiString, bool>* CMenuObserver::GetCheckInfo() { return State().checkInfo; }
int CMenuObserver::GetMenuCount() { return static_cast<int>(State().open.size()); }

bool CMenuObserver::IsMenuWindow(HWND hWnd) {
  // An entry whose window is not created yet could otherwise match a null handle.
  if (hWnd == nullptr) return false;
  for (CMenuWnd* m : State().open)
    if (m->GetHWND() == hWnd) return true;
  return false;
}

// Posts the close instead of destroying, so the list does not change during the loop and the
// caller's menu and items still exist when this returns. The windows go later, when their messages
// are handled.
void CMenuObserver::CloseAll() {
  for (CMenuWnd* m : State().open)
    if (::IsWindow(m->GetHWND())) ::PostMessageW(m->GetHWND(), WM_CLOSE, 0, 0);
}

// Adding the same menu twice keeps one entry, while the manager and check map of the latest call
// replace the earlier ones for every open menu.
void CMenuObserver::Open(CMenuWnd* pMenu, CPaintManagerUI* pManager, std::map<CDuiString, bool>* pCheckInfo) {
  MenuState& s = State();
  if (std::find(s.open.begin(), s.open.end(), pMenu) == s.open.end()) s.open.push_back(pMenu);
  s.manager = pManager;
  s.checkInfo = pCheckInfo;
}

// May be called repeatedly for one menu: window end, destructor and a failed Init all come here,
// and removing an absent entry does nothing.
void CMenuObserver::Closed(CMenuWnd* pMenu) {
  MenuState& s = State();
  s.open.erase(std::remove(s.open.begin(), s.open.end(), pMenu), s.open.end());
  // The manager and the map belong to the caller; hold them only while a
  // menu is open.
  if (s.open.empty()) {
    s.manager = nullptr;
    s.checkInfo = nullptr;
  }
}

// ---- CMenuUI -------------------------------------------------------------------

CMenuUI::CMenuUI() {}

LPCTSTR CMenuUI::GetClass() const { return u"MenuUI"; }

LPVOID CMenuUI::GetInterface(LPCTSTR pstrName) {
  // The cast to the exact class before the conversion to a void pointer matters: callers cast the
  // result straight back to CMenuUI.
  if (_wcsicmp(pstrName, DUI_CTR_MENU) == 0) return static_cast<CMenuUI*>(this);
  return CListUI::GetInterface(pstrName);
}

// Stacks the visible, non-floating items: the height is their sum, the width that of the widest.
// Two items of 28 with child padding 2 and an inset of 4 above and below give 28 + 2 + 28 + 8 =
// 66.
SIZE CMenuUI::EstimateSize(SIZE szAvailable) {
  RECT inset = GetInset();
  int width = 0, height = 0;
  bool first = true;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    if (!item->IsVisible() || item->IsFloat()) continue;
    SIZE sz = item->EstimateSize(szAvailable);
    int cy = item->GetFixedHeight() > 0 ? item->GetFixedHeight() : sz.cy;
    if (cy <= 0) cy = kDefaultItemHeight;
    RECT pad = item->GetPadding();
    // Padding goes between items only, so it is skipped before the first one that counts, even if
    // hidden items precede it.
    if (!first) height += m_iChildPadding;
    first = false;
    height += cy + pad.top + pad.bottom;
    width = std::max<int>(width, sz.cx + pad.left + pad.right);
  }
  SIZE result{width + inset.left + inset.right, height + inset.top + inset.bottom};
  // A fixed size replaces the measured one, then the minimum and last the maximum apply, so the
  // maximum wins when they conflict. Zero means not set.
  if (m_cxyFixed.cx > 0) result.cx = m_cxyFixed.cx;
  if (m_cxyFixed.cy > 0) result.cy = m_cxyFixed.cy;
  if (m_cxyMin.cx > 0 && result.cx < m_cxyMin.cx) result.cx = m_cxyMin.cx;
  if (m_cxyMin.cy > 0 && result.cy < m_cxyMin.cy) result.cy = m_cxyMin.cy;
  if (m_cxyMax.cx > 0 && result.cx > m_cxyMax.cx) result.cx = m_cxyMax.cx;
  if (m_cxyMax.cy > 0 && result.cy > m_cxyMax.cy) result.cy = m_cxyMax.cy;
  return result;
}

// Replaces the list's selection with a plain store of the index; no notification is sent from
// here.
bool CMenuUI::SelectItem(int iIndex, bool) {
  m_iCurSel = iIndex;
  return true;
}

// ---- CMenuElementUI ----------------------------------------------------------------

CMenuElementUI::CMenuElementUI()
    : m_dwTextColor(0),
      m_dwHotTextColor(0),
      m_dwDisabledTextColor(0),
      m_iFont(-1),
      m_uTextStyle(DT_VCENTER | DT_SINGLELINE),
      m_rcTextPadding{24, 0, 12, 0},
      m_bChecked(false) {
  m_cxyFixed.cy = kDefaultItemHeight;
}

LPCTSTR CMenuElementUI::GetClass() const { return u"MenuElementUI"; }

LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName) {
  if (_wcsicmp(pstrName, DUI_CTR_MENUELEMENT) == 0) return static_cast<CMenuElementUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}

// An entry in the caller's map, keyed by item name, outranks the item's own flag. Items with the
// same name therefore share one state. The lookup uses find so that merely asking adds no entry.
bool CMenuElementUI::GetChecked() const {
  if (std::map<CDuiString, bool>* info = CMenuObserver::GetCheckInfo()) {
    auto it = info->find(GetName());
    if (it != info->end()) return it->second;
  }
  return m_bChecked;
}

// Writes both places: the flag serves when there is no map, and the map entry, created if missing,
// carries the state to a later menu opened with the same map.
void CMenuElementUI::SetChecked(bool bChecked) {
  m_bChecked = bChecked;
  if (std::map<CDuiString, bool>* info = CMenuObserver::GetCheckInfo()) (*info)[GetName()] = bChecked;
  Invalidate();
}

bool CMenuElementUI::HasSubMenu() const {
  // Only menu elements among the children count; a label or picture placed inside the item does
  // not make it a parent.
  for (int i = 0; i < GetCount(); ++i)
    if (GetItemAt(i)->GetInterface(DUI_CTR_MENUELEMENT) != nullptr) return true;
  return false;
}

// Returns false and changes nothing for a disabled or hidden item or one holding sub-items.
// Otherwise the check state flips on each choice, and the record reports the new state.
bool CMenuElementUI::Choose() {
  if (!IsEnabled() || !IsVisible() || HasSubMenu()) return false;
  bool checked = !GetChecked();
  SetChecked(checked);
  MenuCommandRecord* rec = MakeMenuCommandRecord(GetName(), GetUserData(), GetText(), checked);
  // Fetched while the menus are still registered, since the shared manager is cleared once the
  // last one has closed.
  CPaintManagerUI* main = CMenuObserver::GetManager();
  HWND target = main ? main->GetPaintWindow() : nullptr;
  // The menus close first: what the command opens is not left under them.
  CMenuObserver::CloseAll();
  PostMenuCommand(target, rec, reinterpret_cast<LPARAM>(this));
  return true;
}

void CMenuElementUI::OpenSubMenu(bool bByKey) {
  if (!HasSubMenu() || m_pManager == nullptr) return;
  if (CMenuWnd* open = CMenuWnd::FindSubMenu(this)) {
    // Opened by the pointer already: the keys go into it.
    if (bByKey && ::IsWindow(open->GetHWND())) {
      ::SetForegroundWindow(open->GetHWND());
      ::SetFocus(open->GetHWND());
      open->LightFirstItem();
    }
    return;
  }
  // Beside the menu's window, its first item level with this one.
  RECT rcWnd;
  ::GetWindowRect(m_pManager->GetPaintWindow(), &rcWnd);
  // The anchor is the right edge of the parent window, raised by the menu's top inset, because the
  // sub-menu adds the same inset above its first item. An item at screen y 332 with inset 4
  // anchors at 328, and the first sub-item lands at 332.
  POINT pt{0, m_rcItem.top};
  ::ClientToScreen(m_pManager->GetPaintWindow(), &pt);
  pt.x = rcWnd.right;
  if (CControlUI* parent = GetParent())
    if (auto* menu = static_cast<CMenuUI*>(parent->GetInterface(DUI_CTR_MENU))) pt.y -= menu->GetInset().top;
  CMenuWnd* sub = new CMenuWnd();
  // Must be set before Init: from then on the window's end deletes the object.
  sub->SetAutoDelete(true);
  sub->Init(this, u"", pt, CMenuObserver::GetManager(), CMenuObserver::GetCheckInfo(),
            eMenuAlignment_Left | eMenuAlignment_Top);
  // The lookup compares addresses only, so sub is used just when it is still registered. Init
  // takes it off the list if no window came up.
  if (bByKey && CMenuWnd::FindSubMenu(this) == sub) sub->LightFirstItem();
}

// Called by the sub-menu while its window is being destroyed. After a close by key the owner stays
// lit, so the arrow keys go on from it. Otherwise it stays lit only if the pointer rests on it,
// and that is ignored while the keys are moving the light.
void CMenuElementUI::SubMenuClosed(bool bByKey) {
  if (!IsHot() || bByKey) return;
  if (!State().keyMove && IsPointerOver()) return;
  m_uButtonState &= ~UISTATE_HOT;
  Invalidate();
}

void CMenuElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER && IsEnabled() && !IsHot()) {
    // Sub-menus of sibling items close first; this item's own is spared. The event then still goes
    // on to the base class.
    CMenuWnd::CloseSubMenusOf(m_pManager, this);
    if (HasSubMenu() && !State().keyMove) OpenSubMenu();
  }
  // Lit while its sub-menu is open.
  if (event.Type == UIEVENT_MOUSELEAVE && CMenuWnd::FindSubMenu(this) != nullptr) return;
  // The release is consumed here wherever it lands, and one outside the item's rectangle does
  // nothing.
  if (event.Type == UIEVENT_BUTTONUP && IsMouseEnabled()) {
    if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) {
      if (HasSubMenu())
        OpenSubMenu();
      else
        Choose();
    }
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN && IsEnabled()) {
    Choose();
    return;
  }
  CListContainerElementUI::DoEvent(event);
}

// Items of a sub-menu are shown in the sub-menu, not inside this item.
void CMenuElementUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CListContainerElementUI::SetPos(rc, bNeedInvalidate);
  // Has to follow the base layout, which would otherwise overwrite it. Nested menu elements shrink
  // to an empty rectangle at the item's corner, while its other children keep their places.
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (child->GetInterface(DUI_CTR_MENUELEMENT) != nullptr) child->SetPos(RECT{rc.left, rc.top, rc.left, rc.top}, false);
  }
}

SIZE CMenuElementUI::EstimateSize(SIZE szAvailable) {
  // A positive fixed width is used as it is. Otherwise the width is text plus left and right
  // padding: 60 pixels of text with the default 24 and 12 give 96.
  SIZE sz{m_cxyFixed.cx, m_cxyFixed.cy > 0 ? m_cxyFixed.cy : kDefaultItemHeight};
  if (sz.cx <= 0) {
    int textWidth = 0;
    if (m_pManager != nullptr && !m_sText.IsEmpty()) {
      // DT_CALCRECT draws nothing and writes the needed size back into rc; the large right edge
      // just leaves room for a long line.
      RECT rc{0, 0, 9999, sz.cy};
      CRenderEngine::DrawText(m_pManager->GetPaintDC(), m_pManager, rc, m_sText, 0, m_iFont,
                              DT_CALCRECT | DT_SINGLELINE);
      textWidth = rc.right - rc.left;
    }
    sz.cx = textWidth + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  (void)szAvailable;
  return sz;
}

// Names match regardless of case and unknown ones go to the base class. Setting "checked" here
// changes the item's own flag only, so an entry in the check map still decides what GetChecked
// returns.
void CMenuElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, u"textcolor") == 0)
    m_dwTextColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"hottextcolor") == 0)
    m_dwHotTextColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"disabledtextcolor") == 0)
    m_dwDisabledTextColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"font") == 0)
    m_iFont = _wtoi(pstrValue);
  else if (_wcsicmp(pstrName, u"textpadding") == 0)
    m_rcTextPadding = ParseRect(pstrValue);
  else if (_wcsicmp(pstrName, u"align") == 0) {
    // All alignment bits are cleared first. DT_LEFT is zero, so a value naming neither centre nor
    // right gives left alignment.
    m_uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (wcsstr(pstrValue, u"center")) m_uTextStyle |= DT_CENTER;
    if (wcsstr(pstrValue, u"right")) m_uTextStyle |= DT_RIGHT;
  } else if (_wcsicmp(pstrName, u"endellipsis") == 0) {
    if (ParseBool(pstrValue))
      m_uTextStyle |= DT_END_ELLIPSIS;
    else
      m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (_wcsicmp(pstrName, u"icon") == 0)
    m_sIcon = pstrValue;
  else if (_wcsicmp(pstrName, u"checkimage") == 0)
    m_sCheckImage = pstrValue;
  else if (_wcsicmp(pstrName, u"checked") == 0)
    m_bChecked = ParseBool(pstrValue);
  else
    CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

void CMenuElementUI::PaintText(HDC hDC) {
  if (m_pManager == nullptr) return;
  // The check mark or the icon sits in the left margin.
  int margin = m_rcTextPadding.left;
  RECT rcMark{m_rcItem.left, m_rcItem.top, m_rcItem.left + (margin > 0 ? margin : 0), m_rcItem.bottom};
  // A check takes the place of the icon, as both use the same margin. Without a check image a tick
  // character is drawn, provided the margin has any width.
  if (GetChecked()) {
    if (!m_sCheckImage.IsEmpty()) {
      CRenderEngine::DrawImageString(hDC, m_pManager, rcMark, m_rcPaint, m_sCheckImage);
    } else if (margin > 0) {
      RECT rc = rcMark;
      CRenderEngine::DrawText(hDC, m_pManager, rc, u"\u2713", m_dwTextColor ? m_dwTextColor : 0xFF202124, m_iFont,
                              DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
  } else if (!m_sIcon.IsEmpty()) {
    CRenderEngine::DrawImageString(hDC, m_pManager, rcMark, m_rcPaint, m_sIcon);
  }
  // Zero stands for "not set" throughout. A disabled item uses its disabled colour or the
  // manager's; others use the hot colour when lit, or their own. If that leaves zero, the owning
  // list's colour is tried and then the manager's default.
  DWORD color = m_dwTextColor;
  if (!IsEnabled())
    color = m_dwDisabledTextColor ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
  else if (IsHot() && m_dwHotTextColor)
    color = m_dwHotTextColor;
  if (color == 0 && m_pOwner) color = m_pOwner->GetListInfo()->dwTextColor;
  if (color == 0) color = m_pManager->GetDefaultFontColor();
  // Comes after the mark, so an item without text still shows its check or icon.
  if (m_sText.IsEmpty()) return;
  RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
}

// ---- CMenuWnd ----------------------------------------------------------------------

CMenuWnd::CMenuWnd()
    : m_pOwner(nullptr),
      m_ptAnchor{0, 0},
      m_dwAlignment(eMenuAlignment_Left | eMenuAlignment_Top),
      m_bAutoDelete(false),
      m_bHadFocus(false),
      m_bClosing(false),
      m_bPainted(false),
      m_bInButtonUp(false),
      m_bInInit(false),
      m_bClosedByKey(false),
      m_dwActivatedAt(0) {}

CMenuWnd::~CMenuWnd() {
  // Cleared first because destroying the window ends in OnFinalMessage, which would otherwise
  // delete the object a second time.
  m_bAutoDelete = false;
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  CMenuObserver::Closed(this);
}

CMenuWnd* CMenuWnd::FindSubMenu(CMenuElementUI* pOwner) {
  for (CMenuWnd* m : State().open)
    if (m->m_pOwner == pOwner && pOwner != nullptr) return m;
  return nullptr;
}

// Closes the sub-menus whose owner items belong to pManager, sparing the one owned by pExcept;
// null spares none. Windows are destroyed at once rather than by a posted close, so the borrowed
// items are back before the caller goes on.
void CMenuWnd::CloseSubMenusOf(CPaintManagerUI* pManager, CMenuElementUI* pExcept) {
  if (pManager == nullptr) return;
  std::vector<CMenuWnd*> open = State().open;
  bool closed = false;
  for (CMenuWnd* m : open) {
    if (m->m_pOwner == nullptr || m->m_pOwner == pExcept || m->m_pOwner->GetManager() != pManager) continue;
    if (::IsWindow(m->GetHWND())) {
      ::DestroyWindow(m->GetHWND());
      closed = true;
    }
  }
  // The menu that held the closed one is the active one again.
  if (closed && pManager->GetPaintWindow() && ::IsWindow(pManager->GetPaintWindow())) {
    ::SetForegroundWindow(pManager->GetPaintWindow());
    ::SetCapture(pManager->GetPaintWindow());
  }
}

void CMenuWnd::Init(CMenuElementUI* pOwner, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
                    std::map<CDuiString, bool>* pMenuCheckInfo, DWORD dwAlignment) {
  m_pOwner = pOwner;
  m_sXml = IS_INTRESOURCE(xml.m_lpstr) ? u"" : xml.m_lpstr;
  m_ptAnchor = point;
  m_dwAlignment = dwAlignment;
  // One menu at a time: a new menu of its own closes the ones still open.
  if (pOwner == nullptr) CMenuObserver::CloseAll();
  // Comes after CloseAll, so the new menu gets no close message itself. Since it is already listed
  // when the old menus finish, their leaving does not clear the shared manager and map.
  CMenuObserver::Open(this, pMainPaintManager, pMenuCheckInfo);
  // A sub-menu belongs to the menu it came out of, a menu to the window it
  // was opened for.
  HWND hOwner = pMainPaintManager ? pMainPaintManager->GetPaintWindow() : nullptr;
  if (pOwner != nullptr && pOwner->GetManager() != nullptr) hOwner = pOwner->GetManager()->GetPaintWindow();
  m_bInInit = true;
  // The window starts as one pixel at the anchor. WM_CREATE is handled inside this call, and
  // ResizeMenu there gives it its real place before it is shown.
  Create(hOwner, u"MenuWnd", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
         point.x, point.y, 1, 1);
  m_bInInit = false;
  if (m_hWnd == nullptr) {
    // No window ever opened: the object is the caller's to delete.
    CMenuObserver::Closed(this);
    return;
  }
  ::ShowWindow(m_hWnd, SW_SHOW);
  ::SetForegroundWindow(m_hWnd);
  ::SetFocus(m_hWnd);
  ::SetCapture(m_hWnd);
}

// Null until a root is attached, and also when the skin's root is not a menu. In that case the
// window is not sized to its content and only the closing keys work.
CMenuUI* CMenuWnd::GetMenuUI() const {
  CControlUI* root = m_pm.GetRoot();
  return root ? static_cast<CMenuUI*>(root->GetInterface(DUI_CTR_MENU)) : nullptr;
}

void CMenuWnd::ResizeMenu() {
  CMenuUI* menu = GetMenuUI();
  if (menu == nullptr || m_hWnd == nullptr) return;
  SIZE sz = menu->EstimateSize(SIZE{0, 0});
  // Keeps an empty menu from asking for a window of zero size.
  if (sz.cx <= 0) sz.cx = 1;
  if (sz.cy <= 0) sz.cy = 1;
  // The primary screen is only the fallback; normally the work area of the monitor nearest the
  // anchor replaces it.
  RECT rcWork{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO mi{};
  mi.cbSize = sizeof(mi);
  if (::GetMonitorInfoW(::MonitorFromPoint(m_ptAnchor, MONITOR_DEFAULTTONEAREST), &mi)) rcWork = mi.rcWork;
  RECT rc = CalcMenuRect(m_ptAnchor, sz, m_dwAlignment, rcWork);
  // A sub-menu with no room on the right opens on the left of its menu.
  if (m_pOwner != nullptr && rc.left < m_ptAnchor.x && m_pOwner->GetManager() != nullptr) {
    RECT rcParent;
    // CalcMenuRect flips around the anchor, which would cover the parent. With a parent at 1600 to
    // 1800, a sub-menu 200 wide and a work area ending at 1920, it returns 1600 to 1800, and this
    // moves it to 1400 to 1600. Without room there either, the overlapping place stays.
    if (::GetWindowRect(m_pOwner->GetManager()->GetPaintWindow(), &rcParent) && rcParent.left - sz.cx >= rcWork.left) {
      rc.left = rcParent.left - sz.cx;
      rc.right = rcParent.left;
    }
  }
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOACTIVATE);
  m_pm.NeedUpdate();
  m_pm.Invalidate();
}

void CMenuWnd::Notify(TNotifyUI& msg) {
  CPaintManagerUI* main = CMenuObserver::GetManager();
  // Forwards events of controls inside the menu to the main window's manager. The second test
  // stops a menu from sending a notification back to itself.
  if (main == nullptr || main == &m_pm) return;
  if (msg.sType == u"click" || msg.sType == u"valuechanged" || msg.sType == u"itemhover" ||
      msg.sType == u"itemclick")
    main->SendNotify(msg, false);
}

CControlUI* CMenuWnd::CreateControl(LPCTSTR pstrClass, CPaintManagerUI*) {
  if (_wcsicmp(pstrClass, DUI_CTR_MENU) == 0) return new CMenuUI();
  if (_wcsicmp(pstrClass, DUI_CTR_MENUELEMENT) == 0) return new CMenuElementUI();
  return nullptr;
}

LPCTSTR CMenuWnd::GetWindowClassName() const { return u"MenuWnd"; }

UINT CMenuWnd::GetClassStyle() const { return CS_DBLCLKS; }

// Deletion must stay the last step, and nothing may use an auto-deleting menu once its window has
// ended.
void CMenuWnd::OnFinalMessage(HWND) {
  CMenuObserver::Closed(this);
  m_hWnd = nullptr;
  // A window that failed while being created: Init still uses the object.
  if (m_bAutoDelete && !m_bInInit) delete this;
}

LRESULT CMenuWnd::OnCreate() {
  m_pm.Init(m_hWnd);
  CControlUI* root = nullptr;
  if (m_pOwner != nullptr) {
    root = BuildSubMenu();
  } else if (!m_sXml.IsEmpty()) {
    CDialogBuilder builder;
    root = builder.Create(STRINGorID(m_sXml.GetData()), nullptr, this, &m_pm);
  }
  // A menu whose skin cannot be built does not open.
  if (root == nullptr && m_pOwner == nullptr) return -1;
  if (root == nullptr) root = new CMenuUI();
  m_pm.AttachDialog(root);
  if (m_pOwner != nullptr) AdoptOwnerItems(static_cast<CMenuUI*>(root));
  m_pm.AddNotifier(this);
  // Measured last: a sub-menu has no items until it has adopted those of its owner.
  ResizeMenu();
  return 0;
}

// A sub-menu looks like the menu its item sits in.
CControlUI* CMenuWnd::BuildSubMenu() {
  CMenuUI* menu = new CMenuUI();
  CControlUI* parent = m_pOwner->GetParent();
  CMenuUI* parentMenu = parent ? static_cast<CMenuUI*>(parent->GetInterface(DUI_CTR_MENU)) : nullptr;
  // The copied look includes inset and child padding, which OpenSubMenu relies on to line up the
  // first item. As a sub-menu is itself a menu, deeper levels inherit the same look.
  if (parentMenu != nullptr) {
    menu->SetBkColor(parentMenu->GetBkColor());
    menu->SetBkImage(parentMenu->GetBkImage());
    menu->SetBorderColor(parentMenu->GetBorderColor());
    menu->SetBorderSize(parentMenu->GetBorderSize());
    menu->SetInset(parentMenu->GetInset());
    menu->SetChildPadding(parentMenu->GetChildPadding());
    if (parentMenu->GetFixedWidth() > 0) menu->SetFixedWidth(parentMenu->GetFixedWidth());
    *menu->GetListInfo() = *parentMenu->GetListInfo();
  }
  return menu;
}

// The sub-menu shows the owner item's own items while it is open; they go
// back to the item when it closes.
void CMenuWnd::AdoptOwnerItems(CMenuUI* pMenu) {
  bool autoDestroy = m_pOwner->IsAutoDestroy();
  // With auto-destroy on, Remove would delete the very items being moved. The former setting is
  // restored afterwards.
  m_pOwner->SetAutoDestroy(false);
  // The index advances only past children that stay, since a removal moves the next one into its
  // place. For label, A, B: the label stays at 0, A leaves index 1, B slides into 1 and leaves
  // too.
  for (int i = 0; i < m_pOwner->GetCount();) {
    CControlUI* item = m_pOwner->GetItemAt(i);
    if (item->GetInterface(DUI_CTR_MENUELEMENT) != nullptr && m_pOwner->Remove(item))
      pMenu->Add(item);
    else
      ++i;
  }
  m_pOwner->SetAutoDestroy(autoDestroy);
}

void CMenuWnd::ReturnOwnerItems() {
  CMenuUI* menu = GetMenuUI();
  if (m_pOwner == nullptr || menu == nullptr) return;
  bool autoDestroy = menu->IsAutoDestroy();
  menu->SetAutoDestroy(false);
  // Taking the first item each time keeps the order among the returned items. A failed Remove ends
  // the loop, which would otherwise never finish.
  while (menu->GetCount() > 0) {
    CControlUI* item = menu->GetItemAt(0);
    if (!menu->Remove(item)) break;
    m_pOwner->Add(item);
  }
  menu->SetAutoDestroy(autoDestroy);
  m_pOwner->NeedUpdate();
}

// Up and Down move the light over the enabled items; Right and Enter open
// the lit item's sub-menu, Enter chooses a plain item; Left and Esc close
// a sub-menu, Esc a menu of its own.
bool CMenuWnd::OnKey(WPARAM vk) {
  CMenuUI* menu = GetMenuUI();
  if (vk == VK_ESCAPE || (vk == VK_LEFT && m_pOwner != nullptr)) {
    if (m_pOwner == nullptr) {
      CMenuObserver::CloseAll();
    } else {
      // Remembered until WM_DESTROY, where it tells the owner item to stay lit.
      m_bClosedByKey = true;
      ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    }
    return true;
  }
  if (menu == nullptr) return false;
  int count = menu->GetCount(), hot = -1;
  for (int i = 0; i < count; ++i) {
    auto* item = static_cast<CMenuElementUI*>(menu->GetItemAt(i)->GetInterface(DUI_CTR_MENUELEMENT));
    if (item != nullptr && item->IsHot()) hot = i;
  }
  // Gives null for separators or other controls and for hidden or disabled items, so the keys skip
  // them.
  auto itemAt = [&](int i) -> CMenuElementUI* {
    CControlUI* c = menu->GetItemAt(i);
    auto* item = c ? static_cast<CMenuElementUI*>(c->GetInterface(DUI_CTR_MENUELEMENT)) : nullptr;
    return item && item->IsVisible() && item->IsEnabled() ? item : nullptr;
  };
  if (vk == VK_UP || vk == VK_DOWN) {
    int step = vk == VK_DOWN ? 1 : -1;
    int i = hot;
    for (int n = 0; n < count; ++n) {
      // Wraps at both ends: with 5 items, Down from 4 gives (4 + 1 + 5) % 5 = 0 and Up from 0
      // gives 4. With nothing lit, Down starts at the first and Up at the last. At most count
      // steps are tried, so a menu without usable items ends the search too.
      i = i < 0 ? (step > 0 ? 0 : count - 1) : (i + step + count) % count;
      if (CMenuElementUI* next = itemAt(i)) {
        MoveHot(hot >= 0 ? itemAt(hot) : nullptr, next);
        return true;
      }
    }
    return true;
  }
  CMenuElementUI* current = hot >= 0 ? itemAt(hot) : nullptr;
  if (current == nullptr) return false;
  if ((vk == VK_RIGHT || vk == VK_RETURN || vk == VK_SPACE) && current->HasSubMenu()) {
    current->OpenSubMenu(true);
    return true;
  }
  // Space acts like Enter, here and for opening a sub-menu.
  if (vk == VK_RETURN || vk == VK_SPACE) {
    current->Choose();
    return true;
  }
  return false;
}

// The light moves as the pointer would move it, but opens no sub-menu.
void CMenuWnd::MoveHot(CMenuElementUI* pFrom, CMenuElementUI* pTo) {
  // While set, an entered item opens no sub-menu, and SubMenuClosed ignores where the pointer
  // rests. It must be cleared before returning, or hovering would stop opening sub-menus.
  State().keyMove = true;
  TEventUI e;
  e.dwTimestamp = ::GetTickCount();
  if (pFrom != nullptr && pFrom != pTo) {
    // Must precede the leave event: an item whose sub-menu is open ignores that event and would
    // stay lit.
    CloseSubMenusOf(&m_pm, nullptr);
    e.Type = UIEVENT_MOUSELEAVE;
    e.pSender = pFrom;
    e.ptMouse = POINT{-10000, -10000};
    pFrom->Event(e);
  }
  if (pTo != nullptr) {
    e.Type = UIEVENT_MOUSEENTER;
    e.pSender = pTo;
    e.ptMouse = POINT{pTo->GetPos().left, pTo->GetPos().top};
    pTo->Event(e);
  }
  State().keyMove = false;
}

// Leaves an already lit item alone; otherwise lights the first visible, enabled one. If there is
// none, MoveHot gets two nulls and sends no event.
void CMenuWnd::LightFirstItem() {
  CMenuUI* menu = GetMenuUI();
  if (menu == nullptr) return;
  CMenuElementUI* lit = nullptr;
  CMenuElementUI* first = nullptr;
  for (int i = 0; i < menu->GetCount(); ++i) {
    auto* item = static_cast<CMenuElementUI*>(menu->GetItemAt(i)->GetInterface(DUI_CTR_MENUELEMENT));
    if (item == nullptr) continue;
    if (item->IsHot()) lit = item;
    if (first == nullptr && item->IsVisible() && item->IsEnabled()) first = item;
  }
  if (lit == nullptr) MoveHot(nullptr, first);
}

// The menu holding the pointer grab sees the pointer over the other open
// menus too: what happens over one of them is that menu's, and the grab
// goes with it.
bool CMenuWnd::PassToMenuUnder(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // The point is in this window's client coordinates and may be negative under capture, hence the
  // signed macros. It goes to screen coordinates and then to those of the other menu before being
  // posted on.
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  if (::PtInRect(&rc, pt)) return false;
  ::ClientToScreen(m_hWnd, &pt);
  HWND under = ::WindowFromPoint(pt);
  if (under == nullptr || under == m_hWnd || !CMenuObserver::IsMenuWindow(under)) return false;
  LRESULT lRes = 0;
  // This menu will not see the pointer leave by itself once the grab has moved, so its manager is
  // told here.
  m_pm.MessageHandler(WM_MOUSELEAVE, 0, 0, lRes);
  ::SetCapture(under);
  ::ScreenToClient(under, &pt);
  ::PostMessageW(under, uMsg, wParam, MAKELPARAM(pt.x, pt.y));
  return true;
}

bool CMenuWnd::IsOutside(POINT ptClient) const {
  RECT rc;
  ::GetClientRect(m_hWnd, &rc);
  if (::PtInRect(&rc, ptClient)) return false;
  POINT pt = ptClient;
  ::ClientToScreen(m_hWnd, &pt);
  HWND under = ::WindowFromPoint(pt);
  return !(under != nullptr && under != m_hWnd && CMenuObserver::IsMenuWindow(under));
}

// Messages handled completely return early; the rest go to the paint manager and, if it declines,
// to the base window.
LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      return OnCreate();
    case WM_ACTIVATE: {
      // Another window of the program became active: the menus close; a
      // sub-menu taking over keeps them. (The focus merely leaving, with no
      // window of ours taking it, is X reverting the focus; a press outside
      // reaches the menu through its grab instead.)
      HWND next = reinterpret_cast<HWND>(lParam);
      if (LOWORD(wParam) != WA_INACTIVE) {
        // Only the first activation starts the clock. If that was at tick 10000, losing activation
        // at 10200 takes the focus back, while at 10300 the menus close. The unsigned difference
        // also holds when the tick count wraps.
        if (!m_bHadFocus) m_dwActivatedAt = ::GetTickCount();
        m_bHadFocus = true;
      } else if (m_bHadFocus && !m_bClosing && next != nullptr && !CMenuObserver::IsMenuWindow(next)) {
        // A focus event the window system still had queued from before the
        // menu opened is no choice of the user's: the menu takes it back.
        if (::GetTickCount() - m_dwActivatedAt < kLateFocusMs)
          ::PostMessageW(m_hWnd, WM_MENU_REACTIVATE, 0, 0);
        else
          CMenuObserver::CloseAll();
      }
      break;
    }
    case WM_MENU_REACTIVATE:
      // The message was posted, so the menu may have begun closing in the meantime.
      if (!m_bClosing) {
        ::SetForegroundWindow(m_hWnd);
        ::SetFocus(m_hWnd);
      }
      return 0;
    case WM_DESTROY: {
      // Set first, so that activation changes caused by the teardown neither close the other menus
      // nor bring this one back.
      m_bClosing = true;
      // Sub-menus give their items back before this menu's items go.
      std::vector<CMenuWnd*> open = State().open;
      for (CMenuWnd* m : open)
        if (m != this && m->m_pOwner != nullptr && m->m_pOwner->GetManager() == &m_pm && ::IsWindow(m->GetHWND()))
          ::DestroyWindow(m->GetHWND());
      // Must happen before the manager sees this message below, while the menu's control tree is
      // still whole.
      ReturnOwnerItems();
      if (m_pOwner != nullptr) m_pOwner->SubMenuClosed(m_bClosedByKey);
      // The menu this one came out of is the active one again (when it goes
      // too, it goes right after).
      if (m_pOwner != nullptr && m_pOwner->GetManager() != nullptr) {
        HWND parent = m_pOwner->GetManager()->GetPaintWindow();
        if (parent != nullptr && ::IsWindow(parent) && ::GetForegroundWindow() == m_hWnd) {
          ::SetForegroundWindow(parent);
          ::SetCapture(parent);
        }
      }
      break;
    }
    case WM_KEYDOWN:
      if (OnKey(wParam)) return 0;
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (PassToMenuUnder(uMsg, wParam, lParam)) return 0;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: {
      // With the pointer captured, a press anywhere else arrives here too.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (PassToMenuUnder(uMsg, wParam, lParam)) return 0;
      if (IsOutside(pt)) {
        // Set before the capture is released, so nothing that follows takes focus or grab back
        // while the posted closes are pending. The press itself is swallowed.
        m_bClosing = true;
        ::ReleaseCapture();
        CMenuObserver::CloseAll();
        return 0;
      }
      break;
    }
    case WM_CAPTURECHANGED:
      // The manager's own release at a button-up is not a lost press.
      if (m_bInButtonUp) return 0;
      break;
    case WM_CLOSE:
      m_bClosing = true;
      if (::GetCapture() == m_hWnd) ::ReleaseCapture();
      break;
    default:
      break;
  }
  LRESULT lRes = 0;
  bool buttonUp = uMsg == WM_LBUTTONUP || uMsg == WM_RBUTTONUP;
  // Releasing the capture sends WM_CAPTURECHANGED straight into this method again, so the flag has
  // to surround the manager's call.
  if (buttonUp) m_bInButtonUp = true;
  bool handled = m_pm.MessageHandler(uMsg, wParam, lParam, lRes);
  if (buttonUp) m_bInButtonUp = false;
  // The manager gives the capture up when a button is released; the menu
  // takes it back so that a press outside still reaches it.
  // The first paint comes once the window is really mapped: grab again then,
  // in case the grab at showing came too early.
  bool regrab = uMsg == WM_PAINT && !m_bPainted;
  if (uMsg == WM_PAINT) m_bPainted = true;
  // After a button-up the grab is retaken only if it was lost; at the first paint it is repeated
  // regardless. A closing or hidden menu must not grab, or it would keep the mouse from other
  // windows.
  if ((uMsg == WM_LBUTTONUP || uMsg == WM_RBUTTONUP || regrab) && !m_bClosing && m_hWnd != nullptr &&
      ::IsWindow(m_hWnd) && ::IsWindowVisible(m_hWnd) && (regrab || ::GetCapture() != m_hWnd))
    ::SetCapture(m_hWnd);
  if (handled) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib

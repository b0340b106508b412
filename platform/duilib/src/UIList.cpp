/*
 * Implements a scrolling vertical list with a single selection, and the row container that goes in
 * it. The list holds the selected index and the scroll offset; a row holds its own index, a
 * selected flag and a pointer to its owner, which the list updates as rows come and go. A click
 * makes the row ask its owner's SelectItem, which flags the old and new rows, scrolls and
 * notifies. Events that a row does not handle go on to the list, so arrow keys work while a row
 * has the focus. Scrolling lays the rows out again at a shifted offset.
 */
#include "UIList.h"

#include "UIRender.h"

namespace DuiLib {

namespace {

// Used when neither a fixed nor an estimated height gives a row a positive size, and as the scroll
// step when the list is empty or its first row has no height yet.
constexpr int kDefaultRowHeight = 24;
constexpr int kWheelStep = 3;  // rows per wheel notch

// A null control gives null, so the result of a failed lookup can be passed straight in. Callers
// test the result, because a list can also hold controls that are not rows.
IListItemUI* AsListItem(CControlUI* pControl) {
  return pControl ? static_cast<IListItemUI*>(pControl->GetInterface(DUI_CTR_ILISTITEM)) : nullptr;
}

}  // namespace

// ---- CListUI -------------------------------------------------------------

CListUI::CListUI() : m_iCurSel(-1), m_iScrollY(0), m_iContentHeight(0), m_dwScrollThumbColor(0x50000000) {}

LPCTSTR CListUI::GetClass() const { return u"ListUI"; }

// The casts matter: callers such as CListContainerElementUI::SetOwner cast the untyped pointer
// straight to the interface they named, so it has to be the address of that very base.
LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
  if (_wcsicmp(pstrName, DUI_CTR_LIST) == 0) return static_cast<CListUI*>(this);
  if (_wcsicmp(pstrName, DUI_CTR_ILIST) == 0) return static_cast<IListUI*>(this);
  if (_wcsicmp(pstrName, DUI_CTR_ILISTOWNER) == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// An index out of range appends. With row 2 selected, inserting at 1 or 2 turns the selection into
// 3, which is still the same row; inserting at 3 leaves it alone.
bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (pControl == nullptr) return false;
  if (iIndex < 0 || iIndex > GetCount()) iIndex = GetCount();
  if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
  if (IListItemUI* item = AsListItem(pControl)) item->SetOwner(this);
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  ReindexFrom(iIndex);
  return true;
}

bool CListUI::Remove(CControlUI* pControl) {
  int iIndex = GetItemIndex(pControl);
  if (iIndex < 0) return false;
  return RemoveAt(iIndex);
}

// Removing the selected row leaves nothing selected and sends no itemselect. Removing an earlier
// one moves the index down: selection 4 becomes 3 when row 1 goes.
bool CListUI::RemoveAt(int iIndex) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr) return false;
  // Done before the base class removes the control, because the pointer may no longer be usable
  // afterwards.
  if (IListItemUI* item = AsListItem(pControl)) item->SetOwner(nullptr);
  if (!CVerticalLayoutUI::RemoveAt(iIndex)) return false;
  if (iIndex == m_iCurSel)
    m_iCurSel = -1;
  else if (iIndex < m_iCurSel)
    --m_iCurSel;
  ReindexFrom(iIndex);
  return true;
}

// Owners, selection and offset are reset while the rows still exist, so code that runs during the
// removal finds no selection pointing at a row that is going.
void CListUI::RemoveAll() {
  for (int i = 0; i < GetCount(); ++i)
    if (IListItemUI* item = AsListItem(GetItemAt(i))) item->SetOwner(nullptr);
  m_iCurSel = -1;
  m_iScrollY = 0;
  CVerticalLayoutUI::RemoveAll();
}

// Rows pass their stored index to the owner when selected, so a stale one would pick the wrong
// row. Rows before the change keep theirs; a negative start means from the first row.
void CListUI::ReindexFrom(int iIndex) {
  for (int i = iIndex < 0 ? 0 : iIndex; i < GetCount(); ++i)
    if (IListItemUI* item = AsListItem(GetItemAt(i))) item->SetIndex(i);
}

TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }

int CListUI::GetCurSel() const { return m_iCurSel; }

// A negative index clears the selection and returns false, without an itemselect. On success the
// old row is unmarked, the index stored, the new row marked, scrolled into view and focused on
// request; itemselect comes last, with the new index in wParam and the old one, or -1, in lParam.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus) {
  // Selecting the current row again sends no itemselect but can still move the focus to it.
  if (iIndex == m_iCurSel) {
    if (bTakeFocus)
      if (CControlUI* cur = GetItemAt(iIndex)) cur->SetFocus();
    return true;
  }
  int iOldSel = m_iCurSel;
  if (iIndex < 0) {
    if (IListItemUI* old = AsListItem(GetItemAt(iOldSel))) old->SetSelectedState(false);
    m_iCurSel = -1;
    return false;
  }
  CControlUI* pControl = GetItemAt(iIndex);
  IListItemUI* item = AsListItem(pControl);
  // Tested before the old row is unmarked, so a refused request changes nothing. A null pControl
  // also gives a null item, so the first test shields the two calls after it.
  if (item == nullptr || !pControl->IsVisible() || !pControl->IsEnabled()) return false;
  if (IListItemUI* old = AsListItem(GetItemAt(iOldSel))) old->SetSelectedState(false);
  m_iCurSel = iIndex;
  item->SetSelectedState(true);
  EnsureVisible(iIndex);
  if (bTakeFocus) pControl->SetFocus();
  if (m_pManager) m_pManager->SendNotify(this, u"itemselect", (WPARAM)iIndex, (LPARAM)iOldSel);
  return true;
}

// Works from the positions of the last layout and makes the smallest move that helps. With a view
// from 100 to 300, a row at 80 to 104 lowers the offset by 20, and one at 290 to 314 raises it by
// 14. While the list has no height yet, nothing moves.
bool CListUI::EnsureVisible(int iIndex) {
  CControlUI* pControl = GetItemAt(iIndex);
  if (pControl == nullptr) return false;
  RECT rcInset = GetInset();
  int viewTop = m_rcItem.top + rcInset.top;
  int viewBottom = m_rcItem.bottom - rcInset.bottom;
  const RECT& rc = pControl->GetPos();
  if (viewBottom <= viewTop || (rc.top >= viewTop && rc.bottom <= viewBottom)) return true;
  if (rc.top < viewTop)
    SetScrollPos(m_iScrollY - (viewTop - rc.top));
  else
    SetScrollPos(m_iScrollY + (rc.bottom - viewBottom));
  return true;
}

// The largest offset that still fills the view: content of 1000 in a view of 200 gives 800, and 0
// means that everything fits. It relies on the content height stored by the last SetPos.
int CListUI::GetScrollRange() const {
  RECT rcInset = GetInset();
  int view = (m_rcItem.bottom - rcInset.bottom) - (m_rcItem.top + rcInset.top);
  int range = m_iContentHeight - view;
  return range > 0 ? range : 0;
}

void CListUI::SetScrollPos(int y) {
  if (y > GetScrollRange()) y = GetScrollRange();
  if (y < 0) y = 0;
  if (y == m_iScrollY) return;
  m_iScrollY = y;
  // The offset takes effect only in the layout, so the rows are placed again within the same
  // rectangle.
  SetPos(m_rcItem);
}

// The step is the height of the first row, whichever row is at the top of the view; SetScrollPos
// stops at the ends.
void CListUI::LineUp() {
  int step = kDefaultRowHeight;
  if (CControlUI* first = GetItemAt(0)) step = first->GetHeight() > 0 ? first->GetHeight() : step;
  SetScrollPos(m_iScrollY - step);
}

void CListUI::LineDown() {
  int step = kDefaultRowHeight;
  if (CControlUI* first = GetItemAt(0)) step = first->GetHeight() > 0 ? first->GetHeight() : step;
  SetScrollPos(m_iScrollY + step);
}

// Rows keep their own height (fixed, else estimated) and take the list's
// width; what does not fit is reached by scrolling.
void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // Goes past the vertical layout's own version to the plain control's, so that the rows are
  // placed by the loop below alone.
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT rcInset = GetInset();
  RECT inner{rc.left + rcInset.left, rc.top + rcInset.top, rc.right - rcInset.right, rc.bottom - rcInset.bottom};
  int width = inner.right - inner.left;
  int content = 0;
  bool first = true;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = child->GetPadding();
    // The fixed height comes first, then the estimate, then the default. The maximum is applied
    // after the minimum, so it wins if the two conflict.
    int cy = child->GetFixedHeight();
    if (cy <= 0) cy = child->EstimateSize(SIZE{width, inner.bottom - inner.top}).cy;
    if (cy <= 0) cy = kDefaultRowHeight;
    if (child->GetMinHeight() > 0 && cy < child->GetMinHeight()) cy = child->GetMinHeight();
    if (child->GetMaxHeight() > 0 && cy > child->GetMaxHeight()) cy = child->GetMaxHeight();
    // The gap goes between rows, not before the first. Content counts from 0 without the offset:
    // with rows of 24, a gap of 2 and an offset of 30, the second row starts at 26 - 30 = -4 from
    // the inner top.
    if (!first) content += m_iChildPadding;
    first = false;
    content += pad.top;
    int top = inner.top + content - m_iScrollY;
    child->SetPos(RECT{inner.left + pad.left, top, inner.right - pad.right, top + cy}, false);
    content += cy + pad.bottom;
  }
  m_iContentHeight = content;
  int range = GetScrollRange();
  // Fewer or shorter rows, or a taller list, can leave the offset past the end. It is cut back and
  // the rows are placed again; with the same heights the second pass finds it within range and the
  // recursion ends.
  if (m_iScrollY > range) {
    m_iScrollY = range;
    SetPos(rc, bNeedInvalidate);
  }
}

// Rows that do not all fit show where the view is with a thin thumb.
RECT CListUI::GetScrollThumbRect() const {
  // The thumb takes the same share of the view as the view takes of the content, but at least 16
  // pixels. With a view of 200, content of 1000 and an offset of 400, it is 40 high and starts 160
  // * 400 / 800 = 80 below the inner top. The early return also keeps zero out of both divisions.
  int range = GetScrollRange();
  if (range <= 0 || m_iContentHeight <= 0) return RECT{0, 0, 0, 0};
  RECT rcInset = GetInset();
  int top = m_rcItem.top + rcInset.top, bottom = m_rcItem.bottom - rcInset.bottom;
  int view = bottom - top;
  int thumb = view * view / m_iContentHeight;
  if (thumb < 16) thumb = 16;
  if (thumb > view) thumb = view;
  int y = top + (view - thumb) * m_iScrollY / range;
  int right = m_rcItem.right - rcInset.right - 2;
  return RECT{right - 4, y, right, y + thumb};
}

void CListUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CVerticalLayoutUI::DoPaint(hDC, rcPaint);
  // Drawn after the rows so that it lies over them. A colour of 0 turns it off, and the empty
  // rectangle returned when all rows fit does not intersect anything.
  RECT thumb = GetScrollThumbRect();
  RECT rcTemp;
  if (m_dwScrollThumbColor != 0 && ::IntersectRect(&rcTemp, &thumb, &rcPaint))
    CRenderEngine::DrawColor(hDC, thumb, m_dwScrollThumbColor);
}

void CListUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CVerticalLayoutUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN: {
      int count = GetCount();
      if (count == 0) break;
      switch (event.chKey) {
        case VK_UP:
          // With nothing selected, Up and Down both start searching at row 0. The focus goes to
          // the selected row, whose DoEvent hands the next arrow key back here.
          SelectItem(FindSelectable(m_iCurSel < 0 ? 0 : m_iCurSel - 1, false), true);
          return;
        case VK_DOWN:
          SelectItem(FindSelectable(m_iCurSel + 1, true), true);
          return;
        case VK_HOME:
          SelectItem(FindSelectable(0, true), true);
          return;
        case VK_END:
          SelectItem(FindSelectable(count - 1, false), true);
          return;
        default:
          break;
      }
      break;
    }
    case UIEVENT_SCROLLWHEEL: {
      // wParam: SB_LINEUP (0) or SB_LINEDOWN (1) in its low word.
      bool up = LOWORD(event.wParam) == 0;
      // One wheel event moves rows of 24 by 72 in all, less when an end is reached.
      for (int i = 0; i < kWheelStep; ++i) up ? LineUp() : LineDown();
      return;
    }
    default:
      break;
  }
  CVerticalLayoutUI::DoEvent(event);
}

// The item values go into the shared list info, which rows read while painting as the fallback for
// what they do not set themselves.
void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, u"itemfont") == 0)
    m_ListInfo.nFont = _wtoi(pstrValue);
  else if (_wcsicmp(pstrName, u"itemalign") == 0) {
    // DT_LEFT is 0, so left alignment is simply the state with the other two bits cleared and
    // needs no case of its own.
    m_ListInfo.uTextStyle &= ~(DT_LEFT | DT_CENTER | DT_RIGHT);
    if (wcsstr(pstrValue, u"center")) m_ListInfo.uTextStyle |= DT_CENTER;
    if (wcsstr(pstrValue, u"right")) m_ListInfo.uTextStyle |= DT_RIGHT;
  } else if (_wcsicmp(pstrName, u"itemendellipsis") == 0) {
    if (ParseBool(pstrValue))
      m_ListInfo.uTextStyle |= DT_END_ELLIPSIS;
    else
      m_ListInfo.uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (_wcsicmp(pstrName, u"itemtextpadding") == 0)
    m_ListInfo.rcTextPadding = ParseRect(pstrValue);
  else if (_wcsicmp(pstrName, u"itemtextcolor") == 0)
    m_ListInfo.dwTextColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itembkcolor") == 0)
    m_ListInfo.dwBkColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itembkimage") == 0)
    m_ListInfo.sBkImage = pstrValue;
  else if (_wcsicmp(pstrName, u"itemselectedtextcolor") == 0)
    m_ListInfo.dwSelectedTextColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itemselectedbkcolor") == 0)
    m_ListInfo.dwSelectedBkColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itemselectedimage") == 0)
    m_ListInfo.sSelectedImage = pstrValue;
  else if (_wcsicmp(pstrName, u"itemhottextcolor") == 0)
    m_ListInfo.dwHotTextColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itemhotbkcolor") == 0)
    m_ListInfo.dwHotBkColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itemhotimage") == 0)
    m_ListInfo.sHotImage = pstrValue;
  else if (_wcsicmp(pstrName, u"itemdisabledtextcolor") == 0)
    m_ListInfo.dwDisabledTextColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itemdisabledbkcolor") == 0)
    m_ListInfo.dwDisabledBkColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"itemlinecolor") == 0)
    m_ListInfo.dwLineColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"scrollthumbcolor") == 0)
    m_dwScrollThumbColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"header") == 0 || _wcsicmp(pstrName, u"vscrollbar") == 0 ||
           _wcsicmp(pstrName, u"hscrollbar") == 0)
    ;  // rows scroll with the wheel and the keys; no header row, no bars
  else
    CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
}

// ---- CListContainerElementUI -----------------------------------------------

CListContainerElementUI::CListContainerElementUI()
    : m_iIndex(-1),
      m_bSelected(false),
      m_uButtonState(0),
      m_pOwner(nullptr),
      m_dwHotBkColor(0),
      m_dwSelectedBkColor(0) {}

LPCTSTR CListContainerElementUI::GetClass() const { return u"ListContainerElementUI"; }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
  if (_wcsicmp(pstrName, DUI_CTR_ILISTITEM) == 0) return static_cast<IListItemUI*>(this);
  if (_wcsicmp(pstrName, DUI_CTR_LISTCONTAINERELEMENT) == 0) return static_cast<CListContainerElementUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CListContainerElementUI::GetControlFlags() const { return UIFLAG_WANTRETURN; }

int CListContainerElementUI::GetIndex() const { return m_iIndex; }
void CListContainerElementUI::SetIndex(int iIndex) { m_iIndex = iIndex; }
IListOwnerUI* CListContainerElementUI::GetOwner() { return m_pOwner; }

// Keeps the owner's interface, so a row can sit in any control that offers it. The row does not
// own this pointer; the list clears it when the row is removed.
void CListContainerElementUI::SetOwner(CControlUI* pOwner) {
  m_pOwner = pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(DUI_CTR_ILISTOWNER)) : nullptr;
}

bool CListContainerElementUI::IsSelected() const { return m_bSelected; }

// With an owner, selecting goes through its SelectItem, which calls back SetSelectedState; setting
// the flag here would leave the list's index behind. Deselecting goes that way only when this row
// is the current one, so it cannot clear another row's selection. Without an owner, just this
// row's flag changes.
bool CListContainerElementUI::Select(bool bSelect) {
  if (!IsEnabled()) return false;
  if (bSelect && m_pOwner != nullptr) return m_pOwner->SelectItem(m_iIndex, false);
  if (!bSelect && m_pOwner != nullptr && m_pOwner->GetCurSel() == m_iIndex) {
    m_pOwner->SelectItem(-1, false);
    return true;
  }
  SetSelectedState(bSelect);
  return true;
}

// Does not tell the owner, because the owner's SelectItem is what calls it; reporting back would
// loop.
void CListContainerElementUI::SetSelectedState(bool bSelected) {
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  Invalidate();
}

// A hidden row may not stay selected, so hiding it clears the list's selection.
void CListContainerElementUI::SetVisible(bool bVisible) {
  CContainerUI::SetVisible(bVisible);
  if (!IsVisible() && m_bSelected && m_pOwner != nullptr) m_pOwner->SelectItem(-1);
}

void CListContainerElementUI::SetEnabled(bool bEnable) {
  CContainerUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

// The result says whether the row could be activated, not whether anyone was told: without a
// manager it is still true.
bool CListContainerElementUI::Activate() {
  if (!IsVisible() || !IsEnabled()) return false;
  if (m_pManager != nullptr) m_pManager->SendNotify(this, u"itemactivate");
  return true;
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner != nullptr)
      m_pOwner->DoEvent(event);
    else
      CContainerUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        Activate();
        Invalidate();
      }
      return;
    case UIEVENT_KEYDOWN:
      if (IsEnabled() && event.chKey == VK_RETURN) {
        Activate();
        Invalidate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      if (IsEnabled()) {
        if (IsItemPress(event)) {
          // Sent before Select, so a handler still reads the former selection from the list. A
          // click on the row already selected sends itemclick but no itemselect.
          if (m_pManager != nullptr) m_pManager->SendNotify(this, u"itemclick");
          Select();
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled() && !IsHot()) {
        m_uButtonState |= UISTATE_HOT;
        if (m_pManager != nullptr) m_pManager->SendNotify(this, u"itemhover");
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      // The row's own leave ends the hover (moving onto one of its controls
      // enters the row again at once); a control of the row leaving only
      // ends it when the pointer left the row too.
      if (IsHot() && (event.pSender == this || !::PtInRect(&m_rcItem, event.ptMouse) || !IsPointerOver())) {
        m_uButtonState &= ~UISTATE_HOT;
        if (m_pManager != nullptr) m_pManager->SendNotify(this, u"itemleave");
        Invalidate();
      }
      return;
    default:
      break;
  }
  // This is how arrow keys and the wheel reach CListUI::DoEvent when a row has the focus or lies
  // under the pointer.
  if (m_pOwner != nullptr)
    m_pOwner->DoEvent(event);
  else
    CContainerUI::DoEvent(event);
}

// Being weak, this default gives way at link time to a strong definition of the same function. By
// itself it lets each press count as a click on the item.
__attribute__((weak)) bool CListContainerElementUI::IsItemPress(const TEventUI&) const { return true; }

void CListContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, u"hotbkcolor") == 0)
    m_dwHotBkColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"selectedbkcolor") == 0)
    m_dwSelectedBkColor = ParseColor(pstrValue);
  else if (_wcsicmp(pstrName, u"hotimage") == 0)
    m_sHotImage = pstrValue;
  else if (_wcsicmp(pstrName, u"selectedimage") == 0)
    m_sSelectedImage = pstrValue;
  else if (_wcsicmp(pstrName, u"selected") == 0) {
    if (ParseBool(pstrValue)) Select();
  } else
    CContainerUI::SetAttribute(pstrName, pstrValue);
}

SIZE CListContainerElementUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = m_cxyFixed;
  if (sz.cy <= 0) sz.cy = kDefaultRowHeight;
  if (sz.cx <= 0) sz.cx = szAvailable.cx;
  return sz;
}

// A control of the row leaving the window reports the last point it saw,
// which lies inside the row; where the pointer really is tells.
bool CListContainerElementUI::IsPointerOver() const {
  if (m_pManager == nullptr || m_pManager->GetPaintWindow() == nullptr) return false;
  POINT pt;
  if (!::GetCursorPos(&pt)) return false;
  HWND under = ::WindowFromPoint(pt);
  HWND paint = m_pManager->GetPaintWindow();
  // A window lying over this one counts as outside, even where the row's rectangle is beneath it.
  // The test needs screen coordinates, so the conversion to client ones comes after it.
  if (under != paint && !::IsChild(paint, under)) return false;
  ::ScreenToClient(paint, &pt);
  return ::PtInRect(&m_rcItem, pt) != FALSE;
}

// A value of 0 means not set: the row's own colour wins, else the list's applies. The three
// lookups below follow the same order, with an empty name as not set for images.
DWORD CListContainerElementUI::HotBkColor() const {
  if (m_dwHotBkColor != 0) return m_dwHotBkColor;
  return m_pOwner ? m_pOwner->GetListInfo()->dwHotBkColor : 0;
}

DWORD CListContainerElementUI::SelectedBkColor() const {
  if (m_dwSelectedBkColor != 0) return m_dwSelectedBkColor;
  return m_pOwner ? m_pOwner->GetListInfo()->dwSelectedBkColor : 0;
}

LPCTSTR CListContainerElementUI::HotImage() const {
  if (!m_sHotImage.IsEmpty()) return m_sHotImage;
  return m_pOwner ? m_pOwner->GetListInfo()->sHotImage.GetData() : u"";
}

LPCTSTR CListContainerElementUI::SelectedImage() const {
  if (!m_sSelectedImage.IsEmpty()) return m_sSelectedImage;
  return m_pOwner ? m_pOwner->GetListInfo()->sSelectedImage.GetData() : u"";
}

// Paints one state, the first that applies of disabled, selected, hot and normal, so a selected
// row under the pointer does not look hot. The colour goes down before the image. A disabled row
// without a disabled colour gets no background here, not even the normal one.
void CListContainerElementUI::PaintStatusImage(HDC hDC) {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (!IsEnabled()) {
    if (info && info->dwDisabledBkColor) CRenderEngine::DrawColor(hDC, m_rcItem, info->dwDisabledBkColor);
    return;
  }
  if (m_bSelected) {
    if (DWORD c = SelectedBkColor()) CRenderEngine::DrawColor(hDC, m_rcItem, c);
    LPCTSTR img = SelectedImage();
    if (img && *img) DrawImage(hDC, img);
    return;
  }
  if (IsHot()) {
    if (DWORD c = HotBkColor()) CRenderEngine::DrawColor(hDC, m_rcItem, c);
    LPCTSTR img = HotImage();
    if (img && *img) DrawImage(hDC, img);
    return;
  }
  if (info) {
    if (info->dwBkColor) CRenderEngine::DrawColor(hDC, m_rcItem, info->dwBkColor);
    if (!info->sBkImage.IsEmpty()) DrawImage(hDC, info->sBkImage);
  }
}

}  // namespace DuiLib

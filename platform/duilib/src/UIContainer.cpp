/*
 * Control that holds an ordered list of child controls and passes manager, visibility, position
 * and painting down to them. The order in m_items is also the paint order, so later children lie
 * on top, and a search with UIFIND_TOP_FIRST walks it backwards. SetPos stacks the children in one
 * shared area, while LayoutInLine sets them out as a row or a column. Both work from m_rcItem less
 * the inset and leave floating children to SetFloatPos. Changes to the list or the spacing ask for
 * a new layout through NeedUpdate.
 */
#include "UIContainer.h"

#include "UIRender.h"

#include <algorithm>

namespace DuiLib {

CContainerUI::CContainerUI()
    : m_rcInset{0, 0, 0, 0},
      m_iChildPadding(0),
      m_bAutoDestroy(true),
      m_bDelayedDestroy(true),
      m_bMouseChildEnabled(true) {}

CContainerUI::~CContainerUI() {
  for (int i = 0; i < m_items.GetSize(); ++i) delete static_cast<CControlUI*>(m_items[i]);
}

LPCTSTR CContainerUI::GetClass() const { return u"ContainerUI"; }

LPVOID CContainerUI::GetInterface(LPCTSTR n) {
  // The cast matters: the IContainerUI part may lie at another address than the object itself, so
  // the caller must cast the result back to exactly IContainerUI.
  if (wcscmp(n, DUI_CTR_ICONTAINER) == 0) return static_cast<IContainerUI*>(this);
  if (wcscmp(n, DUI_CTR_CONTAINER) == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(n);
}

CControlUI* CContainerUI::GetItemAt(int i) const { return static_cast<CControlUI*>(m_items.GetAt(i)); }

int CContainerUI::GetItemIndex(CControlUI* c) const { return m_items.Find(c); }

// The index is the final position, counted after the child has been taken out. With A, B, C,
// moving A to 2 gives B, C, A.
bool CContainerUI::SetItemIndex(CControlUI* c, int idx) {
  int i = m_items.Find(c);
  if (i < 0 || idx < 0 || idx >= m_items.GetSize()) return false;
  m_items.Remove(i);
  m_items.InsertAt(idx, c);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return m_items.GetSize(); }

bool CContainerUI::Add(CControlUI* c) {
  return AddAt(c, m_items.GetSize());
}

bool CContainerUI::AddAt(CControlUI* c, int idx) {
  // An index equal to the count is allowed and appends.
  if (!c || idx < 0 || idx > m_items.GetSize()) return false;
  // Without a manager only the parent link is recorded and Init does not run; SetManager can
  // supply the manager to the children later.
  if (m_pManager)
    m_pManager->InitControls(c, this);
  else
    c->SetManager(nullptr, this, false);
  // NeedUpdate does nothing in a hidden container, so here the new child only inherits the hidden
  // state. SetVisible or SetInternVisible passes the new state on when the container is shown
  // again.
  if (IsVisible())
    NeedUpdate();
  else
    c->SetInternVisible(false);
  return m_items.InsertAt(idx, c);
}

bool CContainerUI::Remove(CControlUI* c) {
  int i = m_items.Find(c);
  if (i < 0) return false;
  return RemoveAt(i);
}

// Takes the child out of the list before disposing of it, so no deleted pointer stays in m_items.
// With m_bAutoDestroy off, the caller becomes responsible for the child; otherwise the pointer
// must not be used after this call.
bool CContainerUI::RemoveAt(int i) {
  CControlUI* c = GetItemAt(i);
  if (!c) return false;
  if (m_pManager) m_pManager->OnControlHidden(c);
  m_items.Remove(i);
  NeedUpdate();
  if (m_bAutoDestroy) {
    if (m_bDelayedDestroy && m_pManager)
      m_pManager->AddDelayedCleanup(c);
    else
      delete c;
  }
  return true;
}

// Going from the end avoids shifting the remaining children, and RemoveAt applies the same
// ownership rules to each one.
void CContainerUI::RemoveAll() {
  while (m_items.GetSize() > 0) RemoveAt(m_items.GetSize() - 1);
  NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent)
      m_pParent->DoEvent(event);
    else
      CControlUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) {
    // The container only records the focus; unlike CControlUI it asks for no redraw.
    m_bFocused = event.Type == UIEVENT_SETFOCUS;
    return;
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  // The children get the effective state, not bVisible: a container shown inside a hidden parent
  // still counts as hidden, and so do its children.
  for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

// Nested containers carry the state further down. A child's own m_bVisible is left alone, so a
// child hidden by itself stays hidden when the container comes back.
void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnabled) { CControlUI::SetMouseEnabled(bEnabled); }

RECT CContainerUI::GetInset() const { return m_rcInset; }

// Item 0,0,200,100 with inset 10,5,10,5 gives 10,5,190,95. An inset larger than the item gives an
// inverted rectangle, which CControlUI::SetPos collapses to zero size for a child.
RECT CContainerUI::InsetRect() const {
  return RECT{m_rcItem.left + m_rcInset.left, m_rcItem.top + m_rcInset.top, m_rcItem.right - m_rcInset.right,
              m_rcItem.bottom - m_rcInset.bottom};
}
void CContainerUI::SetInset(RECT rc) {
  m_rcInset = rc;
  NeedUpdate();
}
int CContainerUI::GetChildPadding() const { return m_iChildPadding; }
void CContainerUI::SetChildPadding(int p) {
  m_iChildPadding = p;
  NeedUpdate();
}
bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool b) { m_bAutoDestroy = b; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool b) { m_bDelayedDestroy = b; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool b) { m_bMouseChildEnabled = b; }

// Pulls the index into range, then scans from it, itself included, in one direction without
// wrapping. With 5 items, index 9 starts at 4. The result is -1 if no visible and enabled child is
// met.
int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
  int n = GetCount();
  if (n == 0) return -1;
  if (iIndex >= n) iIndex = n - 1;
  if (iIndex < 0) iIndex = 0;
  for (int i = iIndex; i >= 0 && i < n; i += bForward ? 1 : -1) {
    CControlUI* c = GetItemAt(i);
    if (c->IsVisible() && c->IsEnabled()) return i;
  }
  return -1;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // This must come first, because InsetRect reads the m_rcItem stored here.
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_items.IsEmpty()) return;
  rc = InsetRect();
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    RECT r{rc.left + pad.left, rc.top + pad.top, rc.right - pad.right, rc.bottom - pad.bottom};
    // The fixed size is not used: the child fills the inset area less its padding. Passing false
    // avoids a separate invalidation per child.
    c->SetPos(r, false);
  }
}

// Offsets count from the item's corner, not from the inset, and a size of 0 reaches to the far
// edge. In item 100,50,300,250 an offset of 20,10 with width 80 and height 0 gives 120,60,200,250.
void CContainerUI::SetFloatPos(int i) {
  CControlUI* c = GetItemAt(i);
  if (!c || !c->IsVisible() || !c->IsFloat()) return;
  SIZE xy = c->GetFixedXY();
  SIZE sz{c->GetFixedWidth(), c->GetFixedHeight()};
  RECT r;
  r.left = m_rcItem.left + xy.cx;
  r.top = m_rcItem.top + xy.cy;
  r.right = sz.cx > 0 ? r.left + sz.cx : m_rcItem.right;
  r.bottom = sz.cy > 0 ? r.top + sz.cy : m_rcItem.bottom;
  c->SetPos(r, false);
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp;
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  // The clip object must stay in scope until the last child is painted. The container paints
  // itself first so that the children cover its background.
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, m_rcPaint, clip);
  CControlUI::DoPaint(hDC, rcPaint);
  if (m_items.IsEmpty()) return;
  RECT rc = InsetRect();
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    const RECT& pos = c->GetPos();
    if (!::IntersectRect(&rcTemp, &rcPaint, &pos)) continue;
    // Floating children may use the whole item, including the inset border.
    if (c->IsFloat()) {
      if (!::IntersectRect(&rcTemp, &m_rcItem, &pos)) continue;
      c->DoPaint(hDC, rcPaint);
      continue;
    }
    if (!::IntersectRect(&rcTemp, &rc, &pos)) continue;
    if (::EqualRect(&rcTemp, &pos)) {
      c->DoPaint(hDC, rcPaint);
    } else {
      // A child sticking out of the inset is cut to it.
      CRenderClip childClip;
      CRenderClip::GenerateClip(hDC, rcTemp, childClip);
      c->DoPaint(hDC, rcPaint);
    }
  }
}

void CContainerUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  if (wcscmp(n, u"inset") == 0)
    SetInset(ParseRect(v));
  else if (wcscmp(n, u"childpadding") == 0)
    SetChildPadding(_wtoi(v));
  else if (wcscmp(n, u"mousechild") == 0)
    SetMouseChildEnabled(ParseBool(v));
  else if (wcscmp(n, u"autodestroy") == 0)
    SetAutoDestroy(ParseBool(v));
  else
    CControlUI::SetAttribute(n, v);
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  // The children are handled first, so with bInit set their Init runs before the container's own.
  for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
}

// A container that fails a filter hides its whole subtree from the search. With UIFIND_HITTEST,
// pData must point to a POINT.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) && !::PtInRect(&m_rcItem, *static_cast<LPPOINT>(pData))) return nullptr;
  // With child mouse input off, a hit anywhere in the item counts for the container itself.
  if ((uFlags & UIFIND_HITTEST) && !m_bMouseChildEnabled) {
    return m_bMouseEnabled ? Proc(this, pData) : nullptr;
  }
  if (uFlags & UIFIND_ME_FIRST) {
    CControlUI* r = CControlUI::FindControl(Proc, pData, uFlags);
    if (r) return r;
  }
  RECT rc = InsetRect();
  int n = m_items.GetSize();
  for (int k = 0; k < n; ++k) {
    // With three children, UIFIND_TOP_FIRST visits 2, 1, 0.
    int i = (uFlags & UIFIND_TOP_FIRST) ? n - 1 - k : k;
    CControlUI* c = GetItemAt(i);
    CControlUI* r = c->FindControl(Proc, pData, uFlags);
    if (!r) continue;
    // DoPaint cuts such children to the inset, so a hit on a part outside it does not count.
    if ((uFlags & UIFIND_HITTEST) && !c->IsFloat() && !::PtInRect(&rc, *static_cast<LPPOINT>(pData))) continue;
    return r;
  }
  if (!(uFlags & UIFIND_ME_FIRST)) return CControlUI::FindControl(Proc, pData, uFlags);
  return nullptr;
}

// Places the children in two passes: the first adds up what is taken and counts the children
// without a size of their own, the second shares the remaining room among them. Both passes must
// skip the same children and get the same EstimateSize results, or the shares would not add up.
void CContainerUI::LayoutInLine(bool horizontal) {
  RECT rc = InsetRect();
  if (m_items.IsEmpty()) return;
  SIZE avail{rc.right - rc.left, rc.bottom - rc.top};

  // Along the line and across it, for either direction.
  auto along = [horizontal](SIZE& s) -> LONG& { return horizontal ? s.cx : s.cy; };
  auto across = [horizontal](SIZE& s) -> LONG& { return horizontal ? s.cy : s.cx; };
  auto clampAlong = [horizontal](CControlUI* c, LONG v) {
    // std::clamp needs its upper bound to be at least the lower one, so the minimum wins: minimum
    // 50 with maximum 30 gives 50.
    return horizontal ? std::clamp<LONG>(v, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()))
                      : std::clamp<LONG>(v, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
  };
  auto clampAcross = [horizontal](CControlUI* c, LONG v) {
    return horizontal ? std::clamp<LONG>(v, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()))
                      : std::clamp<LONG>(v, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
  };
  auto padAlong = [horizontal](const RECT& p) { return horizontal ? p.left + p.right : p.top + p.bottom; };
  auto padAcross = [horizontal](const RECT& p) { return horizontal ? p.top + p.bottom : p.left + p.right; };

  int adjustables = 0, fixed = 0, count = 0;
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible() || c->IsFloat()) continue;
    SIZE sz = c->EstimateSize(avail);
    if (along(sz) == 0) ++adjustables;
    else fixed += clampAlong(c, along(sz));
    fixed += padAlong(c->GetPadding());
    ++count;
  }
  if (count > 1) fixed += (count - 1) * m_iChildPadding;
  // With 300 available, one child of 100, two without a size and a gap of 10, fixed is 120, room
  // 180 and share 90.
  int room = std::max(0, static_cast<int>(along(avail)) - fixed);
  int share = adjustables > 0 ? room / adjustables : 0;

  int pos = horizontal ? rc.left : rc.top;
  int seen = 0;
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    SIZE sz = c->EstimateSize(avail);
    if (along(sz) == 0) {
      ++seen;
      // The last one takes the rounding remainder: a room of 100 for three gives 33, 33 and 34.
      along(sz) = seen == adjustables ? room - share * (adjustables - 1) : share;
    }
    along(sz) = clampAlong(c, along(sz));
    LONG room_across = across(avail) - padAcross(pad);
    // Across the line, a child without a size or with too large a one gets the available room; its
    // own limits are applied afterwards and can exceed that room.
    if (across(sz) == 0 || across(sz) > room_across) across(sz) = std::max<LONG>(0, room_across);
    across(sz) = clampAcross(c, across(sz));
    RECT r = horizontal ? RECT{pos + pad.left, rc.top + pad.top, pos + pad.left + sz.cx, rc.top + pad.top + sz.cy}
                        : RECT{rc.left + pad.left, pos + pad.top, rc.left + pad.left + sz.cx, pos + pad.top + sz.cy};
    c->SetPos(r, false);
    pos += padAlong(pad) + along(sz) + m_iChildPadding;
  }
}

}  // namespace DuiLib

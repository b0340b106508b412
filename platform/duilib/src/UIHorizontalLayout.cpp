#include "UIHorizontalLayout.h"

#include <algorithm>

namespace DuiLib {

CHorizontalLayoutUI::CHorizontalLayoutUI() {}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return u"HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_HORIZONTALLAYOUT) == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(n);
}

UINT CHorizontalLayoutUI::GetControlFlags() const { return 0; }

// Children with a fixed width get it; the others share what is left, the
// last one taking the rounding remainder. Across, a child fills the box
// unless it has a fixed height.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  rc = m_rcItem;
  rc.left += m_rcInset.left;
  rc.top += m_rcInset.top;
  rc.right -= m_rcInset.right;
  rc.bottom -= m_rcInset.bottom;
  if (m_items.IsEmpty()) return;
  SIZE avail{rc.right - rc.left, rc.bottom - rc.top};

  int adjustables = 0, fixed = 0, count = 0;
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible() || c->IsFloat()) continue;
    SIZE sz = c->EstimateSize(avail);
    RECT pad = c->GetPadding();
    if (sz.cx == 0) {
      ++adjustables;
    } else {
      sz.cx = std::clamp<LONG>(sz.cx, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
      fixed += sz.cx;
    }
    fixed += pad.left + pad.right;
    ++count;
  }
  if (count > 1) fixed += (count - 1) * m_iChildPadding;
  int room = std::max(0, static_cast<int>(avail.cx) - fixed);
  int share = adjustables > 0 ? room / adjustables : 0;

  int pos = rc.left;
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
    if (sz.cx == 0) {
      ++seen;
      sz.cx = seen == adjustables ? room - share * (adjustables - 1) : share;
      sz.cx = std::clamp<LONG>(sz.cx, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
    } else {
      sz.cx = std::clamp<LONG>(sz.cx, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
    }
    LONG across = avail.cy - pad.top - pad.bottom;
    if (sz.cy == 0 || sz.cy > across) sz.cy = std::max<LONG>(0, across);
    sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
    RECT r{pos + pad.left, rc.top + pad.top, pos + pad.left + sz.cx, rc.top + pad.top + sz.cy};
    c->SetPos(r, false);
    pos += pad.left + sz.cx + pad.right + m_iChildPadding;
  }
}

}  // namespace DuiLib

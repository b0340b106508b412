#include "UIVerticalLayout.h"

#include <algorithm>

namespace DuiLib {

CVerticalLayoutUI::CVerticalLayoutUI() {}

LPCTSTR CVerticalLayoutUI::GetClass() const { return u"VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_VERTICALLAYOUT) == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(n);
}

UINT CVerticalLayoutUI::GetControlFlags() const { return 0; }

// Children with a fixed height get it; the others share what is left, the
// last one taking the rounding remainder. Across, a child fills the box
// unless it has a fixed width.
void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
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
    if (sz.cy == 0) {
      ++adjustables;
    } else {
      sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
      fixed += sz.cy;
    }
    fixed += pad.top + pad.bottom;
    ++count;
  }
  if (count > 1) fixed += (count - 1) * m_iChildPadding;
  int room = std::max(0, static_cast<int>(avail.cy) - fixed);
  int share = adjustables > 0 ? room / adjustables : 0;

  int pos = rc.top;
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
    if (sz.cy == 0) {
      ++seen;
      sz.cy = seen == adjustables ? room - share * (adjustables - 1) : share;
      sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
    } else {
      sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight()));
    }
    LONG across = avail.cx - pad.left - pad.right;
    if (sz.cx == 0 || sz.cx > across) sz.cx = std::max<LONG>(0, across);
    sz.cx = std::clamp<LONG>(sz.cx, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth()));
    RECT r{rc.left + pad.left, pos + pad.top, rc.left + pad.left + sz.cx, pos + pad.top + sz.cy};
    c->SetPos(r, false);
    pos += pad.top + sz.cy + pad.bottom + m_iChildPadding;
  }
}

}  // namespace DuiLib

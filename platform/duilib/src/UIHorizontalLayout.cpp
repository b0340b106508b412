/*
 * A container that lays out its children in a row each time its position is set.
 */
#include "UIHorizontalLayout.h"

namespace DuiLib {

CHorizontalLayoutUI::CHorizontalLayoutUI() {}

LPCTSTR CHorizontalLayoutUI::GetClass() const { return u"HorizontalLayoutUI"; }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_HORIZONTALLAYOUT) == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(n);
}

UINT CHorizontalLayoutUI::GetControlFlags() const { return 0; }

void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base class stores the new rectangle first, since the children are then arranged within it.
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayoutInLine(true);
}

}  // namespace DuiLib

/*
 * A container whose SetPos hands the new rectangle to CControlUI before LayoutInLine runs, so
 * layout starts from the current position; interface names it does not know go to CContainerUI.
 */
#include "UIVerticalLayout.h"

namespace DuiLib {

CVerticalLayoutUI::CVerticalLayoutUI() {}

LPCTSTR CVerticalLayoutUI::GetClass() const { return u"VerticalLayoutUI"; }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_VERTICALLAYOUT) == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(n);
}

UINT CVerticalLayoutUI::GetControlFlags() const { return 0; }

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayoutInLine(false);
}

}  // namespace DuiLib

/*
 * A word-wrapping label that answers its own interface name before passing others to CLabelUI, and
 * reports the set-cursor flag only while enabled.
 */
#include "UIText.h"

namespace DuiLib {

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return u"TextUI"; }

LPVOID CTextUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_TEXT) == 0) return static_cast<CTextUI*>(this);
  return CLabelUI::GetInterface(n);
}

UINT CTextUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

}  // namespace DuiLib

/*
 * Push button on top of the label: it turns mouse and keyboard events into notifications and
 * paints itself by state. DoEvent keeps the hot, pushed and captured bits in m_uButtonState, and
 * PaintStatusImage and PaintText read them to choose pictures and text colour. A mouse release
 * inside the button and the Space or Enter key both end in Activate, which sends the click. Events
 * and attributes not dealt with here go on to CLabelUI.
 */
#include "UIButton.h"

#include "UIRender.h"

namespace DuiLib {

CButtonUI::CButtonUI()
    : m_uButtonState(0), m_dwHotTextColor(0), m_dwPushedTextColor(0), m_dwFocusedTextColor(0), m_dwHotBkColor(0) {
  // DT_VCENTER takes effect only together with DT_SINGLELINE.
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
}

LPCTSTR CButtonUI::GetClass() const { return u"ButtonUI"; }

LPVOID CButtonUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_BUTTON) == 0) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(n);
}

UINT CButtonUI::GetControlFlags() const { return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0); }

// The base check refuses a hidden or disabled control. Without a manager the result is still true,
// but no notification goes out.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, u"click");
  return true;
}

// Disabling drops the state bits, so a press already begun cannot end in a click: the release
// looks for UISTATE_CAPTURED.
void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

// Weak, so that a program can link its own button handling in its place.
__attribute__((weak)) void CButtonUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  // There is no return here, because CLabelUI::DoEvent at the end must still get the focus change.
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
  if (event.Type == UIEVENT_KEYDOWN) {
    if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
      Activate();
      return;
    }
  }
  if (event.Type == UIEVENT_BUTTONDOWN) {
    // The parent sees the press first (a list row learns which button).
    if (m_pParent) m_pParent->DoEvent(event);
    if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
      // UISTATE_CAPTURED lasts until the release, while UISTATE_PUSHED follows the pointer and
      // gives the pressed look.
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_DBLCLICK) {
    if (IsVisible() && IsEnabled() && m_pManager) m_pManager->SendNotify(this, u"dblclick");
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    // For an item spanning x 0 to 100, dragging to 120 clears UISTATE_PUSHED but keeps the
    // capture, and coming back to 50 sets it again.
    if (m_uButtonState & UISTATE_CAPTURED) {
      if (::PtInRect(&m_rcItem, event.ptMouse))
        m_uButtonState |= UISTATE_PUSHED;
      else
        m_uButtonState &= ~UISTATE_PUSHED;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    if (m_uButtonState & UISTATE_CAPTURED) {
      // A release outside the item cancels the press without a click; the bits are cleared either
      // way.
      if (::PtInRect(&m_rcItem, event.ptMouse)) Activate();
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
    }
    return;
  }
  // The event ends here even when no menu is in use, whereas CControlUI would pass it up to the
  // parent.
  if (event.Type == UIEVENT_CONTEXTMENU) {
    if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, u"menu", event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) {
    m_uButtonState |= UISTATE_HOT;
    Invalidate();
  }
  if (event.Type == UIEVENT_MOUSELEAVE && IsEnabled()) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
  }
  // Returning here keeps the base class from setting the arrow cursor over the hand.
  if (event.Type == UIEVENT_SETCURSOR) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return;
  }
  CLabelUI::DoEvent(event);
}

LPCTSTR CButtonUI::GetNormalImage() { return m_sNormalImage; }
void CButtonUI::SetNormalImage(LPCTSTR s) {
  m_sNormalImage = s;
  Invalidate();
}
LPCTSTR CButtonUI::GetHotImage() { return m_sHotImage; }
void CButtonUI::SetHotImage(LPCTSTR s) {
  m_sHotImage = s;
  Invalidate();
}
LPCTSTR CButtonUI::GetPushedImage() { return m_sPushedImage; }
void CButtonUI::SetPushedImage(LPCTSTR s) {
  m_sPushedImage = s;
  Invalidate();
}
LPCTSTR CButtonUI::GetFocusedImage() { return m_sFocusedImage; }
void CButtonUI::SetFocusedImage(LPCTSTR s) {
  m_sFocusedImage = s;
  Invalidate();
}
LPCTSTR CButtonUI::GetDisabledImage() { return m_sDisabledImage; }
void CButtonUI::SetDisabledImage(LPCTSTR s) {
  m_sDisabledImage = s;
  Invalidate();
}
// The state text colours use 0 for "not set"; PaintText then tries the next state.
void CButtonUI::SetHotTextColor(DWORD c) { m_dwHotTextColor = c; }
DWORD CButtonUI::GetHotTextColor() const { return m_dwHotTextColor; }
void CButtonUI::SetPushedTextColor(DWORD c) { m_dwPushedTextColor = c; }
DWORD CButtonUI::GetPushedTextColor() const { return m_dwPushedTextColor; }
void CButtonUI::SetFocusedTextColor(DWORD c) { m_dwFocusedTextColor = c; }
DWORD CButtonUI::GetFocusedTextColor() const { return m_dwFocusedTextColor; }
void CButtonUI::SetHotBkColor(DWORD c) { m_dwHotBkColor = c; }
DWORD CButtonUI::GetHotBkColor() const { return m_dwHotBkColor; }

// Without a fixed height the button is as tall as its font plus 8, so a 16 pixel font gives 24.
// The width stays as fixed, and 0 there lets LayoutInLine share out the room in a row.
SIZE CButtonUI::EstimateSize(SIZE szAvailable) {
  if (m_cxyFixed.cy == 0 && m_pManager)
    return SIZE{m_cxyFixed.cx, m_pManager->GetFontInfo(m_iFont)->tm.tmHeight + 8};
  return CControlUI::EstimateSize(szAvailable);
}

void CButtonUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  if (wcscmp(n, u"normalimage") == 0)
    SetNormalImage(v);
  else if (wcscmp(n, u"hotimage") == 0)
    SetHotImage(v);
  else if (wcscmp(n, u"pushedimage") == 0)
    SetPushedImage(v);
  else if (wcscmp(n, u"focusedimage") == 0)
    SetFocusedImage(v);
  else if (wcscmp(n, u"disabledimage") == 0)
    SetDisabledImage(v);
  else if (wcscmp(n, u"hotforeimage") == 0)
    m_sHotForeImage = v;
  else if (wcscmp(n, u"pushedforeimage") == 0)
    m_sPushedForeImage = v;
  else if (wcscmp(n, u"hottextcolor") == 0)
    SetHotTextColor(ParseColor(v));
  else if (wcscmp(n, u"pushedtextcolor") == 0)
    SetPushedTextColor(ParseColor(v));
  else if (wcscmp(n, u"focusedtextcolor") == 0)
    SetFocusedTextColor(ParseColor(v));
  else if (wcscmp(n, u"hotbkcolor") == 0)
    SetHotBkColor(ParseColor(v));
  else
    CLabelUI::SetAttribute(n, v);
}

// Lends the state colour to m_dwTextColor while the label paints, then puts the old value back so
// that it does not become the normal colour. A pushed button without a pushed colour uses the hot
// colour if the pointer is over it.
void CButtonUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty() || !m_pManager) return;
  DWORD saved = m_dwTextColor;
  if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor)
    m_dwTextColor = m_dwPushedTextColor;
  else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor)
    m_dwTextColor = m_dwHotTextColor;
  else if (IsFocused() && m_dwFocusedTextColor)
    m_dwTextColor = m_dwFocusedTextColor;
  CLabelUI::PaintText(hDC);
  m_dwTextColor = saved;
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  if ((m_uButtonState & UISTATE_HOT) && m_dwHotBkColor && IsEnabled())
    CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwHotBkColor);
  // Starting from the normal image gives each state a fallback. A pushed button tries the pushed
  // image, then the hot one, then the normal one.
  const CDuiString* image = &m_sNormalImage;
  const CDuiString* fore = nullptr;
  if (!IsEnabled()) {
    if (!m_sDisabledImage.IsEmpty()) image = &m_sDisabledImage;
  } else if (m_uButtonState & UISTATE_PUSHED) {
    if (!m_sPushedImage.IsEmpty())
      image = &m_sPushedImage;
    else if (!m_sHotImage.IsEmpty())
      image = &m_sHotImage;
    if (!m_sPushedForeImage.IsEmpty()) fore = &m_sPushedForeImage;
  } else if (m_uButtonState & UISTATE_HOT) {
    if (!m_sHotImage.IsEmpty()) image = &m_sHotImage;
    if (!m_sHotForeImage.IsEmpty()) fore = &m_sHotForeImage;
  } else if (IsFocused()) {
    if (!m_sFocusedImage.IsEmpty()) image = &m_sFocusedImage;
  }
  // The foreground image is drawn second so that it lies on top.
  if (!image->IsEmpty()) DrawImage(hDC, *image);
  if (fore) DrawImage(hDC, *fore);
}

}  // namespace DuiLib

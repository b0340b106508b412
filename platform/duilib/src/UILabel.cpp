/*
 * Implements a control showing a piece of text, and the base that CEditUI builds on. Attributes
 * and setters fill in the style flags, colours, font index and padding; EstimateSize and PaintText
 * read them, so measuring and drawing agree on font and padding. Colours that were not set are
 * taken from the manager at the time of painting.
 */
#include "UILabel.h"

#include "UIRender.h"

namespace DuiLib {

// The zeros for both colours and the font index of -1 mean that nothing was chosen and the
// manager's defaults apply.
CLabelUI::CLabelUI()
    : m_dwTextColor(0),
      m_dwDisabledTextColor(0),
      m_iFont(-1),
      m_uTextStyle(DT_VCENTER | DT_SINGLELINE),
      m_rcTextPadding{0, 0, 0, 0},
      m_bAutoCalcWidth(false) {}

LPCTSTR CLabelUI::GetClass() const { return u"LabelUI"; }

LPVOID CLabelUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_LABEL) == 0) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(n);
}

void CLabelUI::SetTextStyle(UINT s) {
  m_uTextStyle = s;
  Invalidate();
}
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD c) {
  m_dwTextColor = c;
  Invalidate();
}
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD c) {
  m_dwDisabledTextColor = c;
  Invalidate();
}
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int i) {
  m_iFont = i;
  Invalidate();
}
int CLabelUI::GetFont() const { return m_iFont; }
RECT CLabelUI::GetTextPadding() const { return m_rcTextPadding; }
void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

void CLabelUI::DoEvent(TEventUI& event) {
  // Focus changes end here with the flag and are not passed to the base class.
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
    // Shown to the parent too, as for every control.
  }
  CControlUI::DoEvent(event);
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  // Fixed sizes win; a dimension left at 0 is worked out below. Without a manager there is no font
  // to measure with, so the fixed size is returned as it stands.
  SIZE sz = m_cxyFixed;
  if (!m_pManager) return sz;
  if (m_bAutoCalcWidth && sz.cx == 0) {
    HDC dc = m_pManager->GetPaintDC();
    // Text is measured with whatever font the DC holds, so the label's font goes in first and the
    // old one is put back afterwards, as the paint DC is shared. A text 50 wide with padding of 5
    // on both sides gives a width of 60.
    HGDIOBJ old = ::SelectObject(dc, m_pManager->GetFont(m_iFont));
    SIZE ext{0, 0};
    ::GetTextExtentPoint32W(dc, m_sText, m_sText.GetLength(), &ext);
    ::SelectObject(dc, old);
    sz.cx = ext.cx + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  // The font's height plus 4, so a 16 pixel font gives 20. Vertical padding is not counted.
  if (sz.cy == 0) sz.cy = m_pManager->GetFontInfo(m_iFont)->tm.tmHeight + 4;
  (void)szAvailable;
  return sz;
}

void CLabelUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  // Words are searched for within the value, so one attribute can set both axes: "right bottom"
  // replaces the horizontal flag and then the vertical one. The old flags must be cleared
  // explicitly, because DT_LEFT and DT_TOP are 0 and setting them alone changes nothing.
  if (wcscmp(n, u"align") == 0) {
    if (wcsstr(v, u"left")) m_uTextStyle = (m_uTextStyle & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    if (wcsstr(v, u"center")) m_uTextStyle = (m_uTextStyle & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
    if (wcsstr(v, u"right")) m_uTextStyle = (m_uTextStyle & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
    if (wcsstr(v, u"top")) m_uTextStyle = (m_uTextStyle & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
    if (wcsstr(v, u"vcenter")) m_uTextStyle = (m_uTextStyle & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
    if (wcsstr(v, u"bottom")) m_uTextStyle = (m_uTextStyle & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
    Invalidate();
  } else if (wcscmp(n, u"valign") == 0) {
    // Takes a single word, and anything other than "top" or "bottom" centres the text vertically.
    m_uTextStyle &= ~(DT_TOP | DT_VCENTER | DT_BOTTOM);
    if (wcscmp(v, u"top") == 0) m_uTextStyle |= DT_TOP;
    else if (wcscmp(v, u"bottom") == 0) m_uTextStyle |= DT_BOTTOM;
    else m_uTextStyle |= DT_VCENTER;
    Invalidate();
  } else if (wcscmp(n, u"endellipsis") == 0) {
    if (ParseBool(v))
      m_uTextStyle |= DT_END_ELLIPSIS;
    else
      m_uTextStyle &= ~DT_END_ELLIPSIS;
  } else if (wcscmp(n, u"multiline") == 0) {
    // DT_SINGLELINE and DT_WORDBREAK are swapped for each other, so the style never asks for both
    // after this.
    if (ParseBool(v))
      m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
    else
      m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
  } else if (wcscmp(n, u"font") == 0) {
    SetFont(_wtoi(v));
  } else if (wcscmp(n, u"textcolor") == 0) {
    SetTextColor(ParseColor(v));
  } else if (wcscmp(n, u"disabledtextcolor") == 0) {
    SetDisabledTextColor(ParseColor(v));
  } else if (wcscmp(n, u"textpadding") == 0) {
    SetTextPadding(ParseRect(v));
  } else if (wcscmp(n, u"autocalcwidth") == 0) {
    m_bAutoCalcWidth = ParseBool(v);
  } else {
    CControlUI::SetAttribute(n, v);
  }
}

void CLabelUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty() || !m_pManager) return;
  // Resolved at each paint instead of being stored, so a changed manager default shows up at the
  // next repaint without touching the label.
  DWORD color = m_dwTextColor ? m_dwTextColor : m_pManager->GetDefaultFontColor();
  DWORD disabled = m_dwDisabledTextColor ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.right -= m_rcTextPadding.right;
  rc.top += m_rcTextPadding.top;
  rc.bottom -= m_rcTextPadding.bottom;
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, IsEnabled() ? color : disabled, m_iFont, m_uTextStyle);
}

}  // namespace DuiLib

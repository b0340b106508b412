/*
 * Draws a bar whose filled share follows a value held between two bounds. Attributes feed the
 * setters, and a new bound goes back through SetValue, which keeps the value inside the range.
 * PaintStatusImage turns the value into a pixel rectangle and fills it with the colour first and
 * the image on top.
 */
#include "UIProgress.h"

#include <algorithm>

#include "UIRender.h"

namespace DuiLib {

CProgressUI::CProgressUI() : m_bHorizontal(true), m_nMax(100), m_nMin(0), m_nValue(0), m_dwForeColor(0) {
  m_uTextStyle = DT_SINGLELINE | DT_CENTER;
  SetFixedHeight(12);
}

LPCTSTR CProgressUI::GetClass() const { return u"ProgressUI"; }

LPVOID CProgressUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_PROGRESS) == 0) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterface(n);
}

bool CProgressUI::IsHorizontal() { return m_bHorizontal; }
void CProgressUI::SetHorizontal(bool b) {
  m_bHorizontal = b;
  Invalidate();
}
int CProgressUI::GetMinValue() const { return m_nMin; }
void CProgressUI::SetMinValue(int n) {
  m_nMin = n;
  SetValue(m_nValue);
}
int CProgressUI::GetMaxValue() const { return m_nMax; }
void CProgressUI::SetMaxValue(int n) {
  m_nMax = n;
  SetValue(m_nValue);
}
int CProgressUI::GetValue() const { return m_nValue; }

// The bounds are sorted first because std::clamp needs low <= high, so min may lie above max. With
// bounds 0 and 100, 130 is stored as 100.
void CProgressUI::SetValue(int n) {
  int lo = std::min(m_nMin, m_nMax), hi = std::max(m_nMin, m_nMax);
  n = std::clamp(n, lo, hi);
  if (n == m_nValue) return;
  m_nValue = n;
  Invalidate();
}

LPCTSTR CProgressUI::GetForeImage() const { return m_sForeImage; }
void CProgressUI::SetForeImage(LPCTSTR s) {
  m_sForeImage = s;
  Invalidate();
}
void CProgressUI::SetForeColor(DWORD c) {
  m_dwForeColor = c;
  Invalidate();
}

// Attributes take effect one at a time: value='150' read before max='200' is cut to the default
// maximum of 100 and stays there.
void CProgressUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  if (wcscmp(n, u"foreimage") == 0)
    SetForeImage(v);
  else if (wcscmp(n, u"forecolor") == 0)
    SetForeColor(ParseColor(v));
  else if (wcscmp(n, u"hor") == 0)
    SetHorizontal(ParseBool(v));
  else if (wcscmp(n, u"min") == 0)
    SetMinValue(_wtoi(v));
  else if (wcscmp(n, u"max") == 0)
    SetMaxValue(_wtoi(v));
  else if (wcscmp(n, u"value") == 0)
    SetValue(_wtoi(v));
  else
    CLabelUI::SetAttribute(n, v);
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  // Equal bounds would make the division below a division by zero.
  if (m_nMax == m_nMin) return;
  int w = m_rcItem.right - m_rcItem.left, h = m_rcItem.bottom - m_rcItem.top;
  // Reversed bounds work too, as both differences change sign. At 25 of 0..100, a bar 200 wide
  // gets right = 50; a vertical one 200 high gets top = 150 and fills from the bottom.
  double f = double(m_nValue - m_nMin) / double(m_nMax - m_nMin);
  RECT part{0, 0, w, h};
  if (m_bHorizontal)
    part.right = static_cast<LONG>(w * f + 0.5);
  else
    part.top = h - static_cast<LONG>(h * f + 0.5);
  if (part.right <= part.left || part.bottom <= part.top) return;
  if (m_dwForeColor) {
    RECT rc{m_rcItem.left + part.left, m_rcItem.top + part.top, m_rcItem.left + part.right,
            m_rcItem.top + part.bottom};
    CRenderEngine::DrawColor(hDC, rc, m_dwForeColor);
  }
  if (!m_sForeImage.IsEmpty()) {
    TCHAR modify[96];
    // Source equals dest, so an image as large as the bar is uncovered bit by bit, not squeezed.
    swprintf(modify, 96, u"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", int(part.left), int(part.top), int(part.right),
             int(part.bottom), int(part.left), int(part.top), int(part.right), int(part.bottom));
    DrawImage(hDC, m_sForeImage, modify);
  }
}

}  // namespace DuiLib

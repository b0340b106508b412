// A control showing one text.
#pragma once

#include "UIControl.h"

namespace DuiLib {

// Shows one text, drawn by PaintText with the font, style, padding and colours held here. CEditUI
// derives from it, so a change to these members or virtual methods can reach edits too.
class CLabelUI : public CControlUI {
 public:
  CLabelUI();

  LPCTSTR GetClass() const override;  // "LabelUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetTextStyle(UINT uStyle);
  UINT GetTextStyle() const;
  void SetTextColor(DWORD dwTextColor);
  DWORD GetTextColor() const;
  void SetDisabledTextColor(DWORD dwTextColor);
  DWORD GetDisabledTextColor() const;
  void SetFont(int index);
  int GetFont() const;
  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);

  void DoEvent(TEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;

 protected:
  DWORD m_dwTextColor;
  DWORD m_dwDisabledTextColor;
  int m_iFont;
  UINT m_uTextStyle;
  // An edit's native window is also laid inside this padding, not only the painted text.
  RECT m_rcTextPadding;
  bool m_bAutoCalcWidth;
};

}  // namespace DuiLib

// A progress bar: a fore image or colour over the bar, cut to the value.
#pragma once

#include "UILabel.h"

namespace DuiLib {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();

  LPCTSTR GetClass() const override;  // "ProgressUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool IsHorizontal();
  void SetHorizontal(bool bHorizontal = true);
  int GetMinValue() const;
  void SetMinValue(int nMin);
  int GetMaxValue() const;
  void SetMaxValue(int nMax);
  int GetValue() const;
  void SetValue(int nValue);  // clamped to the range
  LPCTSTR GetForeImage() const;
  void SetForeImage(LPCTSTR pStrImage);
  void SetForeColor(DWORD dwColor);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

 protected:
  bool m_bHorizontal;
  int m_nMax;
  int m_nMin;
  int m_nValue;
  DWORD m_dwForeColor;
  CDuiString m_sForeImage;
};

}  // namespace DuiLib

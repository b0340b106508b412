// A button that stays selected; options of one group exclude each other.
#pragma once

#include "UIButton.h"

namespace DuiLib {

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  ~COptionUI() override;

  LPCTSTR GetClass() const override;  // "OptionUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  bool Activate() override;
  void SetEnabled(bool bEnable = true) override;

  LPCTSTR GetSelectedImage();
  void SetSelectedImage(LPCTSTR pStrImage);
  LPCTSTR GetSelectedHotImage();
  void SetSelectedHotImage(LPCTSTR pStrImage);
  void SetSelectedTextColor(DWORD dwTextColor);
  DWORD GetSelectedTextColor();
  void SetSelectedBkColor(DWORD dwBkColor);
  DWORD GetSelectBkColor();
  LPCTSTR GetForeImage();
  void SetForeImage(LPCTSTR pStrImage);
  LPCTSTR GetGroup() const;
  void SetGroup(LPCTSTR pStrGroupName = nullptr);
  bool IsSelected() const;
  // Changes the selection and raises "selectchanged" at once (only when
  // the state changes and the control has a manager).
  virtual void Selected(bool bSelected);

  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  bool m_bSelected;
  CDuiString m_sGroupName;
  DWORD m_dwSelectedBkColor;
  DWORD m_dwSelectedTextColor;
  CDuiString m_sSelectedImage;
  CDuiString m_sSelectedHotImage;
  CDuiString m_sForeImage;
};

class CCheckBoxUI : public COptionUI {
 public:
  LPCTSTR GetClass() const override;  // "CheckBoxUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetCheck(bool bCheck);
  bool GetCheck() const;
};

}  // namespace DuiLib

// Children on top of each other; only the selected one shows.
#pragma once

#include "UIContainer.h"

namespace DuiLib {

class CTabLayoutUI : public CContainerUI {
 public:
  CTabLayoutUI();

  LPCTSTR GetClass() const override;  // "TabLayoutUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  void RemoveAll() override;
  int GetCurSel() const;
  // Shows the child and raises "tabselect" (wParam new, lParam old).
  bool SelectItem(int iIndex);
  bool SelectItem(CControlUI* pControl);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  int m_iCurSel;
};

}  // namespace DuiLib

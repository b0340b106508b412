// Children stacked top to bottom; fixed sizes first, the rest shared.
#pragma once

#include "UIContainer.h"

namespace DuiLib {

class CVerticalLayoutUI : public CContainerUI {
 public:
  CVerticalLayoutUI();

  LPCTSTR GetClass() const override;  // "VerticalLayoutUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

}  // namespace DuiLib

// A label for longer text: wraps lines unless told otherwise.
#pragma once

#include "UILabel.h"

namespace DuiLib {

class CTextUI : public CLabelUI {
 public:
  CTextUI();

  LPCTSTR GetClass() const override;  // "TextUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
};

}  // namespace DuiLib

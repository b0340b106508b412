// The skin container ("CefContainerUI") that keeps every browser window of
// the main window on its own rectangle. It draws nothing: the browser
// windows cover it.
#pragma once

#include "UIlib.h"

class CCefContainerUI : public DuiLib::CHorizontalLayoutUI {
 public:
  CCefContainerUI() {}
  ~CCefContainerUI() override {}

  void DoPaint(HDC hDC, const RECT& rcPaint) override;
};

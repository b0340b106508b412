// Creates the skin tags the toolkit does not know: the browser control, the
// tab-strip item and the container of the browser windows. Its source also
// holds the browser's CButtonUI::DoEvent, which takes the place of the
// toolkit's (a weak symbol) wherever the main window is linked.
#pragma once

#include "UIlib.h"

class CDialogBuilderCallbackEx : public DuiLib::IDialogBuilderCallback {
 public:
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass, DuiLib::CPaintManagerUI* pManager) override;
};

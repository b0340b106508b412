// One tab of the main window's tab strip, built from "pagetabitem.xml".
#pragma once

#include "UIlib.h"

class CPageTabItemUI : public DuiLib::CHorizontalLayoutUI {
 public:
  explicit CPageTabItemUI(DuiLib::CPaintManagerUI* manager);
  ~CPageTabItemUI() override;

  void DoEvent(DuiLib::TEventUI& event) override;

 private:
  DuiLib::CPaintManagerUI* m_manager;
};

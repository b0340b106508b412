// The about box ("About.xml"): product name and version, a close button and
// a link to the maker's site; modal over the main window.
#pragma once

#include <windows.h>

#include "UIlib.h"
#include "WndShadow.h"

// The address "BAboutCopyRight" opens in a new tab: "MakerSite" of the
// settings beside the program, else kMakerAddress.
extern const char16_t kMakerAddress[];
CStringW MakerAddress();
// The product title the box shows.
extern const char16_t kProductTitle[];

class CAboutDialog : public DuiLib::CWindowWnd, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  CAboutDialog();

  LPCTSTR GetWindowClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass, DuiLib::CPaintManagerUI* pManager) override;

  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }
  const CWndShadow& GetShadow() const { return m_shadow; }

 private:
  LRESULT OnCreate();

  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CDuiString m_skinFile;
  CWndShadow m_shadow;
  DuiLib::CControlUI* m_productName = nullptr;
};

// The program's skinned message box ("MessageBoxDialog.xml"): one text, one
// button or two, modal over the main window; and the window handling it
// shares with the about box.
#pragma once

#include <windows.h>

#include <functional>

#include "UIlib.h"
#include "WndShadow.h"

class CWndMainFrame;

// Close codes of the small dialogs.
enum { kDialogClosedOther = 0, kDialogClosedByClose = 1, kDialogClosedByCancel = 2 };

class CMessageDialog : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  CMessageDialog();

  // mode 0: one button, 1: both. Any other mode, or a skin that cannot be
  // loaded, shows nothing and gives 0.
  UINT Show(CWndMainFrame* owner, const CStringW& text, int mode);

  LPCTSTR GetWindowClassName() const override;
  UINT GetClassStyle() const override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  DuiLib::CPaintManagerUI& GetPaintManager() { return m_pm; }
  const CWndShadow& GetShadow() const { return m_shadow; }

 private:
  LRESULT OnCreate();
  void FitWidth(DuiLib::CControlUI* label, const CStringW& text);

  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CDuiString m_skinFile;
  CWndShadow m_shadow;
  DuiLib::CControlUI* m_cancelButton = nullptr;
  CWndMainFrame* m_owner = nullptr;
};

// The window handling of the small dialogs: no non-client area, a rounded
// region, dragging by the caption band, the system close giving code 0.
// Returns true with *result when the message is answered; false lets the
// toolkit and the default procedure have it.
bool SmallDialogMessage(DuiLib::CWindowWnd& window, DuiLib::CPaintManagerUI& manager, UINT uMsg, WPARAM wParam,
                        LPARAM lParam, LRESULT* result);

// Shadow of size 4 at offset (1, 1) around a dialog window.
void CastDialogShadow(CWndShadow& shadow, HWND window);

// Tests answer message dialogs without showing them.
using MessageDialogHook = std::function<int(const CStringW& text, int mode)>;
void SetMessageDialogHook(MessageDialogHook hook);
// Called with each message dialog once its window is prepared (tests).
void SetMessageDialogShownHook(std::function<void(CMessageDialog&)> hook);

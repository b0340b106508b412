// A single-line edit. While an enabled edit is being edited it owns a native
// edit window (CEditWnd: the Windows layer's "Edit" class, subclassed) laid
// over its rectangle; the native window closes itself when it loses the focus.
//
// Notifications (sender the CEditUI, lParam 0, synchronous):
//   "return" (0)           Enter
//   "textchanged" (0)      the native edit's text changed (copied first)
// Every other key goes on to the native edit.
//
// A program adds its own reactions through three hooks, weak symbols that a
// program's own definitions replace for every edit: CEditWnd::MapKey (what a
// key-down raises and whether the native edit sees it),
// CEditUI::OnPressSelectsText and CEditUI::OnNativeFocus (the toolkit's do
// nothing). A key-down that stops at the edit window still types: the
// character the loop translates it to reaches the native edit.
//
// Skin attributes, besides a label's: readonly, password, passwordchar,
// maxchar, normalimage, hotimage, focusedimage, disabledimage, nativebkcolor.
#pragma once

#include "UIBase.h"
#include "UILabel.h"

namespace DuiLib {

#define DUI_CTR_EDIT (u"Edit")

class CEditWnd;

class CEditUI : public CLabelUI {
  friend class CEditWnd;

 public:
  CEditUI();
  ~CEditUI() override;

  LPCTSTR GetClass() const override;  // "EditUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  // The native edit window while one exists, else null.
  HWND GetNativeWindow() const;

  void SetEnabled(bool bEnable = true) override;
  void SetText(LPCTSTR pstrText) override;
  void SetMaxChar(UINT uMax);
  UINT GetMaxChar() const;
  void SetReadOnly(bool bReadOnly);
  bool IsReadOnly() const;
  void SetPasswordMode(bool bPasswordMode);
  bool IsPasswordMode() const;
  void SetPasswordChar(TCHAR cPasswordChar);
  TCHAR GetPasswordChar() const;

  // Selects characters [start, end) of the native edit (end -1: to the end);
  // without a native window there is nothing to select.
  void SetSel(long nStartChar, long nEndChar);
  void SetSelAll();

  LPCTSTR GetNormalImage();
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage();
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetFocusedImage();
  void SetFocusedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage();
  void SetDisabledImage(LPCTSTR pStrImage);
  void SetNativeEditBkColor(DWORD dwBkColor);
  DWORD GetNativeEditBkColor() const;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  // Creates the native window when there is none; true when one exists.
  bool EnsureNativeWindow();
  void CloseNativeWindow();
  // A press selects the whole text (0..1 when empty), after telling the hook.
  void SelectAllOnPress();
  // Hook: a press is about to select the whole text of the native edit.
  void OnPressSelectsText();
  // Hook: the native edit got (true) or lost (false) the keyboard focus;
  // on losing it the native edit has already posted itself WM_CLOSE.
  void OnNativeFocus(bool bFocused);

  CEditWnd* m_pWindow;
  UINT m_uMaxChar;
  bool m_bReadOnly;
  bool m_bPasswordMode;
  TCHAR m_cPasswordChar;
  UINT m_uButtonState;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  DWORD m_dwEditbkColor;
};

// What a key-down in the native edit does: the notification it raises (or
// null) with its wParam, and whether the native edit still sees the key-down.
struct TEditKeyAction {
  LPCTSTR pstrNotify;
  WPARAM wParam;
  bool bPassOn;
};

class CEditWnd : public CWindowWnd, public IMessageFilterUI {
 public:
  CEditWnd();

  void Init(CEditUI* pOwner);
  // The native window's rectangle: the owner's, inside its text padding.
  RECT CalPos();

  // Hook: the toolkit's raises "return" for Enter and passes every other
  // key on.
  static TEditKeyAction MapKey(WPARAM vk);
  // Keys whose key-down types a character (letters, digits, punctuation,
  // space, backspace).
  static bool TypesCharacter(WPARAM vk);

  // Hands the edit's own notifications to its parent back to it.
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

  LPCTSTR GetWindowClassName() const override;  // "EditWnd"
  LPCTSTR GetSuperClassName() const override;   // "Edit"
  void OnFinalMessage(HWND hWnd) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  // Default handling, then WM_CLOSE posted to itself, then the owner's
  // OnNativeFocus(false).
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
  LRESULT OnEditChanged(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

 protected:
  friend class CEditUI;
  CEditUI* m_pOwner;
  CPaintManagerUI* m_pManager;
  bool m_bInit;
};

}  // namespace DuiLib

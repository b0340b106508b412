/*
 * Implements a text field that paints itself while idle and opens a native edit window over its
 * text area when it gets the focus. CEditUI holds the text and settings; EnsureNativeWindow
 * creates a CEditWnd, whose Init copies them into the native window, and OnEditChanged copies
 * typed text back. Losing the focus posts a close, and OnFinalMessage then unlinks and deletes the
 * CEditWnd. The two objects point at each other through m_pWindow and m_pOwner, so whichever goes
 * first must clear the other's pointer. Closing is asynchronous, which means m_pWindow can stay
 * set for a while after CloseNativeWindow.
 */
#include "UIEdit.h"

#include <vector>

#include "UIRender.h"

namespace DuiLib {

// ---- CEditWnd --------------------------------------------------------------

CEditWnd::CEditWnd() : m_pOwner(nullptr), m_pManager(nullptr), m_bInit(false) {}

// Weak, as the two hooks of CEditUI: a program links its own in their place.
__attribute__((weak)) TEditKeyAction CEditWnd::MapKey(WPARAM vk) {
  // Return is announced to the program as "return" and kept from the native edit; other keys go on
  // to it without a notification.
  if (vk == VK_RETURN) return {u"return", 0, false};
  return {nullptr, 0, true};
}

// Needs an owner whose manager has a paint window, which EnsureNativeWindow checks beforehand.
// There is no return value: on failure m_hWnd stays null, and the caller tells by that.
void CEditWnd::Init(CEditUI* pOwner) {
  m_pOwner = pOwner;
  CPaintManagerUI* pm = pOwner->GetManager();
  RECT rcPos = CalPos();
  UINT uStyle = WS_CHILD | ES_AUTOHSCROLL;
  if (pOwner->IsPasswordMode()) uStyle |= ES_PASSWORD;
  if (pOwner->IsReadOnly()) uStyle |= ES_READONLY;
  // The layer's "Edit" class itself, subclassed: its entry widget comes with
  // the class, not with a class derived from it.
  HWND hWnd = ::CreateWindowExW(0, GetSuperClassName(), nullptr, uStyle, rcPos.left, rcPos.top,
                                rcPos.right - rcPos.left, rcPos.bottom - rcPos.top, pm->GetPaintWindow(), nullptr,
                                CPaintManagerUI::GetInstance(), nullptr);
  if (hWnd == nullptr) return;
  Subclass(hWnd);
  if (m_hWnd == nullptr) {
    ::DestroyWindow(hWnd);
    // Subclassing did not take, so destroying the window brings no OnFinalMessage to this object.
    // EnsureNativeWindow deletes it instead.
    return;
  }
  // Kept apart from the owner, because OnFinalMessage has to remove the filter even when the owner
  // has already gone and m_pOwner is null.
  m_pManager = pm;
  m_pManager->AddMessageFilter(this);

  // A negative font index, or one the manager has no font for, falls back to the default font. If
  // that is missing too, the native edit keeps the font it came with.
  HFONT hFont = pOwner->GetFont() >= 0 ? pm->GetFont(pOwner->GetFont()) : nullptr;
  if (hFont == nullptr && pm->GetDefaultFontInfo()) hFont = pm->GetDefaultFontInfo()->hFont;
  if (hFont != nullptr) ::SendMessageW(m_hWnd, WM_SETFONT, (WPARAM)hFont, TRUE);
  ::SendMessageW(m_hWnd, EM_LIMITTEXT, pOwner->GetMaxChar(), 0);
  if (pOwner->IsPasswordMode()) ::SendMessageW(m_hWnd, EM_SETPASSWORDCHAR, pOwner->GetPasswordChar(), 0);
  ::SetWindowTextW(m_hWnd, pOwner->GetText());
  ::SendMessageW(m_hWnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  // Set after the initial text has gone in, so that the EN_CHANGE it causes is not passed on as a
  // "textchanged" notification.
  m_bInit = true;
  // Its EN_SETFOCUS comes back to us reflected.
  ::SetFocus(m_hWnd);
}

// Shrinks the owner's rectangle by the text padding and then by the border on all sides. For
// example, an owner at 10,10 to 210,40 with padding 4,3,4,3 and a border of 1 gives 14,13 to
// 206,37 and then 15,14 to 205,36.
RECT CEditWnd::CalPos() {
  CDuiRect rcPos = m_pOwner->GetPos();
  RECT pad = m_pOwner->GetTextPadding();
  rcPos.left += pad.left;
  rcPos.top += pad.top;
  rcPos.right -= pad.right;
  rcPos.bottom -= pad.bottom;
  int border = m_pOwner->GetBorderSize();
  if (border > 0) rcPos.Deflate(border, border);
  // An owner smaller than its padding and border would give a negative size; the window collapses
  // to zero width or height instead.
  if (rcPos.right < rcPos.left) rcPos.right = rcPos.left;
  if (rcPos.bottom < rcPos.top) rcPos.bottom = rcPos.top;
  return rcPos;
}

LPCTSTR CEditWnd::GetWindowClassName() const { return u"EditWnd"; }

LPCTSTR CEditWnd::GetSuperClassName() const { return u"Edit"; }

// Runs as a message filter of the manager, so it sees messages meant for the parent window.
// Comparing lParam with m_hWnd lets several edits in one window pick out their own commands; for
// other messages bHandled is left alone.
LRESULT CEditWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  // The edit tells its parent; the parent hands it back as a reflected command.
  if (uMsg == WM_COMMAND && m_hWnd != nullptr && reinterpret_cast<HWND>(lParam) == m_hWnd) {
    bHandled = true;
    return ::SendMessageW(m_hWnd, OCM_COMMAND, wParam, lParam);
  }
  return 0;
}

// Decides by virtual key whether a key-down must reach the native edit to produce or erase a
// character. The numeric keypad range runs from the digits through the operators, with the
// separator cut out of it. Return and the arrow keys are not covered, so for them MapKey alone
// decides.
bool CEditWnd::TypesCharacter(WPARAM vk) {
  return vk == VK_BACK || vk == VK_SPACE || (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') ||
         (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE && vk != VK_SEPARATOR) || (vk >= VK_OEM_1 && vk <= VK_OEM_3) ||
         (vk >= VK_OEM_4 && vk <= VK_OEM_7) || vk == 0xE2;
}

// The last call this object gets. It takes itself off the manager's filter list and clears the
// owner's pointer before deleting itself, so neither is left with a dangling one. m_pOwner is null
// when the owner's destructor started the closing.
void CEditWnd::OnFinalMessage(HWND) {
  if (m_pManager != nullptr) m_pManager->RemoveMessageFilter(this);
  if (m_pOwner != nullptr) {
    m_pOwner->m_pWindow = nullptr;
    m_pOwner->m_uButtonState &= ~UISTATE_FOCUSED;
    m_pOwner->Invalidate();
  }
  delete this;
}

LRESULT CEditWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // Starts as handled; a case that wants the default processing sets it to FALSE, which sends the
  // message on to the base class at the end.
  BOOL bHandled = TRUE;
  LRESULT lRes = 0;
  switch (uMsg) {
    case WM_KILLFOCUS:
      lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
      break;
    case WM_KEYDOWN: {
      // With the default mapping, Return sends its notification, and as neither bPassOn nor
      // TypesCharacter holds, the key stops here. The letter A has no notification and is passed
      // on.
      TEditKeyAction action = MapKey(LOWORD(wParam));
      if (action.pstrNotify != nullptr && m_pOwner != nullptr && m_pOwner->GetManager() != nullptr)
        m_pOwner->GetManager()->SendNotify(m_pOwner, action.pstrNotify, action.wParam, 0);
      // The layer's edit types a key's character only when the key-down goes
      // on to it, so a key that types still goes on after its notification,
      // as the character the loop makes of it would on Windows.
      if (action.bPassOn || TypesCharacter(LOWORD(wParam))) bHandled = FALSE;
      break;
    }
    case OCM_COMMAND: {
      // The notification code sits in the high word. Codes not named below are swallowed with a
      // result of 0, as bHandled stays TRUE.
      WORD code = HIWORD(wParam);
      if (code == EN_CHANGE) {
        lRes = OnEditChanged(uMsg, wParam, lParam, bHandled);
      } else if (code == EN_UPDATE) {
        RECT rcClient;
        ::GetClientRect(m_hWnd, &rcClient);
        ::InvalidateRect(m_hWnd, &rcClient, FALSE);
      } else if (code == EN_SETFOCUS) {
        if (m_pOwner != nullptr) m_pOwner->OnNativeFocus(true);
      }
      break;
    }
    default:
      bHandled = FALSE;
      break;
  }
  if (!bHandled) return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  return lRes;
}

LRESULT CEditWnd::OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The base class is called here, and bHandled is set to TRUE below so that HandleMessage does
  // not call it a second time. The close is posted rather than sent, so the window is not
  // destroyed in the middle of its own focus message.
  LRESULT lRes = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  if (m_pOwner != nullptr) m_pOwner->OnNativeFocus(false);
  bHandled = TRUE;
  return lRes;
}

LRESULT CEditWnd::OnEditChanged(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = TRUE;
  // m_bInit is false during Init and during CEditUI::SetText, which is how changes made by code
  // are told from typing.
  if (!m_bInit || m_pOwner == nullptr) return 0;
  int len = ::GetWindowTextLengthW(m_hWnd);
  // One more than the length, for the terminator: "abc" has length 3 and needs 4 characters.
  std::vector<WCHAR> buf(static_cast<size_t>(len) + 1, 0);
  ::GetWindowTextW(m_hWnd, buf.data(), len + 1);
  // Written straight to the field. Going through SetText would push the same text back into the
  // native edit while it is still reporting the change.
  m_pOwner->m_sText = buf.data();
  if (m_pOwner->GetManager() != nullptr) m_pOwner->GetManager()->SendNotify(m_pOwner, u"textchanged");
  return 0;
}

// ---- CEditUI ---------------------------------------------------------------

CEditUI::CEditUI()
    : m_pWindow(nullptr),
      m_uMaxChar(255),
      m_bReadOnly(false),
      m_bPasswordMode(false),
      m_cPasswordChar(u'*'),
      m_uButtonState(0),
      m_dwEditbkColor(0xFFFFFFFF) {
  // This padding is used three times: CalPos places the native window with it, PaintText the
  // painted text, and EstimateSize adds it to the height. Keeping them in step stops the text from
  // jumping when the native edit opens.
  SetTextPadding(RECT{4, 3, 4, 3});
  SetBkColor(0xFFFFFFFF);
}

// Both links are cut before the window is destroyed, so OnFinalMessage finds no owner and does not
// write into a control that is being torn down. The CEditWnd still deletes itself there.
CEditUI::~CEditUI() {
  if (m_pWindow != nullptr) {
    CEditWnd* wnd = m_pWindow;
    m_pWindow = nullptr;
    wnd->m_pOwner = nullptr;
    if (::IsWindow(wnd->GetHWND())) ::DestroyWindow(wnd->GetHWND());
  }
}

LPCTSTR CEditUI::GetClass() const { return u"EditUI"; }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
  if (_wcsicmp(pstrName, DUI_CTR_EDIT) == 0) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// A disabled edit loses its tab stop, so keyboard navigation passes over it.
UINT CEditUI::GetControlFlags() const {
  if (!IsEnabled()) return UIFLAG_SETCURSOR;
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP;
}

HWND CEditUI::GetNativeWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

// Returns true when a native window exists on return, whether it was open before or has just been
// made. A disabled edit, or one without a manager or paint window, gets none.
bool CEditUI::EnsureNativeWindow() {
  if (m_pWindow != nullptr) return true;
  if (!IsEnabled() || m_pManager == nullptr || m_pManager->GetPaintWindow() == nullptr) return false;
  CEditWnd* wnd = new CEditWnd();
  // Stored before Init, because Init sets the focus, and the notifications that follow already
  // work through m_pWindow.
  m_pWindow = wnd;
  wnd->Init(this);
  // Init can fail, and its focus notification can end the window at once.
  if (m_pWindow == wnd && wnd->GetHWND() == nullptr) {
    // No final message comes for a window that was never taken over, so the object is freed here.
    // The test of m_pWindow against wnd comes first for a reason: if the window has already ended,
    // wnd has deleted itself and must not be read.
    m_pWindow = nullptr;
    delete wnd;
  }
  Invalidate();
  return m_pWindow != nullptr;
}

// Only posts the request. m_pWindow remains set until the message is processed and OnFinalMessage
// clears it.
void CEditUI::CloseNativeWindow() {
  if (m_pWindow != nullptr && ::IsWindow(m_pWindow->GetHWND())) ::PostMessageW(m_pWindow->GetHWND(), WM_CLOSE, 0, 0);
}

// Called by SelectAllOnPress ahead of its check for a window.
__attribute__((weak)) void CEditUI::OnPressSelectsText() {}
// Gets true when the native edit reports EN_SETFOCUS, and false from OnKillFocus, after the close
// has been posted.
__attribute__((weak)) void CEditUI::OnNativeFocus(bool) {}

void CEditUI::SelectAllOnPress() {
  OnPressSelectsText();
  if (m_pWindow == nullptr) return;
  // "abc" selects 0 to 3, while an empty text asks for 0 to 1 rather than an empty range.
  int len = GetText().GetLength();
  ::SendMessageW(m_pWindow->GetHWND(), EM_SETSEL, 0, len == 0 ? 1 : len);
}

void CEditUI::SetEnabled(bool bEnable) {
  CLabelUI::SetEnabled(bEnable);
  // Goes by IsEnabled() after the base class has run, not by the argument. Clearing the whole
  // state also drops the hot and focused bits, which the event handlers do not touch while the
  // edit is disabled.
  if (!IsEnabled()) {
    m_uButtonState = 0;
    CloseNativeWindow();
  }
}

// Null counts as empty text. Text set here raises no "textchanged", since OnEditChanged returns
// early while m_bInit is off.
void CEditUI::SetText(LPCTSTR pstrText) {
  m_sText = pstrText ? pstrText : u"";
  if (m_pWindow != nullptr) {
    // The change the native edit reports back is ours, not the user's.
    bool wasInit = m_pWindow->m_bInit;
    m_pWindow->m_bInit = false;
    ::SetWindowTextW(m_pWindow->GetHWND(), m_sText);
    // The window is checked again in case it ended during the call. The old value is restored
    // instead of plain true, so that a call arriving during Init leaves the flag off.
    if (m_pWindow) m_pWindow->m_bInit = wasInit;
  }
  Invalidate();
}

// An open native edit learns the limit at once, a later one in Init. Text already in m_sText is
// not shortened.
void CEditUI::SetMaxChar(UINT uMax) {
  m_uMaxChar = uMax;
  if (m_pWindow != nullptr) ::SendMessageW(m_pWindow->GetHWND(), EM_LIMITTEXT, m_uMaxChar, 0);
}
UINT CEditUI::GetMaxChar() const { return m_uMaxChar; }

void CEditUI::SetReadOnly(bool bReadOnly) {
  if (m_bReadOnly == bReadOnly) return;
  m_bReadOnly = bReadOnly;
  if (m_pWindow != nullptr) ::SendMessageW(m_pWindow->GetHWND(), EM_SETREADONLY, m_bReadOnly, 0);
  Invalidate();
}
bool CEditUI::IsReadOnly() const { return m_bReadOnly; }

void CEditUI::SetPasswordMode(bool bPasswordMode) {
  if (m_bPasswordMode == bPasswordMode) return;
  m_bPasswordMode = bPasswordMode;
  Invalidate();
}
bool CEditUI::IsPasswordMode() const { return m_bPasswordMode; }

void CEditUI::SetPasswordChar(TCHAR cPasswordChar) {
  if (m_cPasswordChar == cPasswordChar) return;
  m_cPasswordChar = cPasswordChar;
  if (m_pWindow != nullptr) ::SendMessageW(m_pWindow->GetHWND(), EM_SETPASSWORDCHAR, m_cPasswordChar, 0);
  Invalidate();
}
TCHAR CEditUI::GetPasswordChar() const { return m_cPasswordChar; }

// The selection lives in the native edit alone: without an open window the call does nothing and
// is not remembered.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
  if (m_pWindow != nullptr) ::SendMessageW(m_pWindow->GetHWND(), EM_SETSEL, nStartChar, nEndChar);
}

// By the convention of EM_SETSEL, 0 and -1 select the whole text.
void CEditUI::SetSelAll() { SetSel(0, -1); }

LPCTSTR CEditUI::GetNormalImage() { return m_sNormalImage; }
void CEditUI::SetNormalImage(LPCTSTR pStrImage) {
  m_sNormalImage = pStrImage;
  Invalidate();
}
LPCTSTR CEditUI::GetHotImage() { return m_sHotImage; }
void CEditUI::SetHotImage(LPCTSTR pStrImage) {
  m_sHotImage = pStrImage;
  Invalidate();
}
LPCTSTR CEditUI::GetFocusedImage() { return m_sFocusedImage; }
void CEditUI::SetFocusedImage(LPCTSTR pStrImage) {
  m_sFocusedImage = pStrImage;
  Invalidate();
}
LPCTSTR CEditUI::GetDisabledImage() { return m_sDisabledImage; }
void CEditUI::SetDisabledImage(LPCTSTR pStrImage) {
  m_sDisabledImage = pStrImage;
  Invalidate();
}
void CEditUI::SetNativeEditBkColor(DWORD dwBkColor) { m_dwEditbkColor = dwBkColor; }
DWORD CEditUI::GetNativeEditBkColor() const { return m_dwEditbkColor; }

void CEditUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The base class must go first, because CalPos works from the position it stores.
  CLabelUI::SetPos(rc, bNeedInvalidate);
  if (m_pWindow != nullptr) {
    RECT rcPos = m_pWindow->CalPos();
    ::SetWindowPos(m_pWindow->GetHWND(), nullptr, rcPos.left, rcPos.top, rcPos.right - rcPos.left,
                   rcPos.bottom - rcPos.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CEditUI::SetVisible(bool bVisible) {
  CLabelUI::SetVisible(bVisible);
  // Tests the resulting visibility, not the argument, as does SetInternVisible below.
  if (!IsVisible()) CloseNativeWindow();
}

void CEditUI::SetInternVisible(bool bVisible) {
  CLabelUI::SetInternVisible(bVisible);
  if (!IsVisible()) CloseNativeWindow();
}

// A fixed height is returned as it is. Otherwise the height is the font's plus the vertical
// padding plus 2: a 16 pixel font with padding of 3 above and below gives 24. Without usable font
// data 14 stands in for the font, giving 22.
SIZE CEditUI::EstimateSize(SIZE) {
  if (m_cxyFixed.cy != 0) return SIZE{m_cxyFixed.cx, m_cxyFixed.cy};
  int h = 14;
  if (m_pManager != nullptr) {
    TFontInfo* info = m_iFont >= 0 ? m_pManager->GetFontInfo(m_iFont) : m_pManager->GetDefaultFontInfo();
    if (info != nullptr && info->tm.tmHeight > 0) h = info->tm.tmHeight;
  }
  return SIZE{m_cxyFixed.cx, h + m_rcTextPadding.top + m_rcTextPadding.bottom + 2};
}

void CEditUI::DoEvent(TEventUI& event) {
  // With the mouse turned off, mouse events go to the parent as if this control were not there. In
  // the switch below, return ends an event here and break passes it on to CLabelUI.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent != nullptr)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (IsEnabled()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
        return;
      }
      break;
    case UIEVENT_WINDOWSIZE:
      return;
    case UIEVENT_SCROLLWHEEL:
      // While the native edit is open the wheel is swallowed, so it does not reach the base class.
      if (m_pWindow != nullptr) return;
      break;
    case UIEVENT_SETFOCUS:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_FOCUSED;
        EnsureNativeWindow();
        Invalidate();
      }
      return;
    case UIEVENT_KILLFOCUS:
      if (IsEnabled()) {
        m_uButtonState &= ~UISTATE_FOCUSED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_RBUTTONDOWN:
      if (!IsEnabled()) return;
      if (m_pManager != nullptr) m_pManager->ReleaseCapture();
      // A press on an edit that has neither focus nor window does nothing here; the window opens
      // with UIEVENT_SETFOCUS.
      if (IsFocused() && m_pWindow == nullptr) {
        // Focused but without a native window (it closed): a press inside
        // opens one again and selects the text.
        if (!EnsureNativeWindow()) return;
        if (::PtInRect(&m_rcItem, event.ptMouse)) SelectAllOnPress();
      } else if (m_pWindow != nullptr) {
        SelectAllOnPress();
      }
      return;
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_BUTTONUP:
    case UIEVENT_CONTEXTMENU:
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      if (IsEnabled()) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

// Names are compared without regard to case, and unknown ones go to CLabelUI. For passwordchar the
// first character counts, so "#1" masks with '#', and an empty value brings back '*'.
void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (_wcsicmp(pstrName, u"readonly") == 0)
    SetReadOnly(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, u"password") == 0)
    SetPasswordMode(ParseBool(pstrValue));
  else if (_wcsicmp(pstrName, u"passwordchar") == 0)
    SetPasswordChar(pstrValue[0] ? pstrValue[0] : u'*');
  else if (_wcsicmp(pstrName, u"maxchar") == 0)
    SetMaxChar(static_cast<UINT>(_wtoi(pstrValue)));
  else if (_wcsicmp(pstrName, u"normalimage") == 0)
    SetNormalImage(pstrValue);
  else if (_wcsicmp(pstrName, u"hotimage") == 0)
    SetHotImage(pstrValue);
  else if (_wcsicmp(pstrName, u"focusedimage") == 0)
    SetFocusedImage(pstrValue);
  else if (_wcsicmp(pstrName, u"disabledimage") == 0)
    SetDisabledImage(pstrValue);
  else if (_wcsicmp(pstrName, u"nativebkcolor") == 0)
    SetNativeEditBkColor(ParseColor(pstrValue));
  else
    CLabelUI::SetAttribute(pstrName, pstrValue);
}

// Brings the focused and disabled bits up to date, then picks one image in the order disabled,
// focused, hot. A state without an image is passed over: an edit both focused and hot with just a
// hot image shows that one. If the chosen image fails to draw, the normal image is used and the
// remaining states are not tried.
void CEditUI::PaintStatusImage(HDC hDC) {
  if (IsFocused())
    m_uButtonState |= UISTATE_FOCUSED;
  else
    m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled())
    m_uButtonState |= UISTATE_DISABLED;
  else
    m_uButtonState &= ~UISTATE_DISABLED;

  if ((m_uButtonState & UISTATE_DISABLED) && !m_sDisabledImage.IsEmpty()) {
    if (DrawImage(hDC, m_sDisabledImage)) return;
  } else if ((m_uButtonState & UISTATE_FOCUSED) && !m_sFocusedImage.IsEmpty()) {
    if (DrawImage(hDC, m_sFocusedImage)) return;
  } else if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty()) {
    if (DrawImage(hDC, m_sHotImage)) return;
  }
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CEditUI::PaintText(HDC hDC) {
  // The native edit draws the text while it is open.
  if (m_pWindow != nullptr || m_sText.IsEmpty() || m_pManager == nullptr) return;
  DWORD color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
  // A colour of 0 counts as not set and is replaced by the manager's default.
  if (color == 0) color = IsEnabled() ? m_pManager->GetDefaultFontColor() : m_pManager->GetDefaultDisabledColor();
  CDuiString shown = m_sText;
  if (m_bPasswordMode) {
    // One mask character for each unit of the stored text, so "abc" is shown as "***". m_sText
    // itself is left unchanged.
    std::u16string masked(static_cast<size_t>(m_sText.GetLength()), m_cPasswordChar);
    shown = masked;
  }
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.right -= m_rcTextPadding.right;
  rc.top += m_rcTextPadding.top;
  rc.bottom -= m_rcTextPadding.bottom;
  // DT_SINGLELINE is forced on, whatever the "multiline" attribute put into the style.
  CRenderEngine::DrawText(hDC, m_pManager, rc, shown, color, m_iFont, DT_SINGLELINE | m_uTextStyle);
}

}  // namespace DuiLib

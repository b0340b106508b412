#include "frame/skin_factory.h"

#include "Cef3/browser/cef_container_ui.h"
#include "frame/page_tab_item.h"

#ifdef BROWSER_CEF_CONTROL_HEADER
#include BROWSER_CEF_CONTROL_HEADER
#endif

using namespace DuiLib;

CControlUI* CDialogBuilderCallbackEx::CreateControl(LPCTSTR pstrClass, CPaintManagerUI* pManager) {
  if (!pstrClass) return nullptr;
  if (_wcsicmp(pstrClass, u"Cef") == 0) {
#ifdef BROWSER_CEF_CONTROL_HEADER
    return new CCefCommonUI(pManager);
#else
    return nullptr;
#endif
  }
  if (_wcsicmp(pstrClass, u"PageTabItem") == 0) return new CPageTabItemUI(pManager);
  if (_wcsicmp(pstrClass, u"CefContainerUI") == 0) return new CCefContainerUI();
  return nullptr;
}

// The browser's own button handling, in place of the toolkit's for every
// button, option and check box: a double click is a notification of its
// own, a press reaches the parent first, and only the about box's link
// shows the hand cursor.
void CButtonUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent)
      m_pParent->DoEvent(event);
    else
      CLabelUI::DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
  if (event.Type == UIEVENT_KEYDOWN && IsKeyboardEnabled() &&
      (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
    Activate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) {
    if (m_pParent) m_pParent->DoEvent(event);
    if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_DBLCLICK) {
    if (IsVisible() && IsEnabled() && m_pManager) m_pManager->SendNotify(this, u"dblclick", 0, 0);
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    if (m_uButtonState & UISTATE_CAPTURED) {
      if (::PtInRect(&m_rcItem, event.ptMouse))
        m_uButtonState |= UISTATE_PUSHED;
      else
        m_uButtonState &= ~UISTATE_PUSHED;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    if (m_uButtonState & UISTATE_CAPTURED) {
      if (::PtInRect(&m_rcItem, event.ptMouse)) Activate();
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) {
    if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, u"menu", event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) {
    m_uButtonState |= UISTATE_HOT;
    Invalidate();
  }
  if (event.Type == UIEVENT_MOUSELEAVE && IsEnabled()) {
    m_uButtonState &= ~UISTATE_HOT;
    Invalidate();
  }
  if (event.Type == UIEVENT_SETCURSOR && GetName() == u"BAboutCopyRight") {
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
    return;
  }
  CLabelUI::DoEvent(event);
}

// Every edit of the program reports what the user does as the notifications
// an address list under it would follow: a press that selects the text and
// the native edit's focus show it, Esc and leaving hide it, Up and Down move
// through it, Enter goes; the five editing keys work as in a plain edit and
// every other key shows the list.
void CEditUI::OnPressSelectsText() {
  if (m_pManager) m_pManager->SendNotify(this, u"ShowAddressList");
}

void CEditUI::OnNativeFocus(bool bFocused) {
  if (m_pManager) m_pManager->SendNotify(this, bFocused ? u"ShowAddressList" : u"HideAddressList");
}

TEditKeyAction CEditWnd::MapKey(WPARAM vk) {
  switch (vk) {
    case VK_RETURN:
      return {u"return", 0, false};
    case VK_ESCAPE:
      return {u"HideAddressList", 0, false};
    case VK_UP:
      return {u"Select2List", 2, false};
    case VK_DOWN:
      return {u"Select2List", 1, false};
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_DELETE:
      return {nullptr, 0, true};
    default:
      return {u"ShowAddressList", 0, false};
  }
}

// The favourites menu's delete button shows its press to its element first
// (as every button does); that press is the button's, not a choice of the
// element.
bool CListContainerElementUI::IsItemPress(const TEventUI& event) const {
  return !(event.pSender != nullptr && event.pSender != this && event.pSender->GetName() == u"favmenu_item_delete");
}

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

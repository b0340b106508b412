// The main window's notifications: caption buttons, the navigation toolbar,
// the tab strip and the browser control's events.
#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "Cef3/browser/main_message_loop.h"
#include "frame/main_frame.h"
#include "frame/download_dialog.h"
#include "include/cef_runnable.h"
#include "store/app_settings.h"
#include "util/win_util.h"

using namespace DuiLib;

namespace {
// Only messages addressed to the window itself count; one that closes a child window may still be
// run by the pump.
bool IsCloseMessage(const MSG& msg, HWND window) {
  if (msg.hwnd != window) return false;
  if (msg.message == WM_CLOSE || msg.message == WM_DESTROY || msg.message == WM_CLOSE_REQUEST) return true;
  return msg.message == WM_SYSCOMMAND && msg.wParam == SC_CLOSE;
}
}  // namespace

// Runs what waits in the queue after a maximise or restore. It stops at the
// quit message (posting it again for the main loop) and before anything that
// would close this window, so the window outlives the click that got here.
void CWndMainFrame::PumpAfterSizeCommand() {
  // A dispatched message can delete this object. The local copy outlives it, and the loop tests
  // *alive before the member m_destroying for the same reason.
  std::shared_ptr<bool> alive = m_alive;
  MSG msg;
  // The message is first looked at without being removed, so a close message stays in the queue
  // for the main loop.
  while (*alive && !m_destroying && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) {
      PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (IsCloseMessage(msg, m_hWnd)) return;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    // The queue may have changed between the two calls, so the message now removed need not be the
    // one looked at above; the quit test is therefore repeated.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void CWndMainFrame::FocusAndSelectAddress() {
  if (!m_addressEdit) return;
  m_addressEdit->SetFocus();
  m_addressEdit->SetSel(0, -1);
}

// Runs later as a task, so it takes the handle instead of the object, which may be gone by then.
// Sending the message makes the focus change happen on the window's own thread.
static void FocusAddressTask(HWND window) {
  if (window != MainWindowHandle || !IsWindow(window)) return;
  ::SendMessageW(window, WM_FOCUS_ADDRESS, 0, 0);
}

void CWndMainFrame::Notify(TNotifyUI& msg) {
  const CDuiString& type = msg.sType;
  if (type == u"windowinit") return;
  if (type == u"dblclick") {
    CControlUI* sender = msg.pSender;
    // A double click on a caption button must not open the developer tools. For other controls the
    // message is posted, so the window opens after this notification has returned.
    if (sender != m_minBtn && sender != m_maxBtn && sender != m_restoreBtn && sender != m_closeBtn)
      ::PostMessageW(m_hWnd, WM_SHOW_DEVTOOLS, 0, 0);
    return;
  }
  if (type == u"click") {
    CControlUI* sender = msg.pSender;
    if (sender && sender == m_minBtn) {
      ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      return;
    }
    if (sender && (sender == m_maxBtn || sender == m_restoreBtn)) {
      // The handle and the flag are copied because the command, and the pump after it, may destroy
      // the window and this object. Each step is followed by a test of the copy. The command goes
      // through OnSysCommand, which switches the look.
      HWND window = m_hWnd;
      std::shared_ptr<bool> alive = m_alive;
      ::SendMessageW(window, WM_SYSCOMMAND, sender == m_maxBtn ? SC_MAXIMIZE : SC_RESTORE, 0);
      if (!*alive) return;
      PumpAfterSizeCommand();
      if (!*alive) return;
      ::PostMessageW(window, WM_TABS_RELAYOUT, 0, 0);
      return;
    }
    // The menus get the click first; the toolbar sees what they do not claim.
    if (sender && OnMenuNotify(msg)) return;
    if (sender) DoToolbarCommand(sender->GetName());
    return;
  }
  if (type == u"itemclick" || type == u"itemhover") {
    OnMenuNotify(msg);
    return;
  }
  if (type == u"selectchanged") {
    SelectTab(msg.pSender);
    // Must follow SelectTab, which makes the chosen tab the current one; before it, the host of
    // the previous tab would be published.
    if (m_currentTab && m_currentTab->host) PublishLatestBrowserWindow(m_currentTab->host);
    return;
  }
  if (type == u"itemdbclick") return;
  if (type == u"openlink") {
    // The string is borrowed from the sender and not freed here. A null pointer opens a tab with
    // an empty address.
    const CefString* link = reinterpret_cast<const CefString*>(msg.wParam);
    OpenNewTab(link ? CStringW(link->c_str()) : CStringW());
    return;
  }
  if (type == u"onaftercreated") {
    CMainMessageLoopWin* loop = CMainMessageLoopWin::GetMainMessageLoop();
    // The edit may be touched directly only on the thread of the main loop; from another thread
    // the work is posted there as a task.
    if (!loop || loop->RunsTasksOnCurrentThread())
      FocusAndSelectAddress();
    else
      loop->PostTask(NewCefRunnableFunction(&FocusAddressTask, m_hWnd));
    return;
  }
  if (type == u"titlechange" || type == u"addresschange") {
    const WCHAR* text = reinterpret_cast<const WCHAR*>(msg.wParam);
    // lParam is the text length, so "Hello world" with 5 gives "Hello". A null pointer or a length
    // of 0 or less gives an empty text. The copy is needed because the posted message is handled
    // after the sender's text may have gone.
    size_t length = msg.lParam > 0 && text ? static_cast<size_t>(msg.lParam) : 0;
    // Bounded to the protocol's buffer; freed when the post fails.
    std::u16string copy(text ? text : u"", length);
    if (type == u"titlechange")
      browser::PostTitle(m_hWnd, copy, 0);
    else
      browser::PostAddress(m_hWnd, copy, 0);
    return;
  }
  if (type == u"showdevtools") {
    ::PostMessageW(m_hWnd, WM_SHOW_DEVTOOLS, 0, 0);
    return;
  }
  // "ShowAddressList", "HideAddressList", "Select2List" and "return" belong
  // to the address bar; any other type is ignored.
  OnAddressBarNotify(msg);
}

// The control's name picks the command; an unknown name does nothing, and the navigation commands
// do nothing without a current tab.
void CWndMainFrame::DoToolbarCommand(const CDuiString& name) {
  if (name == u"closebtn") {
    RequestClose();
    return;
  }
  if (name == u"toolbackword" || name == u"toolforword" || name == u"toolrefresh") {
    if (!m_currentTab) return;
    if (CefRefPtr<CefBrowser> browser = FindBrowserById(m_currentTab->browserId)) {
      if (name == u"toolbackword")
        browser->GoBack();
      else if (name == u"toolforword")
        browser->GoForward();
      else
        browser->Reload();
    }
    // The navigation may still be under way here, so the buttons can change again; OnTitleChange
    // and SelectTab refresh them too.
    UpdateNavigationButtons();
    return;
  }
  if (name == u"toolhome") {
    if (!m_currentTab) return;
    CStringW home = g_AppSettings.GetHomePage();
    if (CefRefPtr<CefBrowser> browser = FindBrowserById(m_currentTab->browserId))
      browser->GetMainFrame()->LoadURL(CefString(home.GetString()));
    UpdateNavigationButtons();
    return;
  }
  if (name == u"tabnewpage") {
    if (m_addressEdit) m_addressEdit->SetSel(0, -1);
    // The new tab is not there yet when this returns; it joins the strip when AddTab receives its
    // browser.
    OpenNewTab(u"about:blank");
    return;
  }
  if (name == u"toolgoto") {
    if (m_addressEdit) NavigateCurrentTab(CStringW(m_addressEdit->GetText().GetData()));
    return;
  }
  if (name == u"tooldownload") {
    OpenDownloadDialog(m_downloadDialog, true);
    return;
  }
  // "tooldownload", "toolmenu", "toolfav" and "favmenu_item_delete" come
  // with the download dialog and the menus.
}

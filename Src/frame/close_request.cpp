// Closing the main window: the current page's close preferences, the
// several-tabs confirmation, then hiding the window, saving its rectangle,
// letting every browser go and closing the window once they are gone.
#include "frame/close_request.h"

#include "Cef3/browser/browser_event_handler.h"
#include "frame/main_frame.h"
#include "store/app_settings.h"

#include "frame/message_dialog.h"

namespace closerequest {
namespace {
bool guard = false;

ConfirmHook& Hook() {
  static ConfirmHook hook;
  return hook;
}

template <typename Map, typename Value>
bool LookUp(const Map& map, int id, Value& out) {
  std::lock_guard<std::mutex> lock(ClosePreferencesLock);
  auto it = map.find(id);
  if (it == map.end()) return false;
  out = it->second;
  return true;
}

size_t CountPopupBrowsers() {
  std::lock_guard<std::mutex> lock(BrowserListsLock);
  return PopupBrowsers.size();
}

bool AllBrowsersGone() {
  std::lock_guard<std::mutex> lock(BrowserListsLock);
  return TabBrowsers.empty() && PopupBrowsers.empty();
}

void RunInMainFrame(CefRefPtr<CefBrowser> browser, const CStringW& script) {
  if (!browser) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (!frame) return;
  frame->ExecuteJavaScript(CefString(script.GetString()), frame->GetURL(), 0);
}

// Clears the guard on every way out.
struct GuardScope {
  ~GuardScope() { guard = false; }
};
}  // namespace

CStringW SeveralTabsText(int tabCount) {
  CStringW text;
  text.Format(u"有%d个网页正在打开，是否要关闭浏览器？", tabCount);
  return text;
}

void SetConfirmHook(ConfirmHook hook) { Hook() = std::move(hook); }

bool InProgress() { return guard; }

}  // namespace closerequest

using namespace closerequest;

void CWndMainFrame::RequestClose() {
  if (guard) return;
  guard = true;
  GuardScope scope;
  HWND window = m_hWnd;
  std::shared_ptr<bool> alive = m_alive;

  if (TabRecord* tab = m_currentTab) {
    const int id = tab->browserId;

    bool prohibit = false;
    if (LookUp(ProhibitCloseFlags, id, prohibit) && prohibit) return;

    CStringW ask;
    if (LookUp(CloseAskTexts, id, ask) && !ask.IsEmpty()) {
      int answer = MessageBoxW(window, ask, u"提示", MB_ICONINFORMATION | MB_YESNO);
      if (!*alive) return;
      CStringW script;
      script.Format(u"onCloseTabItemAskResult(%d);", answer == IDYES ? 1 : 0);
      RunInMainFrame(FindBrowserById(id), script);
      if (answer == IDNO) return;
    }

    int mode = 0;
    if (LookUp(CloseToMinModes, id, mode) && (mode == 0 || mode == 1)) {
      RunInMainFrame(FindBrowserById(id), u"onCloseBtnClicked();");
      return;
    }
  }

  const int tabCount = static_cast<int>(m_tabs.size());
  if (g_AppSettings.BeforeCloseConfirm != 0 && tabCount >= 2) {
    CStringW text = SeveralTabsText(tabCount);
    int result = Hook() ? Hook()(text) : ShowMessageDialog(text, 1);
    if (!*alive || result == 2) return;
  }

  // Open menus report to this window's paint manager: they go first.
  DuiLib::CMenuObserver::CloseAll();
  ::ShowWindow(window, SW_HIDE);
  SetWindowLongW(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  const size_t popups = CountPopupBrowsers();

  // A minimised window reports its icon's placeholder; keep the rectangle it
  // has when restored.
  RECT rc = {};
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (IsIconic(window) && GetWindowPlacement(window, &placement))
    rc = placement.rcNormalPosition;
  else
    GetWindowRect(window, &rc);
  g_AppSettings.Left = rc.left;
  g_AppSettings.Top = rc.top;
  g_AppSettings.Width = rc.right - rc.left;
  g_AppSettings.Height = rc.bottom - rc.top;

  ::SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  if (!*alive) return;
  for (TabRecord* record : m_tabs) SetParent(record->host, nullptr);
  if (m_frameClient) m_frameClient->CloseAllBrowsers(true);

  // From here on a browser that arrives is closed instead of becoming a tab.
  AppClosing = true;
  const DWORD start = GetTickCount();
  const DWORD limit = static_cast<DWORD>(5000 * popups);
  bool quit = false;
  int quitCode = 0;
  for (;;) {
    MSG msg;
    BOOL got = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    // The loop that owns a quit message gets it back afterwards.
    if (got && msg.message == WM_QUIT) {
      quit = true;
      quitCode = static_cast<int>(msg.wParam);
      got = FALSE;
    }
    if (AllBrowsersGone()) break;
    if (static_cast<DWORD>(GetTickCount() - start) > limit) break;
    if (!got) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (!*alive) break;
  }
  if (quit) PostQuitMessage(quitCode);
  if (!*alive) return;

  while (!m_tabs.empty()) UnlistTab(m_tabs.back());
  Close(1);
}

void CloseArrivingBrowser(HWND host, int browserId) {
  if (host) SetParent(host, nullptr);
  std::vector<CefRefPtr<CefBrowser>> browsers;
  {
    std::lock_guard<std::mutex> lock(BrowserListsLock);
    browsers = TabBrowsers;
    browsers.insert(browsers.end(), PopupBrowsers.begin(), PopupBrowsers.end());
  }
  for (auto& browser : browsers) {
    if (browser->GetIdentifier() == browserId) {
      browser->GetHost()->CloseBrowser(true);
      return;
    }
  }
}

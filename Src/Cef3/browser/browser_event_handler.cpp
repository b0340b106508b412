/*
 * Turns CEF callbacks into window messages for the main window and keeps the process-wide lists of
 * hosted browsers. A window opened by a page passes OnBeforePopup, which sets NewWindowMode and
 * the child-window style, then OnAfterCreated, which reparents the host, lists it and posts
 * WM_BROWSER_CREATED. On the way out DoClose detaches the host, and OnBeforeClose unlists it and
 * posts WM_BROWSER_CLOSED. Page calls arrive as renderer messages and either act on a window or
 * store close preferences by browser id. Browser lists, preferences and download hooks each have
 * their own lock; closing all browsers and calling the hooks work on copies taken under it.
 */
#include "Cef3/browser/browser_event_handler.h"

#include <algorithm>
#include <string>

#include "Cef3/browser/browser_messages.h"
#include "Cef3/browser/context_menu.h"
#include "Cef3/browser/browser_services.h"
#include "include/cef_browser.h"
#include "include/cef_task.h"

HWND MainWindowHandle = nullptr;
// Starts at 1, so a browser created before anything changes the mode is taken for a tab.
std::atomic<int> NewWindowMode{1};
std::atomic<bool> AppClosing{false};

std::vector<CefRefPtr<CefBrowser>> TabBrowsers;
std::vector<CefRefPtr<CefBrowser>> PopupBrowsers;
std::vector<int> PopupBrowserIds;
// Holds the hosts of tabs and page popups alike, while PopupBrowserIds has entries for popups
// only.
std::vector<HWND> BrowserHostWindows;
std::mutex BrowserListsLock;

std::map<int, CStringW> CloseAskTexts;
std::map<int, int> CloseToMinModes;
std::map<int, bool> ProhibitCloseFlags;
std::mutex ClosePreferencesLock;

const char kDevToolsUrl[] = "chrome-devtools://devtools/inspector.html";

namespace {

// Host window -> its procedure before subclassing; used on the UI thread only.
std::map<HWND, WNDPROC> PopupWindowProcs;

// Host window of each listed browser, for when the engine no longer answers
// it at close time. Guarded by BrowserListsLock.
std::map<int, HWND> g_listed_hosts;

std::mutex g_download_hooks_lock;
BrowserDownloadHooks g_download_hooks;

// Gives nullptr when the browser is null or has no host object, so callers can pass on what they
// get without checking each step.
HWND HostWindowOf(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  return host ? host->GetWindowHandle() : nullptr;
}

// Takes BrowserListsLock itself. The mutex is not recursive, so this must not be called with the
// lock held.
bool IsPopupBrowser(int id) {
  std::lock_guard<std::mutex> guard(BrowserListsLock);
  return std::find(PopupBrowserIds.begin(), PopupBrowserIds.end(), id) != PopupBrowserIds.end();
}

template <typename T>
void RemoveFirst(std::vector<T>& list, const T& value) {
  // A value that is not in the list is no error; UnlistLocked relies on this when it removes the
  // id of a tab, which was never put in PopupBrowserIds.
  auto it = std::find(list.begin(), list.end(), value);
  if (it != list.end()) list.erase(it);
}

// Removes the first entry of `list` that is `browser`, with its host window
// and id; call with BrowserListsLock held.
void UnlistLocked(std::vector<CefRefPtr<CefBrowser>>& list, CefRefPtr<CefBrowser> browser, HWND host, int id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    // Compared with IsSame and not by pointer, since two references can be different objects for
    // one browser. Host and id are dropped only on a match, so trying a list that lacks the
    // browser changes nothing.
    if ((*it)->IsSame(browser)) {
      RemoveFirst(BrowserHostWindows, host);
      RemoveFirst(PopupBrowserIds, id);
      list.erase(it);
      // The erase has invalidated the iterator, so the loop must not go on.
      return;
    }
  }
}

// Makes a created browser's host window a child of the main window.
void AdoptHostWindow(HWND host) {
  browser::PublishLatestBrowser(host);
  LONG style = GetWindowLongW(host, GWL_STYLE);
  // WS_POPUP is among the bits the mask clears, because it must not be combined with WS_CHILD.
  // SetParent does not adjust these two styles itself, so they are changed before it is called.
  style = (style & 0x3F33FFFF) | WS_CHILD;
  SetWindowLongW(host, GWL_STYLE, style);
  SetParent(host, MainWindowHandle);
}

// Carries a CloseAllBrowsers call over to the UI thread. The counted reference keeps the handler
// alive until the task has run.
class CloseAllBrowsersTask : public CefTask {
 public:
  CloseAllBrowsersTask(CefRefPtr<CCefBrowserEventHandler> handler, bool force)
      : handler_(handler), force_(force) {}
  void Execute() override { handler_->CloseAllBrowsers(force_); }

 private:
  CefRefPtr<CCefBrowserEventHandler> handler_;
  bool force_;
  IMPLEMENT_REFCOUNTING(CloseAllBrowsersTask);
};

// Works on each input character once, so the ampersands it writes are not escaped again: a<b&c
// comes out as a&lt;b&amp;c.
void AppendHtmlEscaped(std::u16string& out, const std::u16string& text) {
  for (char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      default: out += c;
    }
  }
}

// Dispatches what waits in this thread's queue; a WM_QUIT ends the pump and
// is posted again for the loop that owns it. False after a WM_QUIT.
bool PumpPendingMessages() {
  MSG msg;
  // The null window takes messages for all windows of this thread, so their handlers can run
  // inside the caller. A caller must expect state to have changed when this returns.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

}  // namespace

void SetBrowserDownloadHooks(const BrowserDownloadHooks& hooks) {
  // Both pointers are replaced under one lock, so a download callback sees either the old pair or
  // the new pair, not a mix.
  std::lock_guard<std::mutex> guard(g_download_hooks_lock);
  g_download_hooks = hooks;
}

CefString BuildLoadErrorPage(int errorCode, const CefString& errorText, const CefString& failedUrl) {
  std::u16string page = u"<html><body bgcolor=\"white\"><h2>Failed to load URL ";
  // Address and error text can contain markup characters, so both are escaped before they join the
  // page; the error code is only digits and perhaps a minus sign.
  AppendHtmlEscaped(page, failedUrl.ToString16());
  page += u" with error ";
  AppendHtmlEscaped(page, errorText.ToString16());
  page += u" (";
  std::string code = std::to_string(errorCode);
  // The iterator range widens each char to char16_t, which is exact for these ASCII characters.
  page.append(code.begin(), code.end());
  page += u").</h2></body></html>";
  return CefString(page);
}

// ---- display ---------------------------------------------------------------

void CCefBrowserEventHandler::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                                              const CefString& url) {
  // Keeps the address of the developer tools page from reaching the main window as if it were a
  // tab's address. Only an exact match is skipped.
  if (url == kDevToolsUrl) return;
  browser::PostAddress(MainWindowHandle, url.ToString16(), browser->GetIdentifier());
}

void CCefBrowserEventHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  if (title == kDevToolsUrl) return;
  browser::PostTitle(MainWindowHandle, title.ToString16(), browser->GetIdentifier());
}

void CCefBrowserEventHandler::OnFaviconURLChange(CefRefPtr<CefBrowser> browser,
                                                 const std::vector<CefString>& icon_urls) {
  std::vector<std::u16string> urls;
  for (const CefString& url : icon_urls) urls.push_back(url.ToString16());
  // At most one address is posted, the first that meets the favicon rule. If none does, the main
  // window gets no message.
  browser::PostFaviconFromList(MainWindowHandle, urls, browser->GetIdentifier());
}

// ---- load ------------------------------------------------------------------

void CCefBrowserEventHandler::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool, bool, bool) {}

void CCefBrowserEventHandler::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/) {
  // Tests the process-wide mode, not this browser's own kind: while the last opened window was a
  // page popup, load starts are not posted.
  if (NewWindowMode.load() != 0) PostMessageW(MainWindowHandle, WM_BROWSER_LOADSTART, 0, browser->GetIdentifier());
}

void CCefBrowserEventHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                                        int /*httpStatusCode*/) {
  // Posted whatever the mode is, so a receiver can see a load end without a load start before it.
  // The callback comes per frame, so one page with subframes can post several.
  PostMessageW(MainWindowHandle, WM_BROWSER_LOADEND, 0, browser->GetIdentifier());
}

void CCefBrowserEventHandler::OnLoadError(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> frame,
                                          ErrorCode errorCode, const CefString& errorText,
                                          const CefString& failedUrl) {
  // ERR_ABORTED reports a load that was cancelled, for example by a newer navigation; an error
  // page then would replace content that is still wanted.
  if (errorCode == ERR_ABORTED || !frame) return;
  // The failed address is passed as the page's address, so the error page stands under the URL
  // that was asked for.
  frame->LoadString(BuildLoadErrorPage(errorCode, errorText, failedUrl), failedUrl);
}

// ---- page calls ------------------------------------------------------------

bool CCefBrowserEventHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                                       CefRefPtr<CefProcessMessage> message) {
  if (source_process != PID_RENDERER || !browser || !message) return false;
  const int id = browser->GetIdentifier();
  // Looked up before the branches, so BrowserListsLock is already released when one of them sends
  // a message or closes the browser.
  const bool from_popup = IsPopupBrowser(id);
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();

  if (name == "closeme") {
    if (!from_popup) return false;
    // Sent and not posted, because the answer comes back through the flag. Only a 0 written by the
    // receiver leads to closing here; if nobody writes it the flag stays 1 and the main window is
    // taken to be in charge.
    if (browser::SendHandledFlagMessage(MainWindowHandle, WM_PAGE_CLOSE, id) == 0) {
      // No tab shows it: close it here.
      SetParent(HostWindowOf(browser), nullptr);
      // Forced, so the page cannot hold up the close with an unload prompt. The "close" call below
      // passes false and does leave the page that choice.
      browser->GetHost()->CloseBrowser(true);
    }
  } else if (name == "close") {
    // DoClose detaches the host window once the page lets the close proceed.
    if (from_popup) browser->GetHost()->CloseBrowser(false);
  } else if (name == "setCloseTabItemAsk") {
    // The argument is read before the lock is taken, so the lock covers only the map write; the
    // next two calls do the same. A repeated call replaces the earlier value for that browser id.
    CStringW text(args->GetString(0).ToString16().c_str());
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    CloseAskTexts[id] = text;
  } else if (name == "closeToMin") {
    int mode = args->GetInt(0);
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    CloseToMinModes[id] = mode;
  } else if (name == "setProhibitClose") {
    bool prohibit = args->GetBool(0);
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    ProhibitCloseFlags[id] = prohibit;
  } else if (name == "CloseWindow") {
    // Posted, so this callback returns to the engine without waiting for the main window to act on
    // the request.
    PostMessageW(MainWindowHandle, WM_CLOSE_REQUEST, 0, 0);
  } else if (name == "showDevTools") {
    PostMessageW(MainWindowHandle, WM_SHOW_DEVTOOLS, 0, 0);
  } else if (name == "showWindow") {
    ShowMainWindow(args->GetInt(0));
  }
  // Also reached after a call that was acted on, so the result does not tell the engine whether a
  // name was recognised.
  return false;
}

// States are 0 minimise, 1 restore, 2 hide and 3 maximise; other values change nothing. Only 1 and
// 3 send WM_SHOWSTATE_CHANGED.
void CCefBrowserEventHandler::ShowMainWindow(int state) {
  HWND hwnd = MainWindowHandle;
  switch (state) {
    case 0:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case 1:
      // Undoes the tool-window style that state 2 sets, because a window with it has no taskbar
      // button. It is cleared before the window is shown so that the button comes back with it.
      SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW);
      ShowWindow(hwnd, SW_SHOWNORMAL);
      SetActiveWindow(hwnd);
      SwitchToThisWindow(hwnd, TRUE);
      SetForegroundWindow(hwnd);
      BringWindowToTop(hwnd);
      SendMessageW(hwnd, WM_SHOWSTATE_CHANGED, 1, 0);
      break;
    case 2:
      ShowWindow(hwnd, SW_HIDE);
      SetWindowLongW(hwnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
      break;
    case 3: {
      SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) & ~WS_EX_TOOLWINDOW);
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      DWORD window_thread = GetWindowThreadProcessId(hwnd, nullptr);
      DWORD this_thread = GetCurrentThreadId();
      // Shares input state between the window's thread and this one, so that activation and focus
      // calls work across threads. The matching call with FALSE must follow, or the two threads
      // stay tied together.
      AttachThreadInput(window_thread, this_thread, TRUE);
      SetActiveWindow(hwnd);
      SwitchToThisWindow(hwnd, TRUE);
      SetForegroundWindow(hwnd);
      BringWindowToTop(hwnd);
      SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
      AttachThreadInput(window_thread, this_thread, FALSE);
      SendMessageW(hwnd, WM_SHOWSTATE_CHANGED, 3, 0);
      // Top-most for about half a second.
      for (int round = 0; round < 5; ++round) {
        // Pumping between the sleeps keeps this thread's windows responsive. After a WM_QUIT the
        // break leaves only the loop, so the top-most state is still taken back below.
        if (!PumpPendingMessages()) break;
        Sleep(100);
      }
      SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE);
      break;
    }
    default:
      break;
  }
}

// ---- life span -------------------------------------------------------------

bool CCefBrowserEventHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                            const CefString&, WindowOpenDisposition target_disposition, bool,
                                            const CefPopupFeatures&, CefWindowInfo& windowInfo,
                                            CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) {
  // Assumes a tab first; the popup and new-window dispositions below change it to 0.
  // OnAfterCreated reads this value to decide how to host the window, so it must be set before the
  // engine creates the browser.
  NewWindowMode = 1;
  windowInfo.style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_TABSTOP;
  windowInfo.x = 0;
  windowInfo.y = 0;
  // Together with WS_CHILD this makes the window start inside the main window instead of appearing
  // on the desktop first.
  windowInfo.parent_window = MainWindowHandle;
  if (target_disposition == WOD_NEW_POPUP || target_disposition == WOD_NEW_WINDOW) {
    windowInfo.ex_style ^= WS_EX_APPWINDOW;
    windowInfo.width = 1;
    windowInfo.height = 1;
    NewWindowMode = 0;
  } else {
    windowInfo.width = 1000;
    windowInfo.height = 1000;
  }
  // False lets the engine go ahead and create the window with the settings made above.
  return false;
}

void CCefBrowserEventHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // Read once, so the subclassing and the choice of list below agree even if the global changes
  // meanwhile. In mode 2 the browser is neither reparented nor listed nor announced.
  const int mode = NewWindowMode.load();
  if (mode != 0 && mode != 1) return;  // developer tools
  HWND host = HostWindowOf(browser);
  const int id = browser->GetIdentifier();
  AdoptHostWindow(host);

  if (mode == 0) {
    // Subclass first: the window is fully set up before anyone hears of it.
    PopupWindowProcs[host] = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(host, GWLP_WNDPROC));
    // The old procedure is stored before the swap because PopupHostWindowProc looks it up from its
    // first message on; without an entry that message would go to DefWindowProcW and bypass the
    // engine's own handling.
    SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PopupHostWindowProc));
  }
  // Listed before it is announced, so that the tab the main window adds
  // always finds its browser in the lists.
  {
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    BrowserHostWindows.push_back(host);
    // Remembered by id so that OnBeforeClose can still remove the right entry from
    // BrowserHostWindows.
    g_listed_hosts[id] = host;
    if (mode == 1) {
      TabBrowsers.push_back(browser);
    } else {
      PopupBrowserIds.push_back(id);
      PopupBrowsers.push_back(browser);
    }
  }
  PostMessageW(MainWindowHandle, WM_BROWSER_CREATED, reinterpret_cast<WPARAM>(host), id);
}

LRESULT CALLBACK CCefBrowserEventHandler::PopupHostWindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                              LPARAM lParam) {
  // Uses find and not the index operator, which would add an empty entry for an unknown window.
  auto it = PopupWindowProcs.find(hwnd);
  if (it == PopupWindowProcs.end() || !it->second) return DefWindowProcW(hwnd, message, wParam, lParam);
  // Windows sends this when a child window is created, destroyed or clicked, so a click into a
  // popup's page makes its host the latest published one. The message is still passed on below.
  if (message == WM_PARENTNOTIFY) browser::PublishLatestBrowser(hwnd);
  return CallWindowProcW(it->second, hwnd, message, wParam, lParam);
}

bool CCefBrowserEventHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  // Out of the main window, so the engine's close reaches the host only.
  SetParent(HostWindowOf(browser), nullptr);
  // False lets the engine carry on with its own close, which ends in OnBeforeClose.
  return false;
}

void CCefBrowserEventHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  HWND host = HostWindowOf(browser);
  const int id = browser->GetIdentifier();
  {
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    auto listed = g_listed_hosts.find(id);
    if (listed != g_listed_hosts.end()) {
      // The engine's own answer is preferred; the remembered handle serves only when that is null.
      // The remembered entry is erased in both cases.
      if (!host) host = listed->second;
      g_listed_hosts.erase(listed);
    }
    // The kind of browser is not known here, so both lists are tried; the one without it is left
    // alone.
    UnlistLocked(TabBrowsers, browser, host, id);
    UnlistLocked(PopupBrowsers, browser, host, id);
  }
  // Posted after unlisting, so a receiver that looks in the lists no longer finds this browser. It
  // is posted for an unlisted browser too.
  PostMessageW(MainWindowHandle, WM_BROWSER_CLOSED, 0, id);
}

void CCefBrowserEventHandler::CloseAllBrowsers(bool force_close) {
  // Off the UI thread the work is queued and this returns at once, so the caller cannot assume
  // that closing has begun.
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, new CloseAllBrowsersTask(this, force_close));
    return;
  }
  // Copies are needed because closing can lead to OnBeforeClose, which takes the same
  // non-recursive lock and erases from these lists. The copied references also keep each browser
  // object alive during the loops.
  std::vector<CefRefPtr<CefBrowser>> tabs, popups;
  {
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    tabs = TabBrowsers;
    popups = PopupBrowsers;
  }
  for (auto& browser : tabs) browser->GetHost()->CloseBrowser(force_close);
  for (auto& browser : popups) browser->GetHost()->CloseBrowser(force_close);
}

// ---- context menu ----------------------------------------------------------

void CCefBrowserEventHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                  CefRefPtr<CefContextMenuParams> params,
                                                  CefRefPtr<CefMenuModel> model) {
  const int flags = params->GetTypeFlags();
  // The flags are bits that can be set together, so a click on a link in a page can get the items
  // of both blocks.
  if (flags & CM_TYPEFLAG_LINK) {
    // Avoids a menu that starts with a separator when the engine supplied no items.
    if (model->GetCount() > 0) model->AddSeparator();
    model->AddItem(MENU_ID_OPEN_IN_NEW_TAB, u"在新标签打开网页");
  }
  if (flags & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) {
    model->AddItem(MENU_ID_ADD_FAVORITE, u"添加到收藏夹");
    model->AddItem(MENU_ID_SHOW_DEVTOOLS, u"显示调试窗口");
  }
  LabelEngineMenuItems(model, flags);
}

bool CCefBrowserEventHandler::OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                   CefRefPtr<CefContextMenuParams> params, int command_id,
                                                   EventFlags) {
  switch (command_id) {
    case MENU_ID_SHOW_DEVTOOLS:
      PostMessageW(MainWindowHandle, WM_SHOW_DEVTOOLS, 0, 0);
      return true;
    case MENU_ID_OPEN_IN_NEW_TAB:
      // The link is copied into a message buffer that keeps at most 1023 code units; a longer one
      // arrives cut.
      browser::PostOpenInNewTab(MainWindowHandle, params->GetLinkUrl().ToString16());
      return false;
    case MENU_ID_ADD_FAVORITE:
      PostMessageW(MainWindowHandle, WM_ADD_FAVORITE, 0, 0);
      return false;
    default:
      return false;
  }
}

// ---- downloads -------------------------------------------------------------

void CCefBrowserEventHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                               const CefString& suggested_name,
                                               CefRefPtr<CefBeforeDownloadCallback> callback) {
  BrowserDownloadHooks hooks;
  {
    std::lock_guard<std::mutex> guard(g_download_hooks_lock);
    hooks = g_download_hooks;
  }
  // Called outside the lock, so the hook may take its time or install new hooks without a
  // deadlock. With no hook the callback is not continued and the download does not start.
  if (hooks.before_download) hooks.before_download(browser, item, suggested_name, callback);
}

void CCefBrowserEventHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                                                CefRefPtr<CefDownloadItemCallback> callback) {
  BrowserDownloadHooks hooks;
  {
    std::lock_guard<std::mutex> guard(g_download_hooks_lock);
    hooks = g_download_hooks;
  }
  // The main window is passed along so that the hook has a target for its messages.
  if (hooks.download_updated) hooks.download_updated(MainWindowHandle, browser, item, callback);
}

// ---- keys ------------------------------------------------------------------

bool CCefBrowserEventHandler::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                         CefEventHandle) {
  // Key-down only: one press acts once, and a typed character is no command.
  if (event.type != KEYEVENT_RAWKEYDOWN && event.type != KEYEVENT_KEYDOWN) return false;
  switch (event.windows_key_code) {
    case VK_F5:
      browser->Reload();
      // True consumes the key, so the page does not handle F5 as well. The other keys return false
      // and still reach it.
      return true;
    case VK_F12:
      PostMessageW(MainWindowHandle, WM_SHOW_DEVTOOLS, 0, 0);
      return false;
    case VK_OEM_PLUS:
      // Steps depend on the current factor: 1.0 goes to 1.3 and 2.5 to 3.1.
      browser::SetZoomFactor(browser::ZoomInStep(browser::GetZoomFactor()));
      return false;
    case VK_OEM_MINUS:
      // Not the reverse of the step in: 1.0 goes to 1.3 and then back to 0.8. At 0.2 the factor no
      // longer shrinks.
      browser::SetZoomFactor(browser::ZoomOutStep(browser::GetZoomFactor()));
      return false;
    default:
      return false;
  }
}

#include "page_fixture.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Cef3/browser/client_app.h"
#include "include/cef_app.h"

namespace pagetest {

// The window procedure is static and reaches its test through this pointer. While it is null,
// messages get default handling and are not recorded.
PageTest* PageTest::current_ = nullptr;

namespace {

// Lies above the recorded protocol range, so the fixture's own message does not show up in
// records_.
const UINT kCloseLater = WM_APP + 1;
const UINT_PTR kTopmostProbe = 77;

// The prefix keeps the type visible: the number 1 becomes "i:1" and the string '1' becomes "s:1".
// Types not named here read as "-".
std::string Entry(CefRefPtr<CefListValue> list, int i) {
  switch (list->GetType(i)) {
    case VTYPE_BOOL: return list->GetBool(i) ? "b:true" : "b:false";
    case VTYPE_INT: return "i:" + std::to_string(list->GetInt(i));
    case VTYPE_STRING: return "s:" + list->GetString(i).ToString();
    default: return "-";
  }
}

// The engine, once for the whole binary, with the browser's own switches.
class Engine : public testing::Environment {
 public:
  void SetUp() override {
    CefMainArgs args(GetModuleHandleW(nullptr));
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    CefString(&settings.locale) = "zh-CN";
    CefString(&settings.accept_language_list) = "zh-CN";
    CefString(&settings.web_extension_dir) = BROWSER_WEBEXT_DIR;
    ASSERT_TRUE(CefInitialize(args, settings, new ClientAppBrowser(), nullptr));
  }
  // Runs after the last test, when the fixtures have already closed their browsers.
  void TearDown() override { CefShutdown(); }
};

}  // namespace

bool ObservedHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                               CefRefPtr<CefProcessMessage> message) {
  PageCall call{browser->GetIdentifier(), message->GetName().ToString(), {}};
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  for (int i = 0; i < (int)list->GetSize(); ++i) call.args.push_back(Entry(list, i));
  // Stored before the base class acts, so the call is on record even while its handling is still
  // pumping messages.
  calls.push_back(call);
  return CCefBrowserEventHandler::OnProcessMessageReceived(browser, source, message);
}

void ObservedHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) {
  // The base class edits the menu first, so the copy below shows what the user would see.
  CCefBrowserEventHandler::OnBeforeContextMenu(browser, frame, params, model);
  std::vector<std::string> items;
  for (int i = 0; i < model->GetCount(); ++i) {
    if (model->GetTypeAt(i) == MENUITEMTYPE_SEPARATOR)
      items.push_back("-");
    else
      items.push_back(std::to_string(model->GetCommandIdAt(i)) + ":" + model->GetLabelAt(i).ToString());
  }
  menus.push_back(items);
}

bool ObservedHandler::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString& target_url, const CefString& target_frame_name,
                                    WindowOpenDisposition target_disposition, bool user_gesture,
                                    const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                    CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                    bool* no_javascript_access) {
  // Noted before the base class decides, so a refused popup would be recorded as well.
  dispositions.push_back(target_disposition);
  return CCefBrowserEventHandler::OnBeforePopup(browser, frame, target_url, target_frame_name, target_disposition,
                                                user_gesture, popupFeatures, windowInfo, client, settings,
                                                no_javascript_access);
}

// Handles three kinds of message: protocol messages, recorded and answered with 0; the fixture's
// own delayed close; and the probe timer. The rest goes to the default procedure.
LRESULT CALLBACK PageTest::MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PageTest* self = current_;
  if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (message >= WM_USER + 1 && message <= WM_USER + 121) {
    Record record{message, wParam, lParam, {}};
    if (message == WM_PAGE_CLOSE || message == WM_SHOWSTATE_CHANGED) {
      // The client never holds its locks while it sends.
      for (std::mutex* lock : {&BrowserListsLock, &ClosePreferencesLock}) {
        // try_lock does not wait, so a held lock adds to the counter instead of stopping the
        // window procedure. TearDown expects the counter to be zero.
        if (lock->try_lock())
          lock->unlock();
        else
          self->sends_with_a_lock_held_++;
      }
    }
    switch (message) {
      case WM_BROWSER_TITLECHANGE:
      case WM_BROWSER_ADDRESSCHANGE:
      case WM_OPEN_IN_NEW_TAB: {
        // The receiver owns this buffer: its text is copied into the record and the array freed
        // here. The record's wParam is then a stale pointer, so tests must read text.
        WCHAR* text = reinterpret_cast<WCHAR*>(wParam);
        record.text = text;
        delete[] text;
        break;
      }
      case WM_BROWSER_FAVICON: {
        // This buffer is bytes and is released with free, not delete[]. CefString turns it into
        // UTF-16 so that records compare alike.
        char* text = reinterpret_cast<char*>(wParam);
        record.text = CefString(std::string(text)).ToString16();
        free(text);
        break;
      }
      case WM_BROWSER_CREATED:
        // With add_tabs_ off the browser stays out of tabs_, and a later WM_PAGE_CLOSE for it is
        // answered with 0.
        if (self->add_tabs_) self->tabs_.insert((int)lParam);
        break;
      case WM_BROWSER_CLOSED:
        self->tabs_.erase((int)lParam);
        break;
      // lParam points to the sender's int, so the answer has to be written before this returns. 1
      // means the main window takes over the close, 0 leaves it to the sender.
      case WM_PAGE_CLOSE: {
        int id = (int)wParam;
        int* handled = reinterpret_cast<int*>(lParam);
        if (self->tabs_.count(id)) {
          *handled = 1;
          // Taken out before the close is carried out, so a second request for the same id is
          // answered with 0.
          self->tabs_.erase(id);
          // Posted, not done here, so the sender has its answer back before its browser starts to
          // close.
          PostMessageW(hwnd, kCloseLater, id, 0);
        } else {
          *handled = 0;
        }
        break;
      }
      case WM_SHOWSTATE_CHANGED:
        // The probe fires after 150 ms, while the page call for state 3 is still expected to be
        // pumping, and notes whether the window is top-most then.
        if (wParam == 3) SetTimer(hwnd, kTopmostProbe, 150, nullptr);
        // Zero stands for no quit, so a test cannot ask for the quit code 0.
        if (self->quit_on_showstate_) PostQuitMessage(self->quit_on_showstate_);
        break;
    }
    self->records_.push_back(record);
    return 0;
  }
  if (message == kCloseLater) {
    // As the main window does: detach the browser's window, close it.
    CefRefPtr<CefBrowser> browser = self->Browser((int)wParam);
    // The browser may have closed between the post and now, in which case nothing is left to do.
    if (browser) {
      SetParent(browser->GetHost()->GetWindowHandle(), nullptr);
      browser->GetHost()->CloseBrowser(true);
    }
    return 0;
  }
  if (message == WM_TIMER && wParam == kTopmostProbe) {
    // SetTimer repeats until killed; killing it here gives one probe per request.
    KillTimer(hwnd, kTopmostProbe);
    self->topmost_probes_.push_back((GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PageTest::SetUp() {
  // Set before the window is created, because CreateWindowExW already calls the procedure.
  current_ = this;
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = u"PageTestMainWindow";
  // The result is not checked: from the second test on the class exists already and registering it
  // fails, while the window can still be created. The assertion on main_ covers both.
  RegisterClassExW(&wc);
  main_ = CreateWindowExW(0, u"PageTestMainWindow", u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 900, 700,
                          nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(main_, nullptr);
  MainWindowHandle = main_;
  NewWindowMode = 1;
  handler_ = new ObservedHandler();
  server_.Page("/", "<html><head><title>start</title></head><body>start</body></html>");
}

void PageTest::TearDown() {
  EXPECT_EQ(sends_with_a_lock_held_, 0);
  handler_->CloseAllBrowsers(true);
  // Closing finishes through the message loop, so the lists empty only while pumping. The lock is
  // held just for each look.
  PumpUntil([] {
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    return TabBrowsers.empty() && PopupBrowsers.empty();
  });
  PumpFor(50);
  DestroyWindow(main_);
  MainWindowHandle = nullptr;
  {
    // These maps are global and keyed by browser id, so they are emptied to keep one test's
    // choices out of the next.
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    CloseAskTexts.clear();
    CloseToMinModes.clear();
    ProhibitCloseFlags.clear();
  }
  handler_ = nullptr;
  // Cleared after DestroyWindow, which still calls the window procedure.
  current_ = nullptr;
}

// done() is tested before the clock, so a condition that already holds succeeds without pumping.
// The limit is looked at between rounds, so a slow handler can overrun it.
bool PageTest::PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    // A WM_QUIT is removed here like any other message and ends nothing. A test that needs the
    // quit must pump by itself.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    CefDoMessageLoopWork();
    usleep(1000);
  }
  return true;
}

void PageTest::PumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The limit lies a second past the wanted time, so the wait normally ends by its own condition:
  // 300 ms gets a limit of 1300.
  PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

int PageTest::OpenTab(const std::string& path) {
  NewWindowMode = 1;
  CefWindowInfo info;
  RECT rc = {0, 0, 800, 600};
  info.SetAsChild(main_, rc);
  int before = Count(WM_BROWSER_CREATED);
  EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, handler_.get(), server_.Url(path), CefBrowserSettings(), nullptr));
  // CreateBrowser does not hand back a browser, so the id is taken from the announcement that
  // arrives while pumping.
  EXPECT_TRUE(PumpUntil([&] { return Count(WM_BROWSER_CREATED) > before; }));
  const Record* created = Last(WM_BROWSER_CREATED);
  // 0 tells the caller that no browser came up.
  if (!created) return 0;
  int id = (int)created->lParam;
  EXPECT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, id) > 0; })) << "page loaded";
  return id;
}

// Looks through tabs and popups under the lock. The returned reference keeps the browser alive
// after the lock is gone; null means not listed.
CefRefPtr<CefBrowser> PageTest::Browser(int id) {
  std::lock_guard<std::mutex> guard(BrowserListsLock);
  for (auto* list : {&TabBrowsers, &PopupBrowsers})
    for (auto& b : *list)
      if (b->GetIdentifier() == id) return b;
  return nullptr;
}

void PageTest::RunAndSettle(int id, const std::string& script) {
  CefRefPtr<CefBrowser> browser = Browser(id);
  ASSERT_TRUE(browser);
  // The search starts here, so a marker left by an earlier call cannot end this wait.
  size_t before = handler_->calls.size();
  // The line break keeps the marker out of a trailing line comment in the script. If the script
  // throws, the marker does not run and the wait times out.
  browser->GetMainFrame()->ExecuteJavaScript(script + ";\nPlayWord('settled');", server_.Url("/"), 0);
  ASSERT_TRUE(PumpUntil([&] {
    for (size_t i = before; i < handler_->calls.size(); ++i)
      if (handler_->calls[i].name == "PlayWord" && handler_->calls[i].args == std::vector<std::string>{"s:settled"})
        return true;
    return false;
  })) << script;
  // What the calls before it posted to the main window is handled too.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

int PageTest::Count(UINT message) const {
  return (int)std::count_if(records_.begin(), records_.end(), [&](const Record& r) { return r.message == message; });
}

// Compares lParam, so it suits messages that carry the id there. WM_PAGE_CLOSE has its id in
// wParam and cannot be counted this way.
int PageTest::CountFor(UINT message, int id) const {
  return (int)std::count_if(records_.begin(), records_.end(),
                            [&](const Record& r) { return r.message == message && r.lParam == id; });
}

// Searches from the newest back. The pointer leads into records_, so it must not be used after
// pumping, which may grow the vector; null means no such message yet.
const Record* PageTest::Last(UINT message) const {
  for (auto it = records_.rbegin(); it != records_.rend(); ++it)
    if (it->message == message) return &*it;
  return nullptr;
}

bool PageTest::Listed(const std::vector<CefRefPtr<CefBrowser>>& list, int id) {
  // The mutex is not recursive, so callers must not hold it already.
  std::lock_guard<std::mutex> guard(BrowserListsLock);
  for (auto& b : list)
    if (b->GetIdentifier() == id) return true;
  return false;
}

bool PageTest::IsPopupId(int id) {
  std::lock_guard<std::mutex> guard(BrowserListsLock);
  return std::find(PopupBrowserIds.begin(), PopupBrowserIds.end(), id) != PopupBrowserIds.end();
}

}  // namespace pagetest

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  // GoogleTest takes ownership of the environment and deletes it itself.
  testing::AddGlobalTestEnvironment(new pagetest::Engine());
  return RUN_ALL_TESTS();
}

/*
 * Runs a real main window inside the test process. A global environment starts the engine and the
 * skin once for all tests, and each test then creates its own frame, which opens a start page from
 * a local server. Nothing moves unless a test pumps: PumpUntil dispatches the thread's messages
 * and gives the engine time until a condition holds, and the other helpers build on it or call the
 * frame directly. The start address and settings are globals, so they are set before the frame is
 * created.
 */
#include "frame_fixture.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "Cef3/browser/client_app.h"
#include "app/command_line.h"
#include "include/cef_app.h"
#include "store/app_settings.h"
#if __has_include("frame/message_dialog.h")
#include "frame/message_dialog.h"
#define FRAME_TEST_HAS_MESSAGE_DIALOG 1
#endif

namespace frametest {

namespace {

const char kStartPage[] = "<html><head><title>Start</title></head><body style='background:#fff'>start</body></html>";

class Engine : public testing::Environment {
 public:
  void SetUp() override {
    CefMainArgs args(GetModuleHandleW(nullptr));
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    CefString(&settings.web_extension_dir) = BROWSER_WEBEXT_DIR;
    ASSERT_TRUE(CefInitialize(args, settings, new ClientAppBrowser(), nullptr));
    DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
    DuiLib::CPaintManagerUI::SetResourcePath(CStringW(BROWSER_BIN_DIR "/Skin/"));
    DuiLib::CPaintManagerUI::SetResourceZip(u"skin.zip", false);
    // Message boxes are answered at once with OK, since a modal box would block the test with
    // nobody to press a button.
    win32::SetMessageBoxHook([](HWND, const std::u16string&, const std::u16string&, UINT) { return IDOK; });
#ifdef FRAME_TEST_HAS_MESSAGE_DIALOG
    SetMessageDialogHook([](const CStringW&, int) { return 1; });
#endif
  }
  void TearDown() override { CefShutdown(); }
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object.
testing::Environment* const engine = testing::AddGlobalTestEnvironment(new Engine);

LRESULT CALLBACK FakeHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

testsupport::HttpServer& FrameTest::Server() {
  static testsupport::HttpServer* server = [] {
    auto* s = new testsupport::HttpServer();
    s->Page("/start", kStartPage);
    s->Page("/home", "<html><head><title>Home</title></head><body>home</body></html>");
    // A page that keeps loading for a while: its image comes late.
    s->Page("/slow", "<html><head><title>Slow</title></head><body>slow<img src='/late.png'></body></html>");
    // The one-second delay keeps /slow in its loading state long enough for a test to act on it.
    s->Route("/late.png", [](const testsupport::HttpRequest&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      testsupport::HttpResponse r;
      r.content_type = "image/png";
      return r;
    });
    return s;
  }();
  return *server;
}

void FrameTest::SetUp() {
  StartUrl = CStringW(Server().Url("/start").c_str());
  g_AppSettings.Home = CStringW(Server().Url("/home").c_str());
  g_AppSettings.Skin = u"skin.zip";
  NewWindowMode = 1;

  frame_ = new CWndMainFrame();
  hwnd_ = frame_->Create(nullptr, u"frame test", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 1024, 768, nullptr);
  ASSERT_TRUE(hwnd_);
  MoveWindow(hwnd_, 40, 30, 1024, 768, TRUE);
  ::ShowWindow(hwnd_, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return TabCount() == 1; })) << "the first browser became a tab";
}

void FrameTest::TearDown() {
  if (hwnd_ && IsWindow(hwnd_)) {
    frame_->RequestClose();
    // Waits for the quit message as well as the window's end. A WM_QUIT left in the queue would be
    // picked up by the next test's pump.
    PumpUntil([&] { return !IsWindow(hwnd_) && quitCode_ != -1000; }, 10000);
  }
  MainWindowHandle = nullptr;
  AppClosing = false;
  frame_ = nullptr;
}

bool FrameTest::PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // The quit code is stored and pumping goes on, so a caller can still wait for what happens
      // after the quit.
      if (msg.message == WM_QUIT) {
        quitCode_ = static_cast<int>(msg.wParam);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    CefDoMessageLoopWork();
    usleep(1000);
  }
  return true;
}

void FrameTest::PumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The extra second lets the inner condition end the wait, not the timeout: for 200 ms the limit
  // is 1200.
  PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

HWND FrameTest::AddFakeTab(int browserId) {
  // A window class name can be registered only once per process, so the static keeps the first
  // result for later calls.
  static bool registered = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FakeHostProc;
    wc.lpszClassName = u"FakeBrowserHost";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  HWND host = CreateWindowExW(0, u"FakeBrowserHost", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd_, nullptr,
                              nullptr, nullptr);
  ::SendMessageW(hwnd_, WM_BROWSER_CREATED, reinterpret_cast<WPARAM>(host), browserId);
  return host;
}

CStringW FrameTest::EditText() const {
  DuiLib::CEditUI* edit = frame_->GetAddressEdit();
  return edit ? CStringW(edit->GetText().GetData()) : CStringW();
}

// Calls the frame's handler directly, so its effects are in place on return, without pumping.
void FrameTest::Notify(LPCWSTR type, DuiLib::CControlUI* sender, WPARAM wParam, LPARAM lParam) {
  DuiLib::TNotifyUI msg;
  msg.sType = type;
  msg.pSender = sender;
  msg.wParam = wParam;
  msg.lParam = lParam;
  frame_->Notify(msg);
}

}  // namespace frametest

// The web inspector shown in a given window, with the real inspector under
// Xvfb and pages served on 127.0.0.1.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "http_server.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include <windows.h>
#include "win32/gtk_bridge.h"
#include "engine_test_support.h"

namespace {

using namespace enginetest;

class Client : public CefClient, public CefLifeSpanHandler, public CefLoadHandler, public CefDisplayHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browsers.push_back(browser); }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { closed.push_back(browser->GetIdentifier()); }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { ++load_ends; }
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& t) override { titles.push_back(t.ToString()); }
  bool Closed(const CefRefPtr<CefBrowser>& b) const {
    return std::count(closed.begin(), closed.end(), b->GetIdentifier()) > 0;
  }
  bool Titled(const std::string& t) const { return std::count(titles.begin(), titles.end(), t) > 0; }

  std::vector<CefRefPtr<CefBrowser>> browsers;
  std::vector<int> closed;
  std::vector<std::string> titles;
  int load_ends = 0;
  IMPLEMENT_REFCOUNTING(Client);
};

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreateLayerWindow(int x, int y, int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = u"DevToolsTestWindow";
    RegisterClassExW(&wc);
    registered = true;
  }
  HWND hwnd = CreateWindowExW(0, u"DevToolsTestWindow", u"test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width,
                              height, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

// The window's pixels as 0xRRGGBB, row by row (empty while it is not shown).
std::vector<unsigned long> Pixels(HWND hwnd, int* width, int* height) {
  Window w = Win32GetXWindow(hwnd);
  XWindowAttributes attrs{};
  std::vector<unsigned long> out;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XImage* image = nullptr;
  if (XGetWindowAttributes(XDisplay(), w, &attrs) && attrs.map_state == IsViewable)
    image = XGetImage(XDisplay(), w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (!image) return out;
  *width = attrs.width;
  *height = attrs.height;
  for (int y = 0; y < attrs.height; ++y)
    for (int x = 0; x < attrs.width; ++x) out.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return out;
}

// The inspector has drawn its tool bar: dark icons in the top rows.
bool ToolBarDrawn(HWND tools) {
  int w = 0, h = 0;
  std::vector<unsigned long> p = Pixels(tools, &w, &h);
  if (p.empty() || h < 30) return false;
  int dark = 0;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned long c = p[size_t(y) * w + x];
      if (((c >> 16) & 0xFF) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80) ++dark;
    }
  return dark > 50;
}

void ClickAt(HWND hwnd, int x, int y) { enginetest::ClickAt(Win32GetXWindow(hwnd), x, y); }

class DevToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = new Client;
    tools_client_ = new Client;
    server_.Page("/page", "<title>page</title><body>inspected</body>");
    main_ = CreateLayerWindow(0, 0, 900, 700);
    CefWindowInfo info;
    info.SetAsChild(main_, RECT{0, 0, 800, 600});
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), server_.Url("/page"), CefBrowserSettings(), nullptr));
    ASSERT_TRUE(RunUntil([&] { return client_->browsers.size() == 1 && client_->load_ends >= 1; }));
    page_ = client_->browsers[0];
  }
  void TearDown() override {
    for (auto& b : client_->browsers) b->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client_->closed.size() >= client_->browsers.size(); }, 10000);
    for (HWND w : {tools_window_, main_})
      if (w && IsWindow(w)) DestroyWindow(w);
  }

  // The inspector in a window of its own, as the main window gives it.
  CefRefPtr<CefBrowser> ShowTools() {
    if (!tools_window_ || !IsWindow(tools_window_)) tools_window_ = CreateLayerWindow(100, 100, 900, 500);
    RECT rc;
    GetClientRect(tools_window_, &rc);
    CefWindowInfo info;
    info.SetAsChild(tools_window_, rc);
    size_t before = tools_client_->browsers.size();
    page_->GetHost()->ShowDevTools(info, tools_client_.get(), CefBrowserSettings(), CefPoint(0, 0));
    EXPECT_TRUE(RunUntil([&] { return tools_client_->browsers.size() > before; }));
    if (tools_client_->browsers.size() <= before) return nullptr;
    CefRefPtr<CefBrowser> tools = tools_client_->browsers[before];
    EXPECT_TRUE(RunUntil([&] { return ToolBarDrawn(tools->GetHost()->GetWindowHandle()); }))
        << "the inspector never drew its tool bar";
    return tools;
  }

  // A script the browser runs in the page, as the close request does.
  bool Runs(const std::string& title) {
    page_->GetMainFrame()->ExecuteJavaScript("document.title = '" + title + "';", page_->GetMainFrame()->GetURL(), 0);
    return RunUntil([&] { return client_->Titled(title); }, 10000);
  }

  testsupport::HttpServer server_;
  CefRefPtr<Client> client_, tools_client_;
  CefRefPtr<CefBrowser> page_;
  HWND main_ = nullptr, tools_window_ = nullptr;
};

// How the inspector goes: closed by the inspected browser, closed as a
// browser of its own, or its window destroyed (the user closes the window).
enum class End { kCloseDevTools, kCloseBrowser, kDestroyWindow };
struct EndCase {
  const char* name;
  End end;
};
class InspectorEndTest : public DevToolsTest, public ::testing::WithParamInterface<EndCase> {};

// Scripts the browser runs in the page (the close request's) run while the
// inspector is open, after it goes, and when it is shown again.
TEST_P(InspectorEndTest, ScriptsRunWhileTheInspectorIsOpenAndAfterItGoes) {
  EXPECT_TRUE(Runs("before"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    CefRefPtr<CefBrowser> tools = ShowTools();
    ASSERT_TRUE(tools);
    EXPECT_TRUE(Runs("open " + std::to_string(round)));
    switch (GetParam().end) {
      case End::kCloseDevTools: page_->GetHost()->CloseDevTools(); break;
      case End::kCloseBrowser: tools->GetHost()->CloseBrowser(false); break;
      case End::kDestroyWindow:
        DestroyWindow(tools_window_);
        tools_window_ = nullptr;
        break;
    }
    ASSERT_TRUE(RunUntil([&] { return tools_client_->Closed(tools); }));
    EXPECT_TRUE(Runs("closed " + std::to_string(round)));
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, InspectorEndTest,
                         ::testing::Values(EndCase{"CloseDevTools", End::kCloseDevTools},
                                           EndCase{"CloseBrowser", End::kCloseBrowser},
                                           EndCase{"WindowDestroyed", End::kDestroyWindow}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Tabs share a web process: the inspector of one leaves the other's
// scripts running, hidden or shown.
TEST_F(DevToolsTest, AnotherTabsInspectorLeavesThePagesScriptsRunning) {
  CefWindowInfo info;
  info.SetAsChild(main_, RECT{0, 0, 800, 600});
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), server_.Url("/page"), CefBrowserSettings(), nullptr));
  ASSERT_TRUE(RunUntil([&] { return client_->browsers.size() == 2 && client_->load_ends >= 2; }));
  CefRefPtr<CefBrowser> first = page_;
  page_ = client_->browsers[1];
  CefRefPtr<CefBrowser> tools = ShowTools();
  ASSERT_TRUE(tools);
  page_ = first;
  EXPECT_TRUE(Runs("beside the inspector"));
  ShowWindow(page_->GetHost()->GetWindowHandle(), SW_HIDE);
  EXPECT_TRUE(Runs("hidden beside the inspector"));
}

// The inspector in the given window has no button of its own to close it or
// to dock it in the page: clicks where WebKit puts them (the first tool bar
// buttons) leave it open, in its window, and the page its height.
TEST_F(DevToolsTest, TheInspectorHasNoCloseOrDockButton) {
  CefRefPtr<CefBrowser> tools = ShowTools();
  ASSERT_TRUE(tools);
  HWND view = tools->GetHost()->GetWindowHandle();
  for (int x : {14, 38, 62, 86}) {
    SCOPED_TRACE(x);
    ClickAt(view, x, 13);
    // Long enough for a close to come, and apart from the next click by more
    // than the double-click interval.
    EXPECT_FALSE(RunUntil([&] { return tools_client_->Closed(tools); }, 1500));
    EXPECT_EQ(GetParent(view), tools_window_);
    XWindowAttributes attrs{};
    XGetWindowAttributes(XDisplay(), Win32GetXWindow(view), &attrs);
    EXPECT_EQ(attrs.map_state, IsViewable);
    EXPECT_TRUE(Runs("h" + std::to_string(x)));
    page_->GetMainFrame()->ExecuteJavaScript("document.title = 'height ' + innerHeight;", "", 0);
    EXPECT_TRUE(RunUntil([&] { return client_->titles.back().rfind("height ", 0) == 0; }));
    EXPECT_EQ(client_->titles.back(), "height 600");
  }
  EXPECT_TRUE(ToolBarDrawn(view));
}

}  // namespace

namespace {

// A page that stops at its own "debugger" statement while the inspector is
// open holds the browser's scripts until it goes on; once the inspector goes,
// the page runs again and every script queued meanwhile runs.
class PausedPageTest : public DevToolsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(PausedPageTest, APausedPageRunsAgainOnceTheInspectorGoes) {
  server_.Page("/pausing", "<title>pausing</title><script>setInterval(function () { debugger; }, 200)</script>");
  page_->GetMainFrame()->LoadURL(server_.Url("/pausing"));
  ASSERT_TRUE(RunUntil([&] { return client_->load_ends >= 2; }));
  CefRefPtr<CefBrowser> tools = ShowTools();
  ASSERT_TRUE(tools);
  // Probes until one waits: the page has stopped.
  std::vector<std::string> probes;
  for (int i = 0; i < 20; ++i) {
    probes.push_back("probe " + std::to_string(i));
    page_->GetMainFrame()->ExecuteJavaScript("document.title = '" + probes.back() + "';", "", 0);
    if (!RunUntil([&] { return client_->Titled(probes.back()); }, 1000)) break;
  }
  switch (GetParam().end) {
    case End::kCloseDevTools: page_->GetHost()->CloseDevTools(); break;
    case End::kCloseBrowser: tools->GetHost()->CloseBrowser(false); break;
    case End::kDestroyWindow:
      DestroyWindow(tools_window_);
      tools_window_ = nullptr;
      break;
  }
  ASSERT_TRUE(RunUntil([&] { return tools_client_->Closed(tools); }));
  EXPECT_TRUE(RunUntil([&] { return client_->Titled(probes.back()); }));
  EXPECT_TRUE(Runs("after"));
}

INSTANTIATE_TEST_SUITE_P(Ends, PausedPageTest,
                         ::testing::Values(EndCase{"CloseDevTools", End::kCloseDevTools},
                                           EndCase{"CloseBrowser", End::kCloseBrowser},
                                           EndCase{"WindowDestroyed", End::kDestroyWindow}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  CefSettings settings;
  CefString(&settings.web_extension_dir) = CEF_TEST_WEBEXT_DIR;
  if (!CefInitialize(CefMainArgs(), settings, new TestApp, nullptr)) return 1;
  int result = RUN_ALL_TESTS();
  CefShutdown();
  return result;
}

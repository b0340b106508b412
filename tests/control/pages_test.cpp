// "Cef" controls in a real toolkit window showing real WebKitGTK pages from a
// loopback server: what a person sees and does, and what the main window hears.
#include <gtk/gtk.h>

#include <algorithm>

#include "Cef3/browser/browser_messages.h"
#include "control_fixture.h"
#include "http_server.h"

using namespace DuiLib;
using namespace controltest;

namespace {

const char kGreenPage[] =
    "<html><head><title>Green page</title></head>"
    "<body style='margin:0;background:#00ff00'></body></html>";
// Red until pressed, then blue.
const char kClickPage[] =
    "<html><head><title>Click me</title></head>"
    "<body style='margin:0;height:100%;background:#ff0000' "
    "onmousedown=\"document.body.style.background='#0000ff';document.title='pressed'\"></body></html>";
const char kTypingPage[] =
    "<html><head><title>Type</title></head><body style='margin:0'>"
    "<input id='i' style='width:200px;height:40px' oninput='document.title=\"typed:\"+this.value'>"
    "</body></html>";

class PagesTest : public testing::Test {
 protected:
  void SetUp() override {
    server_.Page("/green", kGreenPage);
    server_.Page("/click", kClickPage);
    server_.Page("/type", kTypingPage);
    NewWindowMode = 1;
  }
  void TearDown() override {
    if (window_) {
      window_->Destroy();
      PumpFor(100);
      window_.reset();
    }
  }
  // A 400 x 300 window (grey) with the control at (20, 30)-(320, 230).
  void Open(const std::string& path, const std::u16string& extra) {
    std::u16string url = CefString(server_.Url(path)).ToString16();
    std::u16string skin = u"<Window size=\"400,300\"><VerticalLayout name=\"root\" bkcolor=\"#FF808080\">"
                          u"<Cef name=\"web\" float=\"true\" pos=\"20,30,320,230\" homepage=\"" +
                          url + u"\" " + extra + u"/></VerticalLayout></Window>";
    window_.reset(new HostWindow(skin));
    window_->Open(0, 0);
    ASSERT_NE(window_->Cef(), nullptr);
  }
  bool WaitTitle(const std::u16string& title, int timeout_ms = 15000) {
    return PumpUntil(
        [&] {
          const Notice* n = window_->LastNotice("titlechange");
          return n && n->text == title;
        },
        timeout_ms);
  }
  bool WaitPixel(int x, int y, uint32_t rgb, int timeout_ms = 10000) {
    return PumpUntil([&] { return ScreenPixel(window_->GetHWND(), x, y) == rgb; }, timeout_ms);
  }
  HWND hwnd() { return window_->GetHWND(); }

  testsupport::HttpServer server_;
  std::unique_ptr<HostWindow> window_;
};

TEST_F(PagesTest, WindowedControlShowsThePageAndReportsItInOrder) {
  Open("/green", u"");
  CCefCommonUI* control = window_->Cef();
  EXPECT_FALSE(control->GetBrowser()) << "creation is asynchronous";
  ASSERT_TRUE(WaitTitle(u"Green page"));
  ASSERT_TRUE(PumpUntil([&] { return window_->CountPosted(WM_BROWSER_LOADEND) > 0; }));
  CefRefPtr<CefBrowser> browser = control->GetBrowser();
  ASSERT_TRUE(browser);
  EXPECT_FALSE(browser->GetHost()->IsWindowRenderingDisabled());
  EXPECT_NE(control->GetHostWindow(), nullptr);

  std::vector<std::string> types = window_->NoticeTypes();
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), "onaftercreated");
  EXPECT_EQ(window_->notices.front().wParam, (WPARAM)browser->GetIdentifier());
  auto address = std::find(types.begin(), types.end(), "addresschange");
  auto title = std::find(types.begin(), types.end(), "titlechange");
  ASSERT_NE(address, types.end());
  EXPECT_LT(address - types.begin(), title - types.begin()) << "the address comes before the title";
  EXPECT_EQ(window_->LastNotice("addresschange")->text, CefString(server_.Url("/green")).ToString16());
  const Posted& start = *std::find_if(window_->posted.begin(), window_->posted.end(),
                                      [](const Posted& p) { return p.message == WM_BROWSER_LOADSTART; });
  EXPECT_EQ(start.wParam, reinterpret_cast<WPARAM>(control));

  // The page itself is on the screen, on the control's rectangle only.
  EXPECT_TRUE(WaitPixel(170, 130, 0x00FF00));
  EXPECT_TRUE(WaitPixel(25, 35, 0x00FF00));
  EXPECT_EQ(ScreenPixel(hwnd(), 10, 10), 0x808080u);
  EXPECT_EQ(ScreenPixel(hwnd(), 330, 130), 0x808080u);

  // Hiding the control hides the page's window at once.
  control->SetVisible(false);
  EXPECT_TRUE(WaitPixel(170, 130, 0x808080));
  control->SetVisible(true);
  EXPECT_TRUE(WaitPixel(170, 130, 0x00FF00));
}

TEST_F(PagesTest, OffscreenControlPaintsThePageAndTakesAClick) {
  Open("/click", u"offscreen=\"true\"");
  CCefCommonUI* control = window_->Cef();
  ASSERT_TRUE(WaitTitle(u"Click me"));
  CefRefPtr<CefBrowser> browser = control->GetBrowser();
  ASSERT_TRUE(browser);
  EXPECT_TRUE(browser->GetHost()->IsWindowRenderingDisabled());
  EXPECT_EQ(control->GetHostWindow(), nullptr);

  // The page's red, drawn by the toolkit on the control's rectangle.
  ASSERT_TRUE(WaitPixel(170, 130, 0xFF0000));
  EXPECT_TRUE(WaitPixel(21, 31, 0xFF0000));
  EXPECT_TRUE(WaitPixel(319, 229, 0xFF0000));
  EXPECT_EQ(ScreenPixel(hwnd(), 19, 31), 0x808080u);
  EXPECT_EQ(ScreenPixel(hwnd(), 321, 229), 0x808080u);

  // A real click inside the control reaches the page.
  Click(hwnd(), 170, 130);
  EXPECT_TRUE(WaitTitle(u"pressed"));
  EXPECT_TRUE(WaitPixel(170, 130, 0x0000FF));
}

TEST_F(PagesTest, OffscreenControlGrowsWithItsWindow) {
  std::u16string url = CefString(server_.Url("/click")).ToString16();
  std::u16string skin = u"<Window size=\"400,300\"><VerticalLayout name=\"root\" bkcolor=\"#FF808080\">"
                        u"<Cef name=\"web\" offscreen=\"true\" homepage=\"" + url + u"\"/></VerticalLayout></Window>";
  window_.reset(new HostWindow(skin));
  window_->Open(0, 0);
  ASSERT_TRUE(WaitTitle(u"Click me"));
  ASSERT_TRUE(WaitPixel(390, 290, 0xFF0000));
  MoveWindow(hwnd(), 0, 0, 500, 360, TRUE);
  EXPECT_TRUE(WaitPixel(490, 350, 0xFF0000)) << "the page fills the larger control";
}

TEST_F(PagesTest, TypedKeysWithShiftReachTheOffscreenPage) {
  Open("/type", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Type"));
  ASSERT_TRUE(PumpUntil([&] { return window_->Cef()->GetBrowser() != nullptr; }));
  PumpFor(300);
  Click(hwnd(), 20 + 50, 30 + 20);  // into the field
  PumpFor(300);
  TypeKey("a");
  PumpFor(100);
  TypeKey("b", true);
  EXPECT_TRUE(WaitTitle(u"typed:aB", 5000)) << CefString(window_->LastNotice("titlechange")->text).ToString();
}

TEST_F(PagesTest, F5ReloadsTheOffscreenPageOnce) {
  Open("/click", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Click me"));
  PumpFor(300);
  int before = server_.CountRequests("/click");
  MoveMouse(hwnd(), 170, 130);
  PumpFor(100);
  TypeKey("F5");
  EXPECT_TRUE(PumpUntil([&] { return server_.CountRequests("/click") > before; }, 5000));
  PumpFor(500);
  EXPECT_EQ(server_.CountRequests("/click"), before + 1);
}

TEST_F(PagesTest, PageCallCloseClosesTheControlsBrowser) {
  for (const char16_t* mode : {u"", u"offscreen=\"true\""}) {
    Open("/green", mode);
    ASSERT_TRUE(WaitTitle(u"Green page"));
    CefRefPtr<CefBrowser> browser = window_->Cef()->GetBrowser();
    ASSERT_TRUE(browser);
    browser->GetMainFrame()->ExecuteJavaScript(u"window.close()", u"", 0);
    EXPECT_TRUE(PumpUntil([&] { return window_->page_closes == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return !window_->Cef()->GetBrowser(); })) << "the control let go of it";
    EXPECT_FALSE(browser->GetHost()->GetWindowHandle() && IsWindow(browser->GetHost()->GetWindowHandle()));
    window_->Destroy();
    PumpFor(100);
    window_.reset();
  }
}

}  // namespace

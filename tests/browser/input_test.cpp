// Real input into a real page: the context menu on a link and the keys.
#include <cstdlib>
#include <string>

#include "Cef3/browser/browser_services.h"
#include "util/win_util.h"
#include "page_fixture.h"

namespace pagetest {
namespace {

// xdotool drives the X server of this test only (DISPLAY is private).
void Xdo(const std::string& args) {
  // Output is discarded, so the exit status alone tells success. system() returns once xdotool has
  // exited, but the browser sees the input only when the test pumps afterwards.
  std::string command = "xdotool " + args + " >/dev/null 2>&1";
  // A failed ASSERT leaves this helper alone, not the calling test, which goes on to its own
  // checks; the command text shows which input was refused.
  ASSERT_EQ(system(command.c_str()), 0) << command;
}

// Each test sets id_ from OpenTab before it calls At or FocusPage, since both turn page points
// into screen points through that browser's host window.
class InputTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // With no body margin the link covers x 0 to 400 and y 0 to 250, and the plain block runs from
    // y 250 to 550. So (100, 100) hits the link and (200, 400) hits plain page; changing a height
    // means changing those points too.
    server_.Page("/link",
                 "<html><body style='margin:0'>"
                 "<a id='l' href='/target' style='display:block;width:400px;height:250px'>a link</a>"
                 "<div style='height:300px'>plain</div></body></html>");
    server_.Page("/target", "<html><body>target</body></html>");
  }
  // A point of the page in screen coordinates.
  std::string At(int x, int y) {
    // The fallback origin is where PageTest::SetUp puts the main window. With the browser gone the
    // EXPECT fails the test, yet xdotool still gets valid numbers.
    RECT rc = {40, 40, 0, 0};
    CefRefPtr<CefBrowser> browser = Browser(id_);
    EXPECT_TRUE(browser) << "browser " << id_ << " open";
    if (browser) GetWindowRect(browser->GetHost()->GetWindowHandle(), &rc);
    return std::to_string(rc.left + x) + " " + std::to_string(rc.top + y);
  }
  // Gives the page the keyboard by clicking the plain block, since a click on the link would
  // navigate away.
  void FocusPage() {
    Xdo("mousemove " + At(200, 400) + " click 1");
    PumpFor(300);
  }
  // Sends one press and release, then pumps so that the handler has run before the caller looks at
  // the result.
  void Key(const std::string& key) {
    Xdo("key " + key);
    PumpFor(150);
  }
  int id_ = 0;
};

TEST_F(InputTest, RightClickOnALinkAddsTheFourItemsAfterTheEngines) {
  id_ = OpenTab("/link");
  // Taken before the click, so that the wait ends on a new menu and not on one recorded earlier.
  size_t menus = handler_->menus.size();
  Xdo("mousemove " + At(100, 100) + " click 3");
  ASSERT_TRUE(PumpUntil([&] { return handler_->menus.size() > menus; }, 5000)) << "context menu requested";
  // A copy, because pumping below may append to menus and move its elements.
  const std::vector<std::string> items = handler_->menus.back();
  // The open menu has to go before the next click, or that click would land in the menu instead of
  // the page.
  Xdo("key Escape");
  PumpFor(300);
  std::string all;
  for (const std::string& item : items) all += item + " | ";
  // Guards the indexes below: n is unsigned, so n - 4 with fewer than four items would wrap to a
  // huge index.
  ASSERT_GE(items.size(), 4u) << all;
  size_t n = items.size();
  if (n > 4) EXPECT_EQ(items[n - 5], "-") << "a separator after the engine's own items: " << all;
  EXPECT_EQ(items[n - 4], "26502:在新标签打开网页") << all;
  EXPECT_EQ(items[n - 3], "26503:添加到收藏夹") << all;
  EXPECT_EQ(items[n - 2], "26501:显示调试窗口") << all;
  EXPECT_EQ(items[n - 1], "102:刷新") << all;

  // On the page itself the engine offers its page items; print is taken out.
  menus = handler_->menus.size();
  Xdo("mousemove " + At(200, 400) + " click 3");
  ASSERT_TRUE(PumpUntil([&] { return handler_->menus.size() > menus; }, 5000));
  const std::vector<std::string> page = handler_->menus.back();
  Xdo("key Escape");
  PumpFor(100);
  all.clear();
  for (const std::string& item : page) all += item + " | ";
  ASSERT_GE(page.size(), 3u) << all;
  // rfind with position 0 can match only at the start, so this tests the prefix "131:" and ignores
  // the same text inside a label.
  for (const std::string& item : page) EXPECT_NE(item.rfind("131:", 0), 0u) << "no print: " << all;
  EXPECT_EQ(page[page.size() - 3], "26503:添加到收藏夹") << all;
  EXPECT_EQ(page[page.size() - 2], "26501:显示调试窗口") << all;
  EXPECT_EQ(page.back(), "102:刷新") << all;
  EXPECT_GT(page.size(), 3u) << "the engine's own items come first: " << all;
}

TEST_F(InputTest, KeysActOncePerPress) {
  id_ = OpenTab("/link");
  FocusPage();
  // The expected steps below are counted from 1.0, whatever factor was in force before.
  browser::SetZoomFactor(1.0f);

  int loads = server_.CountRequests("/link");
  Key("F5");
  ASSERT_TRUE(PumpUntil([&] { return server_.CountRequests("/link") > loads; }, 5000)) << "F5 reloads";
  // The wait above ends at the first request; this extra time lets a second reload from the same
  // press show up in the count.
  PumpFor(500);
  EXPECT_EQ(server_.CountRequests("/link"), loads + 1) << "one press, one reload";

  loads = server_.CountRequests("/link");
  Key("t");
  PumpFor(500);
  EXPECT_EQ(server_.CountRequests("/link"), loads) << "typing t is no reload";

  // Steps of 0.3 up to 2.2, then 0.6 up to 3.4, then 1.0: 1.0 gives 1.3, while 2.2 gives 2.8 and
  // 3.4 gives 4.4.
  const double plus[] = {1.3, 1.6, 1.9, 2.2, 2.8, 3.4, 4.4, 5.4};
  for (double expected : plus) {
    Key("equal");
    EXPECT_NEAR(browser::GetZoomFactor(), expected, 1e-5);
  }
  browser::SetZoomFactor(1.0f);
  // Steps of 0.2 down to 0.4, then 0.1 down to 0.2. The last value is repeated because a further
  // press at 0.2 changes nothing.
  const double minus[] = {0.8, 0.6, 0.4, 0.3, 0.2, 0.2};
  for (double expected : minus) {
    Key("minus");
    EXPECT_NEAR(browser::GetZoomFactor(), expected, 1e-5);
  }

  int devtools = Count(WM_SHOW_DEVTOOLS);
  Key("F12");
  EXPECT_TRUE(PumpUntil([&] { return Count(WM_SHOW_DEVTOOLS) == devtools + 1; }, 3000));
  // Time for a second message from the same press, which the exact count below would reveal.
  PumpFor(200);
  EXPECT_EQ(Count(WM_SHOW_DEVTOOLS), devtools + 1);
}

// The window handle held by the shared block other processes read.
uint32_t LatestBrowserWindow() {
  // Opens the block by name and does not create it, so 0 means that nobody has made it yet or that
  // it holds no window.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, u"LastestBrowserHWND");
  if (!mapping) return 0;
  uint32_t value = 0;
  if (void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4)) {
    value = *static_cast<const uint32_t*>(view);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  return value;
}

// Follows the published handle from the tab to the new popup, back to the tab, and to the popup
// again through a real click.
TEST_F(InputTest, AClickIntoAPagePopupPublishesItsHostWindow) {
  // The page's own button opens the popup, clicked as a person clicks it.
  server_.Page("/opener",
               "<html><body style='margin:0'>"
               "<button style='display:block;width:400px;height:250px' "
               "onclick=\"window.open('/target', 'p', 'width=300,height=200')\">open</button></body></html>");
  id_ = OpenTab("/opener");
  HWND tab_host = Browser(id_)->GetHost()->GetWindowHandle();
  // The block holds 32 bits, so handles are cut to that width before they are compared.
  EXPECT_EQ(LatestBrowserWindow(), (uint32_t)(uintptr_t)tab_host) << "a new tab is published";

  int created = Count(WM_BROWSER_CREATED);
  Xdo("mousemove " + At(200, 100) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_BROWSER_CREATED) > created; }));
  // WM_BROWSER_CREATED carries the browser id in lParam and its host window in wParam.
  int popup = (int)Last(WM_BROWSER_CREATED)->lParam;
  HWND popup_host = reinterpret_cast<HWND>(Last(WM_BROWSER_CREATED)->wParam);
  PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, popup) > 0; });
  EXPECT_EQ(LatestBrowserWindow(), (uint32_t)(uintptr_t)popup_host) << "a new popup is published";

  // As the tabs do: the popup on the container's rectangle, the tab hidden;
  // then the tab is published again, as selecting it would.
  ShowWindow(tab_host, SW_HIDE);
  MoveWindow(popup_host, 0, 0, 800, 600, TRUE);
  // Puts a different value into the block, so that finding the popup there afterwards can be
  // credited to the click.
  PublishLatestBrowserWindow(tab_host);
  PumpFor(300);
  RECT rc;
  // Read after the move has been pumped, so the click falls 100 pixels inside the popup's new
  // place.
  GetWindowRect(popup_host, &rc);
  Xdo("mousemove " + std::to_string(rc.left + 100) + " " + std::to_string(rc.top + 100) + " click 1");
  EXPECT_TRUE(PumpUntil([&] { return LatestBrowserWindow() == (uint32_t)(uintptr_t)popup_host; }, 3000))
      << "the click reached the popup's host as WM_PARENTNOTIFY";
}

}  // namespace
}  // namespace pagetest

// A control destroyed at any point of its browser's life leaves no browser
// open and nothing that writes into it afterwards.
#include <atomic>
#include <chrono>
#include <thread>

#include "Cef3/browser/browser_messages.h"
#include "control_fixture.h"
#include "http_server.h"

using namespace DuiLib;
using namespace controltest;

namespace {

// Both counters outlive a single test, so SetUp zeroes them, and a test that loops over rendering
// modes zeroes again what it checks.
std::atomic<int> g_created{0};
std::atomic<int> g_closed{0};

// The control's own client, counting the browsers it sees come and go.
class CountingClient : public CCefCommonUI::ClientHandlerCommon {
 public:
  // No owner yet: the control's constructor takes the client, so the client has to exist first and
  // gets its owner through Attach.
  CountingClient() : ClientHandlerCommon(nullptr) {}
  void Attach(CCefOsRender* owner) {
    std::lock_guard<std::recursive_mutex> guard(owner_lock_);
    m_pOwner = owner;
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    // Raised before the base handler runs, so whatever that handler sets off already finds the new
    // count.
    ++g_created;
    ClientHandlerCommon::OnAfterCreated(browser);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    ++g_closed;
    ClientHandlerCommon::OnBeforeClose(browser);
  }
};

CControlUI* MakeCounted(CPaintManagerUI* pm) {
  // The local reference keeps the client alive until Attach has run; only the control is handed
  // back.
  CefRefPtr<CountingClient> client = new CountingClient;
  CCefCommonUI* control = new CCefCommonUI(pm, client.get());
  client->Attach(control);
  return control;
}

// Each animation step changes both the title and the colour (n = 1 gives red and 'frame 1'), so
// title notices and repaints keep coming for as long as the browser lives.
const char kAnimatedPage[] =
    "<html><head><title>Animated</title></head><body style='margin:0;height:100%'><script>"
    "var n = 0; function step() { n++; document.body.style.background = n % 2 ? '#ff0000' : '#00ff00';"
    "document.title = 'frame ' + n; requestAnimationFrame(step); } requestAnimationFrame(step);"
    "</script></body></html>";

class LifetimeTest : public testing::Test {
 protected:
  void SetUp() override {
    g_created = 0;
    g_closed = 0;
    server_.Page("/animated", kAnimatedPage);
    server_.Route("/slow", [](const testsupport::HttpRequest&) {
      // The delay holds the page back long enough for a test to remove the control after its
      // browser exists but before any content arrives.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      testsupport::HttpResponse r;
      r.body = "<html><head><title>Slow</title></head><body>slow</body></html>";
      return r;
    });
  }
  void TearDown() override {
    // The window is destroyed first and its object freed 50 ms later, so messages still queued run
    // while the object exists. It is null if a test has already reset it.
    if (window_) window_->Destroy();
    PumpFor(50);
    window_.reset();
  }
  void Open(const std::string& path, const std::u16string& extra) {
    std::u16string skin = u"<Window size=\"400,300\"><VerticalLayout name=\"root\">"
                          u"<Cef name=\"web\" float=\"true\" pos=\"20,30,320,230\" homepage=\"" +
                          CefString(server_.Url(path)).ToString16() + u"\" " + extra +
                          u"/></VerticalLayout></Window>";
    window_.reset(new HostWindow(skin, MakeCounted));
    window_->Open(0, 0);
  }
  // Removes the control from its window; the toolkit deletes it.
  void RemoveControl() {
    CControlUI* web = window_->Cef();
    ASSERT_NE(web, nullptr);
    auto* root = static_cast<CContainerUI*>(window_->m_pm.FindControl(u"root"));
    ASSERT_TRUE(root->Remove(web));
    // Removal may finish later than Remove returns, so this waits until the name is no longer
    // found, then pumps on to let queued messages run.
    ASSERT_TRUE(PumpUntil([&] { return window_->m_pm.FindControl(u"web") == nullptr; }, 3000));
    PumpFor(100);
  }

  // Declared before window_ and so destroyed after it: the server still answers while the window
  // goes away.
  testsupport::HttpServer server_;
  std::unique_ptr<HostWindow> window_;
};

TEST_F(LifetimeTest, ControlGoneBeforeItsBrowserIsMadeGetsNone) {
  for (bool offscreen : {false, true}) {
    g_created = 0;
    Open("/animated", offscreen ? u"offscreen=\"true\"" : u"");
    // DoInit has posted the creation; the control goes before it runs.
    CCefCommonUI* web = window_->Cef();
    ASSERT_NE(web, nullptr);
    auto* root = static_cast<CContainerUI*>(window_->m_pm.FindControl(u"root"));
    // Without delayed destruction Remove deletes the control at once, ahead of the posted
    // creation, which only runs when messages are pumped.
    root->SetDelayedDestroy(false);
    ASSERT_TRUE(root->Remove(web));
    PumpFor(600);
    EXPECT_EQ(g_created.load(), 0) << "offscreen " << offscreen;
    // Checked besides the counter, since a browser that bypassed the counting client would still
    // have fetched the page.
    EXPECT_EQ(server_.CountRequests("/animated"), 0);
    EXPECT_TRUE(window_->notices.empty());
    window_->Destroy();
    PumpFor(50);
    window_.reset();
  }
}

TEST_F(LifetimeTest, ControlGoneWhileFramesArriveClosesItsBrowser) {
  Open("/animated", u"offscreen=\"true\"");
  // Five titles show that the animation is running, so the removal falls among frames under way.
  ASSERT_TRUE(PumpUntil([&] { return window_->CountNotices("titlechange") >= 5; }));
  RemoveControl();
  EXPECT_EQ(g_created.load(), 1);
  EXPECT_TRUE(PumpUntil([&] { return g_closed.load() == 1; }, 3000));
  // Taken after the close; an animation still reporting would add to it within the 300 ms that
  // follow.
  size_t notices = window_->notices.size();
  PumpFor(300);
  EXPECT_EQ(window_->notices.size(), notices) << "nothing is reported for a control that is gone";
}

TEST_F(LifetimeTest, ControlGoneWhileItsPageLoadsClosesItsBrowser) {
  Open("/slow", u"");
  // Waits for the browser only, not for a title, as /slow is still holding its answer back.
  ASSERT_TRUE(PumpUntil([&] { return g_created.load() == 1; }));
  RemoveControl();
  EXPECT_TRUE(PumpUntil([&] { return g_closed.load() == 1; }, 3000));
  PumpFor(1000);  // the page would have arrived meanwhile
  EXPECT_EQ(window_->CountNotices("titlechange"), 0);
  EXPECT_EQ(window_->CountPosted(WM_BROWSER_LOADEND), 0);
}

TEST_F(LifetimeTest, WindowGoneWithItsControlClosesTheBrowser) {
  for (bool offscreen : {false, true}) {
    g_created = 0;
    g_closed = 0;
    Open("/animated", offscreen ? u"offscreen=\"true\"" : u"");
    ASSERT_TRUE(PumpUntil([&] { return window_->CountNotices("titlechange") >= 2; }));
    window_->Destroy();
    // Nothing is pumped between Destroy and reset, unlike in TearDown, so the browser has to
    // finish closing after window and control are gone.
    window_.reset();  // the toolkit deletes the control tree
    EXPECT_TRUE(PumpUntil([&] { return g_closed.load() == 1; }, 3000)) << "offscreen " << offscreen;
    EXPECT_EQ(g_created.load(), 1);
    // Lets leftovers of this pass run before the next one zeroes the counters.
    PumpFor(200);
  }
}

}  // namespace

// The tab strip of a main window in the test process as a person meets it:
// maximised and restored with real double clicks on the caption and real
// clicks on the caption buttons, with 1, 4, 8 and 25 tabs.
#include "frame_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace frametest {
namespace {

using DuiLib::CContainerUI;
using DuiLib::CControlUI;

class TabStripTest : public FrameTest {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_TRUE(display_);
    FrameTest::SetUp();
  }
  void TearDown() override {
    FrameTest::TearDown();
    if (display_) XCloseDisplay(display_);
  }

  CContainerUI* Strip() { return static_cast<CContainerUI*>(Find(u"tabitemContainer")); }

  // Share of one tab for the strip's current width.
  int Share() {
    int n = Strip()->GetCount() - 1;
    return std::min((Strip()->GetWidth() - 30) / n, 220);
  }

  // True once every tab has the share of the strip as the toolkit laid it out.
  bool TabsFitTheStrip() {
    CContainerUI* strip = Strip();
    int n = strip->GetCount() - 1;
    int w = Share();
    int left = strip->GetPos().left + strip->GetInset().left;
    for (int i = 0; i < n; ++i) {
      RECT r = strip->GetItemAt(i)->GetPos();
      if (r.right - r.left != w || r.left != left + i * w) return false;
    }
    return true;
  }

  void Move(POINT client) {
    POINT p = client;
    ClientToScreen(hwnd_, &p);
    XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
    XFlush(display_);
  }
  void Press(int times) {
    for (int i = 0; i < times; ++i) {
      XTestFakeButtonEvent(display_, 1, True, CurrentTime);
      XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    }
    XFlush(display_);
    lastPress_ = std::chrono::steady_clock::now();
  }
  // Presses that must not pair with the previous ones wait out the interval.
  void AfterDoubleClickInterval() {
    auto ready = lastPress_ + std::chrono::milliseconds(GetDoubleClickTime() + 100);
    PumpUntil([&] { return std::chrono::steady_clock::now() > ready; });
  }
  // The empty control between the strip and the caption buttons drags the
  // window; a double click there maximises or restores it.
  void DoubleClickCaption() {
    AfterDoubleClickInterval();
    RECT strip = Strip()->GetPos();
    Move(POINT{strip.right + 20, 15});
    PumpFor(50);
    Press(2);
  }
  void ClickButton(LPCWSTR name) {
    AfterDoubleClickInterval();
    CControlUI* button = Find(name);
    ASSERT_TRUE(button && button->IsVisible()) << "visible caption button";
    RECT r = button->GetPos();
    Move(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    PumpFor(50);
    Press(1);
  }

  // Drags the window's right edge (its size box) by dx, as a person resizes it.
  void DragRightEdge(int dx) {
    AfterDoubleClickInterval();
    RECT rc;
    GetClientRect(hwnd_, &rc);
    POINT at{rc.right - 2, rc.bottom / 2};
    Move(at);
    PumpFor(50);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XFlush(display_);
    PumpFor(100);
    for (int step = 1; step <= 10; ++step) {
      Move(POINT{at.x + dx * step / 10, at.y});
      PumpFor(30);
    }
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    lastPress_ = std::chrono::steady_clock::now();
  }

  // What the window shows, from the X server, kept for looking at.
  void Shot(const std::string& name) {
    RECT rc;
    GetWindowRect(hwnd_, &rc);
    int w = rc.right - rc.left, h = 80;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), rc.left, rc.top, w, h, AllPlanes, ZPixmap);
    ASSERT_TRUE(image);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = XGetPixel(image, x, y) & 0xFFFFFF;
    cairo_surface_mark_dirty(s);
    const char* dir = std::getenv("TAB_SHOT_DIR");
    cairo_surface_write_to_png(s, ((dir ? std::string(dir) : std::string("/tmp")) + "/tabs-" + name + ".png").c_str());
    cairo_surface_destroy(s);
    XDestroyImage(image);
  }

  // After a size change: the toolkit lays the strip out at the new width and
  // the tabs follow it; the new-tab button lies wholly inside the strip.
  void ExpectStripLaidOut(const std::string& what, bool zoomed) {
    SCOPED_TRACE(what);
    int paints = frame_->GetPaintManager().GetPaintCount();
    InvalidateRect(hwnd_, nullptr, FALSE);
    ASSERT_TRUE(PumpUntil([&] { return (IsZoomed(hwnd_) != FALSE) == zoomed; }, 10000)) << "window state";
    RECT client;
    GetClientRect(hwnd_, &client);
    // The toolkit has painted at the new size.
    ASSERT_TRUE(PumpUntil([&] {
      return frame_->GetPaintManager().GetPaintCount() > paints &&
             EqualRect(&frame_->GetPaintManager().GetRoot()->GetPos(), &client);
    }));
    EXPECT_TRUE(PumpUntil(std::bind(&TabStripTest::TabsFitTheStrip, this), 3000))
        << "tabs laid out for the strip of width " << Strip()->GetWidth() << ": first tab is "
        << Strip()->GetItemAt(0)->GetWidth() << " wide, share " << Share();
    CContainerUI* strip = Strip();
    int n = strip->GetCount() - 1;
    RECT s = strip->GetPos();
    RECT plus = strip->GetItemAt(n)->GetPos();
    RECT last = strip->GetItemAt(n - 1)->GetPos();
    EXPECT_GE(plus.left, last.right) << "after the last tab";
    EXPECT_GE(plus.left, s.left);
    EXPECT_LE(plus.right, s.right) << "the new-tab button lies inside the strip (" << n << " tabs)";
    EXPECT_LE(plus.bottom, s.bottom);
    PumpFor(100);
    Shot(what);
  }

  Display* display_ = nullptr;
  std::chrono::steady_clock::time_point lastPress_{};
};

TEST_F(TabStripTest, TabsFollowTheStripThroughMaximiseAndRestore) {
  for (int count : {1, 4, 8, 25}) {
    std::string name = std::to_string(count);
    while (TabCount() < count) AddFakeTab(9000 + TabCount());
    ASSERT_EQ(count + 1, Strip()->GetCount());
    ExpectStripLaidOut(name + "-normal", false);
    DoubleClickCaption();
    ExpectStripLaidOut(name + "-maximised", true);
    DoubleClickCaption();
    ExpectStripLaidOut(name + "-restored", false);
  }
}

TEST_F(TabStripTest, TabsFollowTheStripWhenTheWindowIsResized) {
  while (TabCount() < 8) AddFakeTab(9000 + TabCount());
  ExpectStripLaidOut("resize-before", false);
  RECT before;
  GetWindowRect(hwnd_, &before);
  DragRightEdge(-150);
  ASSERT_TRUE(PumpUntil([&] {
    RECT now;
    GetWindowRect(hwnd_, &now);
    return now.right - now.left < before.right - before.left - 100;
  })) << "the window got narrower";
  ExpectStripLaidOut("resize-narrower", false);
}

TEST_F(TabStripTest, CaptionButtonsMaximiseAndRestoreTheStrip) {
  while (TabCount() < 8) AddFakeTab(9000 + TabCount());
  ExpectStripLaidOut("buttons-normal", false);
  ClickButton(u"maxbtn");
  ExpectStripLaidOut("buttons-maximised", true);
  ClickButton(u"restorebtn");
  ExpectStripLaidOut("buttons-restored", false);
}

}  // namespace
}  // namespace frametest

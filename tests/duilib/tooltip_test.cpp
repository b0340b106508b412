// A control's tooltip under the real pointer: a popup of its own, wholly on
// the screen, gone with its control or its window.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <string>

#include "dui_support.h"

using namespace DuiLib;

namespace {

using duitest::PumpUntil;

const char16_t kTipText[] = u"A tooltip much wider than its window";

// A small window: one button with a tooltip in a layout without one.
const char16_t kSkin[] =
    u"<Window><VerticalLayout name=\"back\" bkcolor=\"#FF3060A0\">"
    u"<Button name=\"tip\" float=\"true\" pos=\"10,10,60,40\" bkcolor=\"#FFC03030\" "
    u"tooltip=\"A tooltip much wider than its window\"/>"
    u"</VerticalLayout></Window>";

void MovePointer(int x, int y) {
  Display* d = gdk_x11_get_default_xdisplay();
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XFlush(d);
}

// The tooltip popup while it is shown, else null.
HWND ShownTip() {
  HWND h = ::FindWindowW(u"DuiToolTipWnd", nullptr);
  return h && ::IsWindowVisible(h) ? h : nullptr;
}

// The screen's pixel (0xRRGGBB).
long ScreenPixel(int x, int y) {
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pb) return -1;
  const guchar* p = gdk_pixbuf_get_pixels(pb);
  long c = (long(p[0]) << 16) | (long(p[1]) << 8) | p[2];
  g_object_unref(pb);
  return c;
}

class TooltipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  }
  void TearDown() override {
    if (getenv("DISPLAY")) MovePointer(5, 5);
    duitest::PumpFor(20);
  }
  // A window at (x, y) with the pointer resting on its button until the
  // tooltip shows.
  std::unique_ptr<duitest::SkinWindow> OpenWithTip(int x, int y) {
    auto w = std::make_unique<duitest::SkinWindow>(kSkin);
    EXPECT_TRUE(w->Open(x, y, 120, 80));
    MovePointer(x + 100, y + 60);  // over the window, off the button
    duitest::PumpFor(50);
    MovePointer(x + 35, y + 25);
    EXPECT_TRUE(PumpUntil([] { return ShownTip() != nullptr; }, 5000)) << "the tooltip shows";
    return w;
  }
};

}  // namespace

TEST_F(TooltipTest, GoesWithItsControlOrItsWindow) {
  struct Case {
    const char* what;
    void (*act)(duitest::SkinWindow&);
  } cases[] = {
      {"control hidden", [](duitest::SkinWindow& w) { w.pm.FindControl(u"tip")->SetVisible(false); }},
      {"control disabled", [](duitest::SkinWindow& w) { w.pm.FindControl(u"tip")->SetEnabled(false); }},
      {"its layout hidden", [](duitest::SkinWindow& w) { w.pm.FindControl(u"back")->SetVisible(false); }},
      {"control removed",
       [](duitest::SkinWindow& w) {
         auto* back = static_cast<CContainerUI*>(w.pm.FindControl(u"back"));
         back->Remove(w.pm.FindControl(u"tip"));
       }},
      {"window hidden", [](duitest::SkinWindow& w) { ::ShowWindow(w.GetHWND(), SW_HIDE); }},
      {"window closed", [](duitest::SkinWindow& w) { ::DestroyWindow(w.GetHWND()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = OpenWithTip(200, 200);
    HWND tip = ShownTip();
    ASSERT_NE(nullptr, tip);
    RECT rc;
    ::GetWindowRect(tip, &rc);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(rc.left + 2, (rc.top + rc.bottom) / 2) == 0xFFFFE1; }))
        << "on the screen";
    c.act(*w);
    EXPECT_TRUE(PumpUntil([] { return ShownTip() == nullptr; }, 3000)) << "the tooltip goes";
    duitest::PumpFor(30);
    if (::IsWindow(tip)) {
      EXPECT_FALSE(::IsWindowVisible(tip));
    }
    MovePointer(5, 5);
  }
}

// Wider than its window it shows whole beyond the window's edge; at the
// screen's edges it moves to stay wholly on the screen.
TEST_F(TooltipTest, ShowsWholeOnTheScreen) {
  int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    const char* where;
    int x, y;
  } cases[] = {{"middle", 300, 300}, {"right edge", cx - 120, 300}, {"bottom right corner", cx - 120, cy - 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    auto w = OpenWithTip(c.x, c.y);
    HWND tip = ShownTip();
    ASSERT_NE(nullptr, tip);
    RECT rc, wnd;
    ::GetWindowRect(tip, &rc);
    ::GetWindowRect(w->GetHWND(), &wnd);
    EXPECT_GT(rc.right - rc.left, 120) << "wider than the window";
    EXPECT_GE(rc.left, 0);
    EXPECT_GE(rc.top, 0);
    EXPECT_LE(rc.right, cx);
    EXPECT_LE(rc.bottom, cy);
    // Its own background at both ends, also outside the window.
    int mid = (rc.top + rc.bottom) / 2;
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(rc.right - 3, mid) == 0xFFFFE1; }))
        << std::hex << ScreenPixel(rc.right - 3, mid);
    EXPECT_EQ(0xFFFFE1, ScreenPixel(rc.left + 2, mid));
    POINT pt{c.x + 35, c.y + 25};
    EXPECT_FALSE(::PtInRect(&rc, pt)) << "not under the pointer";
    MovePointer(5, 5);
    PumpUntil([] { return ShownTip() == nullptr; });
  }
}

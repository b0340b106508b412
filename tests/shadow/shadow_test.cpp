// The drop shadow: its bitmap, its setters, and its window around a real
// top-level window, on a plain X server (no shadow window at all) and under
// a compositing manager (a shadow that follows its parent).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "WndShadow.h"
#include "win32/gtk_bridge.h"

// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <gdk/gdkx.h>

namespace {

// ---- bitmap -----------------------------------------------------------------

ShadowParams Params(int size, unsigned sharp, unsigned dark, int x, int y, COLORREF color = 0) {
  ShadowParams p;
  p.size = size;
  p.sharpness = sharp;
  p.darkness = dark;
  p.xOffset = x;
  p.yOffset = y;
  p.color = color;
  return p;
}

TEST(ShadowBitmap, ExtentFollowsSizeSharpnessAndOffset) {
  struct Case {
    int w, h;
    ShadowParams p;
    int left, top, width, height;
  } cases[] = {
      // The dialogs' shadow: size 4, sharpness 5, offset (1, 1).
      {300, 200, Params(4, 5, 150, 1, 1), -8, -8, 318, 218},
      // The kit's defaults: size 0, sharpness 5, offset (5, 5).
      {100, 50, Params(0, 5, 150, 5, 5), 0, 0, 110, 60},
      {100, 50, Params(-3, 5, 150, 0, 0), -2, -2, 104, 54},
      {40, 30, Params(0, 0, 255, -4, 6), -4, 6, 40, 30},
  };
  for (const Case& c : cases) {
    ShadowBitmap b = MakeShadowBitmap(c.w, c.h, c.p);
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.top, c.top);
    ASSERT_EQ(b.width, c.width);
    ASSERT_EQ(b.height, c.height);
    EXPECT_EQ(b.pixels.size(), static_cast<size_t>(c.width) * c.height);
  }
}

TEST(ShadowBitmap, NothingToDrawGivesAnEmptyBitmap) {
  struct Case {
    int w, h;
    ShadowParams p;
  } cases[] = {
      {0, 100, Params(4, 5, 150, 1, 1)},
      {100, -1, Params(4, 5, 150, 1, 1)},
      {8, 8, Params(-10, 5, 150, 0, 0)},  // shrunk below nothing
  };
  for (const Case& c : cases) EXPECT_TRUE(MakeShadowBitmap(c.w, c.h, c.p).empty()) << c.w << "x" << c.h;
}

TEST(ShadowBitmap, BlurredEdgeAndClearUnderTheParent) {
  const ShadowBitmap b = MakeShadowBitmap(300, 200, Params(4, 5, 150, 1, 1));
  // The parent covers bitmap columns 8..307 and rows 8..207.
  for (int y : {8, 100, 207})
    for (int x : {8, 150, 307}) EXPECT_EQ(b.at(x, y), 0u) << x << "," << y;
  // The core (the parent grown by 4, moved by 1) ends at column 313; the
  // shadow is darkest at the parent, half as dark on the core's edge and
  // clear 5 pixels past it.
  EXPECT_GE(b.alpha(308, 100), 140u);
  EXPECT_NEAR(static_cast<int>(b.alpha(313, 100)), 75, 25);
  EXPECT_LE(b.alpha(b.width - 1, 100), 2u);
  unsigned last = 255;
  for (int x = 308; x < b.width; ++x) {
    EXPECT_LE(b.alpha(x, 100), last) << x;
    last = b.alpha(x, 100);
  }
  // The left side shows less, the shadow being moved right: the core's edge
  // lies at column 5.
  EXPECT_NEAR(static_cast<int>(b.alpha(5, 100)), 75, 25);
  EXPECT_LT(b.alpha(1, 100), b.alpha(7, 100));
  // Rounded outer corners: the very corner is clear.
  EXPECT_EQ(b.alpha(0, 0), 0u);
  EXPECT_EQ(b.alpha(b.width - 1, b.height - 1), 0u);
  EXPECT_GT(b.alpha(b.width - 10, b.height - 10), 100u);
  // Sharpness 0: a hard edge at full darkness.
  const ShadowBitmap hard = MakeShadowBitmap(300, 200, Params(4, 0, 150, 0, 0));
  EXPECT_EQ(hard.alpha(0, 100), 150u);
  EXPECT_EQ(hard.alpha(hard.width - 1, 100), 150u);
}

TEST(ShadowBitmap, ColourIsPremultiplied) {
  struct Case {
    COLORREF color;
    unsigned darkness;
    uint32_t pixel;
  } cases[] = {
      {RGB(0, 0, 0), 150, 0x96000000u},
      {RGB(255, 0, 0), 255, 0xFFFF0000u},
      {RGB(255, 128, 0), 128, 0x80804000u},
      {RGB(0, 0, 255), 0, 0x00000000u},
  };
  for (const Case& c : cases) {
    // No edge, offset (5, 5): the bottom-right 5 pixels show the core.
    ShadowBitmap b = MakeShadowBitmap(40, 30, Params(0, 0, c.darkness, 5, 5, c.color));
    ASSERT_EQ(b.width, 40);
    EXPECT_EQ(b.at(39, 29), c.pixel) << std::hex << c.color;
    EXPECT_EQ(b.at(0, 0), 0u) << "under the parent";
  }
}

// ---- setters -------------------------------------------------------------------

TEST(ShadowSetters, RangesAreCheckedAndARefusedValueChangesNothing) {
  CWndShadow s;
  EXPECT_EQ(s.GetParams().darkness, 150u);
  EXPECT_EQ(s.GetParams().sharpness, 5u);
  EXPECT_EQ(s.GetParams().size, 0);
  EXPECT_EQ(s.GetParams().xOffset, 5);
  EXPECT_EQ(s.GetParams().yOffset, 5);

  struct Case {
    std::function<bool()> call;
    bool ok;
  } cases[] = {
      {[&] { return s.SetSize(-20); }, true},     {[&] { return s.SetSize(20); }, true},
      {[&] { return s.SetSize(21); }, false},     {[&] { return s.SetSize(-21); }, false},
      {[&] { return s.SetSharpness(20); }, true}, {[&] { return s.SetSharpness(21); }, false},
      {[&] { return s.SetDarkness(255); }, true}, {[&] { return s.SetDarkness(256); }, false},
      {[&] { return s.SetPosition(-20, 20); }, true}, {[&] { return s.SetPosition(21, 0); }, false},
      {[&] { return s.SetPosition(0, -21); }, false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    ShadowParams before = s.GetParams();
    EXPECT_EQ(cases[i].call(), cases[i].ok) << "case " << i;
    if (!cases[i].ok) {
      EXPECT_EQ(s.GetParams().size, before.size) << i;
      EXPECT_EQ(s.GetParams().sharpness, before.sharpness) << i;
      EXPECT_EQ(s.GetParams().darkness, before.darkness) << i;
      EXPECT_EQ(s.GetParams().xOffset, before.xOffset) << i;
      EXPECT_EQ(s.GetParams().yOffset, before.yOffset) << i;
    }
  }
  EXPECT_TRUE(s.SetColor(RGB(1, 2, 3)));
  EXPECT_EQ(s.GetParams().color, RGB(1, 2, 3));
}

// ---- windows -------------------------------------------------------------------

bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Win32PumpEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Win32PumpEvents();
  return done();
}

void Settle(int ms = 150) {
  PumpUntil([] { return false; }, ms);
}

// The parent's own procedure: answers a probe so a test sees it still runs.
const UINT kProbe = WM_USER + 7;
LRESULT CALLBACK ParentOwnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kProbe) return 42;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeTopLevel(int x, int y, int w, int h) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ParentOwnProc;
    wc.lpszClassName = u"ShadowTestWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    registered = RegisterClassW(&wc) != 0;
  }
  HWND hwnd = CreateWindowExW(0, u"ShadowTestWindow", u"parent", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr,
                              nullptr, nullptr, nullptr);
  PumpUntil([&] { return hwnd && IsWindowVisible(hwnd); });
  return hwnd;
}

class ShadowWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(CWndShadow::Initialize(nullptr));
  }
};

// A plain X server has no compositor: no shadow window, and nothing fails.
class ShadowWithoutCompositor : public ShadowWindowTest {};

TEST_F(ShadowWithoutCompositor, CreatesNoWindowAndEveryCallSucceeds) {
  ASSERT_FALSE(gdk_screen_is_composited(gdk_screen_get_default()));
  HWND parent = MakeTopLevel(50, 60, 320, 200);
  ASSERT_TRUE(parent);
  {
    CWndShadow s;
    s.Create(parent);
    EXPECT_EQ(s.GetParent(), parent);
    EXPECT_TRUE(s.SetSize(4));
    EXPECT_TRUE(s.SetPosition(1, 1));
    Settle();
    EXPECT_FALSE(s.HasWindow());
    EXPECT_FALSE(s.IsShown());
    MoveWindow(parent, 80, 90, 400, 300, TRUE);
    ShowWindow(parent, SW_HIDE);
    ShowWindow(parent, SW_SHOW);
    Settle();
    EXPECT_FALSE(s.HasWindow());
  }
  DestroyWindow(parent);
  Settle();
}

// The shadow watches its parent's messages without taking them away, and
// gives the window its own procedure back when it goes.
TEST_F(ShadowWithoutCompositor, ParentKeepsItsOwnProcedure) {
  HWND parent = MakeTopLevel(40, 40, 200, 100);
  ASSERT_TRUE(parent);
  LONG_PTR own = GetWindowLongPtrW(parent, GWLP_WNDPROC);
  {
    CWndShadow s;
    s.Create(parent);
    EXPECT_EQ(SendMessageW(parent, kProbe, 0, 0), 42);
    CWndShadow again;  // a second shadow on the same parent takes over
    again.Create(parent);
    EXPECT_EQ(SendMessageW(parent, kProbe, 0, 0), 42);
  }
  EXPECT_EQ(GetWindowLongPtrW(parent, GWLP_WNDPROC), own);
  EXPECT_EQ(SendMessageW(parent, kProbe, 0, 0), 42);
  DestroyWindow(parent);
  Settle();
}

TEST_F(ShadowWithoutCompositor, BadParentsAreIgnored) {
  CWndShadow s;
  s.Create(nullptr);
  EXPECT_EQ(s.GetParent(), nullptr);
  s.Create(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7ffffff0)));
  EXPECT_EQ(s.GetParent(), nullptr);
  EXPECT_TRUE(s.SetSize(3));
  EXPECT_FALSE(s.HasWindow());
}

// Under a compositing manager the shadow is a real window below its parent.
class ShadowWithCompositor : public ShadowWindowTest {
 protected:
  static pid_t compositor_;

  static void SetUpTestSuite() {
    if (!gdk_display_get_default()) return;
    compositor_ = fork();
    if (compositor_ == 0) {
      execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  static void TearDownTestSuite() {
    if (compositor_ > 0) {
      kill(compositor_, SIGTERM);
      waitpid(compositor_, nullptr, 0);
      compositor_ = 0;
    }
  }
  void SetUp() override {
    ShadowWindowTest::SetUp();
    if (IsSkipped()) return;
    if (compositor_ <= 0 ||
        !PumpUntil([] { return gdk_screen_is_composited(gdk_screen_get_default()) != FALSE; }, 5000))
      GTEST_SKIP() << "xcompmgr is not available";
  }
};
pid_t ShadowWithCompositor::compositor_ = 0;

// The X11 stacking index of a window among the root's children.
int StackIndex(unsigned long xid) {
  Display* d = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n);
  int found = -1;
  for (unsigned i = 0; i < n; ++i)
    if (children[i] == xid) found = static_cast<int>(i);
  if (children) XFree(children);
  return found;
}

bool RectIs(const CWndShadow& s, RECT want) {
  RECT r;
  return s.GetShadowRect(&r) && r.left == want.left && r.top == want.top && r.right == want.right &&
         r.bottom == want.bottom;
}

TEST_F(ShadowWithCompositor, FollowsItsParentAndStaysBelowIt) {
  HWND parent = MakeTopLevel(100, 100, 300, 200);
  ASSERT_TRUE(parent);
  CWndShadow s;
  s.Create(parent);
  EXPECT_TRUE(s.SetSize(4));
  EXPECT_TRUE(s.SetPosition(1, 1));
  ASSERT_TRUE(PumpUntil([&] { return s.IsShown(); }));
  // 300 x 200 at (100, 100), reach 9, offset 1: (92, 92) to (410, 310).
  EXPECT_TRUE(PumpUntil([&] { return RectIs(s, {92, 92, 410, 310}); }));

  GdkWindow* sw = gtk_widget_get_window(s.GetShadowWidget());
  unsigned long shadowXid = GDK_WINDOW_XID(sw);
  unsigned long parentXid = Win32GetXWindow(parent);
  EXPECT_LT(StackIndex(shadowXid), StackIndex(parentXid)) << "the shadow lies below its parent";
  EXPECT_NE(gdk_window_get_visual(sw), gdk_screen_get_system_visual(gdk_screen_get_default()))
      << "the shadow has an alpha channel";

  struct Step {
    std::function<void()> act;
    bool shown;
    RECT rect;
  } steps[] = {
      {[&] { MoveWindow(parent, 200, 150, 300, 200, TRUE); }, true, {192, 142, 510, 360}},
      {[&] { MoveWindow(parent, 200, 150, 400, 250, TRUE); }, true, {192, 142, 610, 410}},
      {[&] { ShowWindow(parent, SW_HIDE); }, false, {}},
      {[&] { ShowWindow(parent, SW_SHOW); }, true, {192, 142, 610, 410}},
      {[&] { s.SetSize(0); }, true, {196, 146, 606, 406}},
      {[&] { ShowWindow(parent, SW_MAXIMIZE); }, false, {}},
      {[&] { ShowWindow(parent, SW_RESTORE); }, true, {196, 146, 606, 406}},
      {[&] { ShowWindow(parent, SW_MINIMIZE); }, false, {}},
      {[&] { ShowWindow(parent, SW_RESTORE); }, true, {196, 146, 606, 406}},
  };
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    steps[i].act();
    if (steps[i].shown)
      EXPECT_TRUE(PumpUntil([&] { return RectIs(s, steps[i].rect); })) << "step " << i;
    else
      EXPECT_TRUE(PumpUntil([&] { return !s.IsShown(); })) << "step " << i;
  }

  DestroyWindow(parent);
  EXPECT_TRUE(PumpUntil([&] { return !s.HasWindow(); })) << "the shadow goes with its parent";
  EXPECT_EQ(s.GetParent(), nullptr);
}

// The red channel of the screen at (x, y), as the compositor shows it.
int ScreenRed(int x, int y) {
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (!pb) return -1;
  int red = gdk_pixbuf_get_pixels(pb)[0];
  g_object_unref(pb);
  return red;
}

TEST_F(ShadowWithCompositor, DarkensWhatLiesBelowBesideTheParent) {
  // A white backdrop, then the parent on it.
  GtkWidget* backdrop = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_move(GTK_WINDOW(backdrop), 0, 0);
  gtk_window_resize(GTK_WINDOW(backdrop), 700, 500);
  gtk_widget_set_app_paintable(backdrop, TRUE);
  g_signal_connect(backdrop, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 1, 1, 1);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  gtk_widget_show(backdrop);
  Settle(200);
  HWND parent = MakeTopLevel(200, 150, 240, 160);
  ASSERT_TRUE(parent);
  CWndShadow s;
  s.Create(parent);
  s.SetSize(4);
  s.SetPosition(1, 1);
  ASSERT_TRUE(PumpUntil([&] { return RectIs(s, {192, 142, 450, 320}); }));
  Settle(300);
  // Right of the parent, 2 pixels out: most of darkness 150 over white.
  int core = ScreenRed(442, 230);
  EXPECT_GE(core, 105);
  EXPECT_LE(core, 150);
  // The soft edge is lighter, and past the shadow the backdrop is untouched.
  int edge = ScreenRed(448, 230);
  EXPECT_GT(edge, core);
  EXPECT_EQ(ScreenRed(470, 230), 255);
  DestroyWindow(parent);
  gtk_widget_destroy(backdrop);
  Settle();
}

TEST_F(ShadowWithCompositor, DestroyingTheShadowFirstLeavesTheParentAlone) {
  HWND parent = MakeTopLevel(60, 60, 200, 120);
  ASSERT_TRUE(parent);
  {
    CWndShadow s;
    s.Create(parent);
    ASSERT_TRUE(PumpUntil([&] { return s.IsShown(); }));
  }
  MoveWindow(parent, 70, 70, 220, 140, TRUE);
  Settle();
  EXPECT_TRUE(IsWindowVisible(parent));
  DestroyWindow(parent);
  Settle();
}

}  // namespace

// Foreign widgets as child windows: the handle is the X11 id of the view's
// own window, stays the same across SetParent, and the view paints there.
#include <gtest/gtest.h>

#include "gui_support.h"

using namespace guitest;

namespace {

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Half green comes out as 128 of 255, which the tests look for as 0x008000 or RGB(0, 128, 0).
// Returning TRUE ends the handling of the draw signal here.
gboolean DrawGreen(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0, 0.5, 0);
  cairo_paint(cr);
  return TRUE;
}

// Failures return values above 0xffffff, which no masked colour can equal, so a PumpUntil
// condition simply tries again.
unsigned long XPixel(Window w, int x, int y) {
  XWindowAttributes at;
  // XGetImage raises an X error for a window that is not viewable or a point outside it, so both
  // are ruled out first.
  if (!XGetWindowAttributes(XDisplay(), w, &at) || at.map_state != IsViewable) return 0xfffffffe;
  if (x >= at.width || y >= at.height) return 0xfffffffd;  // not laid out yet
  XImage* img = XGetImage(XDisplay(), w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0xffffffff;
  unsigned long p = XGetPixel(img, 0, 0) & 0xffffff;
  XDestroyImage(img);
  return p;
}

// Returns 0 when the query fails. Xlib allocates the list of children even though only the parent
// is wanted, so it is freed here.
Window XParent(Window w) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(XDisplay(), w, &root, &parent, &kids, &n)) return 0;
  if (kids) XFree(kids);
  return parent;
}

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32Initialize());
    ASSERT_TRUE(RegisterTestClass(u"BridgeTest", Proc));
    // The windows stand side by side, a from x = 0 and b from x = 500, each 400 wide, so a screen
    // pixel tells which one shows the view.
    for (HWND* h : {&a, &b}) {
      *h = CreateWindowExW(0, u"BridgeTest", u"", WS_POPUP | WS_VISIBLE, h == &a ? 0 : 500, 0, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
      ASSERT_NE(*h, nullptr);
    }
    view = gtk_drawing_area_new();
    g_signal_connect(view, "draw", G_CALLBACK(DrawGreen), nullptr);
    hview = Win32AdoptWidget(view, a, 20, 30, 200, 100);
    ASSERT_NE(hview, nullptr);
  }
  void TearDown() override {
    // Some tests have already destroyed one of these windows, and the view may have gone with its
    // parent.
    for (HWND h : {hview, a, b})
      if (IsWindow(h)) DestroyWindow(h);
    PumpFor(20);
  }
  HWND a = nullptr, b = nullptr, hview = nullptr;
  GtkWidget* view = nullptr;
};

TEST_F(BridgeTest, ViewHandleIsANativeChildOfTheTopLevelAndPaints) {
  Window xid = (Window)(uintptr_t)hview;
  // X11 ids leave their top three bits clear, so a handle with this bit set could not be one.
  EXPECT_FALSE((uintptr_t)hview & 0x80000000u);
  EXPECT_EQ(Win32GetXWindow(hview), xid);
  EXPECT_EQ(gdk_x11_window_get_xid(gtk_widget_get_window(view)), xid);
  EXPECT_EQ(XParent(xid), (Window)(uintptr_t)a) << "other processes find the main window above it";
  EXPECT_EQ(Win32WindowFromWidget(view), hview);
  EXPECT_EQ(GetParent(hview), a);
  EXPECT_EQ(GetAncestor(hview, GA_ROOT), a);
  RECT r;
  GetWindowRect(hview, &r);
  RECT want{20, 30, 220, 130};
  EXPECT_TRUE(EqualRect(&r, &want));
  // Painting happens in the event loop, so the colour is awaited. Point (100, 50) in the view is
  // (120, 80) on the screen, as the view sits at (20, 30) in a window at the origin.
  EXPECT_TRUE(PumpUntil([&] { return XPixel(xid, 100, 50) == 0x008000; }));
  EXPECT_EQ(ScreenPixel(120, 80), RGB(0, 128, 0));
}

TEST_F(BridgeTest, HandleSurvivesDetachReattachAndAMoveToAnotherWindow) {
  Window first = (Window)(uintptr_t)hview;
  // SetParent returns the previous parent: a here, null on reattaching, and a again on the move to
  // b.
  EXPECT_EQ(SetParent(hview, nullptr), a);
  EXPECT_TRUE(IsWindow(hview));
  EXPECT_EQ(GetParent(hview), nullptr);
  // Either a hidden container or an unmapped view is enough to count as detached.
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_parent(view)) && gtk_widget_get_mapped(view));
  EXPECT_EQ(Win32GetXWindow(hview), first) << "detaching keeps the X11 window";
  EXPECT_EQ(SetParent(hview, a), nullptr);
  EXPECT_EQ(Win32GetXWindow(hview), first);
  EXPECT_TRUE(PumpUntil([&] { return XPixel(first, 10, 10) == 0x008000; }));
  // To another top-level: the X11 window moves with it, so the handle other
  // processes were given still names it, now below the new top-level.
  EXPECT_EQ(SetParent(hview, b), a);
  // Gives the move time to take effect before the X server is asked for the parent.
  PumpFor(30);
  EXPECT_EQ(Win32GetXWindow(hview), first);
  EXPECT_EQ(XParent(first), (Window)(uintptr_t)b);
  EXPECT_EQ(Win32WindowFromXWindow(first), hview);
  EXPECT_TRUE(IsWindow(hview));
  EXPECT_EQ(GetAncestor(hview, GA_ROOT), b);
  MoveWindow(hview, 5, 5, 100, 100, TRUE);
  // After the move the view covers x 505 to 605 and y 5 to 105 on the screen, so (550, 50) lies
  // inside it.
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(500 + 50, 50) == RGB(0, 128, 0); }));
}

TEST_F(BridgeTest, DetachedViewOutlivesItsOldWindow) {
  // Detaching has to come first, since destroying a parent also destroys the views still in it.
  SetParent(hview, nullptr);
  DestroyWindow(a);
  PumpFor(20);
  ASSERT_TRUE(IsWindow(hview));
  ASSERT_TRUE(GTK_IS_WIDGET(view));
  SetParent(hview, b);
  ShowWindow(hview, SW_SHOW);
  EXPECT_EQ(GetParent(hview), b);
  EXPECT_EQ(Win32GetXWindow(hview), (Window)(uintptr_t)hview) << "still its first X11 window";
  EXPECT_TRUE(PumpUntil([&] { return XPixel(Win32GetXWindow(hview), 10, 10) == 0x008000; }));
}

TEST_F(BridgeTest, ClassCursorShowsOnTheView) {
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_NE(hand, nullptr);
  SetClassLongW(hview, GCL_HCURSOR, (LONG)(uintptr_t)hand);
  EXPECT_EQ((HCURSOR)(uintptr_t)GetClassLongW(hview, GCL_HCURSOR), hand);
  // Checks that the class cursor also reached the GDK window, where the pointer shows it.
  GdkCursor* c = gdk_window_get_cursor(gtk_widget_get_window(view));
  EXPECT_NE(c, nullptr);
  SetClassLongW(hview, GCL_HCURSOR, (LONG)(uintptr_t)LoadCursorW(nullptr, IDC_ARROW));
}

TEST_F(BridgeTest, DestroyingTheParentDestroysTheView) {
  bool gone = false;
  // The swapped connection passes &gone as the first argument, and the unary plus turns the lambda
  // into the plain function pointer that G_CALLBACK needs.
  g_signal_connect_swapped(view, "destroy", G_CALLBACK(+[](bool* g) { *g = true; }), &gone);
  DestroyWindow(a);
  // No events are pumped in between, so the view must be gone by the time DestroyWindow returns.
  EXPECT_FALSE(IsWindow(hview));
  EXPECT_TRUE(gone);
}

}  // namespace

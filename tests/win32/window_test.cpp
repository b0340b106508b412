// Real top-level windows under Xvfb: creation, paint, input in Windows
// order, show state and placement.
#include <gtest/gtest.h>

#include <string>

#include "gui_support.h"

using namespace guitest;

namespace {

// Points at the running fixture's log, and is null between tests so that Proc records nothing
// then.
std::vector<Seen>* seen = nullptr;
int caption_height = 0;  // client rows that hit-test as caption
bool grip = false;       // the bottom-right corner hit-tests as a size grip
HWND see_through = nullptr;  // a child that hit-tests as transparent
// Read by Proc at paint time and by the pixel checks. SetUp does not reset it, so a test that
// changes it has to put it back.
COLORREF fill = RGB(200, 30, 40);
// The value -1 means that no move command has returned yet, which lets a test set it and pump
// until it changes.
int zoomed_after_move = -1;  // IsZoomed when the last move command returned

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Recording comes before handling, so a message sent from inside another one's handling is
  // logged after the outer one. It also means that a logged WM_PAINT may not have drawn yet.
  if (seen) seen->push_back({hwnd, msg, wParam, lParam});
  switch (msg) {
    case WM_NCHITTEST: {
      // HTTRANSPARENT passes the hit on to the window underneath, here the parent.
      if (hwnd == see_through) return HTTRANSPARENT;
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_NCHITTEST carries screen coordinates, while the grip and caption areas are measured
      // from the client origin.
      ScreenToClient(hwnd, &p);
      RECT rc;
      GetClientRect(hwnd, &rc);
      // The grip is tested before the caption, so it wins where they overlap. In a 300 x 200
      // client area it begins at 290,190.
      if (grip && p.x >= rc.right - 10 && p.y >= rc.bottom - 10) return HTBOTTOMRIGHT;
      return p.y < caption_height ? HTCAPTION : HTCLIENT;
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_MOVE) {
        // The default handler runs the whole drag before it returns. Only then does IsZoomed tell
        // whether the drag restored the window.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        zoomed_after_move = IsZoomed(hwnd);
        return r;
      }
      break;
    case WM_GETMINMAXINFO:
      // A sizing drag stops at this size; the grip test pulls well below it and expects exactly
      // 250 x 150.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{250, 150};
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint validates the update region; without it WM_PAINT would keep coming back.
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH b = CreateSolidBrush(fill);
      FillRect(dc, &rc, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Gives each test a fresh visible popup at 100,120 with a size of 300 x 200. It has no frame, so a
// client point is the screen point minus 100,120, which is how the expected coordinates in the
// tests come about.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32Initialize());
    // A class name can be registered only once per process, so the static runs this for the first
    // test and later ones reuse the result.
    static bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = Proc;
      wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      wc.lpszClassName = u"WindowTestClass";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    // Set before the window is created, so that the messages sent during creation, such as the
    // first WM_SIZE, are in the log.
    seen = &log;
    caption_height = 0;
    grip = false;
    hwnd = CreateWindowExW(0, u"WindowTestClass", u"test", WS_POPUP | WS_VISIBLE, 100, 120, 300, 200, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    // The close test has already destroyed its window by the time it gets here.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    // Late events are handled while the log still exists. After that the pointer is cleared, so
    // Proc cannot write into a fixture that is gone.
    PumpFor(20);
    seen = nullptr;
  }
  // Counts messages of the main window only; those of child, owned and other windows share the log
  // but are skipped.
  size_t Count(UINT msg) {
    size_t n = 0;
    for (auto& s : log)
      if (s.msg == msg && s.hwnd == hwnd) ++n;
    return n;
  }
  // Searches from the newest entry back and returns null if there is none. The pointer goes into
  // the log vector, so it must be used before more messages are pumped or the log is cleared.
  const Seen* Last(UINT msg) {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->msg == msg && it->hwnd == hwnd) return &*it;
    return nullptr;
  }
  // Takes button messages of all windows in order of arrival. The two ranges cover down, up and
  // double-click in the client area and on the caption, and leave out mouse moves and the wheel.
  std::vector<UINT> Buttons() {
    std::vector<UINT> b;
    for (auto& s : log)
      if ((s.msg >= WM_LBUTTONDOWN && s.msg <= WM_MBUTTONDBLCLK) ||
          (s.msg >= WM_NCLBUTTONDOWN && s.msg <= WM_NCMBUTTONDOWN))
        b.push_back(s.msg);
    return b;
  }
  // Takes screen coordinates. Callers pump afterwards until the resulting messages have reached
  // the log.
  void Click(int x, int y) {
    MoveMouse(x, y);
    Button(1, true);
    Button(1, false);
  }
  std::vector<Seen> log;
  HWND hwnd = nullptr;
};

TEST_F(WindowTest, TopLevelHandleIsItsX11WindowAndItPaints) {
  Window xid = (Window)(uintptr_t)hwnd;
  EXPECT_EQ(Win32GetXWindow(hwnd), xid);
  GtkWidget* w = Win32GetWidget(hwnd);
  ASSERT_TRUE(GTK_IS_WINDOW(w));
  EXPECT_EQ(gdk_x11_window_get_xid(gtk_widget_get_window(w)), xid);
  ASSERT_NE(Last(WM_SIZE), nullptr);
  // Sent while SetUp created the window, so it is already logged without any pumping.
  EXPECT_EQ(Last(WM_SIZE)->lParam, MAKELPARAM(300, 200));
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  // The paint is logged before it draws, so the pixels need a little longer to reach the screen.
  PumpFor(50);
  EXPECT_EQ(ScreenPixel(100 + 150, 120 + 100), fill);
  // The last pixel inside the window: 300 x 200 covers offsets 0 to 299 and 0 to 199.
  EXPECT_EQ(ScreenPixel(100 + 299, 120 + 199), fill);
  EXPECT_NE(ScreenPixel(100 + 301, 120 + 100), fill);
  // Invalidating paints again with the new colour.
  fill = RGB(20, 160, 60);
  // Taken before the invalidation, so that the wait below ends only on a new paint.
  size_t before = Count(WM_PAINT);
  InvalidateRect(hwnd, nullptr, TRUE);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > before; }));
  PumpFor(30);
  EXPECT_EQ(ScreenPixel(100 + 10, 120 + 10), fill);
  fill = RGB(200, 30, 40);
}

TEST_F(WindowTest, ClicksArriveAsTheWindowsButtonSequence) {
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  Click(160, 170);
  Click(160, 170);
  ASSERT_TRUE(PumpUntil([&] { return Buttons().size() >= 4; }));
  // The second press becomes a double-click because the window class has CS_DBLCLKS; without that
  // style it would be another plain down.
  std::vector<UINT> want = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
  EXPECT_EQ(Buttons(), want);
  // The click at 160,170 less the window origin 100,120 gives 60,50.
  EXPECT_EQ(Last(WM_LBUTTONUP)->lParam, MAKELPARAM(60, 50)) << "client coordinates";
  EXPECT_EQ(Last(WM_LBUTTONDBLCLK)->wParam & MK_LBUTTON, (WPARAM)MK_LBUTTON);
  EXPECT_GT(Count(WM_NCHITTEST), 0u);
  EXPECT_GT(Count(WM_SETCURSOR), 0u);
  // A third click right after starts over with a plain down.
  log.clear();
  Click(160, 170);
  ASSERT_TRUE(PumpUntil([&] { return Buttons().size() >= 2; }));
  EXPECT_EQ(Buttons()[0], (UINT)WM_LBUTTONDOWN);
}

TEST_F(WindowTest, MaximiseIsSynchronousWithoutAWindowManager) {
  // Nothing is pumped before the checks that follow, so the state, the rectangle and WM_SIZE must
  // all be in place when SendMessageW returns.
  LRESULT r = SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(IsZoomed(hwnd));
  ASSERT_NE(Last(WM_SIZE), nullptr);
  EXPECT_EQ(Last(WM_SIZE)->wParam, (WPARAM)SIZE_MAXIMIZED);
  // The initialiser fills in cbSize, which GetMonitorInfoW requires.
  MONITORINFO mi{sizeof mi};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi));
  RECT wr;
  GetWindowRect(hwnd, &wr);
  EXPECT_TRUE(EqualRect(&wr, &mi.rcWork));
  EXPECT_EQ(Last(WM_SIZE)->lParam, MAKELPARAM(mi.rcWork.right - mi.rcWork.left, mi.rcWork.bottom - mi.rcWork.top));

  // Minimising from the maximised state has to remember that state. It therefore takes two
  // restores to get back to normal: the first to maximised, the second to 300 x 200.
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_EQ(Last(WM_SIZE)->wParam, (WPARAM)SIZE_MINIMIZED);
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsZoomed(hwnd)) << "restoring a window minimised from maximised maximises it";
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(hwnd));
  EXPECT_EQ(Last(WM_SIZE)->wParam, (WPARAM)SIZE_RESTORED);
  EXPECT_EQ(Last(WM_SIZE)->lParam, MAKELPARAM(300, 200));
  GetWindowRect(hwnd, &wr);
  RECT want{100, 120, 400, 320};
  EXPECT_TRUE(EqualRect(&wr, &want));
  // The X window follows.
  ASSERT_TRUE(PumpUntil([&] {
    int x, y;
    // Asks GDK for the real window position, which catches up only as X events are handled, unlike
    // the rectangle checked above.
    gdk_window_get_root_origin(gtk_widget_get_window(Win32GetWidget(hwnd)), &x, &y);
    return x == 100 && y == 120 && gdk_window_get_width(gtk_widget_get_window(Win32GetWidget(hwnd))) == 300;
  }));
  EXPECT_FALSE(IsZoomed(hwnd)) << "the late X configure events do not undo the state";
}

TEST_F(WindowTest, MinimisedWindowLeavesTheScreenWithoutAWindowManager) {
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0 && ScreenPixel(250, 220) == fill; }));
  for (bool fromMaximised : {false, true}) {
    SCOPED_TRACE(fromMaximised ? "from maximised" : "from normal");
    if (fromMaximised) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd)) << "a minimised window is still a visible one";
    // The point 250,220 lies inside the normal rectangle and 20,20 only inside the maximised one,
    // so a remnant of either state is noticed.
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(250, 220) != fill && ScreenPixel(20, 20) != fill; }))
        << "nothing of it stays on the screen";
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_EQ(IsZoomed(hwnd), fromMaximised);
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(250, 220) == fill; })) << "back where it was";
    // After the maximised round the first restore only brought back the maximised window; this one
    // returns it to its normal rectangle for the check below.
    if (fromMaximised) SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    RECT wr, want{100, 120, 400, 320};
    GetWindowRect(hwnd, &wr);
    EXPECT_TRUE(EqualRect(&wr, &want));
    // The normal rectangle ends at 400,320, so 101,121 must show the window and 401,321 must not.
    // This proves that the screen has followed as well.
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(101, 121) == fill && ScreenPixel(401, 321) != fill; }));
  }
}

TEST_F(WindowTest, DoubleClickOnTheCaptionMaximisesAndRestores) {
  // Client rows 0 to 29 now count as caption. The clicks at screen y 130 land in row 10.
  caption_height = 30;
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  Click(200, 130);
  Click(200, 130);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(hwnd) != FALSE; }));
  std::vector<UINT> b = Buttons();
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(b[0], (UINT)WM_NCLBUTTONDOWN);
  EXPECT_NE(std::find(b.begin(), b.end(), (UINT)WM_NCLBUTTONDBLCLK), b.end());
  PumpFor(600);  // past the double-click time
  log.clear();
  // The maximised window starts at the top of the work area, where y 130 would lie below the
  // caption rows, so these clicks go to y 10.
  Click(200, 10);
  Click(200, 10);
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(hwnd); }));
}

TEST_F(WindowTest, DraggingTheCaptionAndTheGripMovesAndSizesTheWindow) {
  caption_height = 30;
  grip = true;
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  // Window at 100,120 size 300x200: drag the caption by (+40,+25).
  MoveMouse(200, 130);
  Button(1, true);
  // The press must have arrived before the mouse moves on, so that the motion belongs to the drag.
  ASSERT_TRUE(PumpUntil([&] { return Buttons().size() >= 1; }));
  for (int i = 1; i <= 5; ++i) {
    // Five steps of 8 and 5 end at 240,155, which is 40 and 25 from the press, so the window goes
    // from 100,120 to 140,145.
    MoveMouse(200 + 8 * i, 130 + 5 * i);
    PumpFor(20);
  }
  Button(1, false);
  ASSERT_TRUE(PumpUntil([&] {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r.left == 140 && r.top == 145;
  })) << "moved by the caption";
  ASSERT_NE(Last(WM_MOVE), nullptr);
  // Lets the double-click time pass, so that the next press counts as a new one.
  PumpFor(600);
  // Drag the grip inwards, past the minimum track size.
  MoveMouse(140 + 295, 145 + 195);
  // The press is at client point 295,195, inside the grip corner that begins at 290,190.
  Button(1, true);
  // The caption press above was the first WM_NCLBUTTONDOWN, so the grip press is the second.
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_NCLBUTTONDOWN) >= 2; }));
  for (int i = 1; i <= 5; ++i) {
    // The mouse ends 150 left of and 100 above the press. That would leave 150 x 100, so both
    // directions run into the 250 x 150 minimum.
    MoveMouse(435 - 30 * i, 340 - 20 * i);
    PumpFor(20);
  }
  Button(1, false);
  ASSERT_TRUE(PumpUntil([&] {
    RECT r;
    GetClientRect(hwnd, &r);
    return r.right == 250 && r.bottom == 150;
  })) << "sized down to the minimum track size " << [&] {
    // Adds the window rectangle and the hit-test code of the last press to the failure text, which
    // shows whether the grip was hit at all.
    RECT r;
    GetWindowRect(hwnd, &r);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + " hit " + std::to_string(Last(WM_NCLBUTTONDOWN)->wParam);
  }();
  EXPECT_EQ(Last(WM_SIZE)->lParam, MAKELPARAM(250, 150));
}

TEST_F(WindowTest, DraggingTheCaptionOfAMaximisedWindowRestoresItUnderTheMouse) {
  caption_height = 30;
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  RECT max;
  GetWindowRect(hwnd, &max);
  // Real mouse input is routed by the X window, so it has to reach its maximised place before the
  // click.
  ASSERT_TRUE(PumpUntil([&] {
    int x, y;
    gdk_window_get_root_origin(gtk_widget_get_window(Win32GetWidget(hwnd)), &x, &y);
    return x == max.left && y == max.top;
  }));
  // A press and release in place is no drag.
  int px = max.left + (max.right - max.left) / 2, py = max.top + 10;
  // The client area takes the new size a little later: input lands there.
  GtkWidget* client = gtk_bin_get_child(GTK_BIN(Win32GetWidget(hwnd)));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_width(client) == max.right - max.left; }));
  // Reset just before the click, so that the wait below sees the move command which this click
  // starts.
  zoomed_after_move = -1;
  Click(px, py);
  ASSERT_TRUE(PumpUntil([&] { return zoomed_after_move != -1; }));
  // The value was taken as the move command returned, so it shows that the press and release did
  // not restore the window even for a moment.
  EXPECT_EQ(zoomed_after_move, TRUE);
  EXPECT_TRUE(IsZoomed(hwnd));
  PumpFor(600);  // past the double-click time
  MoveMouse(px, py);
  Button(1, true);
  // The click in place produced the first of these messages; the second one starts the drag.
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_NCLBUTTONDOWN) >= 2; }));
  for (int i = 1; i <= 6; ++i) {
    // The last step is 30 right of and 120 below the press. The press was 10 below the window's
    // top, so the restored window's top ends at max.top + 120.
    MoveMouse(px + 5 * i, py + 20 * i);
    PumpFor(20);
  }
  Button(1, false);
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(hwnd); })) << "restored by the drag";
  // The log keeps the command even though the state has already changed, so this checks how the
  // window was restored and not just that it was.
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const Seen& m) {
    return m.hwnd == hwnd && m.msg == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_RESTORE;
  })) << "the window is told by a restore command";
  RECT r;
  ASSERT_TRUE(PumpUntil([&] {
    GetWindowRect(hwnd, &r);
    return r.right - r.left == 300 && r.bottom - r.top == 200 && r.top == max.top + 120;
  })) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  // The mouse holds the caption where it took it: the middle, 10 below the top.
  EXPECT_NEAR(r.left + 150, px + 30, 2);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(px + 30, py + 120) == fill; }));
}

TEST_F(WindowTest, MoveWindowTellsTheWindowAndMovesTheXWindow) {
  // Drops the creation messages, so that the WM_MOVE and WM_SIZE found below come from MoveWindow.
  // They are read without pumping and so must have been sent before it returned.
  log.clear();
  ASSERT_TRUE(MoveWindow(hwnd, 50, 60, 320, 240, TRUE));
  ASSERT_NE(Last(WM_MOVE), nullptr);
  EXPECT_EQ(Last(WM_MOVE)->lParam, MAKELPARAM(50, 60));
  EXPECT_EQ(Last(WM_SIZE)->lParam, MAKELPARAM(320, 240));
  POINT p{10, 20};
  ClientToScreen(hwnd, &p);
  // The client origin is the window origin here, so 50 + 10 gives 60 and 60 + 20 gives 80.
  EXPECT_EQ(p.x, 60);
  EXPECT_EQ(p.y, 80);
  GdkWindow* gw = gtk_widget_get_window(Win32GetWidget(hwnd));
  ASSERT_TRUE(PumpUntil([&] {
    int x, y;
    gdk_window_get_root_origin(gw, &x, &y);
    return x == 50 && y == 60 && gdk_window_get_width(gw) == 320 && gdk_window_get_height(gw) == 240;
  }));
  // Counted once the X window has arrived, then compared after more pumping.
  size_t sizes = Count(WM_SIZE);
  PumpFor(50);
  EXPECT_EQ(Count(WM_SIZE), sizes) << "the echo of our own move is not reported again";
}

TEST_F(WindowTest, KeysArriveAsKeyDownCharKeyUp) {
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  MoveMouse(200, 200);
  SetFocus(hwnd);
  PumpFor(50);
  // Drops whatever the focus change logged, leaving only what the key press causes.
  log.clear();
  Key(XK_a, true);
  Key(XK_a, false);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_KEYUP) > 0; }));
  std::vector<UINT> keys;
  // WM_KEYDOWN, WM_KEYUP and WM_CHAR are consecutive values, so this range takes all three and
  // nothing else.
  for (auto& s : log)
    if (s.msg >= WM_KEYDOWN && s.msg <= WM_CHAR) keys.push_back(s.msg);
  std::vector<UINT> want = {WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  EXPECT_EQ(keys, want);
  // WM_KEYDOWN carries the virtual key code, which for a letter is its capital whatever the shift
  // state; WM_CHAR carries the typed character.
  EXPECT_EQ(Last(WM_KEYDOWN)->wParam, (WPARAM)'A');
  EXPECT_EQ(Last(WM_CHAR)->wParam, (WPARAM)'a');
}

TEST_F(WindowTest, CloseFromTheWindowManagerIsACloseCommand) {
  // Feeds GTK the event it would get when the user closes the window through a window manager, as
  // none is running here.
  GdkEvent* e = gdk_event_new(GDK_DELETE);
  // Freeing the event drops a reference to its window, so the event needs one of its own.
  e->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(Win32GetWidget(hwnd))));
  gtk_main_do_event(e);
  gdk_event_free(e);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  EXPECT_EQ(Count(WM_CLOSE), 1u);
  EXPECT_EQ(Count(WM_DESTROY), 1u);
}

TEST_F(WindowTest, ChildWindowsSitInTheClientArea) {
  HWND child = CreateWindowExW(0, u"WindowTestClass", u"", WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, hwnd, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  // X never sets the top bit of an id, so a child handle carrying it cannot be mistaken for a
  // top-level one, which is an X window id.
  EXPECT_TRUE((uintptr_t)child & 0x80000000u);
  EXPECT_EQ(GetParent(child), hwnd);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), hwnd);
  RECT r;
  GetWindowRect(child, &r);
  // The child's position is relative to the parent's client area: 100 + 10 and 120 + 20, with a
  // size of 50 x 40.
  RECT want{110, 140, 160, 180};
  EXPECT_TRUE(EqualRect(&r, &want));
  // A click on the child goes to the child, in its own coordinates.
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  PumpFor(30);
  log.clear();
  Click(120, 150);
  ASSERT_TRUE(PumpUntil([&] {
    // Looks at messages of any window, because Count would see only the parent's.
    for (auto& s : log)
      if (s.msg == WM_LBUTTONUP) return true;
    return false;
  }));
  for (auto& s : log)
    if (s.msg == WM_LBUTTONDOWN) {
      EXPECT_EQ(s.hwnd, child);
      // Screen point 120,150 less the child's origin 110,140.
      EXPECT_EQ(s.lParam, MAKELPARAM(10, 10));
    }
  // A child that hit-tests as transparent lets the click through to its parent.
  see_through = child;
  // Without this pause the next press could be a double-click, and no WM_LBUTTONDOWN would be
  // logged.
  PumpFor(600);
  log.clear();
  Click(120, 150);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_LBUTTONUP) > 0; }));
  ASSERT_NE(Last(WM_LBUTTONDOWN), nullptr);
  EXPECT_EQ(Last(WM_LBUTTONDOWN)->lParam, MAKELPARAM(20, 30)) << "in the parent's coordinates";
  // SetUp does not reset this global, so it is put back here.
  see_through = nullptr;
}

TEST_F(WindowTest, CaptureKeepsMouseInputOutsideTheWindow) {
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  MoveMouse(150, 150);
  Button(1, true);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_LBUTTONDOWN) > 0; }));
  // SetCapture returns the previous holder; null shows that the held button alone does not count
  // as a capture.
  EXPECT_EQ(SetCapture(hwnd), nullptr);
  EXPECT_EQ(GetCapture(), hwnd);
  MoveMouse(600, 700);
  ASSERT_TRUE(PumpUntil([&] {
    const Seen* m = Last(WM_MOUSEMOVE);
    // The mouse at 600,700 is at 500,580 from the client origin, far outside the 300 x 200 window.
    return m && GET_X_LPARAM(m->lParam) == 500;
  }));
  EXPECT_EQ(GET_Y_LPARAM(Last(WM_MOUSEMOVE)->lParam), 580) << "client coordinates beyond the window";
  Button(1, false);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_LBUTTONUP) > 0; }));
  EXPECT_EQ(Last(WM_LBUTTONUP)->lParam, MAKELPARAM(500, 580));
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  // Checked without pumping, so the message must have been sent from within ReleaseCapture.
  EXPECT_EQ(Count(WM_CAPTURECHANGED), 1u);
}

TEST_F(WindowTest, TrackedLeaveAndWheel) {
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  MoveMouse(200, 200);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_MOUSEMOVE) > 0; }));
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, hwnd, 0};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  // X reports the wheel as buttons: a press of button 4 is one notch up, which Windows counts as
  // one WHEEL_DELTA.
  Button(4, true);  // wheel up
  Button(4, false);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_MOUSEWHEEL) > 0; }));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(Last(WM_MOUSEWHEEL)->wParam), WHEEL_DELTA);
  EXPECT_EQ(Last(WM_MOUSEWHEEL)->lParam, MAKELPARAM(200, 200)) << "screen coordinates";
  EXPECT_EQ(Count(WM_MOUSELEAVE), 0u);
  MoveMouse(900, 900);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_MOUSELEAVE) > 0; }));
  // Enters and leaves again without a new TrackMouseEvent call. The request was used up by the
  // first leave, so the count must stay at 1.
  MoveMouse(201, 201);
  MoveMouse(950, 950);
  PumpFor(50);
  EXPECT_EQ(Count(WM_MOUSELEAVE), 1u) << "once per TrackMouseEvent";
}

TEST_F(WindowTest, RoundRegionCutsTheCorners) {
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  PumpFor(30);
  // The corner shows the window first, so its later change must come from the region.
  ASSERT_EQ(ScreenPixel(100, 120), fill);
  // The right and bottom arguments are one more than the window size because this call leaves out
  // its last column and row. After success the system owns the region, so it is not deleted here.
  EXPECT_EQ(SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, 301, 201, 40, 40), TRUE), 1);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(101, 121) != fill; }));
  EXPECT_EQ(ScreenPixel(250, 220), fill);
  // A null region removes the shape and makes the window a full rectangle again.
  SetWindowRgn(hwnd, nullptr, TRUE);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(101, 121) == fill; }));
}

// What a window manager reads: no _MOTIF_WM_HINTS, or one whose decorations
// field is not zero, asks for its frame.
bool AsksForFrame(HWND h) {
  Display* d = XDisplay();
  // Makes the server finish the requests already sent on this connection before the property is
  // read.
  XSync(d, False);
  Atom hints = XInternAtom(d, "_MOTIF_WM_HINTS", False);
  Atom type;
  int format;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, Win32GetXWindow(h), hints, 0, 5, False, AnyPropertyType, &type, &format, &n, &after,
                         &data) != Success || !data)
    return true;
  // Xlib returns 32-bit property items as an array of long, even where a long has 64 bits.
  const long* v = reinterpret_cast<const long*>(data);
  // Bit 2 of the flags in v[0] says whether the decorations in v[2] count. Flags 2 with
  // decorations 0 means no frame; without that bit, or with fewer than three items, the frame
  // stays.
  bool frame = n < 3 || !(v[0] & 2) || v[2] != 0;
  XFree(data);
  return frame;
}

TEST_F(WindowTest, ACaptionStyleAsksTheWindowManagerForAFrame) {
  struct Case {
    // WS_CAPTION consists of two bits, one of them WS_BORDER. The border-only case makes sure that
    // a single bit is not taken for a caption.
    DWORD style;
    bool frame;
  } cases[] = {
      {WS_POPUP, false},
      {WS_POPUP | WS_BORDER, false},
      {WS_OVERLAPPEDWINDOW, true},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND h = CreateWindowExW(0, u"WindowTestClass", u"framed", c.style, 10, 10, 200, 100, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_SHOWNOACTIVATE);
    PumpFor(20);
    EXPECT_EQ(AsksForFrame(h), c.frame);
    // A skinned window drops the caption after creation and draws its own.
    SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) & ~WS_CAPTION);
    EXPECT_FALSE(AsksForFrame(h));
    // Also done for the windows created without a caption, so both directions of the change are
    // tried in every case.
    SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) | WS_CAPTION);
    EXPECT_TRUE(AsksForFrame(h));
    EXPECT_TRUE(IsWindowVisible(h));
    DestroyWindow(h);
  }
}

TEST_F(WindowTest, IconsShowOnTheGtkWindow) {
  std::vector<uint32_t> pixels(16 * 16, 0xff3060c0);
  HBITMAP color = CreateBitmap(16, 16, 1, 32, pixels.data());
  ICONINFO ii{TRUE, 0, 0, color, color};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  // WM_SETICON returns the previous icon, and there was none.
  EXPECT_EQ(SendMessageW(hwnd, WM_SETICON, ICON_BIG, (LPARAM)icon), 0);
  EXPECT_EQ((HICON)SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), icon);
  // GTK keeps ownership of this pixbuf, so it is not released here.
  GdkPixbuf* shown = gtk_window_get_icon(GTK_WINDOW(Win32GetWidget(hwnd)));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(shown), 16);
  // Takes the icon off the window before it is destroyed below.
  SendMessageW(hwnd, WM_SETICON, ICON_BIG, 0);
  EXPECT_EQ(gtk_window_get_icon(GTK_WINDOW(Win32GetWidget(hwnd))), nullptr);
  DestroyIcon(icon);
  DeleteObject(color);
}

TEST_F(WindowTest, ActivationMovesTheFocusInWindowsOrder) {
  SetActiveWindow(hwnd);
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd) << "the default activation handling focuses the window";
  HWND other = CreateWindowExW(0, u"WindowTestClass", u"other", WS_POPUP, 500, 500, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  log.clear();
  // Showing the window activates it at once; the whole sequence is read from the log without
  // pumping.
  ShowWindow(other, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), other);
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : log)
    if (s.msg == WM_ACTIVATE || s.msg == WM_SETFOCUS || s.msg == WM_KILLFOCUS) order.push_back({s.hwnd, s.msg});
  // The old window loses activation and focus before the new one gains either.
  std::vector<std::pair<HWND, UINT>> want = {
      {hwnd, WM_ACTIVATE}, {hwnd, WM_KILLFOCUS}, {other, WM_ACTIVATE}, {other, WM_SETFOCUS}};
  EXPECT_EQ(order, want);
  DestroyWindow(other);
  EXPECT_NE(GetActiveWindow(), other);
  EXPECT_EQ(GetFocus(), nullptr);
  // An owned popup gives the activation back to its owner when it goes.
  SetActiveWindow(hwnd);
  // With WS_POPUP the window argument names an owner, not a parent to sit in. Being created
  // visible is enough to activate the popup.
  HWND owned = CreateWindowExW(0, u"WindowTestClass", u"owned", WS_POPUP | WS_VISIBLE, 150, 150, 50, 50, hwnd,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(GetParent(owned), hwnd) << "a popup's parent is its owner";
  EXPECT_EQ(GetActiveWindow(), owned);
  DestroyWindow(owned);
  EXPECT_EQ(GetActiveWindow(), hwnd);
  EXPECT_EQ(GetFocus(), hwnd);
}

TEST_F(WindowTest, HiddenAndDisabledWindows) {
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // ShowWindow returns whether the window was visible before, not whether the call worked, hence
  // true here and false for the next show.
  EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_FALSE(GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE);
  EXPECT_FALSE(gtk_widget_get_visible(Win32GetWidget(hwnd)));
  EXPECT_FALSE(ShowWindow(hwnd, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(EnableWindow(hwnd, FALSE));
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  EXPECT_TRUE(EnableWindow(hwnd, TRUE)) << "it was disabled";
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_PAINT) > 0; }));
  EnableWindow(hwnd, FALSE);
  log.clear();
  Click(200, 200);
  // There is no event to wait for when nothing should arrive, so this pumps for a fixed time.
  PumpFor(50);
  EXPECT_TRUE(Buttons().empty()) << "a disabled window gets no clicks";
  EnableWindow(hwnd, TRUE);
}

// A popup that is moved while hidden and shown again (as a tooltip is) is
// mapped where it was put, also when the X server's answer to its earlier
// placement comes in only after it was hidden.
TEST_F(WindowTest, HiddenPopupMovedAndShownAppearsWhereItWasPut) {
  HWND tip = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"WindowTestClass", u"", WS_POPUP,
                             400, 400, 60, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  Display* dpy = XDisplay();
  auto where = [&] {
    // The answer comes from the X server itself and not from cached GTK state, after it has
    // handled what was sent so far.
    XSync(dpy, False);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(dpy, (Window)(uintptr_t)tip, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, (Window)(uintptr_t)tip, &a);
    return RECT{x, y, x + a.width, y + a.height};
  };
  // Handles what has already arrived and does not wait for more, which gives the loop control over
  // when the server's answers are read.
  auto dispatch = [] {
    XSync(XDisplay(), False);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  };
  for (int i = 0; i < 40; ++i) {
    // The different cycle lengths vary place and size separately. For i = 8 the left is 190, the
    // top 188, the width 130 and the height 18.
    RECT want{100 + (i % 7) * 90, 80 + (i % 5) * 36, 0, 0};
    want.right = want.left + 50 + (i % 3) * 40;
    want.bottom = want.top + 18 + (i % 2) * 6;
    SetWindowPos(tip, HWND_TOPMOST, want.left, want.top, want.right - want.left, want.bottom - want.top,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Read before any event is dispatched, so the window must already be right when it is mapped.
    RECT got = where();
    EXPECT_TRUE(EqualRect(&got, &want)) << "show " << i << ": mapped at " << got.left << "," << got.top << " "
                                        << got.right - got.left << "x" << got.bottom - got.top << ", not "
                                        << want.left << "," << want.top;
    // Every other time it goes before its configure event is read.
    if (i % 2) dispatch();
    ShowWindow(tip, SW_HIDE);
    // In the even rounds the answer to the earlier placement is read only here, with the window
    // hidden, and must not change its stored rectangle.
    dispatch();
    RECT layer;
    GetWindowRect(tip, &layer);
    EXPECT_TRUE(EqualRect(&layer, &want)) << "hide " << i << ": a hidden window keeps its place";
  }
  // Shown for good, it stays put.
  RECT want{300, 200, 380, 224};
  SetWindowPos(tip, HWND_TOPMOST, 300, 200, 80, 24, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  PumpFor(100);
  RECT got = where();
  EXPECT_TRUE(EqualRect(&got, &want)) << got.left << "," << got.top;
  DestroyWindow(tip);
}

}  // namespace

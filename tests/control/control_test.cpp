// The control, its off-screen layer and its client, driven by a real toolkit
// window with an engine browser stood in for by a recording fake.
#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>

#include "Cef3/browser/browser_messages.h"
#include "control_fixture.h"
#include "fakes.h"
#include "include/cef_process_message.h"
#include "store/app_settings.h"
#include "win32/gdi_bridge.h"

using namespace DuiLib;
using namespace controltest;

namespace {

// A "Cef" control whose browser the test puts in place; it creates none.
class ProbeControl : public CCefCommonUI {
 public:
  // The client defaults to null and is handed straight to the base class, so a test that wants its
  // own client can pass one here.
  explicit ProbeControl(CPaintManagerUI* pm, CefRefPtr<ClientHandlerBase> client = nullptr)
      : CCefCommonUI(pm, client) {}
  // Left empty so that initialising the control starts no engine browser; the slot stays as it is
  // until a test calls Host().
  void DoInit() override {}
  // Swaps the browser under the slot's own lock. Passing null takes the browser away again, which
  // is how the filter table produces its no-browser rows in the middle of a test.
  void Host(CefRefPtr<CefBrowser> browser) {
    std::lock_guard<std::mutex> guard(slot()->lock);
    slot()->browser = browser;
  }
  // The cast is unchecked, so it holds only while the control's client really is a
  // ClientHandlerCommon. Render() below uses dynamic_cast instead and gives null on a mismatch.
  ClientHandlerCommon* Client() { return static_cast<ClientHandlerCommon*>(GetClient().get()); }
};

// The control covers 20,30 to 220,130, so it is 200 by 100 and window point (60, 60) is control
// point (40, 30). Green around it and red behind it let a pixel test tell window, control
// background and page apart.
const char16_t kSkin[] =
    u"<Window size=\"300,200\"><VerticalLayout name=\"root\" bkcolor=\"#FF00FF00\">"
    u"<Cef name=\"web\" float=\"true\" pos=\"20,30,220,130\" bkcolor=\"#FFFF0000\" offscreen=\"true\"/>"
    u"</VerticalLayout></Window>";
// Same geometry as kSkin. The red background matters here, because a half-transparent page has to
// be blended over it.
const char16_t kTransparentSkin[] =
    u"<Window size=\"300,200\"><VerticalLayout name=\"root\" bkcolor=\"#FF00FF00\">"
    u"<Cef name=\"web\" float=\"true\" pos=\"20,30,220,130\" bkcolor=\"#FFFF0000\" offscreen=\"true\" "
    u"transparent=\"true\"/></VerticalLayout></Window>";
// Without the offscreen attribute the control stays in its default windowed mode, which must offer
// no render handler.
const char16_t kWindowedSkin[] =
    u"<Window size=\"300,200\"><VerticalLayout name=\"root\">"
    u"<Cef name=\"web\" float=\"true\" pos=\"20,30,220,130\"/></VerticalLayout></Window>";

// Tests call Open() first and then Host() when they need a browser, since Open() only prepares the
// fake. Engine callbacks are made by hand through Render() or Client(), and the results are read
// from host_->events, the window's recorded notices and messages, or painted pixels.
class ControlTest : public testing::Test {
 protected:
  // May be called again within one test; window, control and browser are then all replaced, and
  // pointers taken before that belong to the old set.
  void Open(const char16_t* skin) {
    // The factory makes the "Cef" tag a ProbeControl, which is what allows the static_cast of the
    // found control two lines down.
    window_.reset(new HostWindow(skin, [](CPaintManagerUI* pm) { return new ProbeControl(pm); }));
    window_->Open(10, 10);
    control_ = static_cast<ProbeControl*>(window_->m_pm.FindControl(u"web"));
    ASSERT_NE(control_, nullptr);
    // Let the toolkit lay the window out once.
    PumpUntil([&] { return control_->GetPos().right == 220; }, 3000);
    // The number 41 comes back as the browser id in notifications and posted messages, so tests
    // compare against it. The browser is not yet in the control's slot.
    browser_ = new FakeBrowser(41);
    host_ = browser_->host();
  }
  // The window goes first, so the fixture still holds its reference to the browser while the
  // control is torn down and may call the host.
  void TearDown() override {
    window_.reset();
    browser_ = nullptr;
  }
  ProbeControl::ClientHandlerRender* Render() {
    return dynamic_cast<ProbeControl::ClientHandlerRender*>(control_->GetClient().get());
  }
  // A frame of one colour (B, G, R, A bytes of 0xAARRGGBB).
  static std::vector<uint32_t> Frame(int w, int h, uint32_t argb) { return std::vector<uint32_t>(w * h, argb); }
  // Delivers one frame as the engine would. An empty dirty list is turned into one rectangle over
  // the whole frame. The pixel buffer dies when this returns, so later pixel checks pass only if
  // OnPaint copied what it needed.
  void Paint(int w, int h, uint32_t argb, CefRenderHandler::RectList dirty = {},
             CefRenderHandler::PaintElementType type = PET_VIEW) {
    std::vector<uint32_t> frame = Frame(w, h, argb);
    if (dirty.empty()) dirty.push_back(CefRect(0, 0, w, h));
    Render()->OnPaint(browser_.get(), type, dirty, frame.data(), w, h);
  }
  // The control painted into an image, read at a window point.
  uint32_t Painted(int x, int y) {
    // The image has the skin's window size, 300 by 200, so window points serve as image points
    // unchanged.
    return PaintedPixel(window_->m_pm, 300, 200, x, y);
  }

  std::unique_ptr<HostWindow> window_;
  // Not owned: the toolkit deletes the control, so a test that removes it must also clear this
  // pointer.
  ProbeControl* control_ = nullptr;
  CefRefPtr<FakeBrowser> browser_;
  // Owned by browser_, so it is valid only as long as that reference is held.
  FakeHost* host_ = nullptr;
};

// ---- attributes --------------------------------------------------------------------

TEST(ControlAttributes, ModeAndAddressComeFromTheSkinExactly) {
  // Names and values are compared exactly: "True" does not switch off-screen mode on, "1" does not
  // mean transparent, "None" is taken as an address, and "Homepage" is ignored so the address
  // stays about:blank.
  struct Row {
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    bool offscreen, transparent;
    std::u16string url;  // "<home>" for the configured home page
  } rows[] = {
      {{}, false, false, u"about:blank"},
      {{{u"offscreen", u"true"}}, true, false, u"about:blank"},
      {{{u"offscreen", u"True"}}, false, false, u"about:blank"},
      {{{u"offscreen", u"true"}, {u"transparent", u"true"}}, true, true, u"about:blank"},
      {{{u"transparent", u"1"}}, false, false, u"about:blank"},
      {{{u"homepage", u"none"}}, false, false, u"<home>"},
      {{{u"homepage", u"None"}}, false, false, u"None"},
      {{{u"homepage", u"http://127.0.0.1:9/x"}}, false, false, u"http://127.0.0.1:9/x"},
      {{{u"Homepage", u"http://127.0.0.1:9/x"}}, false, false, u"about:blank"},
  };
  for (const Row& r : rows) {
    // A null paint manager is enough, because the attributes are only stored and read back; no
    // window is involved.
    ProbeControl control(nullptr);
    for (const auto& a : r.attributes) control.SetAttribute(a.first.c_str(), a.second.c_str());
    // The marker is resolved from the live settings, so the row holds whatever home page is
    // configured on the machine.
    std::u16string want = r.url == u"<home>" ? std::u16string(g_AppSettings.GetHomePage().GetString()) : r.url;
    EXPECT_EQ(control.IsOffscreen(), r.offscreen) << CefString(r.url).ToString();
    EXPECT_EQ(control.IsTransparent(), r.transparent);
    EXPECT_EQ(control.GetUrl().ToString16(), want);
  }
  ProbeControl control(nullptr);
  EXPECT_EQ(std::u16string(control.GetClass()), u"CefOsRenderUI");
  CCefBaseUI base(nullptr);
  EXPECT_EQ(std::u16string(base.GetClass()), u"CCefBaseUI");
}

// ---- input -------------------------------------------------------------------------

TEST_F(ControlTest, MessageFilterForwardsAndMarksAsTheRulesSay) {
  Open(kSkin);
  // Wheel messages carry screen coordinates while button messages carry client ones, so the same
  // point (50, 60) is needed in both forms.
  POINT screen = {50, 60};
  ClientToScreen(window_->GetHWND(), &screen);
  const LPARAM inside = MAKELPARAM(50, 60), outside = MAKELPARAM(5, 5);
  const LPARAM wheelInside = MAKELPARAM(screen.x, screen.y);
  enum State { kNoBrowser, kShown, kHidden };
  // handled and forwarded are separate results. A press inside is sent to the browser yet left
  // unhandled, so the toolkit sees it too, while keys and wheel turns are claimed. Keys still
  // reach a hidden control; presses and wheel turns do not.
  struct Row {
    const char* name;
    State state;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool handled;
    const char* forwarded;  // kind sent to the host, or ""
  } rows[] = {
      {"focus is swallowed", kShown, WM_SETFOCUS, 0, 0, true, ""},
      {"focus is swallowed without a browser", kNoBrowser, WM_KILLFOCUS, 0, 0, true, ""},
      {"capture change is swallowed", kShown, WM_CAPTURECHANGED, 0, 0, true, ""},
      {"key down", kShown, WM_KEYDOWN, 'A', 0x1E0001, true, "key"},
      {"key without a browser", kNoBrowser, WM_KEYDOWN, 'A', 0, false, ""},
      {"key to a hidden control", kHidden, WM_KEYUP, 'A', 0, true, "key"},
      {"system character", kShown, WM_SYSCHAR, 'x', 0, true, "key"},
      {"press inside", kShown, WM_LBUTTONDOWN, MK_LBUTTON, inside, false, "click"},
      {"press outside", kShown, WM_LBUTTONDOWN, MK_LBUTTON, outside, false, ""},
      {"press on a hidden control", kHidden, WM_RBUTTONDOWN, MK_RBUTTON, inside, false, ""},
      {"press without a browser", kNoBrowser, WM_MBUTTONDOWN, 0, inside, false, ""},
      {"double click passes", kShown, WM_LBUTTONDBLCLK, MK_LBUTTON, inside, false, ""},
      {"move passes", kShown, WM_MOUSEMOVE, 0, inside, false, ""},
      {"wheel inside", kShown, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), wheelInside, true, "wheel"},
      {"wheel outside", kShown, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(0, 0), false, ""},
      {"wheel on a hidden control", kHidden, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), wheelInside, false, ""},
      {"size asks for a new frame", kShown, WM_SIZE, 0, 0, false, "invalidate"},
  };
  for (const Row& r : rows) {
    host_->events.clear();
    // Browser and visibility are set anew for each row, so no row depends on the state the one
    // before it left behind.
    control_->Host(r.state == kNoBrowser ? nullptr : browser_.get());
    control_->SetVisible(r.state != kHidden);
    bool handled = false;
    EXPECT_EQ(control_->MessageHandler(r.message, r.wParam, r.lParam, handled), 0);
    EXPECT_EQ(handled, r.handled) << r.name;
    PumpFor(20);  // clicks go through the engine's task queue
    // Paints of the window ask for resizes meanwhile; they are not input.
    auto& ev = host_->events;
    // Without this the exact count below would depend on whether the window happened to repaint
    // during the pump.
    ev.erase(std::remove_if(ev.begin(), ev.end(), [](const InputRecord& e) { return e.kind == "resized"; }), ev.end());
    if (*r.forwarded) {
      ASSERT_EQ(host_->events.size(), 1u) << r.name;
      EXPECT_EQ(host_->events[0].kind, r.forwarded) << r.name;
    } else {
      // The streamed text is evaluated only when the check fails, and then the list has a first
      // entry, so indexing it is valid.
      EXPECT_TRUE(host_->events.empty()) << r.name << ": " << host_->events[0].kind;
    }
  }
  control_->SetVisible(true);
}

// Sends one message of each kind and then reads the four records in the order they reached the
// host, which is not the order they were sent in: the click is sent first and recorded last.
TEST_F(ControlTest, ForwardedEventsCarryControlRelativePointsAndFlags) {
  Open(kSkin);
  control_->Host(browser_.get());
  auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    control_->MessageHandler(message, wParam, lParam, handled);
  };
  send(WM_RBUTTONUP, MK_SHIFT, MAKELPARAM(25, 31));
  // Bit 24 of lParam is the extended-key bit. For VK_RETURN it marks the Enter key of the number
  // pad, hence the IS_KEY_PAD flag expected below.
  send(WM_SYSKEYDOWN, VK_RETURN, 1 << 24);
  send(WM_CHAR, 'q', 0x100001);
  // The last pixel still inside the control: its right and bottom edges, 220 and 130, are
  // exclusive. Relative to the control it is 219 - 20 = 199 and 129 - 30 = 99.
  POINT screen = {219, 129};
  ClientToScreen(window_->GetHWND(), &screen);
  // The wheel distance is the signed high word of wParam. -240 is stored as 65296 and has to be
  // read back as a signed short, or the page would scroll far in the wrong direction.
  send(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, (WORD)(short)-240), MAKELPARAM(screen.x, screen.y));
  // A message an earlier filter has handled is left alone.
  bool handled = true;
  // handled is already true here, so this key must leave no record; a fifth event would fail the
  // size check below.
  control_->MessageHandler(WM_KEYDOWN, 'A', 0, handled);
  PumpUntil([&] { return host_->Count("click") == 1; }, 2000);
  auto& ev = host_->events;
  ev.erase(std::remove_if(ev.begin(), ev.end(), [](const InputRecord& e) { return e.kind == "resized"; }), ev.end());
  // The kinds are joined only to make a failed count readable.
  std::string kinds;
  for (const auto& e : ev) kinds += e.kind + " ";
  ASSERT_EQ(host_->events.size(), 4u) << kinds;
  // Direct calls arrive first; the click went through the engine's queue.
  const InputRecord& key = host_->events[0];
  EXPECT_EQ(key.key.type, KEYEVENT_RAWKEYDOWN);
  EXPECT_EQ(key.key.windows_key_code, VK_RETURN);
  EXPECT_EQ(key.key.native_key_code, 1 << 24);
  EXPECT_EQ(key.key.is_system_key, 1);
  EXPECT_TRUE(key.modifiers & EVENTFLAG_IS_KEY_PAD);
  const InputRecord& ch = host_->events[1];
  EXPECT_EQ(ch.key.type, KEYEVENT_CHAR);
  EXPECT_EQ(ch.key.windows_key_code, 'q');
  EXPECT_EQ(ch.key.is_system_key, 0);
  const InputRecord& wheel = host_->events[2];
  EXPECT_EQ(wheel.kind, "wheel");
  EXPECT_EQ(wheel.x, 199);
  EXPECT_EQ(wheel.y, 99);
  EXPECT_EQ(wheel.dx, 0);
  EXPECT_EQ(wheel.dy, -240);
  EXPECT_TRUE(wheel.modifiers & EVENTFLAG_CONTROL_DOWN);
  const InputRecord& click = host_->events[3];
  // The release was sent at client point (25, 31), and the control starts at (20, 30), which
  // leaves (5, 1).
  EXPECT_EQ(click.x, 5);
  EXPECT_EQ(click.y, 1);
  EXPECT_EQ(click.button, MBT_RIGHT);
  EXPECT_TRUE(click.flag) << "mouse up";
  EXPECT_EQ(click.clicks, 1);
  EXPECT_TRUE(click.modifiers & EVENTFLAG_SHIFT_DOWN);
}

TEST_F(ControlTest, WheelWithShiftHeldScrollsSideways) {
  Open(kSkin);
  control_->Host(browser_.get());
  // Puts the real pointer over the control at the same point the wheel messages name, then gives
  // the window time to see it.
  MoveMouse(window_->GetHWND(), 100, 100);
  PumpFor(50);
  POINT screen = {100, 100};
  ClientToScreen(window_->GetHWND(), &screen);
  // The plain turn runs first, so its pass releases a key that is not down, and the second pass
  // leaves Shift held until the end of the test.
  for (bool shift : {false, true}) {
    // Shift is both held for real and set in the message's flags, so the test passes whichever of
    // the two the control consults.
    HoldKey("Shift_L", shift);
    PumpFor(100);
    host_->events.clear();
    // Through the window, as the layer delivers a wheel turn.
    SendMessageW(window_->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(shift ? MK_SHIFT : 0, 120),
                 MAKELPARAM(screen.x, screen.y));
    // Must stay a fatal check: the line below dereferences the search result, which would be the
    // end iterator if no wheel turn had been recorded.
    ASSERT_EQ(host_->Count("wheel"), 1);
    const InputRecord& wheel = *std::find_if(host_->events.begin(), host_->events.end(),
                                             [](const InputRecord& e) { return e.kind == "wheel"; });
    // The distance of 120 moves whole from the vertical to the horizontal axis; the other axis
    // must be zero, not a copy.
    EXPECT_EQ(wheel.dx, shift ? 120 : 0) << "shift " << shift;
    EXPECT_EQ(wheel.dy, shift ? 0 : 120);
    EXPECT_EQ(wheel.x, 80);
    EXPECT_EQ(wheel.y, 70);
  }
  // The key is held in the display server, not in the window, so it would otherwise stay down for
  // the tests that follow.
  HoldKey("Shift_L", false);
  PumpFor(50);
}

TEST_F(ControlTest, ReleaseOutsideReachesTheBrowserAfterAPressInside) {
  Open(kSkin);
  control_->Host(browser_.get());
  bool handled = false;
  // A release outside with no press forwarded stays with the toolkit.
  control_->MessageHandler(WM_LBUTTONUP, 0, MAKELPARAM(250, 150), handled);
  // The press inside arms exactly one release outside. Of the four calls in this test the first
  // and the last release are dropped, which leaves the press and one release.
  control_->MessageHandler(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100), handled);
  control_->MessageHandler(WM_LBUTTONUP, 0, MAKELPARAM(250, 150), handled);
  control_->MessageHandler(WM_LBUTTONUP, 0, MAKELPARAM(250, 150), handled);
  PumpUntil([&] { return host_->Count("click") >= 2; }, 2000);
  // Waits a little beyond the second click, so that a wrongly forwarded third one has time to
  // arrive and break the count.
  PumpFor(30);
  ASSERT_EQ(host_->Count("click"), 2);
  EXPECT_FALSE(host_->events[0].flag);
  EXPECT_TRUE(host_->events[1].flag);
  // 250 - 20 = 230 and 150 - 30 = 120 lie beyond the 200 by 100 control: the point is passed on as
  // it is, not clamped to the edge.
  EXPECT_EQ(host_->events[1].x, 230);
  EXPECT_EQ(host_->events[1].y, 120);
}

TEST_F(ControlTest, MovesAndLeavingComeThroughToolkitEvents) {
  Open(kSkin);
  TEventUI event;
  event.Type = UIEVENT_MOUSEMOVE;
  event.lParam = MAKELPARAM(60, 70);
  control_->DoEvent(event);  // no browser yet: nothing, no failure
  control_->Host(browser_.get());
  control_->DoEvent(event);
  event.lParam = MAKELPARAM(5, 5);
  // This move outside the control must leave no record, yet the leave event at the same point
  // must, so two records remain from four events.
  control_->DoEvent(event);  // outside
  event.Type = UIEVENT_MOUSELEAVE;
  control_->DoEvent(event);  // leaving is sent wherever the pointer is
  ASSERT_EQ(host_->Count("move"), 2);
  EXPECT_EQ(host_->events[0].x, 40);
  EXPECT_EQ(host_->events[0].y, 40);
  EXPECT_FALSE(host_->events[0].flag);
  EXPECT_TRUE(host_->events[1].flag);
}

// ---- frames and painting ----------------------------------------------------------------

TEST_F(ControlTest, FramesBuildTheSurfaceOnceAndCopyOnlyDirtyRows) {
  Open(kSkin);
  control_->Host(browser_.get());
  ASSERT_TRUE(Render()->GetRenderHandler());
  CefRect view;
  ASSERT_TRUE(Render()->GetViewRect(browser_.get(), view));
  // The view follows the control's position, 220 - 20 wide and 130 - 30 high, not the window's
  // size.
  EXPECT_EQ(view.width, 200);
  EXPECT_EQ(view.height, 100);

  Paint(200, 100, 0xFF112233);
  EXPECT_TRUE(Render()->HasOpaqueSurface());
  EXPECT_EQ(Render()->SurfaceSize().cx, 200);
  EXPECT_EQ(Painted(25, 35), 0x112233u) << "the page at (left + x, top + y)";
  EXPECT_EQ(Painted(219, 129), 0x112233u);
  EXPECT_EQ(Painted(15, 35), 0x00FF00u) << "the window around the control";

  // The whole frame has the new colour but only columns and rows 10 to 14 are marked dirty. The
  // old colour at column 16 and at row 16 therefore proves that the copy kept to the rectangle.
  Paint(200, 100, 0xFF445566, {CefRect(10, 10, 5, 5)});
  EXPECT_EQ(Painted(20 + 12, 30 + 12), 0x445566u) << "inside the dirty rectangle";
  EXPECT_EQ(Painted(20 + 16, 30 + 12), 0x112233u) << "beside it";
  EXPECT_EQ(Painted(20 + 12, 30 + 16), 0x112233u) << "below it";

  // A popup widget's frame (an open list) never replaces the page.
  Paint(50, 20, 0xFF0000FF, {}, PET_POPUP);
  EXPECT_EQ(Render()->SurfaceSize().cx, 200);
  EXPECT_EQ(Painted(25, 35), 0x112233u);

  // A new size rebuilds the surface from the whole frame.
  Paint(201, 100, 0xFF778899, {CefRect(0, 0, 1, 1)});
  // Only one pixel was marked dirty, yet the point read next, (100, 70) in the control, must show
  // the new colour. A rebuilt surface holds nothing from before, so the dirty list cannot be
  // relied on.
  EXPECT_EQ(Render()->SurfaceSize().cx, 201);
  EXPECT_EQ(Painted(120, 100), 0x778899u);
}

TEST_F(ControlTest, PaintAsksForAResizeOnlyWhileTheFrameDoesNotFit) {
  Open(kSkin);
  control_->Host(browser_.get());
  Painted(0, 0);
  EXPECT_EQ(host_->Count("resized"), 1) << "no frame yet";
  Paint(200, 100, 0xFF112233);
  // Drops the resize requests made so far, so the next count covers this one repaint alone.
  host_->events.clear();
  Painted(0, 0);
  EXPECT_EQ(host_->Count("resized"), 0);
  // The control moves and grows: the engine hears of it.
  control_->SetPos(RECT{20, 30, 260, 150}, false);
  // SetPos itself asks once, without waiting for a paint.
  EXPECT_EQ(host_->Count("resized"), 1);
  CefRect view;
  ASSERT_TRUE(Render()->GetViewRect(browser_.get(), view));
  EXPECT_EQ(view.width, 240);
  Painted(0, 0);
  // The second request comes from this paint: the surface is still 200 by 100 while the control is
  // now 240 by 120.
  EXPECT_EQ(host_->Count("resized"), 2);
}

TEST_F(ControlTest, TransparentPageIsComposedOverTheControlsBackground) {
  Open(kTransparentSkin);
  control_->Host(browser_.get());
  // Half-transparent blue, premultiplied.
  Paint(200, 100, 0x80000080);
  EXPECT_TRUE(Render()->HasTransparentSurface());
  EXPECT_FALSE(Render()->HasOpaqueSurface());
  // The colour is premultiplied, so blue is added as it stands, 0x80, while the red behind keeps
  // 255 - 128 = 127, or 0x7F. The tolerance of 3 allows for rounding in the blend.
  uint32_t px = Painted(60, 60);
  EXPECT_NEAR((int)((px >> 16) & 0xFF), 0x7F, 3) << std::hex << px;  // the red background shows through
  EXPECT_NEAR((int)(px & 0xFF), 0x80, 3);
  // No green may appear: the control's red background covers the window before the page is blended
  // on.
  EXPECT_EQ((px >> 8) & 0xFF, 0u);
}

TEST_F(ControlTest, HiddenControlPaintsNothing) {
  Open(kSkin);
  control_->Host(browser_.get());
  Paint(200, 100, 0xFF112233);
  // Shows that the page is visible at this point first, so the zero found later comes from hiding
  // the control and not from a frame that never arrived.
  ASSERT_EQ(Painted(60, 60), 0x112233u);
  control_->SetVisible(false);
  HDC mem = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 300;
  // A negative height makes the rows run top-down, so pixel (x, y) is at y * 300 + x; for (60, 60)
  // that is 18060.
  bi.bmiHeader.biHeight = -200;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Called directly on the client, so the result does not depend on whether the toolkit would have
  // asked a hidden control to paint.
  Render()->PaintView(mem);
  // The bitmap must be out of the device context before it is deleted.
  SelectObject(mem, old);
  // Cairo may hold drawing back; the flush makes the bytes in bits current before they are read
  // directly.
  cairo_surface_flush(Win32GetBitmapSurface(bmp));
  EXPECT_EQ(static_cast<uint32_t*>(bits)[60 * 300 + 60], 0u) << "nothing drawn";
  DeleteObject(bmp);
  DeleteDC(mem);
}

TEST_F(ControlTest, RenderHandlerOnlyForALiveOffscreenHost) {
  Open(kWindowedSkin);
  EXPECT_FALSE(Render()->GetRenderHandler()) << "windowed control";
  Open(kSkin);
  // The counted reference lets the handler be asked again after the window has been destroyed.
  CefRefPtr<ProbeControl::ClientHandlerRender> render = Render();
  EXPECT_TRUE(render->GetRenderHandler());
  // Left and right are both 20, so the width is zero and there is no view to report. The next
  // SetPos gives the control its size back for the point conversion.
  control_->SetPos(RECT{20, 30, 20, 130}, false);
  CefRect view;
  EXPECT_FALSE(render->GetViewRect(browser_.get(), view)) << "zero width";
  control_->SetPos(RECT{20, 30, 220, 130}, false);
  int sx = 0, sy = 0;
  ASSERT_TRUE(render->GetScreenPoint(browser_.get(), 5, 6, sx, sy));
  POINT origin = {0, 0};
  ClientToScreen(window_->GetHWND(), &origin);
  // Page point (5, 6) is client point (20 + 5, 30 + 6), and the window's client origin on the
  // screen is added to that.
  EXPECT_EQ(sx, origin.x + 25);
  EXPECT_EQ(sy, origin.y + 36);
  // The window goes: frames are dropped, no handler is offered.
  DestroyWindow(window_->GetHWND());
  Paint(200, 100, 0xFF112233);
  // The frame sent after the window was destroyed must not have built a surface.
  EXPECT_FALSE(render->HasOpaqueSurface());
  EXPECT_FALSE(render->GetRenderHandler());
}

TEST_F(ControlTest, CursorChangesSetTheHostWindowsClassCursor) {
  Open(kSkin);
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  Render()->OnCursorChange(browser_.get(), hand, CT_HAND, CefCursorInfo());
  // The cursor is read from the window class, so the change applies to the class rather than to
  // this one window.
  EXPECT_EQ((HCURSOR)GetClassLongPtrW(window_->GetHWND(), GCLP_HCURSOR), hand);
}

// ---- the client ---------------------------------------------------------------------------

TEST_F(ControlTest, ContextMenuGetsTheControlsItems) {
  Open(kSkin);
  // The rows fix contents and order together. Print is taken out wherever it appears, and Reload
  // always comes last. The link item gets a separator in front of it only if other items remain,
  // so an empty menu does not begin with one.
  struct Row {
    const char* name;
    int flags;
    std::vector<std::pair<int, std::u16string>> before;  // id -1: separator
    std::vector<std::string> after;
  } rows[] = {
      {"link on a page",
       CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK,
       {{MENU_ID_BACK, u"Back"}, {MENU_ID_PRINT, u"Print"}, {MENU_ID_STOPLOAD, u"Stop"}, {MENU_ID_REDO, u"Redo"}},
       {"100:Back", "104:停止加载", "111:重复", "-", "26502:在新标签打开网页", "26501:显示调试窗口", "102:刷新"}},
      {"link in an empty menu", CM_TYPEFLAG_LINK, {}, {"26502:在新标签打开网页", "102:刷新"}},
      {"frame", CM_TYPEFLAG_FRAME, {{MENU_ID_PRINT, u"Print"}}, {"26501:显示调试窗口", "102:刷新"}},
      {"editable field",
       CM_TYPEFLAG_EDITABLE,
       {{MENU_ID_UNDO, u"Undo"}, {MENU_ID_REDO, u"Redo"}, {-1, u""}, {MENU_ID_CUT, u"Cut"}, {MENU_ID_COPY, u"Copy"},
        {MENU_ID_PASTE, u"Paste"}, {MENU_ID_DELETE, u"Delete"}, {-1, u""}, {MENU_ID_SELECT_ALL, u"Select All"}},
       {"110:撤销", "111:Redo", "-", "112:剪切", "113:复制", "114:粘贴", "115:删除", "-", "116:全选", "102:刷新"}},
      {"selection", CM_TYPEFLAG_SELECTION, {{MENU_ID_COPY, u"Copy"}}, {"113:复制", "102:刷新"}},
  };
  for (const Row& r : rows) {
    CefRefPtr<FakeMenuModel> model = new FakeMenuModel;
    for (const auto& item : r.before) {
      // A negative id stands for a separator in the table; real command ids are positive.
      if (item.first < 0)
        model->AddSeparator();
      else
        model->AddItem(item.first, item.second);
    }
    control_->Client()->OnBeforeContextMenu(browser_.get(), nullptr, new FakeMenuParams(r.flags, u""), model);
    std::vector<std::string> got;
    for (const auto& item : model->items)
      got.push_back(item.separator ? "-" : std::to_string(item.id) + ":" + CefString(item.label).ToString());
    EXPECT_EQ(got, r.after) << r.name;
  }
}

TEST_F(ControlTest, MenuCommandsRaiseTheirNotifications) {
  Open(kSkin);
  CefRefPtr<FakeMenuParams> params = new FakeMenuParams(CM_TYPEFLAG_LINK, u"http://127.0.0.1:1/linked");
  // The return value says whether the command was consumed. Showing the tools is, while opening
  // the link raises its notification and still returns false; Reload also returns false but raises
  // nothing.
  EXPECT_TRUE(control_->Client()->OnContextMenuCommand(browser_.get(), nullptr, params, 26501, EVENTFLAG_NONE));
  EXPECT_FALSE(control_->Client()->OnContextMenuCommand(browser_.get(), nullptr, params, 26502, EVENTFLAG_NONE));
  EXPECT_FALSE(control_->Client()->OnContextMenuCommand(browser_.get(), nullptr, params, MENU_ID_RELOAD,
                                                        EVENTFLAG_NONE));
  ASSERT_EQ(window_->NoticeTypes(), (std::vector<std::string>{"showdevtools", "openlink"}));
  EXPECT_EQ(window_->notices[0].wParam, 0u);
  EXPECT_EQ(window_->notices[1].text, u"http://127.0.0.1:1/linked");
  // The browser's id travels in lParam, so the receiver can tell which browser asked.
  EXPECT_EQ(window_->notices[1].lParam, 41);
}

TEST_F(ControlTest, PopupsOpenAsTopmostWindowsOrBecomeOpenlink) {
  Open(kSkin);
  // Returning true cancels the engine's popup. That happens for the tab dispositions, which become
  // an "openlink" notification instead; new popups and new windows go ahead with the window
  // settings checked below.
  struct Row {
    WindowOpenDisposition disposition;
    bool opens;
  } rows[] = {{WOD_NEW_POPUP, true},         {WOD_NEW_WINDOW, true},        {WOD_NEW_FOREGROUND_TAB, false},
              {WOD_NEW_BACKGROUND_TAB, false}, {WOD_CURRENT_TAB, false}};
  for (const Row& r : rows) {
    window_->notices.clear();
    // Cleared first so that the check for 1 proves this call set it, not the row before.
    NewWindowMode = 0;
    CefWindowInfo info;
    // Both bits are set to show how the style is edited: the APPWINDOW bit must go, the TOOLWINDOW
    // bit must survive and the TOPMOST bit is added.
    info.ex_style = WS_EX_APPWINDOW | WS_EX_TOOLWINDOW;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    bool no_js = false;
    bool cancelled = control_->Client()->OnBeforePopup(browser_.get(), nullptr, u"http://127.0.0.1:1/pop", u"",
                                                       r.disposition, true, CefPopupFeatures(), info, client,
                                                       settings, &no_js);
    EXPECT_EQ(NewWindowMode.load(), 1);
    EXPECT_EQ(cancelled, !r.opens) << r.disposition;
    if (r.opens) {
      EXPECT_EQ(info.style, (DWORD)(WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW));
      EXPECT_EQ(info.ex_style, (DWORD)(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
      EXPECT_EQ(info.x, CW_USEDEFAULT);
      EXPECT_EQ(info.height, CW_USEDEFAULT);
      EXPECT_EQ(info.parent_window, window_->GetHWND());
      EXPECT_EQ(CefString(&info.window_name).ToString(), "http://127.0.0.1:1/pop");
      EXPECT_TRUE(window_->notices.empty());
    } else {
      ASSERT_EQ(window_->NoticeTypes(), std::vector<std::string>{"openlink"});
      EXPECT_EQ(window_->notices[0].text, u"http://127.0.0.1:1/pop");
      EXPECT_EQ(window_->notices[0].lParam, 41);
    }
  }
  // The mode is global and outlives the fixture, so it is put back for later tests.
  NewWindowMode = 1;
}

TEST_F(ControlTest, OnlyAKeyDownOfF5Reloads) {
  Open(kSkin);
  struct Row {
    cef_key_event_type_t type;
    int code;
    bool handled;
  } rows[] = {{KEYEVENT_RAWKEYDOWN, VK_F5, true},
              {KEYEVENT_KEYUP, VK_F5, false},
              {KEYEVENT_CHAR, 116, false},  // a typed "t"
              {KEYEVENT_RAWKEYDOWN, VK_F6, false}};
  // A running total: only the first row adds to it, so it must stay at 1 through the other three,
  // which also catches a reload that happens although the key was reported as unhandled.
  int reloads = 0;
  for (const Row& r : rows) {
    CefKeyEvent event;
    event.type = r.type;
    event.windows_key_code = r.code;
    EXPECT_EQ(control_->Client()->OnKeyEvent(browser_.get(), event, nullptr), r.handled) << r.code;
    reloads += r.handled;
    EXPECT_EQ(browser_->reloads, reloads);
  }
}

// Five reports go in and three come out. The prefix test is case-sensitive, so the title beginning
// with a capital C passes as an ordinary one.
TEST_F(ControlTest, TitlesAndAddressesAreReportedButTheToolsPage) {
  Open(kSkin);
  ProbeControl::ClientHandlerCommon* client = control_->Client();
  client->OnTitleChange(browser_.get(), u"页面 title");
  client->OnTitleChange(browser_.get(), u"chrome-devtools://devtools/inspector.html");
  client->OnTitleChange(browser_.get(), u"Chrome-devtools://devtools/inspector.html");
  client->OnAddressChange(browser_.get(), nullptr, u"http://127.0.0.1:1/a");
  client->OnAddressChange(browser_.get(), nullptr, u"chrome-devtools://devtools/inspector.html");
  ASSERT_EQ(window_->NoticeTypes(), (std::vector<std::string>{"titlechange", "titlechange", "addresschange"}));
  EXPECT_EQ(window_->notices[0].text, u"页面 title");
  // lParam holds the title's length in characters: two Chinese ones, a space and the five of
  // "title" make 8.
  EXPECT_EQ(window_->notices[0].lParam, 8);
  EXPECT_EQ(window_->notices[1].text, u"Chrome-devtools://devtools/inspector.html");
  EXPECT_EQ(window_->notices[2].text, u"http://127.0.0.1:1/a");
  EXPECT_EQ(window_->notices[0].wParam != 0, true);
}

TEST_F(ControlTest, LoadsFaviconsAndCreationReachTheMainWindow) {
  Open(kSkin);
  ProbeControl::ClientHandlerCommon* client = control_->Client();
  client->OnLoadStart(browser_.get(), nullptr);
  client->OnLoadEnd(browser_.get(), nullptr, 200);
  client->OnLoadError(browser_.get(), nullptr, ERR_FAILED, u"x", u"http://127.0.0.1:1/");
  // One message results from four addresses. The bare file name and the one with a query are
  // passed over, the third is sent, and the fourth is not, because the first match ends the
  // search.
  client->OnFaviconURLChange(browser_.get(), {u"favicon.ico", u"http://127.0.0.1:1/favicon.ico?v=1",
                                              u"http://127.0.0.1:1/img/favicon.ico", u"http://127.0.0.1:1/b/favicon.ico"});
  client->OnFaviconURLChange(browser_.get(), {u"http://127.0.0.1:1/FAVICON.ICO"});
  NewWindowMode = 0;
  client->OnAfterCreated(browser_.get());
  PumpUntil([&] { return window_->posted.size() >= 3; }, 2000);
  // Posted messages arrive through the queue; the extra wait lets a surplus one show up. The load
  // error and the upper-case icon address must add nothing to the three.
  PumpFor(20);
  ASSERT_EQ(window_->posted.size(), 3u);
  EXPECT_EQ(window_->posted[0].message, (UINT)WM_BROWSER_LOADSTART);
  EXPECT_EQ(window_->posted[0].wParam, reinterpret_cast<WPARAM>(control_));
  EXPECT_EQ(window_->posted[0].lParam, 0);
  EXPECT_EQ(window_->posted[1].message, (UINT)WM_BROWSER_LOADEND);
  EXPECT_EQ(window_->posted[2].message, (UINT)WM_BROWSER_FAVICON);
  EXPECT_EQ(window_->posted[2].text, "http://127.0.0.1:1/img/favicon.ico");
  EXPECT_EQ(window_->posted[2].lParam, 41);
  ASSERT_EQ(window_->NoticeTypes(), std::vector<std::string>{"onaftercreated"});
  EXPECT_EQ(window_->notices[0].wParam, 41u);
  NewWindowMode = 1;
}

TEST_F(ControlTest, PageCallCloseClosesTheBrowserTheMainWindowDoesNotShow) {
  Open(kSkin);
  control_->Host(browser_.get());
  ProbeControl::ClientHandlerCommon* client = control_->Client();
  // The same message object is sent from both processes and with both answers, so only the sender
  // and the window's answer differ between the checks.
  CefRefPtr<CefProcessMessage> close = CefProcessMessage::Create(u"close");
  // A message that does not come from the renderer is refused, even if its name matches.
  EXPECT_FALSE(client->OnProcessMessageReceived(browser_.get(), PID_BROWSER, close));
  EXPECT_EQ(window_->page_closes, 0);
  EXPECT_TRUE(client->OnProcessMessageReceived(browser_.get(), PID_RENDERER, CefProcessMessage::Create(u"closeme")));
  EXPECT_TRUE(client->OnProcessMessageReceived(browser_.get(), PID_RENDERER,
                                               CefProcessMessage::Create(u"refreshopener")));
  EXPECT_EQ(window_->page_closes, 0);
  // The window's answer decides who closes. With 1 the host must not be called; with 0 the control
  // closes the browser itself, and the recorded true means a forced close.
  window_->page_close_answer = 1;  // a tab shows it: the main window closes it
  EXPECT_TRUE(client->OnProcessMessageReceived(browser_.get(), PID_RENDERER, close));
  EXPECT_EQ(window_->page_closes, 1);
  EXPECT_TRUE(host_->closes.empty());
  window_->page_close_answer = 0;
  EXPECT_TRUE(client->OnProcessMessageReceived(browser_.get(), PID_RENDERER, close));
  EXPECT_EQ(window_->page_closes, 2);
  EXPECT_EQ(host_->closes, std::vector<bool>{true});
  // When the engine reports the close, the control lets go of the browser.
  client->OnBeforeClose(browser_.get());
  EXPECT_FALSE(control_->GetBrowser());
}

TEST_F(ControlTest, DestroyedControlClosesItsBrowserAndLateCallbacksFindNothing) {
  Open(kSkin);
  control_->Host(browser_.get());
  // Keeps the client alive after its control is gone, as the engine does when it still has
  // callbacks to deliver.
  CefRefPtr<ProbeControl::ClientHandlerCommon> client = control_->Client();
  CControlUI* root = window_->m_pm.FindControl(u"root");
  ASSERT_TRUE(static_cast<CContainerUI*>(root)->Remove(control_));  // the toolkit deletes it soon
  // The object is about to be deleted, so the fixture must not reach it again; Render() and
  // Client() are unusable from here on.
  control_ = nullptr;
  // Deletion is deferred by the toolkit, so the test pumps until the client has lost its owner
  // before it tries the late callbacks.
  ASSERT_TRUE(PumpUntil([&] { return !client->HasOwner(); }, 3000));
  EXPECT_EQ(host_->closes, std::vector<bool>{true});
  EXPECT_FALSE(client->HasOwner());
  // Everything the engine may still deliver returns quietly.
  window_->notices.clear();
  client->OnTitleChange(browser_.get(), u"late");
  client->OnAddressChange(browser_.get(), nullptr, u"http://127.0.0.1:1/late");
  client->OnAfterCreated(browser_.get());
  client->OnLoadEnd(browser_.get(), nullptr, 200);
  client->OnBeforeClose(browser_.get());
  EXPECT_FALSE(client->GetRenderHandler());
  std::vector<uint32_t> frame(200 * 100, 0xFF000000);
  client->OnPaint(browser_.get(), PET_VIEW, {CefRect(0, 0, 200, 100)}, frame.data(), 200, 100);
  client->InvalidateView();
  CefWindowInfo info;
  CefRefPtr<CefClient> popupClient;
  CefBrowserSettings settings;
  // Without an owner the popup is not cancelled and its window settings stay untouched, which the
  // null parent confirms. The script flag is passed as null, so this path must not write through
  // it.
  EXPECT_FALSE(client->OnBeforePopup(browser_.get(), nullptr, u"http://127.0.0.1:1/", u"", WOD_NEW_POPUP, true,
                                     CefPopupFeatures(), info, popupClient, settings, nullptr));
  EXPECT_EQ(info.parent_window, nullptr);
  // Gives a wrongly posted message time to arrive before the counts are read.
  PumpFor(30);
  EXPECT_TRUE(window_->notices.empty());
  EXPECT_EQ(window_->CountPosted(WM_BROWSER_LOADEND), 0);
  NewWindowMode = 1;
}

}  // namespace

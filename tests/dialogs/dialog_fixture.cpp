/*
 * Drives and reads the dialogs as a person at the screen would. Screen sends XTest input and reads
 * pixels over its own X connection, so it can work on a worker thread while the test's thread runs
 * a modal loop or Pump. Later starts that worker, and Pump keeps the window messages and GLib
 * going so that the windows can answer it.
 */
#include "dialog_fixture.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <chrono>
#include "click_spacing.h"

namespace dialogtest {

Screen::Screen() : display_(XOpenDisplay(nullptr)) {}
Screen::~Screen() {
  if (display_) XCloseDisplay(display_);
}

bool Screen::WaitViewable(HWND hwnd, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    XWindowAttributes a;
    // The HWND's value is the X window id, so this separate connection can name the window.
    // IsViewable also requires its ancestors to be mapped.
    if (XGetWindowAttributes(display_, (Window)(uintptr_t)hwnd, &a) && a.map_state == IsViewable) {
      // Let it paint.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

POINT Screen::ToRoot(HWND hwnd, POINT client) {
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(display_, (Window)(uintptr_t)hwnd, DefaultRootWindow(display_), client.x, client.y, &x, &y,
                        &child);
  return {x, y};
}

void Screen::Click(POINT root) {
  // Screen number -1 means the screen the pointer is on. The pause after the motion lets the
  // window see the pointer arrive before the press.
  XTestFakeMotionEvent(display_, -1, root.x, root.y, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  testsupport::SpaceSingleClick(root.x, root.y);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void Screen::Move(POINT root) {
  XTestFakeMotionEvent(display_, -1, root.x, root.y, CurrentTime);
  XFlush(display_);
}

void Screen::AltF4(HWND hwnd) {
  // Fake keys go to whichever window has the input focus, so the focus is set and given time to
  // settle first.
  XSetInputFocus(display_, (Window)(uintptr_t)hwnd, RevertToParent, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L), f4 = XKeysymToKeycode(display_, XK_F4);
  XTestFakeKeyEvent(display_, alt, True, CurrentTime);
  XTestFakeKeyEvent(display_, f4, True, CurrentTime);
  XTestFakeKeyEvent(display_, f4, False, CurrentTime);
  XTestFakeKeyEvent(display_, alt, False, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

Rgb Screen::Pixel(POINT root) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), root.x, root.y, 1, 1, AllPlanes, ZPixmap);
  // A failed read gives -1 in each channel, which no real pixel has.
  if (!image) return {-1, -1, -1};
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

XWindowAttributes Screen::Geometry(HWND hwnd) {
  XWindowAttributes a = {};
  XGetWindowAttributes(display_, (Window)(uintptr_t)hwnd, &a);
  return a;
}

POINT CenterOf(DuiLib::CControlUI* control) {
  RECT r = control->GetPos();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void LayOut(HWND hwnd) {
  ::InvalidateRect(hwnd, nullptr, FALSE);
  ::UpdateWindow(hwnd);
}

bool Pump(int ms, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // FALSE keeps an iteration from blocking; the loop ends when GLib has nothing ready.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done && done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Checks once more after the deadline, as the condition may have come true during the last
  // sleep. Without a condition, waiting out the time counts as success.
  return done ? done() : true;
}

void DialogTest::SetUp() {
  ASSERT_NE(nullptr, getenv("DISPLAY"));
  DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  DuiLib::CPaintManagerUI::SetResourcePath(CStringW(BROWSER_BIN_DIR "/Skin/"));
}

void DialogTest::TearDown() {
  // Destroying a std::thread that is still joinable ends the process, so a test that stopped early
  // is tidied up here.
  if (worker_.joinable()) worker_.join();
}

void DialogTest::Later(std::function<void(Screen&)> steps) {
  // Assigning over a joinable thread would end the process too, so a second call waits for the
  // first one's steps.
  if (worker_.joinable()) worker_.join();
  worker_ = std::thread([steps] {
    Screen screen;
    steps(screen);
  });
}

}  // namespace dialogtest

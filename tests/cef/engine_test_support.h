// What the engine layer's test binaries share: waiting on the main loop and
// real input through XTest.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <glib.h>

#include <functional>
#include <string>

#include "click_spacing.h"
#include "include/cef_app.h"

namespace enginetest {

// Runs the main loop until done() holds; false once timeout_ms have passed.
inline bool RunUntil(const std::function<bool()>& done, int timeout_ms = 30000) {
  gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

inline Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// A click at a point of X window w.
inline void ClickAt(Window w, int x, int y, unsigned button = 1) {
  Display* d = XDisplay();
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  testsupport::SpaceSingleClick(rx, ry);
  XTestFakeButtonEvent(d, button, True, CurrentTime);
  XTestFakeButtonEvent(d, button, False, CurrentTime);
  XFlush(d);
}

inline void PressKey(KeySym sym) {
  Display* d = XDisplay();
  KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XFlush(d);
}

// The engine's switches in the tests: no proxy, software drawing and, unless
// limit is 0, a renderer process limit.
class TestApp : public CefApp {
 public:
  explicit TestApp(int limit = 2) : limit_(limit) {}
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> line) override {
    if (!type.empty()) return;
    line->AppendSwitch("no-proxy-server");
    line->AppendSwitch("--disable-gpu");
    if (limit_ > 0) line->AppendSwitchWithValue("--renderer-process-limit", std::to_string(limit_));
  }

 private:
  int limit_;
  IMPLEMENT_REFCOUNTING(TestApp);
};

}  // namespace enginetest

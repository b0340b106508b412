// Small helpers for the window tests: a recording window class, a message
// pump with a deadline, XTest input and screen pixels.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include <windows.h>
#include "win32/gtk_bridge.h"

namespace guitest {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Runs the message loop until done() or the deadline; false on timeout.
inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000) {
  DWORD start = GetTickCount();
  MSG m;
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    Sleep(2);
  }
  return true;
}

// Registers a plain window class once per process; true when it is there.
inline bool RegisterTestClass(LPCWSTR name, WNDPROC proc) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

inline Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

inline void MoveMouse(int x, int y) {
  XTestFakeMotionEvent(XDisplay(), -1, x, y, CurrentTime);
  XFlush(XDisplay());
}

inline void Button(unsigned button, bool down) {
  XTestFakeButtonEvent(XDisplay(), button, down, CurrentTime);
  XFlush(XDisplay());
}

inline void Key(KeySym sym, bool down) {
  XTestFakeKeyEvent(XDisplay(), XKeysymToKeycode(XDisplay(), sym), down, CurrentTime);
  XFlush(XDisplay());
}

// The colour of a screen pixel as COLORREF.
inline COLORREF ScreenPixel(int x, int y) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, x, y, 1, 1);
  if (!pb) return CLR_INVALID;
  const guchar* p = gdk_pixbuf_get_pixels(pb);
  COLORREF c = RGB(p[0], p[1], p[2]);
  g_object_unref(pb);
  return c;
}

}  // namespace guitest

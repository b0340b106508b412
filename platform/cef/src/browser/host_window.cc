// Placing a view in a window of the Windows layer. A view with a parent
// becomes a child window there (WS_CHILD); without one it gets a top-level
// window of the layer's own ("CefBrowserWindow"), shown only with
// WS_VISIBLE, which the application may leave hidden and move the view out
// of with SetParent. Either way the handle is the view's own child window:
// its X11 id, stable across SetParent.
#include "browser_impl.h"

#include <windows.h>

#include "win32/gtk_bridge.h"

namespace cef_internal {

namespace {

const char16_t kHolderClass[] = u"CefBrowserWindow";

// The holder keeps its one child (the view) filling its client area.
LRESULT CALLBACK HolderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SIZE) {
    HWND child = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (child && IsWindow(child) && GetParent(child) == hwnd)
      MoveWindow(child, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void RegisterHolderClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = HolderProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHolderClass;
  RegisterClassExW(&wc);
  done = true;
}

bool Usable(int v) { return v != int(CW_USEDEFAULT) && v > 0; }

}  // namespace

HostWindow AttachToHostWindow(GtkWidget* view, const CefWindowInfo& info) {
  HostWindow host;
  bool visible = (info.style & WS_VISIBLE) != 0;
  if (info.parent_window && IsWindow(info.parent_window) && (info.style & WS_CHILD)) {
    host.hwnd = Win32AdoptWidget(view, info.parent_window, info.x, info.y, info.width, info.height);
    if (host.hwnd && !visible) ShowWindow(host.hwnd, SW_HIDE);
    if (host.hwnd) return host;
  }
  // A top-level window of its own, owned by parent_window if there is one.
  RegisterHolderClass();
  int w = Usable(info.width) ? info.width : 800;
  int h = Usable(info.height) ? info.height : 600;
  DWORD style = (info.style & ~(WS_CHILD | WS_VISIBLE)) | WS_CLIPCHILDREN;
  if (!(style & (WS_POPUP | WS_CAPTION))) style |= WS_OVERLAPPEDWINDOW;
  CefString title(&const_cast<CefWindowInfo&>(info).window_name);
  HWND parent = info.parent_window && IsWindow(info.parent_window) ? info.parent_window : nullptr;
  HWND holder = CreateWindowExW(info.ex_style, kHolderClass, title.c_str(), style,
                                info.x == int(CW_USEDEFAULT) ? CW_USEDEFAULT : info.x, info.y, w, h, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!holder) return host;
  RECT client{};
  GetClientRect(holder, &client);
  host.holder_hwnd = holder;
  host.hwnd = Win32AdoptWidget(view, holder, 0, 0, client.right, client.bottom);
  SetWindowLongPtrW(holder, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host.hwnd));
  if (visible) ShowWindow(holder, SW_SHOWNORMAL);
  return host;
}

void ReleaseHostWindow(GtkWidget*, HostWindow& host) {
  if (host.hwnd && IsWindow(host.hwnd)) DestroyWindow(host.hwnd);
  if (host.holder_hwnd && IsWindow(host.holder_hwnd)) DestroyWindow(host.holder_hwnd);
  host = HostWindow();
}

HWND RootWindowOf(HWND hwnd) {
  HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  return root ? root : hwnd;
}

}  // namespace cef_internal

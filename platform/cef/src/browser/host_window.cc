// Placing a view in a window. A view given a parent becomes a child window
// of the Windows layer there; without one it gets a top-level window of its
// own. Its handle is its X11 window id.
#include <gdk/gdkx.h>

#include "browser_impl.h"

#ifdef CEF_HAVE_GTK_BRIDGE
#include "win32/gtk_bridge.h"
#endif

namespace cef_internal {

namespace {
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;

HWND NativeHandleOf(GtkWidget* widget) {
  gtk_widget_realize(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !GDK_IS_X11_WINDOW(window)) return nullptr;
  gdk_window_ensure_native(window);
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(gdk_x11_window_get_xid(window)));
}
}  // namespace

HostWindow AttachToHostWindow(GtkWidget* view, const CefWindowInfo& info) {
  HostWindow host;
  int w = info.width > 0 && info.width < 0x40000000 ? info.width : 800;
  int h = info.height > 0 && info.height < 0x40000000 ? info.height : 600;
  bool visible = (info.style & kVisible) || info.style == 0;
#ifdef CEF_HAVE_GTK_BRIDGE
  if (info.parent_window && (info.style & kChild)) {
    host.hwnd = Win32AdoptChildWidget(info.parent_window, view, info.x, info.y, w, h, visible);
    if (host.hwnd) return host;
  }
#endif
  // A window of its own.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  CefString title(&const_cast<CefWindowInfo&>(info).window_name);
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(window), title.ToString().c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), w, h);
  if (info.x > INT_MIN + 1 && info.x != int(0x80000000)) gtk_window_move(GTK_WINDOW(window), info.x, info.y);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  gtk_widget_realize(window);
  host.holder = window;
  host.hwnd = NativeHandleOf(view);
  if (visible) gtk_widget_show(window);
  return host;
}

void ReleaseHostWindow(GtkWidget* view, HostWindow& host) {
#ifdef CEF_HAVE_GTK_BRIDGE
  if (!host.holder && host.hwnd) Win32ReleaseChildWidget(host.hwnd);
#endif
  if (host.holder) gtk_widget_destroy(host.holder);
  host = HostWindow();
}

HWND RootWindowOf(HWND hwnd) {
#ifdef CEF_HAVE_GTK_BRIDGE
  return Win32RootWindowOf(hwnd);
#else
  return hwnd;
#endif
}

}  // namespace cef_internal

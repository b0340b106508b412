// WM_PAINT from the GTK draw handler: BeginPaint hands out a DC over the
// cairo context GTK is drawing with.
#include "user_internal.h"
#include "win32/gdi_bridge.h"

// Used until the drawing code is linked in.
__attribute__((weak)) HDC Win32CreateCairoDC(cairo_t*, int, int) { return nullptr; }
__attribute__((weak)) void Win32ReleaseCairoDC(HDC) {}

using namespace win32;

namespace {
// What lies under a DC made outside a GTK draw. The table owns both until EndPaint finds them by
// DC.
struct OffscreenPaint {
  cairo_surface_t* surface;
  cairo_t* cr;
};
std::map<HDC, OffscreenPaint>& Offscreen() {
  static auto* m = new std::map<HDC, OffscreenPaint>();
  return *m;
}

// Turns a GTK draw into WM_PAINT. The data is the window's handle as a number, not a pointer, so a
// draw that comes after the window has gone finds nothing and stops.
gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto w = GetWnd(HandleOf((uint32_t)(uintptr_t)data));
  if (!w || w->destroying) return FALSE;
  // A GtkLayout draws through more than one GdkWindow; the content is on the bin window, so the
  // others send no WM_PAINT.
  if (GTK_IS_LAYOUT(widget) && !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(GTK_LAYOUT(widget))))
    return FALSE;
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return FALSE;
  cairo_save(cr);
  // Set just for the length of the call: it tells BeginPaint that a real draw is on, and the
  // context belongs to GTK afterwards.
  w->paintCr = cr;
  w->paintRect = RECT{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height};
  CallProc(w, WM_PAINT, 0, 0);
  if (w->paintDc) {  // the procedure did not call EndPaint
    Win32ReleaseCairoDC(w->paintDc);
    w->paintDc = nullptr;
  }
  w->paintCr = nullptr;
  w->invalid = RECT{};
  // Undoes the procedure's clip and transform changes before the children draw with the same
  // context.
  cairo_restore(cr);
  return FALSE;  // the children draw over it
}
}  // namespace

namespace win32 {
void ConnectPaint(const std::shared_ptr<Wnd>& w, GtkWidget* widget) {
  g_signal_connect(widget, "draw", G_CALLBACK(OnDraw), (gpointer)(uintptr_t)(uint32_t)(uintptr_t)w->hwnd);
}
}  // namespace win32

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return nullptr;
  if (!ps) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  HDC dc = nullptr;
  // A second BeginPaint within one draw, before EndPaint, takes the scratch surface, as the window
  // holds one paint DC at a time.
  if (w->paintCr && !w->paintDc) {
    dc = Win32CreateCairoDC(w->paintCr, width, height);
    w->paintDc = dc;
    ps->rcPaint = w->paintRect;
  } else {
    // Outside a GTK draw (a WM_PAINT sent by hand): a DC over a scratch
    // surface, so the painting code runs and nothing shows.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width > 0 ? width : 1, height > 0 ? height : 1);
    cairo_t* cr = cairo_create(s);
    dc = Win32CreateCairoDC(cr, width, height);
    // Without a DC there is nothing for EndPaint to look up, so the surface is freed at once.
    if (dc) Offscreen()[dc] = OffscreenPaint{s, cr};
    else cairo_destroy(cr), cairo_surface_destroy(s);
    ps->rcPaint = RECT{0, 0, width, height};
  }
  ps->hdc = dc;
  // A zero answer to WM_ERASEBKGND means the background was not erased, and fErase leaves that to
  // the painter.
  ps->fErase = dc && !SendMessageW(hwnd, WM_ERASEBKGND, (WPARAM)dc, 0);
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  auto w = GetWnd(hwnd);
  // Cleared so that OnDraw does not release the same DC a second time.
  if (w && w->paintDc == ps->hdc) w->paintDc = nullptr;
  // The DC goes before the cairo context and surface it draws on.
  if (ps->hdc) Win32ReleaseCairoDC(ps->hdc);
  auto it = Offscreen().find(ps->hdc);
  if (it != Offscreen().end()) {
    cairo_destroy(it->second.cr);
    cairo_surface_destroy(it->second.surface);
    Offscreen().erase(it);
  }
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL) {
  if (!hwnd) {
    for (auto& w : AllWindows())
      if (w->kind == WndKind::TopLevel) InvalidateRect(w->hwnd, nullptr, TRUE);
    return TRUE;
  }
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  GtkWidget* g = w->layout ? w->layout : w->widget;
  RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  RECT r = client;
  // A rectangle wholly outside the client area leaves nothing to redraw, which still counts as
  // success.
  if (rect && !IntersectRect(&r, rect, &client)) return TRUE;
  // One bounding rectangle is kept, not a region: 0,0,10,10 and 20,20,30,30 become 0,0,30,30.
  UnionRect(&w->invalid, &w->invalid, &r);
  if (g) gtk_widget_queue_draw_area(g, r.left, r.top, r.right - r.left, r.bottom - r.top);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  w->invalid = RECT{};
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid;
  return !IsRectEmpty(&w->invalid);
}

// Paints now instead of at the next frame: GTK draws, OnDraw sends WM_PAINT and the invalid area
// is cleared. An unmapped window or an empty area is skipped.
BOOL UpdateWindow(HWND hwnd) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  GtkWidget* g = w->gtkWindow ? w->gtkWindow : w->widget;
  if (g && gtk_widget_get_mapped(g) && !IsRectEmpty(&w->invalid)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gtk_widget_get_window(g), TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (hwnd && !GetWndOrFail(hwnd)) return FALSE;
  // Comes before the update, since UpdateWindow does nothing while the invalid area is empty. A
  // null window reaches the top-level windows here but gets no immediate update.
  if (flags & (RDW_INVALIDATE | RDW_ERASE | RDW_FRAME)) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) != 0);
  if (hwnd && (flags & RDW_UPDATENOW)) UpdateWindow(hwnd);
  return TRUE;
}

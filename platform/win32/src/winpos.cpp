// Placement: position, size, z-order, show state, regions, monitors and
// rectangles. The show state is the layer's own and changes synchronously
// (with WM_SIZE), also when no window manager runs.
#include <gdk/gdkx.h>

#include <algorithm>

#include "kernel_internal.h"
#include "user_internal.h"

// From the drawing code, when it is linked in.
bool Win32RegionToRects(HRGN region, std::vector<RECT>* rects) __attribute__((weak));
// A weak function that is not linked in has a null address, so callers test the name itself before
// they call it.
BOOL DeleteObject(HGDIOBJ object) __attribute__((weak));

namespace win32 {
namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Without a window manager nobody takes an iconified window off the screen.
bool WindowManagerRunning() {
  // A non-X11 screen counts as managed. On X11, GDK reports the name "unknown" when it finds no
  // window manager.
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return true;
  return g_strcmp0(gdk_x11_screen_get_window_manager_name(screen), "unknown") != 0;
}

// Turns the current show state into the wParam of WM_SIZE, so w.show must be up to date before
// this is called.
WPARAM SizeKind(const Wnd& w) {
  switch (w.show) {
    case ShowState::Maximized: return SIZE_MAXIMIZED;
    case ShowState::Minimized: return SIZE_MINIMIZED;
    default: return SIZE_RESTORED;
  }
}

// Moves and sizes a top-level's GtkWindow to r (screen coordinates).
void ApplyTopLevelRect(const std::shared_ptr<Wnd>& w, const RECT& r) {
  if (!w->gtkWindow) return;
  // These three fields tell OnConfigure which rectangle was asked for and when, so that configure
  // events from before the request took effect do not overwrite w->rect. GTK demands a size of at
  // least 1 by 1, hence the clamping in the resize call.
  w->configurePending = true;
  w->configureWanted = r;
  w->configureAt = NowMs();
  gtk_window_move(GTK_WINDOW(w->gtkWindow), r.left, r.top);
  gtk_window_resize(GTK_WINDOW(w->gtkWindow), Width(r) > 0 ? Width(r) : 1, Height(r) > 0 ? Height(r) : 1);
}

// Sets the rectangle and tells the window, as Windows does after a move.
void SetRectAndNotify(const std::shared_ptr<Wnd>& w, const RECT& r, bool apply) {
  RECT old = w->rect;
  // Stored before any message goes out, so a handler that asks for the window's rectangle already
  // gets the new one.
  w->rect = r;
  if (apply) {
    if (w->kind == WndKind::TopLevel) ApplyTopLevelRect(w, r);
    else PlaceChildWidget(w.get());
  }
  WINDOWPOS wp{w->hwnd, nullptr, r.left, r.top, Width(r), Height(r), 0};
  // The flags are worked out from the old and new rectangles and also decide which messages
  // follow. Moving a 300 by 200 window from (10, 10) to (50, 10) sets only SWP_NOSIZE, so WM_MOVE
  // is sent and WM_SIZE is not.
  if (old.left == r.left && old.top == r.top) wp.flags |= SWP_NOMOVE;
  if (Width(old) == Width(r) && Height(old) == Height(r)) wp.flags |= SWP_NOSIZE;
  CallProc(w, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
  if (!(wp.flags & SWP_NOMOVE)) CallProc(w, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (!(wp.flags & SWP_NOSIZE)) CallProc(w, WM_SIZE, SizeKind(*w), MAKELPARAM(Width(r), Height(r)));
}

// Switches a top-level between normal, maximised and minimised and sends WM_SIZE before returning,
// without waiting for the window manager. Children are ignored, and asking for the current state
// sends nothing.
void ChangeShowState(const std::shared_ptr<Wnd>& w, ShowState to) {
  if (w->kind != WndKind::TopLevel || w->show == to) return;
  ShowState from = w->show;
  // Starts the one-second period in which OnWindowState ignores reports, which may still describe
  // the state before this change.
  w->showChangedAt = NowMs();
  // Saved only when leaving the normal state. A window at 100..500 that is maximised and then
  // minimised therefore still has 100..500 here, not the maximised rectangle.
  if (from == ShowState::Normal) w->normalRect = w->rect;
  w->show = to;
  w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  GtkWindow* gw = GTK_WINDOW(w->gtkWindow);
  if (to == ShowState::Minimized) {
    // Remembered so that SW_RESTORE can go back to maximised. w->rect is left alone while
    // minimised; the restore below relies on that.
    w->restoreToMaximized = from == ShowState::Maximized;
    w->style |= WS_MINIMIZE;
    gtk_window_iconify(gw);
    // Out of sight as on Windows; restoring moves it back to its rectangle.
    if (!WindowManagerRunning()) gtk_window_move(gw, -32000, -32000);
    CallProc(w, WM_SIZE, SIZE_MINIMIZED, 0);
    if (GetActiveWindow() == w->hwnd) ActivateTopLevel(nullptr, false);
    return;
  }
  if (from == ShowState::Minimized) gtk_window_deiconify(gw);
  if (to == ShowState::Maximized) {
    w->style |= WS_MAXIMIZE;
    RECT work = WorkAreaFor(w->normalRect);
    MINMAXINFO mmi{};
    mmi.ptMaxSize = POINT{Width(work), Height(work)};
    mmi.ptMaxPosition = POINT{work.left, work.top};
    mmi.ptMaxTrackSize = POINT{32767, 32767};
    CallProc(w, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
    RECT r{work.left, work.top, work.left + Width(work), work.top + Height(work)};
    gtk_window_maximize(gw);
    RECT old = w->rect;
    w->rect = r;
    ApplyTopLevelRect(w, r);
    // WM_MOVE depends on a changed corner, but WM_SIZE is sent even if the size is the same,
    // because its wParam carries the new state.
    if (old.left != r.left || old.top != r.top) CallProc(w, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    CallProc(w, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(Width(r), Height(r)));
  } else {
    gtk_window_unmaximize(gw);
    // Back to the normal rectangle, also from a minimise that followed a maximise.
    bool wasMaximized = from == ShowState::Maximized || (from == ShowState::Minimized && w->restoreToMaximized);
    // A window minimised from normal still has its own rectangle in w->rect. One that was
    // maximised has the work area there, so normalRect is used instead. restoreToMaximized is not
    // cleared after a restore and means something only together with the minimised state.
    RECT r = wasMaximized ? w->normalRect : w->rect;
    RECT old = w->rect;
    w->rect = r;
    ApplyTopLevelRect(w, r);
    if (old.left != r.left || old.top != r.top) CallProc(w, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(r), Height(r)));
  }
}

GdkMonitor* MonitorAt(int index) {
  GdkDisplay* d = gdk_display_get_default();
  return d ? gdk_display_get_monitor(d, index) : nullptr;
}

// Gives a monitor's whole area and the part left free by panels. Without a monitor at that index
// both become 1024 by 768 at the origin, so callers always get a usable rectangle.
void MonitorRects(int index, RECT* full, RECT* work) {
  GdkMonitor* m = MonitorAt(index);
  if (!m) {
    *full = *work = RECT{0, 0, 1024, 768};
    return;
  }
  GdkRectangle g, a;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &a);
  *full = RECT{g.x, g.y, g.x + g.width, g.y + g.height};
  *work = RECT{a.x, a.y, a.x + a.width, a.y + a.height};
}

int MonitorCount() {
  GdkDisplay* d = gdk_display_get_default();
  int n = d ? gdk_display_get_n_monitors(d) : 0;
  // At least one monitor is always reported, which matches the fallback rectangle in MonitorRects
  // and lets loops over the monitors run at least once.
  return n > 0 ? n : 1;
}

// Falls back to index 0 when there is no display or no monitor is marked as primary.
int PrimaryIndex() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return 0;
  GdkMonitor* p = gdk_display_get_primary_monitor(d);
  for (int i = 0; p && i < gdk_display_get_n_monitors(d); ++i)
    if (gdk_display_get_monitor(d, i) == p) return i;
  return 0;
}

// Returns the monitor that contains pt, or else the one with the smallest squared distance to it;
// inside tells the two cases apart. On a tie the lower index wins.
int NearestMonitor(POINT pt, bool* inside) {
  int best = PrimaryIndex();
  long bestDist = -1;
  *inside = false;
  for (int i = 0; i < MonitorCount(); ++i) {
    RECT f, w;
    MonitorRects(i, &f, &w);
    if (PtInRect(&f, pt)) {
      *inside = true;
      return i;
    }
    // Right and bottom edges lie outside the rectangle, hence the + 1. For a monitor covering
    // 0..1920 by 0..1080, the point (1920, 500) has dx = 1 and dy = 0, and the point (2000, 500)
    // has dx = 81.
    long dx = pt.x < f.left ? f.left - pt.x : pt.x >= f.right ? pt.x - f.right + 1 : 0;
    long dy = pt.y < f.top ? f.top - pt.y : pt.y >= f.bottom ? pt.y - f.bottom + 1 : 0;
    long d = dx * dx + dy * dy;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

// The index is shifted by one so that monitor 0 does not become a null handle. GetMonitorInfoW
// subtracts it again.
HMONITOR MonitorHandle(int index) { return (HMONITOR)(uintptr_t)(index + 1); }

}  // namespace

void PlaceChildWidget(Wnd* w) {
  if (!w->widget || !w->gtkParent) return;
  int width = Width(w->rect), height = Height(w->rect);
  // Negative sizes become 0 because GTK reads -1 as "no size requested" and would use the widget's
  // natural size.
  gtk_widget_set_size_request(w->widget, width > 0 ? width : 0, height > 0 ? height : 0);
  gtk_layout_move(GTK_LAYOUT(w->gtkParent), w->widget, w->rect.left, w->rect.top);
}

// Adds up the rectangles from the window to its outermost parent, since a child's rectangle is
// relative to its parent and a top-level's to the screen. A child at (10, 20) in a top-level at
// (100, 200) gives (110, 220).
bool ScreenOrigin(Wnd* w, int* x, int* y) {
  int ox = 0, oy = 0;
  for (auto cur = GetWnd(w->hwnd); cur; cur = GetWnd(cur->parent)) {
    ox += cur->rect.left;
    oy += cur->rect.top;
    if (!cur->parent) break;
  }
  *x = ox;
  *y = oy;
  return true;
}

// The centre of r picks the monitor. If it lies off every monitor, the nearest one is used.
RECT WorkAreaFor(const RECT& r) {
  bool inside;
  POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  RECT full, work;
  MonitorRects(NearestMonitor(c, &inside), &full, &work);
  return work;
}

// Takes over a position and size reported by GTK. While a request of our own is pending, a
// different rectangle is dropped for the first 1000 ms; a matching one, or one that comes later,
// ends the wait and is accepted.
void OnConfigure(const std::shared_ptr<Wnd>& w, int x, int y, int width, int height) {
  RECT r{x, y, x + width, y + height};
  if (w->configurePending) {
    bool match = EqualRect(&r, &w->configureWanted);
    if (!match && NowMs() - w->configureAt < 1000) return;  // an older request still settling
    w->configurePending = false;
  }
  // Keeps the off-screen position of a minimised window, -32000, out of w->rect, which restoring
  // needs unchanged.
  if (w->show == ShowState::Minimized) return;
  if (EqualRect(&r, &w->rect)) return;
  SetRectAndNotify(w, r, false);
}

void OnWindowState(const std::shared_ptr<Wnd>& w, GdkWindowState state) {
  // Our own changes come back later from the window manager: trust them
  // only once ours have settled.
  if (NowMs() - w->showChangedAt < 1000) return;
  // Iconified is tested first, so a window with both bits set counts as minimised.
  ShowState to = (state & GDK_WINDOW_STATE_ICONIFIED)   ? ShowState::Minimized
                 : (state & GDK_WINDOW_STATE_MAXIMIZED) ? ShowState::Maximized
                                                        : ShowState::Normal;
  if (to == w->show) return;
  ShowState from = w->show;
  if (from == ShowState::Normal) w->normalRect = w->rect;
  w->show = to;
  w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
  if (to == ShowState::Maximized) w->style |= WS_MAXIMIZE;
  if (to == ShowState::Minimized) w->style |= WS_MINIMIZE;
  if (to == ShowState::Minimized) w->restoreToMaximized = from == ShowState::Maximized;
  // Only the state is handled here. The size sent is the one in w->rect; a new rectangle arrives
  // separately through OnConfigure.
  CallProc(w, WM_SIZE, SizeKind(*w), to == ShowState::Minimized ? 0 : MAKELPARAM(Width(w->rect), Height(w->rect)));
}

// Cuts the widget to the window's region. A null region removes the shape, so the full rectangle
// shows again.
void ApplyRegion(Wnd* w) {
  GtkWidget* target = w->gtkWindow ? w->gtkWindow : w->widget;
  if (!target) return;
  if (!w->region) {
    gtk_widget_shape_combine_region(target, nullptr);
    return;
  }
  if (!Win32RegionToRects) return;  // no drawing code linked: keep the region stored
  std::vector<RECT> rects;
  if (!Win32RegionToRects(w->region, &rects)) return;
  cairo_region_t* region = cairo_region_create();
  for (auto& r : rects) {
    cairo_rectangle_int_t c{r.left, r.top, Width(r), Height(r)};
    cairo_region_union_rectangle(region, &c);
  }
  gtk_widget_shape_combine_region(target, region);
  // GTK keeps a copy of its own, so the local region is released here.
  cairo_region_destroy(region);
}

}  // namespace win32

using namespace win32;

// Works in a fixed order: z-order, then rectangle, then frame, then visibility. A window that is
// moved and shown in one call therefore appears at its new place.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = GetWnd(hwnd);
  if (!w) {
    // Another process's window (a window handle is valid everywhere).
    if (MaybeForeign(hwnd) && ForeignSetPosition((uintptr_t)hwnd, x, y, cx, cy, flags)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      // The topmost state is kept in w->topmost, in the extended style and in GTK's keep-above
      // hint, and the three must change together. Becoming topmost also raises the window; losing
      // it leaves the order alone.
      bool top = insertAfter == HWND_TOPMOST;
      w->topmost = top;
      if (top) w->exStyle |= WS_EX_TOPMOST;
      else w->exStyle &= ~WS_EX_TOPMOST;
      if (w->gtkWindow) gtk_window_set_keep_above(GTK_WINDOW(w->gtkWindow), top);
      if (top) BringWindowToTop(hwnd);
    } else if (insertAfter == HWND_TOP) {
      BringWindowToTop(hwnd);
    } else if (insertAfter == HWND_BOTTOM) {
      GtkWidget* g = w->gtkWindow ? w->gtkWindow : w->widget;
      if (g && gtk_widget_get_window(g)) gdk_window_lower(gtk_widget_get_window(g));
      if (auto p = GetWnd(w->parent)) {
        // A parent's child list runs from top to bottom: the end is the lowest window, and
        // BringWindowToTop inserts at the front. WindowFromPoint relies on this order.
        auto& c = p->children;
        c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
        c.push_back(hwnd);
      }
    }
  }
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    // Right and bottom come first because Width and Height still need the old left and top. With
    // 10..110 and x = 50, right becomes 150; setting left first would shrink the width to 60.
    r.right = x + Width(r);
    r.bottom = y + Height(r);
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    // Measured from the left and top that may just have been moved. Negative sizes become 0.
    r.right = r.left + (cx > 0 ? cx : 0);
    r.bottom = r.top + (cy > 0 ? cy : 0);
  }
  if (!EqualRect(&r, &w->rect)) {
    WINDOWPOS wp{hwnd, insertAfter, r.left, r.top, Width(r), Height(r), flags};
    // The handler may edit wp, for example to enforce a minimum size, so the rectangle is read
    // back from it before it is applied. An unchanged rectangle sends no messages at all.
    CallProc(w, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
    r = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    SetRectAndNotify(w, r, true);
  }
  if (flags & SWP_FRAMECHANGED) {
    // The handler works on a copy, so whatever it writes there does not alter the window's
    // rectangle.
    RECT nc = w->rect;
    CallProc(w, WM_NCCALCSIZE, FALSE, (LPARAM)&nc);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, flags & SWP_NOACTIVATE ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER is needed because a null insertAfter equals HWND_TOP and would raise the window.
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

// Returns whether the window was visible before the call, not whether the call worked, so FALSE is
// also the normal result of showing a hidden window.
BOOL ShowWindow(HWND hwnd, int cmd) {
  auto w = GetWnd(hwnd);
  if (!w) {
    RECT r;
    bool visible = false;
    if (MaybeForeign(hwnd) && ForeignWindowRect((uintptr_t)hwnd, &r, &visible)) {
      // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; only the
      // visibility changes.
      ForeignSetPosition((uintptr_t)hwnd, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | (cmd == SW_HIDE ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
      return visible;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  BOOL wasVisible = w->visible;
  GtkWidget* g = w->gtkWindow ? w->gtkWindow : w->widget;
  if (cmd == SW_HIDE) {
    if (!w->visible) return FALSE;
    CallProc(w, WM_SHOWWINDOW, FALSE, 0);
    // Marked hidden before focus and activation move on, so code that runs during those changes
    // already sees the window as hidden.
    w->visible = false;
    w->style &= ~WS_VISIBLE;
    if (g) gtk_widget_hide(g);
    HWND f = GetFocus();
    // Focus must not stay inside a hidden window, so it goes to the parent if the window or one of
    // its descendants had it.
    if (f == hwnd || IsChild(hwnd, f)) SetFocus(w->parent);
    if (w->kind == WndKind::TopLevel && GetActiveWindow() == hwnd) {
      // An owned window (a menu, a dialog) hands the activation back to its owner.
      if (IsWindowVisible(w->owner) && IsWindowEnabled(w->owner)) SetActiveWindow(w->owner);
      else ActivateTopLevel(nullptr, false);
    }
    return wasVisible;
  }
  if (cmd < 0 || cmd > SW_FORCEMINIMIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!w->visible) {
    CallProc(w, WM_SHOWWINDOW, TRUE, 0);
    w->visible = true;
    w->style |= WS_VISIBLE;
    if (g) gtk_widget_show(g);
    // Without a window manager nothing keeps a topmost window (a menu) above.
    if (w->topmost && g && gtk_widget_get_window(g)) gdk_window_raise(gtk_widget_get_window(g));
  }
  // Children are only shown or hidden. Show states and activation belong to top-levels.
  if (w->kind != WndKind::TopLevel) return wasVisible;
  bool activate = true;
  switch (cmd) {
    case SW_SHOWMAXIMIZED: ChangeShowState(w, ShowState::Maximized); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      ChangeShowState(w, ShowState::Minimized);
      activate = false;
      break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
      // SW_RESTORE brings back a window minimised from maximised as maximised. SW_SHOWNORMAL on
      // the same window goes straight to normal, and ChangeShowState then uses normalRect.
      if (w->show == ShowState::Minimized && w->restoreToMaximized && cmd == SW_RESTORE)
        ChangeShowState(w, ShowState::Maximized);
      else
        ChangeShowState(w, ShowState::Normal);
      break;
    case SW_SHOWNA:
    case SW_SHOWNOACTIVATE: activate = false; break;
    // SW_SHOW ends up here: the state stays as it is and the window is activated.
    default: break;
  }
  if (activate && !(w->exStyle & WS_EX_NOACTIVATE)) SetActiveWindow(hwnd);
  return wasVisible;
}

BOOL IsIconic(HWND hwnd) {
  auto w = GetWnd(hwnd);
  return w && w->show == ShowState::Minimized;
}

BOOL IsZoomed(HWND hwnd) {
  auto w = GetWnd(hwnd);
  return w && w->show == ShowState::Maximized;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  auto w = GetWnd(hwnd);
  if (!w) {
    if (rect && MaybeForeign(hwnd) && ForeignWindowRect((uintptr_t)hwnd, rect, nullptr)) return TRUE;
    SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int x, y;
  // The corner comes from the parent chain, the size from the window itself. A minimised window
  // reports the rectangle it had before, as w->rect is not changed by minimising.
  ScreenOrigin(w.get(), &x, &y);
  *rect = RECT{x, y, x + Width(w->rect), y + Height(w->rect)};
  return TRUE;
}

// The client area is as large as the window, with its corner at (0, 0), because no frame is
// subtracted anywhere in this layer's rectangles.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  auto w = GetWnd(hwnd);
  if (!w) {
    if (rect && MaybeForeign(hwnd) && ForeignWindowRect((uintptr_t)hwnd, rect, nullptr)) {
      *rect = RECT{0, 0, rect->right - rect->left, rect->bottom - rect->top};
      return TRUE;
    }
    SetLastError(rect ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = RECT{0, 0, Width(w->rect), Height(w->rect)};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
  auto w = GetWndOrFail(hwnd);
  if (!w || !pt) return FALSE;
  int x, y;
  ScreenOrigin(w.get(), &x, &y);
  pt->x += x;
  pt->y += y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
  auto w = GetWndOrFail(hwnd);
  if (!w || !pt) return FALSE;
  int x, y;
  ScreenOrigin(w.get(), &x, &y);
  pt->x -= x;
  pt->y -= y;
  return TRUE;
}

// A null window stands for the screen, with origin (0, 0). From a window at (100, 50) to one at
// (30, 20), each point moves by (70, 30). The shift is returned packed, x in the low word; 0 can
// mean an unknown window as well as no shift.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  int fx = 0, fy = 0, tx = 0, ty = 0;
  if (from) {
    auto w = GetWndOrFail(from);
    if (!w) return 0;
    ScreenOrigin(w.get(), &fx, &fy);
  }
  if (to) {
    auto w = GetWndOrFail(to);
    if (!w) return 0;
    ScreenOrigin(w.get(), &tx, &ty);
  }
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += fx - tx;
    points[i].y += fy - ty;
  }
  return MAKELONG(fx - tx, fy - ty);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  auto w = GetWndOrFail(hwnd);
  if (!w || !wp) return FALSE;
  wp->flags = w->show == ShowState::Minimized && w->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  wp->showCmd = w->show == ShowState::Maximized   ? SW_SHOWMAXIMIZED
                : w->show == ShowState::Minimized ? SW_SHOWMINIMIZED
                : w->visible                      ? SW_SHOWNORMAL
                                                  : SW_HIDE;
  wp->ptMinPosition = POINT{-1, -1};
  wp->ptMaxPosition = POINT{-1, -1};
  // normalRect is only filled in when the normal state is left, so in that state the live
  // rectangle is the right one.
  wp->rcNormalPosition = w->show == ShowState::Normal ? w->rect : w->normalRect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  auto w = GetWndOrFail(hwnd);
  if (!w || !wp) return FALSE;
  const RECT& r = wp->rcNormalPosition;
  // A maximised window stays where it is and only remembers the rectangle, which is used when it
  // returns to normal. This comes before ShowWindow, so that a change of state finds the new
  // value.
  if (w->show == ShowState::Normal) MoveWindow(hwnd, r.left, r.top, Width(r), Height(r), TRUE);
  else w->normalRect = r;
  ShowWindow(hwnd, (int)wp->showCmd);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  GtkWidget* g = w->gtkWindow ? w->gtkWindow : w->widget;
  if (g && gtk_widget_get_window(g)) gdk_window_raise(gtk_widget_get_window(g));
  if (auto p = GetWnd(w->parent)) {
    auto& c = p->children;
    // Taking the handle out first keeps it from being listed twice in its parent.
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    c.insert(c.begin(), hwnd);
  }
  return TRUE;
}

// Minimises the window; nothing is destroyed.
BOOL CloseWindow(HWND hwnd) { return GetWndOrFail(hwnd) ? (ShowWindow(hwnd, SW_MINIMIZE), TRUE) : FALSE; }

// The rectangle stays as it is, since window and client area have the same size here.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD, BOOL, DWORD) { return rect != nullptr; }
BOOL AdjustWindowRect(LPRECT rect, DWORD, BOOL) { return rect != nullptr; }

// Finds a visible top-level at the point and then goes down through its children. A later hit in
// AllWindows() replaces an earlier one, but a topmost hit ends the search.
HWND WindowFromPoint(POINT pt) {
  HWND found = nullptr;
  for (auto& w : AllWindows()) {
    if (w->kind != WndKind::TopLevel || !w->visible || !PtInRect(&w->rect, pt)) continue;
    found = w->hwnd;
    // The deepest visible child under the point.
    for (bool deeper = true; deeper;) {
      deeper = false;
      auto cur = GetWnd(found);
      for (HWND c : cur->children) {
        RECT r;
        auto cw = GetWnd(c);
        if (cw && cw->visible && GetWindowRect(c, &r) && PtInRect(&r, pt)) {
          found = c;
          deeper = true;
          break;
        }
      }
    }
    if (w->topmost) break;
  }
  return found;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF, BYTE alpha, DWORD flags) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  // Scales 0..255 to GTK's 0.0..1.0, so 255 is fully opaque and 51 gives 0.2.
  if ((flags & LWA_ALPHA) && w->gtkWindow) gtk_widget_set_opacity(w->gtkWindow, alpha / 255.0);
  return TRUE;
}

// A null region removes the shape. A caller must not delete a region after handing it over, since
// a later call with a different one deletes it here. Passing the same handle again keeps it alive.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return 0;
  // The window owns the region from now on, as on Windows.
  if (w->region && w->region != region && DeleteObject) DeleteObject(w->region);
  w->region = region;
  ApplyRegion(w.get());
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

// The flags matter only when the point is on no monitor; without one of the two tested here the
// nearest monitor is returned.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  bool inside;
  int i = NearestMonitor(pt, &inside);
  if (!inside && flags == MONITOR_DEFAULTTONULL) return nullptr;
  if (!inside && flags == MONITOR_DEFAULTTOPRIMARY) i = PrimaryIndex();
  return MonitorHandle(i);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) return MonitorHandle(PrimaryIndex());
  // The centre decides, not the overlap. A rectangle from x = 1700 to 2300 has its centre at 2000
  // and belongs to a second monitor that starts at 1920.
  POINT c{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2};
  return MonitorFromPoint(c, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorHandle(PrimaryIndex());
  if (IsIconic(hwnd)) {
    auto w = GetWnd(GetAncestor(hwnd, GA_ROOT));
    // A minimised window is judged by the rectangle it has in the normal state.
    if (w) r = w->normalRect;
  }
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // Undoes the shift made in MonitorHandle. A null handle gives -1 and is refused by the range
  // check.
  int i = (int)(uintptr_t)monitor - 1;
  if (!info || i < 0 || i >= MonitorCount()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MonitorRects(i, &info->rcMonitor, &info->rcWork);
  info->dwFlags = i == PrimaryIndex() ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}

int GetSystemMetrics(int index) {
  RECT full, work;
  MonitorRects(PrimaryIndex(), &full, &work);
  switch (index) {
    case SM_CXSCREEN: return Width(full);
    case SM_CYSCREEN: return Height(full);
    case SM_CXFULLSCREEN: return Width(work);
    case SM_CYFULLSCREEN: return Height(work);
    case SM_CXMAXIMIZED: return Width(work);
    case SM_CYMAXIMIZED: return Height(work);
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
      // The virtual screen is the smallest rectangle around all monitors. With 1920 by 1080 at the
      // origin and 1280 by 1024 at x = 1920 it is 3200 wide and 1080 high.
      RECT u = full;
      for (int i = 0; i < MonitorCount(); ++i) {
        RECT f, wk;
        MonitorRects(i, &f, &wk);
        UnionRect(&u, &u, &f);
      }
      return index == SM_CXVIRTUALSCREEN ? Width(u) : Height(u);
    }
    case SM_CMONITORS: return MonitorCount();
    // From here on the metrics are fixed pixel values that do not follow the GTK theme. An index
    // without a case gives 0.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
  }
  return 0;
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID data, UINT) {
  if (action == SPI_GETWORKAREA && data) {
    RECT full;
    MonitorRects(PrimaryIndex(), &full, static_cast<RECT*>(data));
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
// A null rectangle counts as empty, and so does one whose edges are swapped.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
// Left and top belong to the rectangle, right and bottom do not, so a point on the border between
// two adjoining rectangles is in exactly one of them.
BOOL PtInRect(const RECT* r, POINT pt) {
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// Each side moves, so dx = 5 makes the rectangle 10 wider. Negative values shrink it and can swap
// its edges.
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
// The result is built in a local first, so dst may be the same rectangle as a or b. Rectangles
// that only touch do not intersect, and dst is then set to all zeros.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
// An empty rectangle adds nothing, wherever it lies, and two empty ones give all zeros and FALSE.
// dst may be one of the inputs; GetSystemMetrics uses that to accumulate.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    *dst = IsRectEmpty(b) ? RECT{} : *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(dst);
}
// Compares the edges, so two empty rectangles at different places are not equal, and a null
// pointer equals nothing, not even another null.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

/*
 * Computes a blurred shadow bitmap and shows it in a popup window that trails a parent window.
 * Create connects three sources of change: GTK signals, an X event filter and a hooked window
 * procedure. They lead to Update, either directly or through one idle callback queued by
 * ScheduleUpdate. Update decides whether the shadow may show, rebuilds the bitmap only when the
 * size or a parameter changed, then places the popup below the parent. Detach cuts all these
 * connections and must run before the object goes, since each of them holds a raw pointer to it.
 */
#include "WndShadow.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "win32/gtk_bridge.h"

// ---- the bitmap ----------------------------------------------------------------

ShadowBitmap MakeShadowBitmap(int parentWidth, int parentHeight, const ShadowParams& p) {
  // With a 100x50 parent and default parameters, reach is 5 and the offsets are 5, so the bitmap
  // is 110x60 at (0, 0): the shadow shows only in the 10 pixels right of and below the parent.
  ShadowBitmap b;
  if (parentWidth <= 0 || parentHeight <= 0) return b;
  const int sharp = static_cast<int>(p.sharpness);
  const int reach = p.size + sharp;  // how far the bitmap extends past each side
  b.left = p.xOffset - reach;
  b.top = p.yOffset - reach;
  b.width = parentWidth + 2 * reach;
  b.height = parentHeight + 2 * reach;
  // A negative size can shrink a small parent away: 30 wide with size -20 and sharpness 0 gives
  // -10. Both dimensions become 0, and Update hides the shadow.
  if (b.empty()) {
    b.width = b.height = 0;
    return b;
  }
  b.pixels.assign(static_cast<size_t>(b.width) * b.height, 0);

  // The core (the parent grown by size), in bitmap coordinates. The shadow
  // is that rectangle blurred by `sharpness`: full darkness from `sharpness`
  // inside its edge, half on the edge, nothing `sharpness` outside it.
  const double cx0 = sharp, cy0 = sharp;
  const double cx1 = b.width - sharp, cy1 = b.height - sharp;
  // The parent, in bitmap coordinates.
  const int px0 = -b.left, py0 = -b.top;
  const int px1 = px0 + parentWidth, py1 = py0 + parentHeight;

  const unsigned red = GetRValue(p.color), green = GetGValue(p.color), blue = GetBValue(p.color);
  const unsigned darkness = std::min(p.darkness, 255u);
  for (int y = 0; y < b.height; ++y) {
    // Distances are measured from pixel centres, which keeps opposite edges symmetric.
    const double fy = y + 0.5;
    const double dy = fy < cy0 ? cy0 - fy : (fy > cy1 ? fy - cy1 : 0.0);
    const double iy = std::min(fy - cy0, cy1 - fy);  // depth inside, along y
    const bool besideParent = y >= py0 && y < py1;
    for (int x = 0; x < b.width; ++x) {
      if (besideParent && x >= px0 && x < px1) {  // hidden by the parent
        // Jumps over the covered span: the loop's increment then lands on px1, the first pixel
        // right of the parent. As x is below px1 here, the jump never goes backwards.
        x = px1 - 1;
        continue;
      }
      const double fx = x + 0.5;
      const double dx = fx < cx0 ? cx0 - fx : (fx > cx1 ? fx - cx1 : 0.0);
      // Signed distance to the core's edge: positive outside, negative inside.
      double d;
      // Outside, the straight-line distance to the nearest edge or corner rounds the shadow's
      // corners; inside, the nearest edge counts, as a negative value.
      if (dx > 0 || dy > 0)
        d = std::sqrt(dx * dx + dy * dy);
      else
        d = -std::min(iy, std::min(fx - cx0, cx1 - fx));
      double f;
      // Sharpness 0 gives a hard edge and needs its own branch, since the cosine formula would
      // divide by zero.
      if (sharp == 0)
        f = d <= 0 ? 1.0 : 0.0;
      else if (d <= -sharp)
        f = 1.0;
      else if (d >= sharp)
        f = 0.0;
      else
        f = 0.5 * (1.0 + std::cos(M_PI * (d + sharp) / (2.0 * sharp)));  // smooth at both ends
      // In the 100x50 example with darkness 150, the pixel at (102, 25) has d = -2.5, so f is
      // about 0.854 and alpha 128; at (107, 25) d = 2.5, f is about 0.146 and alpha 22.
      const unsigned a = static_cast<unsigned>(std::lround(darkness * f));
      if (a == 0) continue;
      // Cairo wants colours already multiplied by alpha. Adding 127 rounds to nearest, and no
      // channel can exceed alpha: 255 at alpha 128 gives 128.
      const unsigned r = (red * a + 127) / 255, g = (green * a + 127) / 255, bl = (blue * a + 127) / 255;
      b.pixels[static_cast<size_t>(y) * b.width + x] = (a << 24) | (r << 16) | (g << 8) | bl;
    }
  }
  return b;
}

// ---- the window ------------------------------------------------------------------

bool CWndShadow::s_initialized = false;

// Exists only while a parent is attached, so a null m_signals also means detached. A zero id
// stands for a handler that is not connected or an idle call that is not pending.
struct CWndShadow::Signals {
  gulong configure = 0, map = 0, unmap = 0, state = 0, destroy = 0, realize = 0, unrealize = 0, composited = 0;
  GdkScreen* screen = nullptr;
  GdkWindow* filtered = nullptr;  // the parent's GdkWindow, watched for X events
  guint idle = 0;                 // a pending Update
};

namespace {

// Both are needed: an RGBA visual to hold the alpha channel and a compositing manager to blend it.
bool ScreenComposited(GtkWidget* w) {
  GdkScreen* screen = gtk_widget_get_screen(w);
  return screen && gdk_screen_is_composited(screen) && gdk_screen_get_rgba_visual(screen);
}

}  // namespace

// The parent's own handlers may stop "configure-event" before ours runs, so
// the X events of its window are watched directly; the update runs once GDK
// has taken the event in.
static GdkFilterReturn ParentEventFilter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<CWndShadow*>(data);
  const XEvent* ev = static_cast<const XEvent*>(xevent);
  switch (ev->type) {
    case ConfigureNotify:
    case MapNotify:
    case UnmapNotify:
    // Window managers publish state such as maximised or minimised as window properties, so these
    // changes matter as well.
    case PropertyNotify:
      self->ScheduleUpdate();
      break;
    default:
      break;
  }
  // The event must go on to GDK, whose view of the window Update reads later.
  return GDK_FILTER_CONTINUE;
}

void CWndShadow::ScheduleUpdate() {
  // Many events in a row collapse into one pending update; a detached shadow schedules none.
  if (!m_signals || m_signals->idle) return;
  // This priority runs ahead of GDK's redraws, so the shadow is updated before the next frame is
  // painted.
  m_signals->idle = g_idle_add_full(G_PRIORITY_HIGH_IDLE,
                                    +[](gpointer data) -> gboolean {
                                      auto* self = static_cast<CWndShadow*>(data);
                                      // Cleared before Update, so that a change arriving during
                                      // the update can queue another one, and Detach does not try
                                      // to remove a source that is already ending.
                                      if (self->m_signals) self->m_signals->idle = 0;
                                      self->Update();
                                      return G_SOURCE_REMOVE;
                                    },
                                    this, nullptr);
}

void CWndShadow::WatchParentWindow() {
  GdkWindow* w = gtk_widget_get_window(m_parentWidget);
  // Before the parent is realized there is no GdkWindow; the realize handler calls this again. The
  // filtered check keeps the filter from being added twice.
  if (!w || !m_signals || m_signals->filtered) return;
  gdk_window_add_filter(w, ParentEventFilter, this);
  m_signals->filtered = w;
}

void CWndShadow::UnwatchParentWindow() {
  if (!m_signals || !m_signals->filtered) return;
  // GDK finds the filter by function and data, so both must match those given in
  // WatchParentWindow.
  gdk_window_remove_filter(m_signals->filtered, ParentEventFilter, this);
  m_signals->filtered = nullptr;
}

// The parent's window procedure is hooked too: the Windows layer reports
// state it keeps itself (minimised without a window manager, for one) only
// as messages. One hook per parent window; it stays until the window goes
// when someone hooked the window after us.
namespace {

struct ParentHook {
  WNDPROC oldProc = nullptr;
  CWndShadow* shadow = nullptr;
};

std::map<HWND, ParentHook>& Hooks() {
  // Never freed, so the map still exists for windows that are destroyed while the process shuts
  // down.
  static auto* hooks = new std::map<HWND, ParentHook>;
  return *hooks;
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Hooks().find(hwnd);
  if (it == Hooks().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Copied out first, because the entry may be erased during the call. The old procedure runs
  // before the update is scheduled, so the window's state is already current.
  WNDPROC old = it->second.oldProc;
  LRESULT result = CallWindowProcW(old, hwnd, msg, wParam, lParam);
  // The call may have destroyed the shadow's owner; look again.
  it = Hooks().find(hwnd);
  if (it == Hooks().end()) return result;
  switch (msg) {
    case WM_SIZE:
    case WM_MOVE:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGED:
      if (it->second.shadow) it->second.shadow->ScheduleUpdate();
      break;
    case WM_NCDESTROY:
      // This is the last message a window gets. Dropping the entry keeps a later window with the
      // same handle from inheriting it.
      Hooks().erase(it);
      break;
    default:
      break;
  }
  return result;
}

void Hook(HWND hwnd, CWndShadow* shadow) {
  auto it = Hooks().find(hwnd);
  // An existing hook only changes its shadow. Hooking again could store ParentProc as its own old
  // procedure and recurse without end.
  if (it != Hooks().end()) {
    it->second.shadow = shadow;
    return;
  }
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  if (!old) return;
  // The entry must be in place before the procedure is swapped, as ParentProc looks it up for each
  // message.
  Hooks()[hwnd] = ParentHook{old, shadow};
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ParentProc));
}

void Unhook(HWND hwnd, CWndShadow* shadow) {
  auto it = Hooks().find(hwnd);
  // A shadow that has been replaced by another on the same window must not remove the newer one's
  // hook.
  if (it == Hooks().end() || it->second.shadow != shadow) return;
  // The old procedure goes back only while ParentProc is on top; otherwise restoring it would cut
  // out whoever hooked later.
  if (IsWindow(hwnd) &&
      reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == &ParentProc) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.oldProc));
    Hooks().erase(it);
  } else {
    it->second.shadow = nullptr;  // keep forwarding to the old procedure
  }
}

}  // namespace

CWndShadow::CWndShadow() = default;

CWndShadow::~CWndShadow() { Detach(); }

bool CWndShadow::Initialize(HINSTANCE) {
  s_initialized = Win32Initialize();
  return s_initialized;
}

void CWndShadow::Create(HWND hParentWnd) {
  // Lets one object move to another parent. If a check below fails, the shadow stays detached.
  Detach();
  if (!s_initialized && !Initialize(nullptr)) return;
  GtkWidget* parent = Win32GetWidget(hParentWnd);
  if (!parent || !GTK_IS_WINDOW(parent)) return;
  m_hParent = hParentWnd;
  m_parentWidget = parent;
  m_signals = new Signals;
  Hook(hParentWnd, this);

  auto update = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
    static_cast<CWndShadow*>(self)->Update();
    return FALSE;
  };
  auto updateNoEvent = +[](GtkWidget*, gpointer self) { static_cast<CWndShadow*>(self)->Update(); };
  // Connected after the default handlers, so Update sees the state they leave behind; its FALSE
  // lets the event go on.
  m_signals->configure = g_signal_connect_after(parent, "configure-event", G_CALLBACK(update), this);
  m_signals->state = g_signal_connect_after(parent, "window-state-event", G_CALLBACK(update), this);
  m_signals->map = g_signal_connect_after(parent, "map", G_CALLBACK(updateNoEvent), this);
  m_signals->unmap = g_signal_connect_after(parent, "unmap", G_CALLBACK(updateNoEvent), this);
  m_signals->destroy = g_signal_connect(parent, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                          static_cast<CWndShadow*>(self)->Detach();
                                        }),
                                        this);
  m_signals->realize = g_signal_connect_after(parent, "realize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                                static_cast<CWndShadow*>(self)->WatchParentWindow();
                                              }),
                                              this);
  // Runs before GTK's own unrealize handler destroys the GdkWindow, so the filter is removed while
  // that window still exists.
  m_signals->unrealize = g_signal_connect(parent, "unrealize", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                            static_cast<CWndShadow*>(self)->UnwatchParentWindow();
                                          }),
                                          this);
  WatchParentWindow();
  m_signals->screen = gtk_widget_get_screen(parent);
  m_signals->composited = g_signal_connect(m_signals->screen, "composited-changed",
                                           G_CALLBACK(+[](GdkScreen*, gpointer self) {
                                             static_cast<CWndShadow*>(self)->Update();
                                           }),
                                           this);
  m_dirty = true;
  Update();
}

// Called by the destructor, by Create and when the parent is destroyed. Pointers are cleared on
// the way, so a repeated call finds nothing left to do.
void CWndShadow::Detach() {
  if (m_signals) {
    if (m_parentWidget) {
      for (gulong id : {m_signals->configure, m_signals->map, m_signals->unmap, m_signals->state, m_signals->destroy,
                        m_signals->realize, m_signals->unrealize})
        if (id) g_signal_handler_disconnect(m_parentWidget, id);
    }
    // Needs m_signals, so it has to come before the delete. The pending idle call must go too, or
    // it would run with a pointer to a shadow that may be gone.
    UnwatchParentWindow();
    if (m_signals->idle) g_source_remove(m_signals->idle);
    if (m_signals->screen && m_signals->composited) g_signal_handler_disconnect(m_signals->screen, m_signals->composited);
    delete m_signals;
    m_signals = nullptr;
  }
  if (m_hParent) Unhook(m_hParent, this);
  EnsureWindow(false);
  m_parentWidget = nullptr;
  m_hParent = nullptr;
}

void CWndShadow::EnsureWindow(bool wanted) {
  if (!wanted) {
    if (m_shadow) {
      gtk_widget_destroy(m_shadow);
      m_shadow = nullptr;
    }
    return;
  }
  if (m_shadow) return;
  GtkWidget* w = gtk_window_new(GTK_WINDOW_POPUP);
  gtk_window_set_screen(GTK_WINDOW(w), gtk_widget_get_screen(m_parentWidget));
  // The visual has to be chosen before the widget is realized, as an existing X window cannot
  // change it.
  gtk_widget_set_visual(w, gdk_screen_get_rgba_visual(gtk_widget_get_screen(m_parentWidget)));
  gtk_widget_set_app_paintable(w, TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(w), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(w), FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(w), GDK_WINDOW_TYPE_HINT_DND);
  g_signal_connect(w, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                     auto* s = static_cast<CWndShadow*>(self);
                     // SOURCE replaces the old pixels including their alpha; the default operator
                     // would pile up darkness with each redraw.
                     cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                     if (s->m_bitmap.empty()) {
                       cairo_set_source_rgba(cr, 0, 0, 0, 0);
                       cairo_paint(cr);
                       return TRUE;
                     }
                     // The surface borrows the pixel vector without copying. It is destroyed
                     // before the handler returns, so Update may replace the bitmap afterwards.
                     cairo_surface_t* img = cairo_image_surface_create_for_data(
                         reinterpret_cast<unsigned char*>(s->m_bitmap.pixels.data()), CAIRO_FORMAT_ARGB32,
                         s->m_bitmap.width, s->m_bitmap.height, s->m_bitmap.width * 4);
                     cairo_set_source_surface(cr, img, 0, 0);
                     cairo_paint(cr);
                     cairo_surface_destroy(img);
                     return TRUE;
                   }),
                   this);
  // Creates the GdkWindow without showing it, so the empty input region can be set before the
  // popup first appears.
  gtk_widget_realize(w);
  // Clicks go through to whatever lies below.
  cairo_region_t* none = cairo_region_create();
  gtk_widget_input_shape_combine_region(w, none);
  cairo_region_destroy(none);
  m_shadow = w;
  // A new window needs a fresh bitmap and draw, even if the parent's size has not changed.
  m_dirty = true;
}

// Reads the parent's current state afresh each time, so it may be called from any of the sources
// and more often than needed.
void CWndShadow::Update() {
  if (!m_parentWidget) return;
  const bool composited = ScreenComposited(m_parentWidget);
  GdkWindow* parentWin = gtk_widget_get_window(m_parentWidget);
  bool show = composited && parentWin && gtk_widget_get_mapped(m_parentWidget);
  if (show) {
    GdkWindowState st = gdk_window_get_state(parentWin);
    if (st & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
              GDK_WINDOW_STATE_WITHDRAWN))
      show = false;
    // The Windows layer can hold a minimised or maximised state that GDK does not report, so both
    // are asked.
    if (m_hParent && (IsIconic(m_hParent) || IsZoomed(m_hParent))) show = false;
  }
  // Without compositing the popup is destroyed; while the parent is merely minimised or maximised
  // it is kept and hidden, so it can return quickly.
  EnsureWindow(composited);
  if (!m_shadow) return;
  if (!show) {
    gtk_widget_hide(m_shadow);
    return;
  }

  GdkRectangle frame;
  // The frame extents include the window manager's decorations, so the shadow surrounds the title
  // bar as well.
  gdk_window_get_frame_extents(parentWin, &frame);
  // A plain move skips this block and reuses the bitmap.
  if (m_dirty || frame.width != m_bitmapParentWidth || frame.height != m_bitmapParentHeight) {
    m_bitmap = MakeShadowBitmap(frame.width, frame.height, m_params);
    m_bitmapParentWidth = frame.width;
    m_bitmapParentHeight = frame.height;
    m_dirty = false;
    gtk_widget_queue_draw(m_shadow);
  }
  if (m_bitmap.empty()) {
    gtk_widget_hide(m_shadow);
    return;
  }
  gtk_window_resize(GTK_WINDOW(m_shadow), m_bitmap.width, m_bitmap.height);
  // With frame.x = 200 and m_bitmap.left = -5, the popup starts at x = 195.
  gtk_window_move(GTK_WINDOW(m_shadow), frame.x + m_bitmap.left, frame.y + m_bitmap.top);
  GdkWindow* sw = gtk_widget_get_window(m_shadow);
  if (!gtk_widget_get_visible(m_shadow)) gtk_widget_show(m_shadow);
  // Popups take their size and place at once; keep the GdkWindow in step so
  // that the shadow does not trail its parent by a frame.
  gdk_window_move_resize(sw, frame.x + m_bitmap.left, frame.y + m_bitmap.top, m_bitmap.width, m_bitmap.height);
  GdkDisplay* display = gtk_widget_get_display(m_shadow);
  if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_error_trap_push(display);
  // FALSE puts the shadow below the parent. The X server may refuse, for instance when a window
  // manager has reparented the parent and the two are no longer siblings; the trap keeps that
  // error from ending the program.
  gdk_window_restack(sw, parentWin, FALSE);
  if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_error_trap_pop_ignored(display);
}

void CWndShadow::Redraw() {
  // Set even when the shadow is hidden, so the next Update that shows it builds the bitmap with
  // the new parameters.
  m_dirty = true;
  if (m_shadow && gtk_widget_get_visible(m_shadow)) Update();
}

bool CWndShadow::IsShown() const { return m_shadow && gtk_widget_get_visible(m_shadow); }

bool CWndShadow::GetShadowRect(RECT* rect) const {
  // On false the caller's rectangle is left unchanged.
  if (!rect || !IsShown()) return false;
  GdkWindow* w = gtk_widget_get_window(m_shadow);
  int x, y;
  gdk_window_get_origin(w, &x, &y);
  rect->left = x;
  rect->top = y;
  rect->right = x + gdk_window_get_width(w);
  rect->bottom = y + gdk_window_get_height(w);
  return true;
}

bool CWndShadow::SetSize(int NewSize) {
  if (NewSize < -20 || NewSize > 20) return false;
  m_params.size = NewSize;
  Redraw();
  return true;
}

bool CWndShadow::SetSharpness(unsigned int NewSharpness) {
  // The type is unsigned, so a negative argument arrives as a huge number and fails this one test.
  if (NewSharpness > 20) return false;
  m_params.sharpness = NewSharpness;
  Redraw();
  return true;
}

bool CWndShadow::SetDarkness(unsigned int NewDarkness) {
  if (NewDarkness > 255) return false;
  m_params.darkness = NewDarkness;
  Redraw();
  return true;
}

bool CWndShadow::SetPosition(int NewXOffset, int NewYOffset) {
  // Both offsets are checked before either is stored, so a bad y cannot leave a new x behind.
  if (NewXOffset < -20 || NewXOffset > 20 || NewYOffset < -20 || NewYOffset > 20) return false;
  m_params.xOffset = NewXOffset;
  m_params.yOffset = NewYOffset;
  Redraw();
  return true;
}

bool CWndShadow::SetColor(COLORREF NewColor) {
  // Drops the top byte, which carries no colour in a COLORREF; every input is therefore accepted.
  m_params.color = NewColor & 0xFFFFFF;
  Redraw();
  return true;
}

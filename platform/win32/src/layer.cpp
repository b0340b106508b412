// The layer's start-up and the bridge to the layers that bring GTK widgets
// of their own (web views).
#include <gdk/gdkx.h>

#include <algorithm>
#include <atomic>

#include "kernel_internal.h"
#include "user_internal.h"
#include "win32/gtk_bridge.h"
#include "win32/thread.h"

using namespace win32;

namespace {
std::atomic<DWORD> gtk_thread{0};
std::mutex init_lock;

// A hidden window that keeps detached web views alive (and realized) when
// the window they were shown in goes away.
GtkWidget* Parking() {
  static GtkWidget* park = nullptr;
  if (!park) {
    park = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_window_move(GTK_WINDOW(park), -20000, -20000);
    GtkWidget* l = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(park), l);
    gtk_widget_show(l);
    gtk_widget_realize(park);
    gtk_widget_realize(l);  // so that views move in with their X11 windows
  }
  return gtk_bin_get_child(GTK_BIN(park));
}

void NoteXWindow(const std::shared_ptr<Wnd>& w) {
  GdkWindow* gw = gtk_widget_get_window(w->widget);
  if (!gw || !GDK_IS_X11_WINDOW(gw)) return;
  gdk_window_ensure_native(gw);
  unsigned long xid = gdk_x11_window_get_xid(gw);
  if (xid == w->xid) return;
  if (w->xid && w->xid != (unsigned long)(uintptr_t)w->hwnd) UnmapXWindow(w->xid);
  w->xid = xid;
  if (xid != (unsigned long)(uintptr_t)w->hwnd) MapXWindow(xid, w->hwnd);
}

void OnForeignRealize(GtkWidget*, gpointer data) {
  if (auto w = GetWnd(HandleOf((uint32_t)(uintptr_t)data))) NoteXWindow(w);
}

gboolean OnForeignFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  HWND h = HandleOf((uint32_t)(uintptr_t)data);
  if (GetWnd(h)) FocusFromGtk(h);
  return FALSE;
}

// Moves a child's widget to another GTK container without dropping it.
// When both sides are realized GTK can move the widget's own window (an X11
// reparent), so a native window keeps its id, and so its handle.
void MoveWidget(Wnd* w, GtkWidget* to) {
  if (w->gtkParent == to) return;
  if (w->gtkParent && to && gtk_widget_get_realized(w->widget) && gtk_widget_get_realized(to) &&
      gtk_widget_get_has_window(w->widget)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_widget_reparent(w->widget, to);
    G_GNUC_END_IGNORE_DEPRECATIONS
    w->gtkParent = to;
    gtk_layout_move(GTK_LAYOUT(to), w->widget, w->rect.left, w->rect.top);
    return;
  }
  g_object_ref(w->widget);
  if (w->gtkParent) gtk_container_remove(GTK_CONTAINER(w->gtkParent), w->widget);
  w->gtkParent = to;
  if (to) gtk_layout_put(GTK_LAYOUT(to), w->widget, w->rect.left, w->rect.top);
  g_object_unref(w->widget);
}
}  // namespace

bool Win32Initialize() {
  std::lock_guard<std::mutex> g(init_lock);
  if (gtk_thread) return gdk_display_get_default() != nullptr;
  if (!gdk_display_get_default()) {
    XInitThreads();  // before the first connection: worker threads post through Xlib too
    if (!gtk_init_check(nullptr, nullptr)) return false;
  }
  gtk_thread = GetCurrentThreadId();
  SetLoopThread();
  StartCrossProcessChannel();
  return true;
}

bool Win32IsGtkThread() { return gtk_thread != 0 && gtk_thread == GetCurrentThreadId(); }

GtkWidget* Win32GetWidget(HWND hwnd) {
  auto w = GetWnd(hwnd);
  if (!w) return nullptr;
  return w->gtkWindow ? w->gtkWindow : w->widget;
}

GtkWidget* Win32GetClientWidget(HWND hwnd) {
  auto w = GetWnd(hwnd);
  return w ? w->layout : nullptr;
}

HWND Win32WindowFromWidget(GtkWidget* widget) {
  auto w = widget ? WndFromWidget(widget) : nullptr;
  return w ? w->hwnd : nullptr;
}

HWND Win32AdoptWidget(GtkWidget* widget, HWND parentHandle, int x, int y, int width, int height) {
  auto parent = GetWndOrFail(parentHandle);
  if (!widget || !parent || !parent->layout || !Win32IsGtkThread()) {
    if (parent) SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto w = std::make_shared<Wnd>();
  static std::shared_ptr<WndClass> viewClass = [] {
    auto c = std::make_shared<WndClass>();
    c->name = u"Win32ForeignView";
    c->proc = DefWindowProcW;
    c->system = true;
    return c;
  }();
  w->cls = viewClass;
  w->proc = DefWindowProcW;
  w->kind = WndKind::Foreign;
  w->style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  w->tid = GetCurrentThreadId();
  w->parent = parent->hwnd;
  w->rect = RECT{x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)};
  GtkWidget* holder = widget;
  if (!gtk_widget_get_has_window(widget)) {
    // The view needs a window of its own to have an X11 id.
    holder = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(holder), TRUE);
    gtk_container_add(GTK_CONTAINER(holder), widget);
    gtk_widget_show(widget);
  }
  w->widget = holder;
  w->gtkParent = parent->layout;
  gtk_layout_put(GTK_LAYOUT(parent->layout), holder, x, y);
  PlaceChildWidget(w.get());
  gtk_widget_show(holder);
  w->visible = true;
  gtk_widget_realize(holder);
  GdkWindow* gw = gtk_widget_get_window(holder);
  if (!gw || !GDK_IS_X11_WINDOW(gw) || !gdk_window_ensure_native(gw)) {
    gtk_container_remove(GTK_CONTAINER(parent->layout), holder);
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  w->xid = gdk_x11_window_get_xid(gw);
  w->hwnd = HandleOf((uint32_t)w->xid);
  InsertWindow(w);
  AttachWidget(w.get(), holder);
  if (holder != widget) AttachWidget(w.get(), widget);
  parent->children.insert(parent->children.begin(), w->hwnd);
  gpointer h = (gpointer)(uintptr_t)(uint32_t)w->xid;
  g_signal_connect_after(holder, "realize", G_CALLBACK(OnForeignRealize), h);
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(OnForeignFocusIn), h);
  return w->hwnd;
}

unsigned long Win32GetXWindow(HWND hwnd) {
  auto w = GetWnd(hwnd);
  return w ? w->xid : 0;
}

HWND Win32WindowFromXWindow(unsigned long xid) { return LookupXWindow(xid); }

void Win32PumpEvents() {
  for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

HWND SetParent(HWND hwnd, HWND parentHandle) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return nullptr;
  std::shared_ptr<Wnd> parent;
  if (parentHandle && parentHandle != HWND_MESSAGE) {
    parent = GetWndOrFail(parentHandle);
    if (!parent) return nullptr;
    if (parentHandle == hwnd || IsChild(hwnd, parentHandle)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  if (w->kind == WndKind::TopLevel || w->kind == WndKind::Message) {
    // Turning a top-level into a child is not carried over to GTK.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HWND old = w->parent;
  if (auto o = GetWnd(old)) {
    auto& c = o->children;
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
  }
  w->parent = parent ? parent->hwnd : nullptr;
  if (parent) parent->children.insert(parent->children.begin(), hwnd);
  if (!parent || !parent->layout) {
    // Detached: out of sight. A web view stays where GTK has it, so that its
    // X11 window (its handle) lives on.
    if (w->kind == WndKind::Foreign) gtk_widget_hide(w->widget);
    else MoveWidget(w.get(), Parking());
  } else {
    if (w->gtkParent != parent->layout) MoveWidget(w.get(), parent->layout);
    PlaceChildWidget(w.get());
    if (w->visible) gtk_widget_show(w->widget);
  }
  return old;
}

namespace win32 {
// Before a top-level's widgets go: detached views that still sit in it move
// to the parking window, so that they outlive it as Windows children would.
void RescueDetachedViews(GtkWidget* dying) {
  for (auto& w : AllWindows()) {
    if (w->kind != WndKind::Foreign || w->parent || !w->gtkParent) continue;
    if (gtk_widget_get_toplevel(w->gtkParent) == dying) MoveWidget(w.get(), Parking());
  }
}
}  // namespace win32

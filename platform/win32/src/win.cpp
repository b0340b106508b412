// Window objects: the handle table, creation, destruction, the window
// tree, window longs, text and properties.
#include <gdk/gdkx.h>

#include <deque>
#include <set>
#include <unordered_map>

#include "user_internal.h"
#include "win32/gtk_bridge.h"
#include "win32/strings.h"
#include "win32/thread.h"

#ifndef ERROR_INVALID_INDEX
// Keeps the table of windows and maps handles to window objects, and builds, links and destroys
// those objects on top of GTK. A top-level window's handle is its X11 window id, while child and
// message windows get local numbers with the top bit set, so the two ranges do not meet. Signals
// and widgets carry handles instead of pointers and go through GetWnd, which finds nothing once a
// window is destroyed. CreateWindowExW enters the window in the table before it sends the first
// message, and DestroyWindow sends the closing messages before it removes the GTK widgets. The
// table, the X11 map and the list of dead handles share one lock, which is not held while window
// procedures run.
#define ERROR_INVALID_INDEX 1413L
#endif
#define ERROR_TLW_WITH_WSCHILD 1406L

namespace win32 {
namespace {

// Guards the containers below and next_local. It is not recursive, so code that holds it must not
// call GetWnd, WasDestroyed or NewLocalHandle.
std::mutex table_lock;
std::unordered_map<uint32_t, std::shared_ptr<Wnd>>& Table() {
  // Allocated and not freed, so the table can still be used by destructors and threads that run
  // while the process exits.
  static auto* t = new std::unordered_map<uint32_t, std::shared_ptr<Wnd>>();
  return *t;
}
std::unordered_map<unsigned long, HWND>& XMap() {
  static auto* m = new std::unordered_map<unsigned long, HWND>();
  return *m;
}
// Handles of destroyed windows, so that they are not taken for windows of
// other processes and are not handed out again soon.
std::set<uint32_t>& Gone() {
  static auto* s = new std::set<uint32_t>();
  return *s;
}
std::deque<uint32_t>& GoneOrder() {
  static auto* d = new std::deque<uint32_t>();
  return *d;
}
uint32_t next_local = 0x10;

// The caller must hold table_lock. Handles go up in steps of 2 (0x80000010, then 0x80000012) and
// wrap before the counter reaches the top bit; live and recently dead handles are skipped.
uint32_t NewLocalHandleLocked() {
  for (;;) {
    uint32_t h = 0x80000000u | next_local;
    next_local += 2;
    if (next_local >= 0x7ffffff0u) next_local = 0x10;
    if (!Table().count(h) && !Gone().count(h)) return h;
  }
}

uint32_t Key(HWND h) { return (uint32_t)(uintptr_t)h; }

uint32_t NewLocalHandle() {
  std::lock_guard<std::mutex> g(table_lock);
  return NewLocalHandleLocked();
}

void Insert(const std::shared_ptr<Wnd>& w) {
  std::lock_guard<std::mutex> g(table_lock);
  Table()[Key(w->hwnd)] = w;
}

// Retires the handle along with the table entry. The list of dead handles keeps the last 65536,
// and the oldest one is forgotten when another is added.
void Remove(Wnd* w) {
  std::lock_guard<std::mutex> g(table_lock);
  uint32_t k = Key(w->hwnd);
  Table().erase(k);
  Gone().insert(k);
  GoneOrder().push_back(k);
  if (GoneOrder().size() > 65536) {
    Gone().erase(GoneOrder().front());
    GoneOrder().pop_front();
  }
  // A window can be known under more than one X11 id, so the map is searched by handle and not by
  // w->xid.
  for (auto it = XMap().begin(); it != XMap().end();)
    it = it->second == w->hwnd ? XMap().erase(it) : std::next(it);
}

const char kWidgetKey[] = "win32-hwnd";

void Unlink(Wnd* w) {
  if (!w->parent) return;
  if (auto p = GetWnd(w->parent)) {
    auto& c = p->children;
    for (auto it = c.begin(); it != c.end(); ++it)
      if (*it == w->hwnd) {
        c.erase(it);
        break;
      }
  }
}

// WM_DESTROY goes to the parent before its children; SendNcDestroy works in the opposite order, so
// a parent gets WM_NCDESTROY after its children are gone.
void SendDestroy(const std::shared_ptr<Wnd>& w) {
  // Set before the message, so a DestroyWindow call from inside the handler returns at once
  // instead of starting over.
  w->destroying = true;
  CallProc(w, WM_DESTROY, 0, 0);
  // A copy, because handlers may destroy or create children while the loop runs; the GetWnd check
  // then skips those already gone.
  auto kids = w->children;
  for (HWND h : kids)
    if (auto c = GetWnd(h)) SendDestroy(c);
}

void SendNcDestroy(const std::shared_ptr<Wnd>& w) {
  auto kids = w->children;
  for (HWND h : kids)
    if (auto c = GetWnd(h)) SendNcDestroy(c);
  CallProc(w, WM_NCDESTROY, 0, 0);
  w->destroyed = true;
  // The timer would otherwise fire for a window that no longer exists.
  if (w->hoverSource) g_source_remove(w->hoverSource);
  w->hoverSource = 0;
  ForgetWindowMessages(w->hwnd, w->tid);
  // Drops the table's reference. The object itself lives on as long as the caller holds its shared
  // pointer, which DestroyWindow needs for the steps that follow.
  Remove(w.get());
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  if (auto w = GetWnd(HandleOf((uint32_t)(uintptr_t)data))) PostMessageW(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  return TRUE;  // the window procedure decides
}

gboolean OnConfigureEvent(GtkWidget*, GdkEventConfigure* e, gpointer data) {
  if (auto w = GetWnd(HandleOf((uint32_t)(uintptr_t)data))) {
    // A hidden window's place is ours: GTK moves it only when it maps it. A
    // late answer to an earlier placement would otherwise be taken as the
    // new place, here and by GTK, which then maps the window there.
    if (!w->visible || !gtk_widget_get_mapped(w->gtkWindow)) return TRUE;
    // Root coordinates: without a window manager the event has them already.
    int x = e->x, y = e->y;
    // Replaces the event's coordinates with the position on the screen, since under a window
    // manager they may be relative to the frame.
    if (GdkWindow* gw = gtk_widget_get_window(w->gtkWindow)) gdk_window_get_root_origin(gw, &x, &y);
    OnConfigure(w, x, y, e->width, e->height);
  }
  return FALSE;
}

gboolean OnWindowStateEvent(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  if (auto w = GetWnd(HandleOf((uint32_t)(uintptr_t)data))) OnWindowState(w, e->new_window_state);
  return FALSE;
}

const int kLayoutEvents = GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                          GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                          GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK | GDK_EXPOSURE_MASK;

GtkWidget* NewLayout() {
  GtkWidget* l = gtk_layout_new(nullptr, nullptr);
  gtk_widget_add_events(l, kLayoutEvents);
  gtk_widget_set_can_focus(l, TRUE);
  return l;
}

// A caption asks the window manager for its frame; skinned windows drop the
// caption and draw their own.
void ApplyFrame(Wnd* w) {
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the full mask is compared; a
  // window with just a border gets no frame.
  if (w->gtkWindow) gtk_window_set_decorated(GTK_WINDOW(w->gtkWindow), (w->style & WS_CAPTION) == WS_CAPTION);
}

// Gives the window its handle, so everything that needs hwnd has to wait until this returns;
// ConnectTopLevel is separate for that reason.
bool BuildTopLevel(const std::shared_ptr<Wnd>& w) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->gtkWindow = win;
  ApplyFrame(w.get());
  if (w->exStyle & WS_EX_LAYERED) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    // A visual has to be chosen before the widget is realized, because the X11 window is created
    // with it.
    if (GdkVisual* v = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(win, v);
    gtk_widget_set_app_paintable(win, TRUE);
  }
  if (w->exStyle & WS_EX_TOOLWINDOW) {
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(win), GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  if (w->exStyle & WS_EX_NOACTIVATE) gtk_window_set_accept_focus(GTK_WINDOW(win), FALSE);
  if (w->exStyle & WS_EX_TOPMOST) {
    gtk_window_set_keep_above(GTK_WINDOW(win), TRUE);
    w->topmost = true;
  }
  if (!w->text.empty()) gtk_window_set_title(GTK_WINDOW(win), Utf16ToUtf8(w->text).c_str());
  // With static gravity the position passed to gtk_window_move is that of the window's content,
  // not of the frame around it, which matches w->rect.
  gtk_window_set_gravity(GTK_WINDOW(win), GDK_GRAVITY_STATIC);
  int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  // GTK windows are at least 1x1, so an empty rectangle is raised to that.
  gtk_window_set_default_size(GTK_WINDOW(win), width > 0 ? width : 1, height > 0 ? height : 1);
  gtk_window_move(GTK_WINDOW(win), w->rect.left, w->rect.top);
  if (auto owner = GetWnd(w->owner))
    if (owner->gtkWindow) gtk_window_set_transient_for(GTK_WINDOW(win), GTK_WINDOW(owner->gtkWindow));
  w->layout = NewLayout();
  gtk_container_add(GTK_CONTAINER(win), w->layout);
  gtk_widget_show(w->layout);
  gtk_widget_add_events(win, GDK_STRUCTURE_MASK | GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  // Realizing creates the X11 window without showing it, so its id is available as the handle
  // before any message is sent.
  gtk_widget_realize(win);
  GdkWindow* gw = gtk_widget_get_window(win);
  if (!gw) return false;
  w->xid = gdk_x11_window_get_xid(gw);
  // X11 ids leave the top three bits clear, so this cannot be mistaken for a local handle.
  w->hwnd = HandleOf((uint32_t)w->xid);
  return true;
}

void ConnectTopLevel(const std::shared_ptr<Wnd>& w) {
  // The handle is passed and not the object's address, so a signal that arrives after destruction
  // finds no window and does nothing.
  gpointer h = (gpointer)(uintptr_t)Key(w->hwnd);
  g_signal_connect(w->gtkWindow, "delete-event", G_CALLBACK(OnDelete), h);
  g_signal_connect(w->gtkWindow, "configure-event", G_CALLBACK(OnConfigureEvent), h);
  g_signal_connect(w->gtkWindow, "window-state-event", G_CALLBACK(OnWindowStateEvent), h);
  AttachWidget(w.get(), w->gtkWindow);
  AttachWidget(w.get(), w->layout);
  ConnectInput(w, w->layout);
  ConnectPaint(w, w->layout);
  ConnectFocus(w);
}

bool BuildChild(const std::shared_ptr<Wnd>& w, const std::shared_ptr<Wnd>& parent) {
  if (!parent->layout) return false;
  w->layout = NewLayout();
  w->widget = w->layout;
  // The handle must exist before AttachWidget, which stores it on the widget.
  w->hwnd = HandleOf(NewLocalHandle());
  AttachWidget(w.get(), w->widget);
  ConnectInput(w, w->layout);
  ConnectPaint(w, w->layout);
  return true;
}

}  // namespace

// Looks the number up as a handle first and then as an X11 id that stands for a window of ours.
// Values beyond 32 bits are refused, since cutting them to the key size could hit an unrelated
// window.
std::shared_ptr<Wnd> GetWnd(HWND hwnd) {
  if (!hwnd) return nullptr;
  uintptr_t v = (uintptr_t)hwnd;
  if (v > 0xffffffffu) return nullptr;
  std::lock_guard<std::mutex> g(table_lock);
  auto& t = Table();
  auto it = t.find((uint32_t)v);
  if (it != t.end()) return it->second->destroyed ? nullptr : it->second;
  auto x = XMap().find(v);
  if (x != XMap().end()) {
    it = t.find(Key(x->second));
    if (it != t.end() && !it->second->destroyed) return it->second;
  }
  return nullptr;
}

std::shared_ptr<Wnd> GetWndOrFail(HWND hwnd) {
  // GetWnd leaves the last error alone; callers that report failure to the application use this
  // variant.
  auto w = GetWnd(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

std::vector<std::shared_ptr<Wnd>> AllWindows() {
  std::vector<std::shared_ptr<Wnd>> all;
  std::lock_guard<std::mutex> g(table_lock);
  for (auto& kv : Table())
    if (!kv.second->destroyed) all.push_back(kv.second);
  return all;
}

bool WasDestroyed(HWND hwnd) {
  std::lock_guard<std::mutex> g(table_lock);
  return Gone().count(Key(hwnd)) != 0;
}

void MapXWindow(unsigned long xid, HWND hwnd) {
  std::lock_guard<std::mutex> g(table_lock);
  XMap()[xid] = hwnd;
}
void UnmapXWindow(unsigned long xid) {
  std::lock_guard<std::mutex> g(table_lock);
  XMap().erase(xid);
}
HWND LookupXWindow(unsigned long xid) {
  // Returns the window's own handle, which may differ from the X11 id passed in.
  auto w = GetWnd(HandleOf((uint32_t)xid));
  return w ? w->hwnd : nullptr;
}

void AttachWidget(Wnd* w, GtkWidget* widget) {
  g_object_set_data(G_OBJECT(widget), kWidgetKey, (gpointer)(uintptr_t)Key(w->hwnd));
}

std::shared_ptr<Wnd> WndFromWidget(GtkWidget* widget) {
  // Climbs to the nearest widget that carries a handle, so a widget nested inside a control finds
  // the control's window. If that window is dead the search ends there and does not go on to its
  // parents.
  for (GtkWidget* p = widget; p; p = gtk_widget_get_parent(p)) {
    gpointer h = g_object_get_data(G_OBJECT(p), kWidgetKey);
    if (h) return GetWnd(HandleOf((uint32_t)(uintptr_t)h));
  }
  return nullptr;
}

void InsertWindow(const std::shared_ptr<Wnd>& w) { Insert(w); }
uint32_t AllocLocalHandle() { return NewLocalHandle(); }

}  // namespace win32

using namespace win32;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto cls = FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  EnsureThreadQueue();
  auto w = std::make_shared<Wnd>();
  w->cls = cls;
  w->proc = cls->proc;
  w->style = style;
  w->exStyle = exStyle;
  w->instance = instance;
  w->tid = GetCurrentThreadId();
  w->extra.assign((size_t)cls->wndExtra, 0);
  // A value that IS_INTRESOURCE accepts is a number and not a string, so it must not be read as
  // text.
  if (windowName && !IS_INTRESOURCE(windowName)) w->text = windowName;

  std::shared_ptr<Wnd> parent;
  if (parentHandle == HWND_MESSAGE) {
    w->kind = WndKind::Message;
    w->style &= ~WS_VISIBLE;
  } else if (style & WS_CHILD) {
    parent = GetWnd(parentHandle);
    if (!parent) {
      // A child style without a parent gets its own error, distinct from a parent handle that is
      // not valid.
      SetLastError(parentHandle ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (parent->kind == WndKind::Message) {
      w->kind = WndKind::Message;
      w->style &= ~WS_VISIBLE;
    } else {
      // The class's procedure decides: a class registered with another procedure becomes a plain
      // child, even if that procedure forwards to EditWndProc.
      w->kind = cls->proc == EditWndProc ? WndKind::Edit : WndKind::Child;
    }
    w->parent = parent->hwnd;
    w->id = (LONG_PTR)menu;
  } else {
    w->kind = WndKind::TopLevel;
    if (parentHandle) {
      auto owner = GetWndOrFail(parentHandle);
      if (!owner) return nullptr;
      // An owner is raised to its root, so passing a button's handle makes the window above the
      // button the owner.
      HWND root = GetAncestor(owner->hwnd, GA_ROOT);
      w->owner = root ? root : owner->hwnd;
    }
  }

  if (w->kind == WndKind::TopLevel) {
    // When x is the default, y is ignored, and likewise height when width is: (CW_USEDEFAULT, 7)
    // gives 100,100.
    if (x == CW_USEDEFAULT) x = y = 100;
    if (width == CW_USEDEFAULT) width = 640, height = 480;
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  }
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  w->rect = RECT{x, y, x + width, y + height};
  w->normalRect = w->rect;

  // Message windows have no widget, so they skip this test and can be created on other threads.
  if (w->kind != WndKind::Message) {
    if (!Win32Initialize() || !Win32IsGtkThread()) {
      // GTK runs on one thread; windows that show live there.
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  bool built = true;
  switch (w->kind) {
    case WndKind::Message: w->hwnd = HandleOf(NewLocalHandle()); break;
    case WndKind::TopLevel: built = BuildTopLevel(w); break;
    case WndKind::Child: built = BuildChild(w, parent); break;
    case WndKind::Edit: built = CreateEditWidget(w); break;
    case WndKind::Foreign: break;
  }
  if (!built) {
    // The window is not in the table yet and has received no messages, so removing its widget is
    // enough.
    if (w->gtkWindow) gtk_widget_destroy(w->gtkWindow);
    else if (w->widget) gtk_widget_destroy(w->widget);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Must come before the signals are connected and the first message is sent, because both find
  // the window through the table.
  Insert(w);
  if (w->kind == WndKind::TopLevel) {
    MapXWindow(w->xid, w->hwnd);
    ConnectTopLevel(w);
    StartCrossProcessChannel();
  }
  if (parent) {
    // The front of the list is the top of the z-order, so a new child starts above its siblings.
    parent->children.insert(parent->children.begin(), w->hwnd);
    if (w->widget) {
      w->gtkParent = parent->layout;
      gtk_layout_put(GTK_LAYOUT(parent->layout), w->widget, x, y);
      PlaceChildWidget(w.get());
    }
  }

  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent ? parent->hwnd : w->owner;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = (LONG)style;
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  HWND hwnd = w->hwnd;

  if (w->kind == WndKind::TopLevel) {
    MINMAXINFO mmi{};
    RECT work = WorkAreaFor(w->rect);
    mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    mmi.ptMaxPosition = POINT{work.left, work.top};
    mmi.ptMaxTrackSize = POINT{32767, 32767};
    CallProc(w, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  }
  // Zero from WM_NCCREATE or -1 from WM_CREATE cancels the creation. The error is set after
  // DestroyWindow, whose handlers could overwrite it.
  if (!CallProc(w, WM_NCCREATE, 0, (LPARAM)&cs)) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  RECT nc = w->rect;
  CallProc(w, WM_NCCALCSIZE, FALSE, (LPARAM)&nc);
  if (CallProc(w, WM_CREATE, 0, (LPARAM)&cs) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_CANCELLED);
    return nullptr;
  }
  if (!GetWnd(hwnd)) return nullptr;  // destroyed itself while being created
  CallProc(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  CallProc(w, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) {
    // The window is not on the screen yet, so the bit is taken out and ShowWindow does the
    // showing.
    w->style &= ~WS_VISIBLE;
    if (w->kind == WndKind::TopLevel && (style & WS_MAXIMIZE)) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (w->kind == WndKind::TopLevel && (style & WS_MINIMIZE)) ShowWindow(hwnd, SW_SHOWMINIMIZED);
    else ShowWindow(hwnd, SW_SHOW);
  }
  // Showing runs the window procedure, which may have destroyed the window.
  return GetWnd(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  // The closing messages call the window procedure directly on the current thread, so only the
  // thread that made the window may go on.
  if (w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (w->destroying) return TRUE;
  // Owned windows go first, as on Windows.
  for (auto& other : AllWindows())
    if (other->owner == w->hwnd && !other->destroying) DestroyWindow(other->hwnd);
  if (w->visible && w->kind == WndKind::TopLevel) ShowWindow(hwnd, SW_HIDE);
  // Focus and capture are dropped while the handle is still valid, before the window hears of its
  // end.
  ForgetFocus(w->hwnd);
  ForgetCapture(w->hwnd);
  SendDestroy(w);
  SendNcDestroy(w);
  Unlink(w.get());
  // Has to run before the next line, as destroying a GTK window destroys the widgets inside it
  // too.
  if (w->gtkWindow) RescueDetachedViews(w->gtkWindow);
  if (w->gtkWindow) gtk_widget_destroy(w->gtkWindow);
  else if (w->widget) gtk_widget_destroy(w->widget);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (GetWnd(hwnd)) return TRUE;
  // Window handles are valid in every process.
  return MaybeForeign(hwnd) && ForeignWindowExists((uintptr_t)hwnd);
}

BOOL IsWindowVisible(HWND hwnd) {
  if (!GetWnd(hwnd)) {
    RECT r;
    bool visible = false;
    return MaybeForeign(hwnd) && ForeignWindowRect((uintptr_t)hwnd, &r, &visible) && visible;
  }
  // A window counts as visible when it and its whole chain of parents are; a parent that is gone
  // ends the loop with FALSE.
  for (auto w = GetWnd(hwnd); w; w = GetWnd(w->parent)) {
    if (!w->visible) return FALSE;
    if (!w->parent) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = GetWnd(hwnd);
  return w && w->enabled;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  if (!parent) return FALSE;
  auto w = GetWnd(hwnd);
  while (w && w->parent) {
    // The window's own handle is not compared, so a window is not its own child, while a
    // grandchild does count.
    if (w->parent == parent) return TRUE;
    w = GetWnd(w->parent);
  }
  return FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  // Returns the state before the call: disabling an enabled window gives FALSE, enabling it again
  // gives TRUE.
  BOOL wasDisabled = !w->enabled;
  bool on = enable != FALSE;
  if (w->enabled == on) return wasDisabled;
  w->enabled = on;
  if (on) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  if (!on) {
    HWND f = GetFocus();
    // A disabled window must not keep the keyboard, and that includes focus held by one of its
    // descendants.
    if (f == hwnd || IsChild(hwnd, f)) SetFocus(nullptr);
    ForgetCapture(hwnd);
  }
  if (w->kind == WndKind::Edit || w->kind == WndKind::Foreign) gtk_widget_set_sensitive(w->widget, on);
  CallProc(w, WM_ENABLE, on, 0);
  return wasDisabled;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_USERDATA: return w->userData;
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return (LONG_PTR)w->instance;
    case GWLP_HWNDPARENT: return (LONG_PTR)(w->parent ? w->parent : w->owner);
    default:
      if (index >= 0 && (size_t)index + sizeof(LONG) <= w->extra.size()) {
        LONG_PTR v = 0;
        // Reads a full pointer where one fits and a LONG otherwise. With 12 extra bytes, index 0
        // reads 8 and index 8 reads 4, which are then sign-extended; index 9 is refused.
        size_t n = (size_t)index + sizeof(LONG_PTR) <= w->extra.size() ? sizeof(LONG_PTR) : sizeof(LONG);
        memcpy(&v, &w->extra[(size_t)index], n);
        return n == sizeof(LONG) ? (LONG_PTR)(LONG)v : v;
      }
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  // An old value of 0 looks like a failure, so the error is cleared first and the caller can tell
  // the two apart.
  SetLastError(ERROR_SUCCESS);
  switch (index) {
    case GWLP_WNDPROC:
      old = (LONG_PTR)w->proc;
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      w->proc = (WNDPROC)value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWL_STYLE: {
      old = (LONG_PTR)(LONG)w->style;
      // WS_VISIBLE keeps its current state here; otherwise a style change would mark a window as
      // shown or hidden without showing or hiding it.
      DWORD keepVisible = w->style & WS_VISIBLE;
      w->style = ((DWORD)value & ~WS_VISIBLE) | keepVisible;
      if (((DWORD)old ^ w->style) & WS_CAPTION) ApplyFrame(w.get());
      return old;
    }
    case GWL_EXSTYLE:
      old = (LONG_PTR)(LONG)w->exStyle;
      w->exStyle = (DWORD)value;
      if (w->gtkWindow) {
        bool tool = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w->gtkWindow), tool);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(w->gtkWindow), tool);
      }
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_HINSTANCE:
      old = (LONG_PTR)w->instance;
      w->instance = (HINSTANCE)value;
      return old;
    case GWLP_HWNDPARENT:
      old = (LONG_PTR)(w->parent ? w->parent : w->owner);
      // Changes the owner of windows without a parent; a child's parent stays as it is.
      if (!w->parent) w->owner = (HWND)value;
      return old;
    default:
      if (index >= 0 && (size_t)index + sizeof(LONG) <= w->extra.size()) {
        size_t n = (size_t)index + sizeof(LONG_PTR) <= w->extra.size() ? sizeof(LONG_PTR) : sizeof(LONG);
        memcpy(&old, &w->extra[(size_t)index], n);
        memcpy(&w->extra[(size_t)index], &value, n);
        return n == sizeof(LONG) ? (LONG_PTR)(LONG)old : old;
      }
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG GetWindowLongW(HWND hwnd, int index) { return (LONG)GetWindowLongPtrW(hwnd, index); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  // Procedures and pointers do not fit in a LONG here; keep the full value
  // of those through the pointer-sized call.
  if (index == GWLP_WNDPROC || index == GWLP_USERDATA) return (LONG)SetWindowLongPtrW(hwnd, index, value);
  return (LONG)SetWindowLongPtrW(hwnd, index, (LONG_PTR)value);
}

HWND GetParent(HWND hwnd) {
  auto w = GetWnd(hwnd);
  if (!w) {
    // Another process's window: its X11 parent, so that a browser's host
    // window leads to the main window above it.
    if (MaybeForeign(hwnd) && ForeignWindowExists((uintptr_t)hwnd)) {
      SetLastError(ERROR_SUCCESS);
      return HandleOf((uint32_t)ForeignParent((uintptr_t)hwnd));
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->parent) return w->parent;
  // An owner is reported as the parent just for popups; other top-level windows give nullptr.
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  auto w = GetWnd(hwnd);
  if (!w) {
    if (!MaybeForeign(hwnd) || !ForeignWindowExists((uintptr_t)hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    unsigned long cur = (uintptr_t)hwnd, up = ForeignParent(cur);
    if (flags == GA_PARENT) return up ? HandleOf((uint32_t)up) : GetDesktopWindow();
    // Climbs the X11 tree of another process, with at most 64 steps so that a changing tree cannot
    // hold the caller forever.
    for (int depth = 0; up && depth < 64; ++depth) cur = up, up = ForeignParent(cur);
    return HandleOf((uint32_t)cur);
  }
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT:
      while (w->parent) {
        auto p = GetWnd(w->parent);
        if (!p) break;
        w = p;
      }
      return w->hwnd;
    case GA_ROOTOWNER: {
      HWND root = GetAncestor(hwnd, GA_ROOT);
      // Alternates from a root to its owner until a window has none, so a dialog owned by another
      // dialog leads to the main window.
      for (auto r = GetWnd(root); r; r = GetWnd(r->owner)) {
        root = r->hwnd;
        if (!r->owner) break;
      }
      return root;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return nullptr;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (cmd == GW_OWNER) return w->owner;
  std::vector<HWND> siblings;
  if (auto p = GetWnd(w->parent)) {
    siblings = p->children;
  } else {
    for (auto& o : AllWindows())
      if (o->kind == WndKind::TopLevel) siblings.push_back(o->hwnd);
  }
  // If hwnd is not in the list, i ends at its size, and both the next and the previous window come
  // out as nullptr.
  size_t i = 0;
  while (i < siblings.size() && siblings[i] != hwnd) ++i;
  switch (cmd) {
    case GW_HWNDFIRST: return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST: return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT: return i + 1 < siblings.size() ? siblings[i + 1] : nullptr;
    case GW_HWNDPREV: return i > 0 && i < siblings.size() ? siblings[i - 1] : nullptr;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

HWND GetDesktopWindow() {
  GdkScreen* s = gdk_screen_get_default();
  if (!s) return nullptr;
  GdkWindow* root = gdk_screen_get_root_window(s);
  // The X11 root window stands for the desktop; without a screen, or on a display other than X11,
  // there is none.
  return root && GDK_IS_X11_WINDOW(root) ? HandleOf((uint32_t)gdk_x11_window_get_xid(root)) : nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  for (auto& w : AllWindows()) {
    if (w->kind != WndKind::TopLevel) continue;
    // Classes are compared as objects, so both names have to resolve to the same registration. A
    // null class name or title matches everything.
    if (className && FindClass(className) != w->cls) continue;
    if (windowName && w->text != windowName) continue;
    return w->hwnd;
  }
  return nullptr;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  auto p = GetWndOrFail(parent);
  if (!p || !proc) return FALSE;
  // A copy, since the callback may create or destroy children; those destroyed meanwhile are
  // skipped.
  auto kids = p->children;
  for (HWND h : kids) {
    if (!GetWnd(h)) continue;
    if (!proc(h, lParam)) return FALSE;
    EnumChildWindows(h, proc, lParam);
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  if (auto w = GetWnd(hwnd)) {
    if (processId) *processId = GetCurrentProcessId();
    return w->tid;
  }
  uintptr_t v = (uintptr_t)hwnd;
  if (hwnd && !IsLocalHandle(hwnd) && v <= 0xffffffffu && !WasDestroyed(hwnd)) {
    // Another process's window: the layer runs its windows on the main
    // thread, whose id is the process id.
    DWORD pid = ForeignWindowProcess(v);
    if (pid) {
      if (processId) *processId = pid;
      return pid;
    }
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return FALSE;
  // Goes through the window procedure, so a control or a subclass can handle the text itself; null
  // is sent as an empty string.
  return (BOOL)SendMessageW(hwnd, WM_SETTEXT, 0, (LPARAM)(text ? text : u""));
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxChars) {
  auto w = GetWndOrFail(hwnd);
  if (!w || !text || maxChars <= 0) {
    // When the window itself was not found, GetWndOrFail has already set the error and it is left
    // in place.
    if (w) SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return (int)SendMessageW(hwnd, WM_GETTEXT, (WPARAM)maxChars, (LPARAM)text);
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!GetWndOrFail(hwnd)) return 0;
  return (int)SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
  auto w = GetWndOrFail(hwnd);
  if (!w || !name) return FALSE;
  w->props[IS_INTRESOURCE(name) ? std::u16string(1, (char16_t)(uintptr_t)name) : std::u16string(name)] = data;
  return TRUE;
}

HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
  auto w = GetWnd(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(IS_INTRESOURCE(name) ? std::u16string(1, (char16_t)(uintptr_t)name) : std::u16string(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
  auto w = GetWnd(hwnd);
  if (!w || !name) return nullptr;
  // Must be formed as in SetPropW and GetPropW, or the entry is not found. A numeric name is not a
  // pointer and becomes a one-character key.
  auto key = IS_INTRESOURCE(name) ? std::u16string(1, (char16_t)(uintptr_t)name) : std::u16string(name);
  auto it = w->props.find(key);
  if (it == w->props.end()) return nullptr;
  // The stored handle passes back to the caller; erasing the entry does not close or free it.
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = GetWndOrFail(hwnd);
  return w && w->parent ? (int)w->id : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  auto p = GetWndOrFail(dialog);
  if (!p) return nullptr;
  // Searches direct children from the top of the z-order, so with duplicate ids the topmost one
  // wins.
  for (HWND h : p->children)
    if (auto c = GetWnd(h))
      if (c->id == id) return h;
  SetLastError(ERROR_NOT_FOUND);
  return nullptr;
}

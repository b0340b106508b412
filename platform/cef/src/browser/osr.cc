// Off-screen browsers: the view lives in a GtkOffscreenWindow; when it
// changes, a frame is copied out as BGRA and handed to OnPaint, at most at
// the browser's frame rate. Input arrives as synthesized GDK events.
#include "browser_impl.h"

#include <gdk/gdkkeysyms.h>
#include <windows.h>

#include <vector>

namespace cef_internal {

struct OffscreenView {
  BrowserImpl* browser = nullptr;
  GdkCursorType cursor = GDK_LEFT_PTR;
  guint cursor_timer = 0;
  bool over_link = false, over_editable = false;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  int width = 0, height = 0;
  int interval_ms = 33;
  guint timer = 0;
  bool dirty = false;
  bool hidden = false;
  bool transparent = false;  // where the page has no background, alpha 0
  std::vector<unsigned char> pixels;
};

namespace {

CefRefPtr<CefRenderHandler> HandlerOf(OffscreenView* o) {
  CefRefPtr<CefClient> client = o->browser ? o->browser->GetClient() : nullptr;
  return client ? client->GetRenderHandler() : nullptr;
}

void QuerySize(OffscreenView* o) {
  CefRect rect(0, 0, 0, 0);
  CefRefPtr<CefRenderHandler> h = HandlerOf(o);
  if (!h || !h->GetViewRect(o->browser, rect) || rect.width <= 0 || rect.height <= 0) rect = CefRect(0, 0, 800, 600);
  o->width = rect.width;
  o->height = rect.height;
  gtk_widget_set_size_request(GTK_WIDGET(o->view), o->width, o->height);
  gtk_window_resize(GTK_WINDOW(o->window), o->width, o->height);
}

void Paint(OffscreenView* o) {
  o->dirty = false;
  if (o->hidden || !o->browser || o->browser->closed()) return;
  CefRefPtr<CefRenderHandler> h = HandlerOf(o);
  if (!h) return;
  int w = o->width, hgt = o->height;
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, hgt);
  cairo_t* cr = cairo_create(target);
  if (!o->transparent) {
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
  }
  cairo_surface_t* src = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(o->window));
  if (src) {
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(target);
  int stride = cairo_image_surface_get_stride(target);
  const unsigned char* data = cairo_image_surface_get_data(target);
  o->pixels.resize(size_t(w) * hgt * 4);
  // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines.
  for (int y = 0; y < hgt; ++y) memcpy(o->pixels.data() + size_t(y) * w * 4, data + size_t(y) * stride, size_t(w) * 4);
  cairo_surface_destroy(target);
  CefRenderHandler::RectList dirty{CefRect(0, 0, w, hgt)};
  CefRefPtr<BrowserImpl> keep = o->browser;
  h->OnPaint(keep.get(), PET_VIEW, dirty, o->pixels.data(), w, hgt);
}

gboolean OnTimer(gpointer data) {
  OffscreenView* o = static_cast<OffscreenView*>(data);
  o->timer = 0;
  if (o->dirty) Paint(o);
  return G_SOURCE_REMOVE;
}

void Schedule(OffscreenView* o) {
  o->dirty = true;
  if (!o->timer) o->timer = g_timeout_add(guint(o->interval_ms), OnTimer, o);
}

// The cursor WebKit set on the view, told to OnCursorChange as a Windows
// cursor when it changes.
gboolean CheckCursor(gpointer data) {
  OffscreenView* o = static_cast<OffscreenView*>(data);
  o->cursor_timer = 0;
  GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(o->view));
  GdkCursor* c = w ? gdk_window_get_cursor(w) : nullptr;
  GdkCursorType type = c ? gdk_cursor_get_cursor_type(c) : GDK_LEFT_PTR;
  if (type == GDK_CURSOR_IS_PIXMAP || !c) {
    // A themed cursor by name, which GTK does not tell: what is under the
    // pointer decides.
    type = o->over_link ? GDK_HAND2 : o->over_editable ? GDK_XTERM : GDK_LEFT_PTR;
  }
  if (type == o->cursor) return G_SOURCE_REMOVE;
  o->cursor = type;
  cef_cursor_type_t cef_type = CT_POINTER;
  LPCWSTR id = IDC_ARROW;
  switch (type) {
    case GDK_HAND1:
    case GDK_HAND2: cef_type = CT_HAND; id = IDC_HAND; break;
    case GDK_XTERM: cef_type = CT_IBEAM; id = IDC_IBEAM; break;
    case GDK_WATCH: cef_type = CT_WAIT; id = IDC_WAIT; break;
    case GDK_CROSSHAIR:
    case GDK_CROSS: cef_type = CT_CROSS; id = IDC_CROSS; break;
    case GDK_QUESTION_ARROW: cef_type = CT_HELP; id = IDC_HELP; break;
    default: break;
  }
  CefRefPtr<CefRenderHandler> h = HandlerOf(o);
  if (h && o->browser && !o->browser->IsMouseCursorChangeDisabled())
    h->OnCursorChange(o->browser, LoadCursorW(nullptr, id), cef_type, CefCursorInfo());
  return G_SOURCE_REMOVE;
}

void OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  OffscreenView* o = static_cast<OffscreenView*>(data);
  o->over_link = webkit_hit_test_result_context_is_link(hit);
  o->over_editable = webkit_hit_test_result_context_is_editable(hit);
  // WebKit sets the cursor once the page has answered.
  if (o->cursor_timer) g_source_remove(o->cursor_timer);
  o->cursor_timer = g_timeout_add(40, CheckCursor, o);
}

gboolean OnDamage(GtkWidget*, GdkEventExpose*, gpointer data) {
  Schedule(static_cast<OffscreenView*>(data));
  return FALSE;
}

GdkDevice* Pointer() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

GdkDevice* Keyboard() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  return seat ? gdk_seat_get_keyboard(seat) : nullptr;
}

guint StateOf(uint32 m) {
  guint s = 0;
  if (m & EVENTFLAG_SHIFT_DOWN) s |= GDK_SHIFT_MASK;
  if (m & EVENTFLAG_CONTROL_DOWN) s |= GDK_CONTROL_MASK;
  if (m & EVENTFLAG_ALT_DOWN) s |= GDK_MOD1_MASK;
  if (m & EVENTFLAG_CAPS_LOCK_ON) s |= GDK_LOCK_MASK;
  if (m & EVENTFLAG_NUM_LOCK_ON) s |= GDK_MOD2_MASK;
  if (m & EVENTFLAG_LEFT_MOUSE_BUTTON) s |= GDK_BUTTON1_MASK;
  if (m & EVENTFLAG_MIDDLE_MOUSE_BUTTON) s |= GDK_BUTTON2_MASK;
  if (m & EVENTFLAG_RIGHT_MOUSE_BUTTON) s |= GDK_BUTTON3_MASK;
  return s;
}

GdkWindow* EventWindow(OffscreenView* o) {
  gtk_widget_realize(GTK_WIDGET(o->view));
  return gtk_widget_get_window(GTK_WIDGET(o->view));
}

void Dispatch(OffscreenView* o, GdkEvent* event) {
  gtk_widget_event(GTK_WIDGET(o->view), event);
  gdk_event_free(event);
}

GdkEvent* NewEvent(OffscreenView* o, GdkEventType type) {
  GdkEvent* e = gdk_event_new(type);
  GdkWindow* w = EventWindow(o);
  e->any.window = w ? GDK_WINDOW(g_object_ref(w)) : nullptr;
  e->any.send_event = TRUE;
  return e;
}

}  // namespace

OffscreenView* CreateOffscreenView(BrowserImpl* browser, WebKitWebView* view, int frame_rate, bool transparent) {
  OffscreenView* o = new OffscreenView;
  o->browser = browser;
  o->view = view;
  o->transparent = transparent;
  if (frame_rate <= 0) frame_rate = 30;
  if (frame_rate > 60) frame_rate = 60;
  o->interval_ms = 1000 / frame_rate;
  o->window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(o->window), GTK_WIDGET(view));
  if (transparent) {
    // Neither the window's theme background nor the view's white under the page.
    gtk_widget_set_app_paintable(o->window, TRUE);
    GdkRGBA none{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &none);
  }
  QuerySize(o);
  g_signal_connect(o->window, "damage-event", G_CALLBACK(OnDamage), o);
  g_signal_connect(view, "mouse-target-changed", G_CALLBACK(OnMouseTargetChanged), o);
  gtk_widget_show_all(o->window);
  Schedule(o);
  return o;
}

void DestroyOffscreenView(OffscreenView* o) {
  if (!o) return;
  if (o->timer) g_source_remove(o->timer);
  if (o->cursor_timer) g_source_remove(o->cursor_timer);
  g_signal_handlers_disconnect_by_data(o->window, o);
  g_signal_handlers_disconnect_by_data(o->view, o);
  gtk_widget_destroy(o->window);
  delete o;
}

void OffscreenResize(OffscreenView* o) {
  QuerySize(o);
  Schedule(o);
}

void OffscreenInvalidate(OffscreenView* o) { Schedule(o); }

void OffscreenSetHidden(OffscreenView* o, bool hidden) {
  o->hidden = hidden;
  if (!hidden) Schedule(o);
}

GtkWidget* OffscreenWindow(OffscreenView* o) { return o->window; }

// ---- input ------------------------------------------------------------------

void BrowserImpl::SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                                      int clickCount) {
  CEF_RUN_ON_MAIN(BrowserImpl, SendMouseClickEvent(event, type, mouseUp, clickCount));
  if (!offscreen_) return;
  OffscreenView* o = offscreen_;
  GdkEvent* e = NewEvent(o, mouseUp ? GDK_BUTTON_RELEASE : GDK_BUTTON_PRESS);
  e->button.time = GDK_CURRENT_TIME;
  e->button.x = event.x;
  e->button.y = event.y;
  e->button.x_root = event.x;
  e->button.y_root = event.y;
  e->button.state = StateOf(event.modifiers);
  e->button.button = type == MBT_LEFT ? 1 : type == MBT_MIDDLE ? 2 : 3;
  gdk_event_set_device(e, Pointer());
  Dispatch(o, e);
  if (!mouseUp && clickCount == 2) {
    GdkEvent* d = NewEvent(o, GDK_2BUTTON_PRESS);
    d->button.x = event.x;
    d->button.y = event.y;
    d->button.button = type == MBT_LEFT ? 1 : type == MBT_MIDDLE ? 2 : 3;
    gdk_event_set_device(d, Pointer());
    Dispatch(o, d);
  }
}

void BrowserImpl::SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) {
  CEF_RUN_ON_MAIN(BrowserImpl, SendMouseMoveEvent(event, mouseLeave));
  if (!offscreen_) return;
  OffscreenView* o = offscreen_;
  if (mouseLeave) {
    GdkEvent* e = NewEvent(o, GDK_LEAVE_NOTIFY);
    e->crossing.x = event.x;
    e->crossing.y = event.y;
    e->crossing.mode = GDK_CROSSING_NORMAL;
    gdk_event_set_device(e, Pointer());
    Dispatch(o, e);
    return;
  }
  GdkEvent* e = NewEvent(o, GDK_MOTION_NOTIFY);
  e->motion.time = GDK_CURRENT_TIME;
  e->motion.x = event.x;
  e->motion.y = event.y;
  e->motion.x_root = event.x;
  e->motion.y_root = event.y;
  e->motion.state = StateOf(event.modifiers);
  gdk_event_set_device(e, Pointer());
  Dispatch(o, e);
}

void BrowserImpl::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
  CEF_RUN_ON_MAIN(BrowserImpl, SendMouseWheelEvent(event, deltaX, deltaY));
  if (!offscreen_) return;
  OffscreenView* o = offscreen_;
  GdkEvent* e = NewEvent(o, GDK_SCROLL);
  e->scroll.time = GDK_CURRENT_TIME;
  e->scroll.x = event.x;
  e->scroll.y = event.y;
  // The deltas already say the axis; with Shift in the state WebKit would
  // swap them once more.
  e->scroll.state = StateOf(event.modifiers) & ~GDK_SHIFT_MASK;
  e->scroll.direction = GDK_SCROLL_SMOOTH;
  // 120 units are one notch; the engine's positive delta scrolls up.
  e->scroll.delta_x = -deltaX / 120.0;
  e->scroll.delta_y = -deltaY / 120.0;
  gdk_event_set_device(e, Pointer());
  Dispatch(o, e);
}

void BrowserImpl::SendKeyEvent(const CefKeyEvent& event) {
  CEF_RUN_ON_MAIN(BrowserImpl, SendKeyEvent(event));
  if (!offscreen_) return;
  OffscreenView* o = offscreen_;
  bool shift = (event.modifiers & EVENTFLAG_SHIFT_DOWN) != 0;
  guint keyval;
  if (event.type == KEYEVENT_CHAR) {
    // A character the key-down did not already type (an input method's, say).
    if (event.character < 0x20) return;  // control characters came with the key-down
    if (last_typed_ == event.character) {
      last_typed_ = 0;
      return;
    }
    keyval = gdk_unicode_to_keyval(event.character);
  } else {
    keyval = KeyvalFromWindowsKeyCode(event.windows_key_code, shift);
    if (keyval == GDK_KEY_VoidSymbol && event.character) keyval = gdk_unicode_to_keyval(event.character);
  }
  if (keyval == GDK_KEY_VoidSymbol || keyval == 0) return;
  bool release = event.type == KEYEVENT_KEYUP;
  GdkEvent* e = NewEvent(o, release ? GDK_KEY_RELEASE : GDK_KEY_PRESS);
  e->key.time = GDK_CURRENT_TIME;
  e->key.state = StateOf(event.modifiers);
  e->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &n) &&
      n > 0) {
    e->key.hardware_keycode = guint16(keys[0].keycode);
    e->key.group = guint8(keys[0].group);
  }
  g_free(keys);
  gunichar c = gdk_keyval_to_unicode(keyval);
  char utf8[8] = {0};
  if (c && !release) g_unichar_to_utf8(c, utf8);
  e->key.string = g_strdup(utf8);
  e->key.length = gint(strlen(utf8));
  gdk_event_set_device(e, Keyboard());
  if (event.type == KEYEVENT_CHAR) {
    // A character alone: press and release.
    Dispatch(o, e);
    GdkEvent* r = NewEvent(o, GDK_KEY_RELEASE);
    r->key.keyval = keyval;
    r->key.string = g_strdup("");
    gdk_event_set_device(r, Keyboard());
    Dispatch(o, r);
    return;
  }
  last_typed_ = release ? 0 : char16(c);
  Dispatch(o, e);
}

void BrowserImpl::SendFocusEvent(bool setFocus) {
  CEF_RUN_ON_MAIN(BrowserImpl, SendFocusEvent(setFocus));
  if (!offscreen_) return;
  OffscreenView* o = offscreen_;
  if (setFocus) gtk_widget_grab_focus(GTK_WIDGET(o->view));
  GdkEvent* e = NewEvent(o, GDK_FOCUS_CHANGE);
  e->focus_change.in = setFocus ? TRUE : FALSE;
  gdk_event_set_device(e, Keyboard());
  gtk_widget_send_focus_change(GTK_WIDGET(o->view), e);
  gdk_event_free(e);
}

}  // namespace cef_internal

// Off-screen browsers: the view lives in a GtkOffscreenWindow; when it
// changes, a frame is copied out as BGRA and handed to OnPaint, at most at
// the browser's frame rate. Input arrives as synthesized GDK events.
#include "browser_impl.h"

#include <gdk/gdkkeysyms.h>
#include <windows.h>

#include <string>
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
  bool hidden = false;
  bool transparent = false;  // where the page has no background, alpha 0
  // The frame handed to OnPaint, kept from one frame to the next: only
  // what changed since is drawn again.
  cairo_surface_t* frame = nullptr;
  cairo_region_t* damage = nullptr;  // changed since the last frame
  // Typing: a key-down waits for the character that may follow it, so the
  // two reach the page as one key press typing that character.
  WebKitInputMethodContext* im = nullptr;
  GdkEvent* held_down = nullptr;
  guint held_idle = 0;
  char16 high_surrogate = 0;  // the first half of a character beyond U+FFFF
};

// The input method of an off-screen view: it types exactly the characters
// the application sends, whatever the keyboard layout.
struct LayerInput {
  WebKitInputMethodContext parent;
  std::string* commit;  // typed by the key press being filtered
};
struct LayerInputClass {
  WebKitInputMethodContextClass parent;
};
G_DEFINE_TYPE(LayerInput, layer_input, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

static gboolean LayerInputFilter(WebKitInputMethodContext* context, GdkEventKey* key) {
  LayerInput* self = reinterpret_cast<LayerInput*>(context);
  if (key->type != GDK_KEY_PRESS) return FALSE;
  if (!self->commit->empty()) {
    std::string text;
    text.swap(*self->commit);
    g_signal_emit_by_name(context, "committed", text.c_str());
    return TRUE;
  }
  // A key-down alone types nothing: its character, if any, comes as a
  // character of its own.
  gunichar c = gdk_keyval_to_unicode(key->keyval);
  bool command = (key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
  return c >= 0x20 && c != 0x7f && !command;
}

static void LayerInputFinalize(GObject* object) {
  delete reinterpret_cast<LayerInput*>(object)->commit;
  G_OBJECT_CLASS(layer_input_parent_class)->finalize(object);
}

static void layer_input_init(LayerInput* self) { self->commit = new std::string; }

static void layer_input_class_init(LayerInputClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = LayerInputFinalize;
  WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass)->filter_key_event = LayerInputFilter;
}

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
  if (o->hidden || !o->browser || o->browser->closed()) return;
  CefRefPtr<CefRenderHandler> h = HandlerOf(o);
  if (!h) return;
  int w = o->width, hgt = o->height;
  if (!o->frame || cairo_image_surface_get_width(o->frame) != w || cairo_image_surface_get_height(o->frame) != hgt) {
    if (o->frame) cairo_surface_destroy(o->frame);
    o->frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, hgt);
    cairo_rectangle_int_t whole{0, 0, w, hgt};
    cairo_region_union_rectangle(o->damage, &whole);
  }
  cairo_rectangle_int_t bounds{0, 0, w, hgt};
  cairo_region_intersect_rectangle(o->damage, &bounds);
  int n = cairo_region_num_rectangles(o->damage);
  if (n == 0) return;
  CefRenderHandler::RectList dirty;
  cairo_t* cr = cairo_create(o->frame);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(o->damage, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    dirty.push_back(CefRect(r.x, r.y, r.width, r.height));
  }
  cairo_clip(cr);
  cairo_region_subtract(o->damage, o->damage);
  // On white, or on nothing for a transparent browser.
  cairo_set_operator(cr, o->transparent ? CAIRO_OPERATOR_CLEAR : CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_surface_t* src = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(o->window));
  if (src) {
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(o->frame);
  // Cairo's ARGB32 is B, G, R, A in memory on little-endian machines, and a
  // row of it is exactly w * 4 bytes.
  CefRefPtr<BrowserImpl> keep = o->browser;
  h->OnPaint(keep.get(), PET_VIEW, dirty, cairo_image_surface_get_data(o->frame), w, hgt);
}

gboolean OnTimer(gpointer data) {
  OffscreenView* o = static_cast<OffscreenView*>(data);
  o->timer = 0;
  Paint(o);
  return G_SOURCE_REMOVE;
}

void Schedule(OffscreenView* o) {
  if (!o->timer) o->timer = g_timeout_add(guint(o->interval_ms), OnTimer, o);
}

// The whole view is to be drawn again.
void ScheduleAll(OffscreenView* o) {
  cairo_rectangle_int_t whole{0, 0, o->width, o->height};
  cairo_region_union_rectangle(o->damage, &whole);
  Schedule(o);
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

gboolean OnDamage(GtkWidget*, GdkEventExpose* event, gpointer data) {
  OffscreenView* o = static_cast<OffscreenView*>(data);
  if (event->region) cairo_region_union(o->damage, event->region);
  else cairo_region_union_rectangle(o->damage, &event->area);
  Schedule(o);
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
  o->damage = cairo_region_create();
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
  o->im = WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(layer_input_get_type(), nullptr));
  webkit_web_view_set_input_method_context(view, o->im);
  g_signal_connect(o->window, "damage-event", G_CALLBACK(OnDamage), o);
  g_signal_connect(view, "mouse-target-changed", G_CALLBACK(OnMouseTargetChanged), o);
  gtk_widget_show_all(o->window);
  ScheduleAll(o);
  return o;
}

void DestroyOffscreenView(OffscreenView* o) {
  if (!o) return;
  if (o->timer) g_source_remove(o->timer);
  if (o->cursor_timer) g_source_remove(o->cursor_timer);
  if (o->held_idle) g_source_remove(o->held_idle);
  if (o->held_down) gdk_event_free(o->held_down);
  g_signal_handlers_disconnect_by_data(o->window, o);
  g_signal_handlers_disconnect_by_data(o->view, o);
  gtk_widget_destroy(o->window);
  if (o->frame) cairo_surface_destroy(o->frame);
  cairo_region_destroy(o->damage);
  g_object_unref(o->im);
  delete o;
}

void OffscreenResize(OffscreenView* o) {
  QuerySize(o);
  ScheduleAll(o);
}

void OffscreenInvalidate(OffscreenView* o) { ScheduleAll(o); }

void OffscreenSetHidden(OffscreenView* o, bool hidden) {
  o->hidden = hidden;
  if (!hidden) ScheduleAll(o);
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

namespace {

// Sends the held key-down, typing `text` (UTF-8) when given.
void ReleaseHeldDown(OffscreenView* o, const std::string& text) {
  if (o->held_idle) g_source_remove(o->held_idle);
  o->held_idle = 0;
  GdkEvent* e = o->held_down;
  o->held_down = nullptr;
  if (!e) return;
  *reinterpret_cast<LayerInput*>(o->im)->commit = text;
  gtk_widget_event(GTK_WIDGET(o->view), e);
  reinterpret_cast<LayerInput*>(o->im)->commit->clear();
  gdk_event_free(e);
}

gboolean OnHeldDownIdle(gpointer data) {
  OffscreenView* o = static_cast<OffscreenView*>(data);
  o->held_idle = 0;
  ReleaseHeldDown(o, std::string());
  return G_SOURCE_REMOVE;
}

GdkEvent* KeyEventFor(OffscreenView* o, GdkEventType type, guint keyval, guint state) {
  GdkEvent* e = NewEvent(o, type);
  e->key.time = GDK_CURRENT_TIME;
  e->key.state = state;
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
  if (c && type == GDK_KEY_PRESS) g_unichar_to_utf8(c, utf8);
  e->key.string = g_strdup(utf8);
  e->key.length = gint(strlen(utf8));
  gdk_event_set_device(e, Keyboard());
  return e;
}

}  // namespace

// As the engine does: a key-down gives the page its key (the key code is
// the Windows one), and the text typed is the character of the CHAR event
// (its windows_key_code when both character fields are 0), so each
// character is typed once, whatever the keyboard layout.
void BrowserImpl::SendKeyEvent(const CefKeyEvent& event) {
  CEF_RUN_ON_MAIN(BrowserImpl, SendKeyEvent(event));
  if (!offscreen_) return;
  OffscreenView* o = offscreen_;
  guint state = StateOf(event.modifiers);
  if (event.type == KEYEVENT_CHAR) {
    char16 ch = event.character ? event.character : char16(event.windows_key_code);
    if (ch < 0x20 || ch == 0x7f) {
      // Control characters (Enter, Backspace, Tab) are the key-down's own.
      ReleaseHeldDown(o, std::string());
      return;
    }
    char16 units[2] = {ch, 0};
    glong count = 1;
    if (ch >= 0xD800 && ch < 0xDC00) {
      o->high_surrogate = ch;
      return;
    }
    if (ch >= 0xDC00 && ch < 0xE000) {
      if (!o->high_surrogate) return;
      units[0] = o->high_surrogate;
      units[1] = ch;
      count = 2;
    }
    o->high_surrogate = 0;
    gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(units), count, nullptr, nullptr, nullptr);
    std::string text = utf8 ? utf8 : "";
    g_free(utf8);
    if (text.empty()) return;
    // WebKit types nothing from a key press with Ctrl or Alt: the key goes
    // first and its character (AltGr's, say) after it.
    if (o->held_down && !(o->held_down->key.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) {
      ReleaseHeldDown(o, text);
      return;
    }
    ReleaseHeldDown(o, std::string());
    // A character alone (a dead key's, an input method's): typed as such.
    g_signal_emit_by_name(o->im, "committed", text.c_str());
    return;
  }
  ReleaseHeldDown(o, std::string());
  bool shift = (event.modifiers & EVENTFLAG_SHIFT_DOWN) != 0;
  guint keyval = KeyvalFromWindowsKeyCode(event.windows_key_code, shift);
  if (keyval == GDK_KEY_VoidSymbol && event.character) keyval = gdk_unicode_to_keyval(event.character);
  if (keyval == GDK_KEY_VoidSymbol || keyval == 0) return;
  if (event.type == KEYEVENT_KEYUP) {
    Dispatch(o, KeyEventFor(o, GDK_KEY_RELEASE, keyval, state));
    return;
  }
  // The character, if any, follows at once; the key goes alone otherwise.
  o->held_down = KeyEventFor(o, GDK_KEY_PRESS, keyval, state);
  o->held_idle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, OnHeldDownIdle, o, nullptr);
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

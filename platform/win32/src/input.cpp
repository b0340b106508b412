// Mouse and keyboard: GTK events become WM_* messages in Windows order
// (hit test, cursor, then the posted button or key message), plus capture,
// mouse tracking, key state and cursors.
#include <gdk/gdkkeysyms.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_internal.h"
#include "user_internal.h"
#include "win32/gtk_bridge.h"

namespace win32 {
namespace {

// Turns GTK pointer, wheel and key events into Windows-style messages and holds the state the
// Win32 input calls read. ConnectInput hooks the handlers to a widget, passing a window handle as
// signal data. A pointer event finds its target (the capture window first), is hit-tested, and is
// posted as a client or non-client message. A key event is given a virtual key, has its typed text
// stored by hardware keycode, and is posted; TextForKey later finds that text through the keycode
// in lParam. Capture, the key table, the last press and the window under the pointer are file-wide
// state shared by handlers and API calls.
struct KeySlot {
  bool down = false;
  bool toggled = false;
};
// Indexed by virtual key. Mouse buttons have slots here too, so GetKeyState answers for them in
// the same way.
KeySlot key_state[256];
// The characters the last press of each keycode typed (none for a dead
// key, the accented letter for the key after it).
std::u16string key_text[256];

// Typing goes through an input method per top-level window (dead keys,
// compose sequences, an input method's own commits).
std::u16string* im_commit_to = nullptr;  // set while a key press is filtered

// Runs in two situations. While OnKey is filtering a press, im_commit_to points at that key's text
// slot and the commit is appended there, to be read when the key message is handled. At other
// times there is no key message to carry the text, so it is posted as WM_CHAR directly.
void OnImCommit(GtkIMContext*, const gchar* text, gpointer data) {
  glong n = 0;
  gunichar2* units = g_utf8_to_utf16(text, -1, nullptr, &n, nullptr);
  // A failed conversion returns null; the count is then forced to 0 and the string is empty.
  std::u16string typed(reinterpret_cast<char16_t*>(units), reinterpret_cast<char16_t*>(units) + (units ? n : 0));
  g_free(units);
  if (im_commit_to) {
    *im_commit_to += typed;
    return;
  }
  // Committed by the input method on its own: the characters go to the
  // window with the focus.
  auto top = GetWnd(HandleOf((uint32_t)(uintptr_t)data));
  HWND focus = GetFocus();
  auto f = GetWnd(focus);
  // Text is dropped when the focus lies outside the top-level window this input method belongs to.
  if (!top || !f || !(focus == top->hwnd || IsChild(top->hwnd, focus))) return;
  // One message per UTF-16 unit, so a character above U+FFFF arrives as two WM_CHARs, high
  // surrogate first.
  for (char16_t c : typed) PostInputMessage(f, WM_CHAR, c, 1);
}

// Creates the input method on first use and keeps it as object data on the GTK window, which owns
// the reference and drops it with g_object_unref. Returns null until the widget has its GdkWindow,
// because the context needs one as client window; a later key press tries again.
GtkIMContext* InputMethodOf(GtkWidget* window, gpointer handle) {
  auto* im = static_cast<GtkIMContext*>(g_object_get_data(G_OBJECT(window), "win32-im"));
  if (im || !gtk_widget_get_window(window)) return im;
  im = gtk_im_multicontext_new();
  gtk_im_context_set_client_window(im, gtk_widget_get_window(window));
  // Without preedit the input method shows the unfinished text itself; this code handles just the
  // "commit" signal.
  gtk_im_context_set_use_preedit(im, FALSE);
  g_signal_connect(im, "commit", G_CALLBACK(OnImCommit), handle);
  gtk_im_context_focus_in(im);
  g_object_set_data_full(G_OBJECT(window), "win32-im", im, g_object_unref);
  return im;
}

// Changed by SetCapture and ReleaseCapture. It may outlive its window, so readers look it up with
// GetWnd before using it.
HWND capture_hwnd = nullptr;
HWND cursor_hwnd = nullptr;  // the window the pointer moved over last
HCURSOR current_cursor = nullptr;
int cursor_count = 0;

// A remembered button press. last_press supplies the button, position and time that GTK needs to
// start a window drag; last_click is the candidate for the first half of a double click. A
// default-constructed Press means "none": its null hwnd and button 0 match no real press.
struct Press {
  HWND hwnd = nullptr;
  guint button = 0;
  guint32 time = 0;
  int x = 0, y = 0;  // root coordinates
  bool down = false;
} last_press, last_click;

// A caption press on a maximised window: the drag restores it once the mouse
// really moves, so that a click or a double click leaves it as it is.
Press zoomed_move;

// Signal data holds the handle as a 32-bit number rather than a pointer to the Wnd, so a handler
// looks the window up again and copes with one that is gone.
HWND Handle(gpointer data) { return HandleOf((uint32_t)(uintptr_t)data); }

// A GtkLayout has its contents in a separate bin window, so grabs and cursors must go there and
// not to the widget's outer window. May return null, for instance before the widget is realized.
GdkWindow* EventWindow(const std::shared_ptr<Wnd>& w) {
  if (w->layout) return gtk_layout_get_bin_window(GTK_LAYOUT(w->layout));
  if (w->widget) return gtk_widget_get_window(w->widget);
  return nullptr;
}

// GDK numbers the middle button 2 and the right button 3, hence the crossed order.
WPARAM MouseKeys(guint state) {
  WPARAM mk = 0;
  if (state & GDK_BUTTON1_MASK) mk |= MK_LBUTTON;
  if (state & GDK_BUTTON2_MASK) mk |= MK_MBUTTON;
  if (state & GDK_BUTTON3_MASK) mk |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) mk |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) mk |= MK_CONTROL;
  return mk;
}

}  // namespace

// Overwrites these slots from an event's modifier mask. GDK reports the mask as it was just before
// the event, so a caller handling a button or modifier key must put in that change itself:
// OnButton edits the mask beforehand, OnKey sets the slot afterwards.
void NoteModifiers(guint state) {
  key_state[VK_SHIFT].down = (state & GDK_SHIFT_MASK) != 0;
  key_state[VK_CONTROL].down = (state & GDK_CONTROL_MASK) != 0;
  key_state[VK_MENU].down = (state & GDK_MOD1_MASK) != 0;
  key_state[VK_LBUTTON].down = (state & GDK_BUTTON1_MASK) != 0;
  key_state[VK_MBUTTON].down = (state & GDK_BUTTON2_MASK) != 0;
  key_state[VK_RBUTTON].down = (state & GDK_BUTTON3_MASK) != 0;
  key_state[VK_CAPITAL].toggled = (state & GDK_LOCK_MASK) != 0;
}

namespace {

// Where mouse input goes: the capture window if there is one.
std::shared_ptr<Wnd> MouseTarget(HWND under) {
  if (capture_hwnd)
    if (auto c = GetWnd(capture_hwnd)) return c;
  // Also reached when the capture window no longer exists, so a stale capture does not swallow the
  // mouse.
  return GetWnd(under);
}

// Screen to client coordinates, each packed into 16 bits. With capture the pointer may be left of
// or above the window: origin 100 and pointer 90 give -10, stored as 0xFFF6, so the receiver must
// read the halves as signed.
LPARAM ClientPoint(const std::shared_ptr<Wnd>& w, double xr, double yr) {
  int ox, oy;
  ScreenOrigin(w.get(), &ox, &oy);
  return MAKELPARAM((int)xr - ox, (int)yr - oy);
}

// Asks the window procedure directly, since the answer decides which message is posted.
// WM_NCHITTEST takes screen coordinates, unlike the client messages.
int HitTest(const std::shared_ptr<Wnd>& w, double xr, double yr) {
  LRESULT hit = CallProc(w, WM_NCHITTEST, 0, MAKELPARAM((int)xr, (int)yr));
  return (int)hit;
}

// Hit-tests from the window under the pointer up: a child that answers
// HTTRANSPARENT hands the input to its parent, as on Windows.
int HitTestThrough(std::shared_ptr<Wnd>* w, double xr, double yr) {
  // *w moves up along with the search, so the caller posts to the window that accepted the hit. If
  // the topmost window also answers HTTRANSPARENT, that value is returned as it is.
  for (;;) {
    int hit = HitTest(*w, xr, yr);
    auto parent = hit == HTTRANSPARENT ? GetWnd((*w)->parent) : nullptr;
    if (!parent) return hit;
    *w = parent;
  }
}

// Maps a GDK button to the row shared by kClientMsg, kNcMsg and OnButton's vk table: left 0, right
// 1, middle 2, the two extra buttons 3. The result 4 lies outside those tables and must be
// rejected before indexing.
UINT ButtonIndex(guint button) {
  switch (button) {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    case 8:
    case 9: return 3;
  }
  return 4;
}

// Client and non-client messages per button: down, up, double click.
const UINT kClientMsg[4][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                               {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                               {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK},
                               {WM_XBUTTONDOWN, WM_XBUTTONUP, WM_XBUTTONDBLCLK}};
// Same rows and columns as kClientMsg, so one pair of indexes, button and kind, serves both
// tables.
const UINT kNcMsg[4][3] = {{WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_NCLBUTTONDBLCLK},
                           {WM_NCRBUTTONDOWN, WM_NCRBUTTONUP, WM_NCRBUTTONDOWN + 2},
                           {WM_NCMBUTTONDOWN, WM_NCMBUTTONDOWN + 1, WM_NCMBUTTONDOWN + 2},
                           {0x00AB, 0x00AC, 0x00AD}};

// Brings the root window of a clicked window to the front. Nothing happens if it is already active
// or is marked WS_EX_NOACTIVATE, and the clicked window can refuse through its WM_MOUSEACTIVATE
// answer.
void Activate(const std::shared_ptr<Wnd>& w) {
  HWND root = GetAncestor(w->hwnd, GA_ROOT);
  if (!root || root == GetActiveWindow()) return;
  auto r = GetWnd(root);
  if (!r || (r->exStyle & WS_EX_NOACTIVATE)) return;
  LRESULT ma = CallProc(w, WM_MOUSEACTIVATE, (WPARAM)root, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
  if (ma == MA_NOACTIVATE || ma == 4 /* MA_NOACTIVATEANDEAT */) return;
  PresentTopLevel(root);
  ActivateTopLevel(root, true);
}

// Serves press and release alike. Window procedures run inside it (activation, hit test), so the
// order matters: record the position, pick the target, update the key slot, activate, check that
// the window survived, hit-test, then post.
gboolean OnButton(GtkWidget*, GdkEventButton* e, gpointer data) {
  if (e->type == GDK_2BUTTON_PRESS || e->type == GDK_3BUTTON_PRESS) return TRUE;  // we count clicks ourselves
  bool press = e->type == GDK_BUTTON_PRESS;
  SetLastCursorPos((int)e->x_root, (int)e->y_root);
  UINT b = ButtonIndex(e->button);
  if (b > 3) return TRUE;
  auto w = MouseTarget(Handle(data));
  if (!w || !w->enabled) return TRUE;
  static const UINT vk[4] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, 0x05};
  key_state[vk[b]].down = press;
  if (press) Activate(w);
  // Activation runs application code that may have destroyed the window.
  if (!GetWnd(w->hwnd)) return TRUE;
  // A window with capture gets client messages wherever the pointer is, so no hit test is made.
  int hit = capture_hwnd ? HTCLIENT : HitTestThrough(&w, e->x_root, e->y_root);
  int kind = press ? 0 : 1;
  if (press) {
    last_press = Press{w->hwnd, e->button, e->time, (int)e->x_root, (int)e->y_root, true};
    // Windows' double click: the second press of the same button, soon
    // enough and close enough; a third press starts over.
    bool dbl = last_click.hwnd == w->hwnd && last_click.button == e->button &&
               e->time - last_click.time <= GetDoubleClickTime() && std::abs((int)e->x_root - last_click.x) <= 2 &&
               std::abs((int)e->y_root - last_click.y) <= 2;
    // Non-client double clicks are reported regardless of class; in the client area the class must
    // have CS_DBLCLKS, otherwise the second press is an ordinary button-down.
    bool wants = hit != HTCLIENT || (w->cls->style & CS_DBLCLKS);
    if (dbl && wants) {
      kind = 2;
      // Clearing the candidate is what makes a third press start over: presses at 1000, 1200 and
      // 1400 ms give down, double click, down.
      last_click = Press{};
    } else {
      last_click = last_press;
    }
  } else {
    last_press.down = false;
    // Letting go before the pointer has moved far enough cancels the pending restore of a
    // maximised window.
    zoomed_move = Press{};
  }
  guint state = e->state;
  // The event's mask does not yet include this button's change. Windows sends MK_LBUTTON with
  // WM_LBUTTONDOWN and leaves it out of WM_LBUTTONUP, so the bit is set or cleared by hand.
  if (press) state |= GDK_BUTTON1_MASK << (e->button - 1);
  else state &= ~(GDK_BUTTON1_MASK << (e->button - 1));
  NoteModifiers(state);
  WPARAM mk = MouseKeys(state);
  // The high word tells which of the two extra buttons it was, as both share one message.
  if (b == 3) mk |= MAKEWPARAM(0, e->button == 8 ? 1 : 2);
  if (hit == HTCLIENT) {
    PostInputMessage(w, kClientMsg[b][kind], mk, ClientPoint(w, e->x_root, e->y_root));
  } else if (hit != HTNOWHERE && hit != HTTRANSPARENT && hit != HTERROR) {
    // Non-client messages carry the hit code in wParam and screen coordinates in lParam.
    PostInputMessage(w, kNcMsg[b][kind], (WPARAM)hit, MAKELPARAM((int)e->x_root, (int)e->y_root));
  }
  return TRUE;
}

// Timer callback, run when the pointer has rested for hoverTime.
gboolean OnHover(gpointer data) {
  auto w = GetWnd(Handle(data));
  if (!w) return G_SOURCE_REMOVE;
  // Returning G_SOURCE_REMOVE destroys the source, so its id must be forgotten first; otherwise
  // RestartHover would later try to remove an id that is no longer valid.
  w->hoverSource = 0;
  if (w->trackHover && w->mouseInside) {
    // One request gives one WM_MOUSEHOVER; the window must call TrackMouseEvent again for another.
    w->trackHover = false;
    POINT p = LastCursorPos();
    PostInputMessage(w, WM_MOUSEHOVER, MouseKeys(0), ClientPoint(w, p.x, p.y));
  }
  return G_SOURCE_REMOVE;
}

// Starts the wait afresh, so motion keeps putting the hover off: with 400 ms and moves at 0 and
// 300, it fires at about 700.
void RestartHover(const std::shared_ptr<Wnd>& w) {
  if (w->hoverSource) g_source_remove(w->hoverSource);
  w->hoverSource = 0;
  if (w->trackHover)
    w->hoverSource = g_timeout_add(w->hoverTime, OnHover, (gpointer)(uintptr_t)(uint32_t)(uintptr_t)w->hwnd);
}

// Restores the window taken by its caption while maximised, keeps the mouse
// at the same place across the caption and hands the rest of the drag on.
bool RestoreForMove(GdkEventMotion* e) {
  // Armed by BeginSystemDrag when a maximised window is asked to move. A true result tells
  // OnMotion that this motion has been used up.
  if (!zoomed_move.down) return false;
  int dx = (int)e->x_root - zoomed_move.x, dy = (int)e->y_root - zoomed_move.y;
  const int kDragDistance = 4;  // Windows' default drag rectangle
  if (std::abs(dx) <= kDragDistance && std::abs(dy) <= kDragDistance) return false;
  Press press = zoomed_move;
  // Disarmed before the restore below, so that later motion events do not start it a second time.
  zoomed_move = Press{};
  auto w = GetWnd(press.hwnd);
  if (!w || !w->gtkWindow || !IsZoomed(w->hwnd)) return false;
  // Copied now, because the restore changes w->rect and the maximised size is needed for the
  // proportion below.
  RECT max = w->rect;
  int maxWidth = std::max(1, (int)(max.right - max.left));
  // As a command, so that a window watching its commands sees the restore.
  SendMessageW(w->hwnd, WM_SYSCOMMAND, SC_RESTORE, MAKELPARAM((int)e->x_root, (int)e->y_root));
  // The window may have handled the command by closing or by staying maximised; in both cases
  // there is nothing to drag.
  if (!GetWnd(press.hwnd) || IsZoomed(press.hwnd)) return true;
  RECT r = w->rect;
  int width = r.right - r.left;
  // Keeps the pointer at the same fraction of the width. Grabbed at x 960 of a 1920-wide window at
  // left 0 and restored to 800 wide, the offset is 960 * 800 / 1920 = 400, so the pointer stays in
  // the middle. The height above the pointer is kept unscaled.
  int left = (int)e->x_root - (int)((long long)(press.x - max.left) * width / maxWidth);
  int top = (int)e->y_root - (press.y - max.top);
  SetWindowPos(w->hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The drag measures from where the X window is now.
  if (GdkWindow* g = gtk_widget_get_window(w->gtkWindow)) gdk_window_move(g, left, top);
  gtk_window_begin_move_drag(GTK_WINDOW(w->gtkWindow), (gint)press.button, (gint)e->x_root, (gint)e->y_root,
                             e->time);
  return true;
}

// A pending caption drag comes first. With capture the move is posted at once; otherwise the
// window is hit-tested and told to set its cursor before the move is posted.
gboolean OnMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
  SetLastCursorPos((int)e->x_root, (int)e->y_root);
  if (RestoreForMove(e)) return TRUE;
  NoteModifiers(e->state);
  auto w = MouseTarget(Handle(data));
  if (!w) return TRUE;
  w->mouseInside = true;
  // Must be set before WM_SETCURSOR is sent, because SetCursor applies the shape to this window.
  cursor_hwnd = w->hwnd;
  if (capture_hwnd) {
    PostInputMessage(w, WM_MOUSEMOVE, MouseKeys(e->state), ClientPoint(w, e->x_root, e->y_root));
    return TRUE;
  }
  // A disabled window is not hit-tested and gets no move message, but it is still asked for its
  // cursor.
  int hit = w->enabled ? HitTestThrough(&w, e->x_root, e->y_root) : HTCLIENT;
  CallProc(w, WM_SETCURSOR, (WPARAM)w->hwnd, MAKELPARAM(hit, WM_MOUSEMOVE));
  if (!w->enabled) return TRUE;
  if (hit == HTCLIENT) PostInputMessage(w, WM_MOUSEMOVE, MouseKeys(e->state), ClientPoint(w, e->x_root, e->y_root));
  else PostInputMessage(w, WM_NCMOUSEMOVE, (WPARAM)hit, MAKELPARAM((int)e->x_root, (int)e->y_root));
  RestartHover(w);
  return TRUE;
}

// Returns FALSE so that GTK goes on with its own enter and leave handling.
gboolean OnCrossing(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto w = GetWnd(Handle(data));
  if (!w) return FALSE;
  if (e->type == GDK_ENTER_NOTIFY) {
    w->mouseInside = true;
    return FALSE;
  }
  w->mouseInside = false;
  if (w->hoverSource) g_source_remove(w->hoverSource);
  w->hoverSource = 0;
  // While the window holds the capture the request stays pending instead of being answered.
  // Otherwise it is cleared before posting, so one request gives one WM_MOUSELEAVE.
  if (w->trackLeave && capture_hwnd != w->hwnd) {
    w->trackLeave = false;
    PostInputMessage(w, WM_MOUSELEAVE, 0, 0);
  }
  return FALSE;
}

gboolean OnScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto w = MouseTarget(Handle(data));
  if (!w || !w->enabled) return TRUE;
  // Fraction of a wheel unit left over between smooth events, shared by the windows.
  static double smooth = 0;
  int delta = 0;
  bool horizontal = false;
  switch (e->direction) {
    case GDK_SCROLL_UP: delta = WHEEL_DELTA; break;
    case GDK_SCROLL_DOWN: delta = -WHEEL_DELTA; break;
    case GDK_SCROLL_LEFT: delta = -WHEEL_DELTA, horizontal = true; break;
    case GDK_SCROLL_RIGHT: delta = WHEEL_DELTA, horizontal = true; break;
    case GDK_SCROLL_SMOOTH:
      // GDK counts down as positive, Windows counts up as positive. Small steps add up: with
      // WHEEL_DELTA 120, a delta_y of 0.004 gives -0.48 and nothing is sent; the third such step
      // reaches -1.44, sends -1 and keeps -0.44.
      smooth += -e->delta_y * WHEEL_DELTA;
      delta = (int)smooth;
      smooth -= delta;
      break;
  }
  if (!delta) return TRUE;
  NoteModifiers(e->state);
  // The distance goes in the high word as a signed 16-bit value, and the position is in screen
  // coordinates, unlike button messages.
  PostInputMessage(w, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL, MAKEWPARAM(MouseKeys(e->state), delta),
                   MAKELPARAM((int)e->x_root, (int)e->y_root));
  return TRUE;
}

bool IsSysKey(const GdkEventKey* e, UINT vk) {
  return (e->state & GDK_MOD1_MASK) || vk == VK_F10 || vk == VK_MENU;
}

WCHAR CharOfEvent(const GdkEventKey* e) {
  gunichar c = gdk_keyval_to_unicode(e->keyval);
  if (e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter) c = '\r';
  // Ctrl with a letter gives a control character: 'c' becomes 'C' (0x43), and 0x43 & 0x1f is 3.
  // The range test must come before the cast, which would cut U+0161 down to 'a'.
  if ((e->state & GDK_CONTROL_MASK) && c < 0x80 && g_ascii_isalpha((gchar)c)) c = g_ascii_toupper((gchar)c) & 0x1f;
  // A character that does not fit one UTF-16 unit yields 0, meaning none.
  return c <= 0xFFFF ? (WCHAR)c : 0;
}

// Connected to top-level windows, and redirects the key to the focus window when that lies inside
// this one; otherwise the top-level window itself gets it. Returning FALSE leaves the key to GTK.
gboolean OnKey(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto top = GetWnd(Handle(data));
  if (!top) return FALSE;
  HWND focus = GetFocus();
  auto f = GetWnd(focus);
  bool inside = f && (focus == top->hwnd || IsChild(top->hwnd, focus));
  // An edit box or a web view with the focus takes its keys through GTK.
  if (inside && (f->kind == WndKind::Edit || f->kind == WndKind::Foreign)) return FALSE;
  auto target = inside ? f : top;
  if (!target->enabled) return TRUE;
  bool down = e->type == GDK_KEY_PRESS;
  UINT vk = VirtualKeyFromEvent(e);
  if (!vk) return FALSE;
  // Must come before UpdateKeyState: KeyLParam recognises a repeat by the key already being down.
  LPARAM lp = KeyLParam(e, !down);
  UpdateKeyState(vk, down);
  NoteModifiers(e->state);
  // NoteModifiers has just written the state from before this event, so the modifier's own press
  // or release is put back.
  if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) key_state[vk].down = down;
  if (down) {
    // The same low byte of the keycode goes into lParam, which is how TextForKey finds this slot.
    // It is emptied first so that text from an earlier press cannot come back.
    std::u16string& text = key_text[e->hardware_keycode & 0xff];
    text.clear();
    bool filtered = false;
    // Shortcuts with Ctrl or Alt bypass the input method.
    GtkIMContext* im = (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) ? nullptr : InputMethodOf(top->gtkWindow, data);
    if (im) {
      im_commit_to = &text;
      filtered = gtk_im_context_filter_keypress(im, e);
      im_commit_to = nullptr;
    }
    // A press the input method consumed without a commit, such as a dead key, leaves the slot
    // empty.
    if (!filtered && CharOfEvent(e)) text = CharOfEvent(e);
  }
  // Ctrl turns a system key back into an ordinary one (Ctrl+Alt+E, Ctrl+F10), except for the Alt
  // key itself.
  bool sys = IsSysKey(e, vk) && !(e->state & GDK_CONTROL_MASK && vk != VK_MENU);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  PostInputMessage(target, msg, vk, lp);
  return TRUE;
}

// Cursor resource ids with their CSS cursor names. LoadCursorW accepts just the ids listed here
// and returns the id itself as the handle, which GdkCursorFor maps to a name.
struct CursorName {
  uintptr_t id;
  const char* name;
} const kCursorNames[] = {
    {32512, "default"},     {32513, "text"},        {32514, "wait"},     {32515, "crosshair"},
    {32516, "default"},     {32642, "nwse-resize"}, {32643, "nesw-resize"}, {32644, "ew-resize"},
    {32645, "ns-resize"},   {32646, "move"},        {32648, "not-allowed"}, {32649, "pointer"},
    {32650, "progress"},    {32651, "help"},
};

GdkCursor* GdkCursorFor(HCURSOR c) {
  // Cursors are made once per id and kept for the life of the process; callers must not unref
  // them.
  static std::map<uintptr_t, GdkCursor*> cache;
  GdkDisplay* d = gdk_display_get_default();
  if (!d || !c) return nullptr;
  uintptr_t id = (uintptr_t)c;
  auto it = cache.find(id);
  if (it != cache.end()) return it->second;
  // An id outside the table gets the ordinary arrow name.
  const char* name = "default";
  for (auto& n : kCursorNames)
    if (n.id == id) name = n.name;
  GdkCursor* g = gdk_cursor_new_from_name(d, name);
  cache[id] = g;
  return g;
}

}  // namespace

// Pointer signals go on the given widget, key signals on the GTK window if this Wnd has one. Call
// it once per widget, since a second call would connect the handlers again and double the
// messages.
void ConnectInput(const std::shared_ptr<Wnd>& w, GtkWidget* widget) {
  gpointer h = (gpointer)(uintptr_t)(uint32_t)(uintptr_t)w->hwnd;
  g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButton), h);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButton), h);
  g_signal_connect(widget, "motion-notify-event", G_CALLBACK(OnMotion), h);
  g_signal_connect(widget, "enter-notify-event", G_CALLBACK(OnCrossing), h);
  g_signal_connect(widget, "leave-notify-event", G_CALLBACK(OnCrossing), h);
  g_signal_connect(widget, "scroll-event", G_CALLBACK(OnScroll), h);
  if (w->gtkWindow) {
    g_signal_connect(w->gtkWindow, "key-press-event", G_CALLBACK(OnKey), h);
    g_signal_connect(w->gtkWindow, "key-release-event", G_CALLBACK(OnKey), h);
  }
}

// A key whose symbol has no key code of its own (o-umlaut, a dead key, a
// letter of another script) is named by where it lies, as on a US keyboard.
UINT VirtualKeyFromPosition(guint16 keycode) {
  static const char kRows[][14] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static const guint16 kRowStart[] = {10, 24, 38, 52};
  for (int r = 0; r < 4; ++r) {
    int n = int(strlen(kRows[r]));
    // Digit and letter virtual keys equal their ASCII codes. Keycode 26 falls in the row starting
    // at 24, index 2, which is 'E'.
    if (keycode >= kRowStart[r] && keycode < kRowStart[r] + n) return (UINT)kRows[r][keycode - kRowStart[r]];
  }
  switch (keycode) {
    case 20: return VK_OEM_MINUS;
    case 21: return VK_OEM_PLUS;
    case 34: return VK_OEM_4;
    case 35: return VK_OEM_6;
    case 47: return VK_OEM_1;
    case 48: return VK_OEM_7;
    case 49: return VK_OEM_3;
    case 51: return VK_OEM_5;
    case 59: return VK_OEM_COMMA;
    case 60: return VK_OEM_PERIOD;
    case 61: return VK_OEM_2;
    case 94: return VK_OEM_102;
  }
  return 0;
}

// Looks up the key's unshifted symbol first and falls back to its position. On a French layout the
// key with code 10 gives '&', which matches nothing below, so its position names it '1'.
UINT VirtualKeyFromEvent(const GdkEventKey* e) {
  // The key's own symbol, without Shift: '1' rather than '!'.
  guint keyval = e->keyval;
  GdkKeymap* km = gdk_keymap_get_for_display(gdk_display_get_default());
  guint base = 0;
  // Num Lock is the one modifier passed on, so that the keypad yields digits or arrows as the user
  // has set it. If the translation fails, the event's own symbol is used.
  if (km && gdk_keymap_translate_keyboard_state(km, e->hardware_keycode, (GdkModifierType)(e->state & GDK_MOD2_MASK),
                                                e->group, &base, nullptr, nullptr, nullptr))
    keyval = base;
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
  switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R: return VK_MENU;
    case GDK_KEY_Super_L: return VK_LWIN;
    case GDK_KEY_Super_R: return VK_RWIN;
    case GDK_KEY_Menu: return VK_APPS;
    case GDK_KEY_Caps_Lock: return VK_CAPITAL;
    case GDK_KEY_Num_Lock: return VK_NUMLOCK;
    case GDK_KEY_Scroll_Lock: return VK_SCROLL;
    case GDK_KEY_Pause: return VK_PAUSE;
    case GDK_KEY_Print: return VK_SNAPSHOT;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal: return VK_DECIMAL;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    case GDK_KEY_semicolon: return VK_OEM_1;
    case GDK_KEY_equal: return VK_OEM_PLUS;
    case GDK_KEY_comma: return VK_OEM_COMMA;
    case GDK_KEY_minus: return VK_OEM_MINUS;
    case GDK_KEY_period: return VK_OEM_PERIOD;
    case GDK_KEY_slash: return VK_OEM_2;
    case GDK_KEY_grave: return VK_OEM_3;
    case GDK_KEY_bracketleft: return VK_OEM_4;
    case GDK_KEY_backslash: return VK_OEM_5;
    case GDK_KEY_bracketright: return VK_OEM_6;
    case GDK_KEY_apostrophe: return VK_OEM_7;
  }
  return VirtualKeyFromPosition(e->hardware_keycode);
}

// Packs the key data: repeat count 1 in the low word, the hardware keycode in bits 16 to 23, then
// the flag bits. Releasing keycode 38 (0x26) with no other flags gives 0xC0260001.
LPARAM KeyLParam(const GdkEventKey* e, bool up) {
  UINT vk = VirtualKeyFromEvent(e);
  DWORD lp = 1 | ((DWORD)(e->hardware_keycode & 0xff) << 16);
  switch (vk) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END:
    case VK_PRIOR: case VK_NEXT: case VK_INSERT: case VK_DELETE: case VK_DIVIDE:
      lp |= 1u << 24;
  }
  if (e->keyval == GDK_KEY_KP_Enter || e->keyval == GDK_KEY_Control_R || e->keyval == GDK_KEY_Alt_R) lp |= 1u << 24;
  if (e->state & GDK_MOD1_MASK) lp |= 1u << 29;
  // A release has both bits set: the key was down before, and is now going up.
  if (up) lp |= (1u << 30) | (1u << 31);
  else if (vk < 256 && key_state[vk].down) lp |= 1u << 30;  // a repeat
  return (LPARAM)lp;
}

void UpdateKeyState(UINT vk, bool down) {
  if (vk >= 256) return;
  // The toggle flips on the first press alone. Auto-repeat sends more presses while the key is
  // down, and they must not flip it again.
  if (down && !key_state[vk].down) key_state[vk].toggled = !key_state[vk].toggled;
  key_state[vk].down = down;
}

// Text recorded at the press wins, as it reflects the user's layout and input method and may be
// several units long. A message without a keycode, or a key that recorded nothing, falls back to
// CharForKey.
std::u16string TextForKey(UINT vk, LPARAM lParam) {
  UINT code = (UINT)((lParam >> 16) & 0xff);
  if (code && !key_text[code].empty()) return key_text[code];
  WCHAR c = CharForKey(vk, lParam);
  return c ? std::u16string(1, c) : std::u16string();
}

// Gives one unit at most: the first one recorded, or else a character worked out from the virtual
// key and the current modifiers. 0 means the key types nothing.
WCHAR CharForKey(UINT vk, LPARAM lParam) {
  UINT code = (UINT)((lParam >> 16) & 0xff);
  if (code && !key_text[code].empty()) return key_text[code][0];
  bool shift = key_state[VK_SHIFT].down;
  if (vk >= 'A' && vk <= 'Z') {
    if (key_state[VK_CONTROL].down) return (WCHAR)(vk & 0x1f);
    // Shift and Caps Lock cancel each other: 'A' (65) stays upper case when exactly one is on and
    // becomes 97, 'a', when both or neither are.
    return (WCHAR)(shift != key_state[VK_CAPITAL].toggled ? vk : vk + 32);
  }
  if (vk >= '0' && vk <= '9' && !shift) return (WCHAR)vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return (WCHAR)('0' + vk - VK_NUMPAD0);
  switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
  }
  return 0;
}

// Drops references to a window from the input state. Capture held by a descendant is released too,
// and the click is cleared so that it cannot pair with a later press.
void ForgetCapture(HWND hwnd) {
  if (capture_hwnd && (capture_hwnd == hwnd || IsChild(hwnd, capture_hwnd))) ReleaseCapture();
  if (cursor_hwnd == hwnd) cursor_hwnd = nullptr;
  if (last_click.hwnd == hwnd) last_click = Press{};
}

// Sizing cursors for borders and corners; null for other hits leaves the choice to the caller.
HCURSOR CursorForHit(int hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return LoadCursorW(nullptr, IDC_SIZEWE);
    case HTTOP:
    case HTBOTTOM: return LoadCursorW(nullptr, IDC_SIZENS);
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return LoadCursorW(nullptr, IDC_SIZENWSE);
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return LoadCursorW(nullptr, IDC_SIZENESW);
  }
  return nullptr;
}

void ApplyCursor(HWND hwnd) {
  auto w = GetWnd(hwnd);
  if (!w) return;
  if (w->kind == WndKind::Foreign) {
    // A web view gets no mouse messages through us: its window shows the
    // class cursor directly.
    if (GdkWindow* gw = w->widget ? gtk_widget_get_window(w->widget) : nullptr)
      gdk_window_set_cursor(gw, GdkCursorFor(w->cls->cursor));
    return;
  }
  // SetCursor acts on the window under the pointer, so a class cursor is applied here just when
  // that is this window.
  if (cursor_hwnd == hwnd && w->cls->cursor) SetCursor(w->cls->cursor);
}

// Hands a move or resize to the window manager, using the button, position and time of the press
// that began it. Without a button held down there is nothing to start from, and the call does
// nothing.
void BeginSystemDrag(HWND hwnd, UINT cmd) {
  auto w = GetWnd(GetAncestor(hwnd, GA_ROOT));
  if (!w || !w->gtkWindow || !last_press.down) return;
  GtkWindow* gw = GTK_WINDOW(w->gtkWindow);
  if ((cmd & 0xFFF0) == SC_MOVE) {
    if (w->show == ShowState::Maximized) {
      // The window stays maximised for now; RestoreForMove takes over once the pointer has moved
      // far enough.
      zoomed_move = last_press;
      zoomed_move.hwnd = w->hwnd;
      return;
    }
    gtk_window_begin_move_drag(gw, (gint)last_press.button, last_press.x, last_press.y, last_press.time);
    return;
  }
  static const GdkWindowEdge edges[] = {GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,       GDK_WINDOW_EDGE_NORTH,
                                        GDK_WINDOW_EDGE_NORTH_WEST, GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_SOUTH,
                                        GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH_EAST};
  // The low four bits name the edge, counted from 1: a command ending in 6 picks edges[5], the
  // bottom edge.
  UINT edge = cmd & 0xF;
  if (edge < 1 || edge > 8) return;
  // The window manager keeps to the window's own track sizes.
  MINMAXINFO mmi{};
  mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
  mmi.ptMaxTrackSize = POINT{32767, 32767};
  // Defaults are filled in first, so a window that ignores the message still gets usable limits.
  CallProc(w, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
  GdkGeometry geo{};
  // The window's answer is made consistent: a minimum is at least 1, and a maximum below the
  // minimum is replaced. Minimum 200 with maximum 100 gives a maximum of 32767.
  geo.min_width = mmi.ptMinTrackSize.x > 0 ? mmi.ptMinTrackSize.x : 1;
  geo.min_height = mmi.ptMinTrackSize.y > 0 ? mmi.ptMinTrackSize.y : 1;
  geo.max_width = mmi.ptMaxTrackSize.x >= geo.min_width ? mmi.ptMaxTrackSize.x : 32767;
  geo.max_height = mmi.ptMaxTrackSize.y >= geo.min_height ? mmi.ptMaxTrackSize.y : 32767;
  auto hints = (GdkWindowHints)(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE);
  gtk_window_set_geometry_hints(gw, nullptr, &geo, hints);
  // GTK hands the hints to its window only at its next layout: the drag
  // starts now.
  if (GdkWindow* g = gtk_widget_get_window(w->gtkWindow)) gdk_window_set_geometry_hints(g, &geo, hints);
  gtk_window_begin_resize_drag(gw, edges[edge - 1], (gint)last_press.button, last_press.x, last_press.y,
                               last_press.time);
}

}  // namespace win32

using namespace win32;

// Records the capture even when the pointer cannot be grabbed, such as for a window not yet
// viewable; MouseTarget still redirects events that reach this program. Returns the previous
// holder.
HWND SetCapture(HWND hwnd) {
  auto w = GetWndOrFail(hwnd);
  if (!w) return nullptr;
  HWND old = capture_hwnd;
  capture_hwnd = hwnd;
  if (GdkWindow* gw = EventWindow(w)) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gw));
    if (seat && gdk_window_is_viewable(gw))
      gdk_seat_grab(seat, gw, GDK_SEAT_CAPABILITY_POINTER, TRUE, nullptr, nullptr, nullptr, nullptr);
  }
  // Sent after capture_hwnd has changed, so the old holder sees the new state if it calls
  // GetCapture.
  if (old && old != hwnd)
    if (auto o = GetWnd(old)) CallProc(o, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
  return old;
}

BOOL ReleaseCapture() {
  HWND old = capture_hwnd;
  if (!old) return TRUE;
  // Cleared before the message is sent, so a handler that calls ReleaseCapture again returns at
  // once instead of recursing.
  capture_hwnd = nullptr;
  if (GdkDisplay* d = gdk_display_get_default())
    if (GdkSeat* seat = gdk_display_get_default_seat(d)) gdk_seat_ungrab(seat);
  if (auto o = GetWnd(old)) CallProc(o, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return GetWnd(capture_hwnd) ? capture_hwnd : nullptr; }

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk >= 256) return 0;
  // Left and right variants share one slot, as VirtualKeyFromEvent does not tell them apart.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) vk = VK_MENU;
  // The high bit makes the SHORT negative while the key is down; the low bit is the toggle.
  return (SHORT)((key_state[vk].down ? 0x8000 : 0) | (key_state[vk].toggled ? 1 : 0));
}

// Reads the same event-driven table as GetKeyState, without the toggle bit.
SHORT GetAsyncKeyState(int vk) { return (SHORT)(GetKeyState(vk) & 0x8000); }

BOOL GetCursorPos(LPPOINT pt) {
  if (!pt) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pt = LastCursorPos();
  // GDK may be asked only on the GTK thread; other threads get the position last recorded by an
  // event or call.
  if (Win32IsGtkThread())
    if (GdkDisplay* d = gdk_display_get_default())
      if (GdkSeat* seat = gdk_display_get_default_seat(d))
        if (GdkDevice* p = gdk_seat_get_pointer(seat)) {
          int x, y;
          gdk_device_get_position(p, nullptr, &x, &y);
          *pt = POINT{x, y};
          SetLastCursorPos(x, y);
        }
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  GdkDisplay* d = gdk_display_get_default();
  if (!d || !Win32IsGtkThread()) return FALSE;
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* p = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!p) return FALSE;
  gdk_device_warp(p, gdk_display_get_default_screen(d), x, y);
  // Stored at once, so that GetCursorPos on another thread does not have to wait for the motion
  // event.
  SetLastCursorPos(x, y);
  return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A query reports on the window under the pointer and overwrites the caller's flags and handle.
  if (tme->dwFlags & TME_QUERY) {
    tme->dwFlags = 0;
    tme->hwndTrack = cursor_hwnd;
    if (auto w = GetWnd(cursor_hwnd)) {
      if (w->trackLeave) tme->dwFlags |= TME_LEAVE;
      if (w->trackHover) tme->dwFlags |= TME_HOVER;
      tme->dwHoverTime = w->hoverTime;
    }
    return TRUE;
  }
  auto w = GetWndOrFail(tme->hwndTrack);
  if (!w) return FALSE;
  // Clearing the flag is enough: a hover timer still running finds trackHover false in OnHover and
  // posts nothing.
  if (tme->dwFlags & TME_CANCEL) {
    if (tme->dwFlags & TME_LEAVE) w->trackLeave = false;
    if (tme->dwFlags & TME_HOVER) w->trackHover = false;
    return TRUE;
  }
  if (tme->dwFlags & TME_LEAVE) {
    if (w->mouseInside) w->trackLeave = true;
    else PostInputMessage(w, WM_MOUSELEAVE, 0, 0);  // not over it: at once, as Windows
  }
  if (tme->dwFlags & TME_HOVER) {
    w->trackHover = true;
    w->hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
    // With the pointer elsewhere the request just stays set, and the first motion over the window
    // starts the timer.
    if (w->mouseInside) RestartHover(w);
  }
  return TRUE;
}

// Milliseconds, the same unit as the GDK event times OnButton compares it with.
UINT GetDoubleClickTime() { return 500; }

UINT MapVirtualKeyW(UINT code, UINT mapType) {
  if (mapType == MAPVK_VK_TO_CHAR) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
    if (code == VK_SPACE) return ' ';
  }
  return 0;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (!instance && IS_INTRESOURCE(name)) {
    uintptr_t id = (uintptr_t)name;
    // The handle is the resource id itself, so loading the same cursor twice gives equal handles
    // and DestroyCursor has nothing to free.
    for (auto& n : kCursorNames)
      if (n.id == id) return (HCURSOR)id;
  }
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return nullptr;
}

// Remembers the cursor even when the pointer is over no known window, and returns the one set
// before.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = current_cursor;
  current_cursor = cursor;
  if (auto w = GetWnd(cursor_hwnd))
    if (GdkWindow* gw = EventWindow(w)) gdk_window_set_cursor(gw, cursor_count >= 0 ? GdkCursorFor(cursor) : nullptr);
  return old;
}

HCURSOR GetCursor() { return current_cursor; }
int ShowCursor(BOOL show) { return show ? ++cursor_count : --cursor_count; }
BOOL DestroyCursor(HCURSOR) { return TRUE; }
// As with cursors, a predefined icon's handle is its resource id, though here the id is not
// checked against a table.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (!instance && IS_INTRESOURCE(name)) return (HICON)(uintptr_t)name;
  SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return nullptr;
}

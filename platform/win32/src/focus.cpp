// Keyboard focus and activation. The layer keeps its own focus and active
// window (WM_SETFOCUS/WM_KILLFOCUS, WM_ACTIVATE in Windows order) and moves
// the GTK focus along; GTK focus changes the user makes come back here.
// A top-level that the window system deactivates and later gives the input
// focus back gets its focus back where it was, as GTK keeps its focus widget.
#include <map>

#include "kernel_internal.h"
#include "user_internal.h"

using namespace win32;

namespace {
HWND focus_hwnd = nullptr;
HWND active_hwnd = nullptr;
bool from_gtk = false;
// The window we last asked X to focus: focus events of older requests that
// arrive after it are echoes, not the user's doing.
HWND requested_hwnd = nullptr;
uint64_t requested_at = 0;
// Per top-level: the window that had the focus when it was deactivated; taken
// out when the top-level is activated again, for RestoreFocus.
std::map<HWND, HWND> saved_focus;
HWND restorable_root = nullptr, restorable_focus = nullptr;

bool Settling(HWND h) { return h != requested_hwnd && NowMs() - requested_at < 500; }

GtkWidget* FocusWidget(const std::shared_ptr<Wnd>& w) {
  if (w->kind == WndKind::Edit || w->kind == WndKind::Foreign) return w->widget;
  return w->layout;
}

// After the window system has activated root: DefWindowProc put the focus on
// root itself; it goes back to the descendant that had it, if that can still
// take it.
void RestoreFocus(HWND root) {
  if (root != restorable_root) return;
  HWND f = restorable_focus;
  restorable_root = restorable_focus = nullptr;
  HWND now = GetFocus();
  if (now && now != root) return;
  if (GetWnd(f) && IsChild(root, f) && IsWindowVisible(f) && IsWindowEnabled(f)) SetFocus(f);
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
  HWND h = HandleOf((uint32_t)(uintptr_t)data);
  if (!GetWnd(h) || Settling(h)) return FALSE;
  bool wasActive = active_hwnd == h;
  ActivateTopLevel(h, false);
  if (!wasActive && active_hwnd == h) RestoreFocus(h);
  return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
  HWND h = HandleOf((uint32_t)(uintptr_t)data);
  if (active_hwnd == h && NowMs() - requested_at >= 500) ActivateTopLevel(nullptr, false);
  return FALSE;
}
}  // namespace

namespace win32 {

void ConnectFocus(const std::shared_ptr<Wnd>& w) {
  gpointer h = (gpointer)(uintptr_t)(uint32_t)(uintptr_t)w->hwnd;
  g_signal_connect(w->gtkWindow, "focus-in-event", G_CALLBACK(OnFocusIn), h);
  g_signal_connect(w->gtkWindow, "focus-out-event", G_CALLBACK(OnFocusOut), h);
}

void ActivateTopLevel(HWND hwnd, bool byMouse) {
  if (hwnd == active_hwnd) return;
  HWND old = active_hwnd;
  active_hwnd = hwnd;
  if (auto o = GetWnd(old)) {
    CallProc(o, WM_NCACTIVATE, FALSE, 0);
    CallProc(o, WM_ACTIVATE, WA_INACTIVE, (LPARAM)hwnd);
    // The focus leaves with the activation, as on Windows.
    if (focus_hwnd && (focus_hwnd == old || IsChild(old, focus_hwnd)) && active_hwnd == hwnd) {
      HWND f = focus_hwnd;
      focus_hwnd = nullptr;
      if (f != old) saved_focus[old] = f;
      else saved_focus.erase(old);
      if (auto fw = GetWnd(f)) CallProc(fw, WM_KILLFOCUS, 0, 0);
    }
  }
  if (active_hwnd != hwnd) return;  // changed again meanwhile
  restorable_root = restorable_focus = nullptr;
  auto saved = saved_focus.find(hwnd);
  if (saved != saved_focus.end()) {
    restorable_root = hwnd;
    restorable_focus = saved->second;
    saved_focus.erase(saved);
  }
  if (auto n = GetWnd(hwnd)) {
    CallProc(n, WM_NCACTIVATE, TRUE, 0);
    CallProc(n, WM_ACTIVATE, byMouse ? WA_CLICKACTIVE : WA_ACTIVE, (LPARAM)old);
  }
}

void PresentTopLevel(HWND root) {
  auto r = GetWnd(root);
  if (!r || !r->gtkWindow) return;
  requested_hwnd = root;
  requested_at = NowMs();
  gtk_window_present(GTK_WINDOW(r->gtkWindow));
}

void ForgetFocus(HWND hwnd) {
  if (focus_hwnd && (focus_hwnd == hwnd || IsChild(hwnd, focus_hwnd))) {
    auto w = GetWnd(hwnd);
    if (w && w->parent && GetWnd(w->parent)) {
      SetFocus(w->parent);
    } else {
      HWND f = focus_hwnd;
      focus_hwnd = nullptr;
      if (auto fw = GetWnd(f)) CallProc(fw, WM_KILLFOCUS, 0, 0);
    }
  }
  if (active_hwnd == hwnd) active_hwnd = nullptr;
  saved_focus.erase(hwnd);
}

void FocusFromGtk(HWND hwnd) {
  if (focus_hwnd == hwnd) return;
  from_gtk = true;
  SetFocus(hwnd);
  from_gtk = false;
}

}  // namespace win32

HWND SetFocus(HWND hwnd) {
  HWND old = focus_hwnd;
  if (!hwnd) {
    focus_hwnd = nullptr;
    if (auto o = GetWnd(old)) CallProc(o, WM_KILLFOCUS, 0, 0);
    return old;
  }
  auto w = GetWndOrFail(hwnd);
  if (!w) return nullptr;
  if (hwnd == old) return old;
  if (w->kind == WndKind::Message) return nullptr;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (root != active_hwnd) {
    ActivateTopLevel(root, false);
    if (focus_hwnd == hwnd) return old;  // the activation gave it the focus already
    old = focus_hwnd;
  }
  focus_hwnd = hwnd;
  if (auto o = GetWnd(old)) CallProc(o, WM_KILLFOCUS, (WPARAM)hwnd, 0);
  if (focus_hwnd != hwnd || !GetWnd(hwnd)) return old;
  if (!from_gtk)
    if (GtkWidget* g = FocusWidget(w)) gtk_widget_grab_focus(g);
  CallProc(w, WM_SETFOCUS, (WPARAM)old, 0);
  return old;
}

HWND GetFocus() { return GetWnd(focus_hwnd) ? focus_hwnd : nullptr; }

HWND SetActiveWindow(HWND hwnd) {
  HWND old = active_hwnd;
  auto w = GetWndOrFail(hwnd);
  if (!w) return nullptr;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  auto r = GetWnd(root);
  if (r && r->visible) PresentTopLevel(root);
  ActivateTopLevel(root, false);
  return old;
}

HWND GetActiveWindow() { return GetWnd(active_hwnd) ? active_hwnd : nullptr; }
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) != nullptr || GetActiveWindow() == hwnd; }
HWND GetForegroundWindow() { return GetActiveWindow(); }

void SwitchToThisWindow(HWND hwnd, BOOL) {
  if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
}

// One input state for the whole layer: attaching is bookkeeping only.
BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

BOOL FlashWindow(HWND hwnd, BOOL) {
  auto w = GetWndOrFail(hwnd);
  if (!w || !w->gtkWindow) return FALSE;
  gtk_window_set_urgency_hint(GTK_WINDOW(w->gtkWindow), TRUE);
  return TRUE;
}

// Modal loops: a GTK dialog shown modally runs the thread's message loop, as
// a Windows modal loop does, so posted messages and timers go on meanwhile.
#include "win32/gtk_bridge.h"
#include "win32/thread.h"
#include "win32/user.h"
#include "user_internal.h"

#include <gtk/gtk.h>

namespace win32 {

bool RunModalLoop(const bool& done) {
  MSG msg;
  while (!done) {
    BOOL r = GetMessageW(&msg, nullptr, 0, 0);
    if (r == 0) {
      PostQuitMessage(int(msg.wParam));  // for the loop outside, once this one has ended
      return false;
    }
    if (r < 0) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void EndModalLoop(bool& done) {
  if (done) return;
  done = true;
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes the loop
}

}  // namespace win32

namespace {

struct RunState {
  int response = GTK_RESPONSE_NONE;
  bool done = false;
};

void OnResponse(GtkDialog*, gint response, gpointer data) {
  auto* s = static_cast<RunState*>(data);
  s->response = response;
  win32::EndModalLoop(s->done);
}

void OnGone(GtkWidget*, gpointer data) { win32::EndModalLoop(static_cast<RunState*>(data)->done); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  win32::EndModalLoop(static_cast<RunState*>(data)->done);
  return TRUE;  // the caller destroys it
}

}  // namespace

int Win32RunDialog(GtkDialog* dialog) {
  if (!win32::IsLoopThread()) return gtk_dialog_run(dialog);
  g_object_ref(dialog);
  bool wasModal = gtk_window_get_modal(GTK_WINDOW(dialog));
  if (!wasModal) gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (!gtk_widget_get_visible(GTK_WIDGET(dialog))) gtk_widget_show(GTK_WIDGET(dialog));
  RunState state;
  gulong handlers[] = {
      g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &state),
      g_signal_connect(dialog, "unmap", G_CALLBACK(OnGone), &state),
      g_signal_connect(dialog, "destroy", G_CALLBACK(OnGone), &state),
      g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDelete), &state),
  };
  win32::RunModalLoop(state.done);
  for (gulong h : handlers)
    if (g_signal_handler_is_connected(dialog, h)) g_signal_handler_disconnect(dialog, h);
  if (!wasModal && !gtk_widget_in_destruction(GTK_WIDGET(dialog))) gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
  g_object_unref(dialog);
  return state.response;
}

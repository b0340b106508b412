// MessageBoxW as a GtkMessageDialog.

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "win32/gtk_bridge.h"
#include "win32/msgbox.h"
#include "win32/strings.h"
#include "win32/thread.h"
#include "win32/user.h"
#include "user_internal.h"

#include <gtk/gtk.h>

namespace {

// Guards the hook, which one thread may set while another shows a box.
std::mutex hook_mutex;
// Allocated on first use and not destroyed, so a box shown while the program's statics are being
// torn down still finds a valid object.
win32::MessageBoxHook& Hook() {
  static auto* hook = new win32::MessageBoxHook;
  return *hook;
}

// Labels in the user's language: GTK's own translations for the words GTK
// has, a small table of ours for the rest.
struct OwnLabels {
  const char* language;
  // The underscore marks the mnemonic letter of the button.
  const char *abort, *retry, *ignore;
} const kOwnLabels[] = {
    {"zh_CN", "\u4e2d\u6b62(_A)", "\u91cd\u8bd5(_R)", "\u5ffd\u7565(_I)"},
    {"zh_SG", "\u4e2d\u6b62(_A)", "\u91cd\u8bd5(_R)", "\u5ffd\u7565(_I)"},
    {"zh_TW", "\u4e2d\u6b62(_A)", "\u91cd\u8a66(_R)", "\u7565\u904e(_I)"},
    {"zh_HK", "\u4e2d\u6b62(_A)", "\u91cd\u8a66(_R)", "\u7565\u904e(_I)"},
    {"zh", "\u4e2d\u6b62(_A)", "\u91cd\u8bd5(_R)", "\u5ffd\u7565(_I)"},
    {"ja", "\u4e2d\u6b62(_A)", "\u518d\u8a66\u884c(_R)", "\u7121\u8996(_I)"},
    {"de", "_Abbrechen", "_Wiederholen", "_Ignorieren"},
    {"fr", "_Abandonner", "_R\u00e9essayer", "_Ignorer"},
};

// GLib lists the user's languages by preference, each from the specific form to the general one.
// For de_AT the name "de_AT" finds no row and "de" then does; zh_TW meets its own row before the
// plain "zh" one.
const OwnLabels& OwnLabelsForUser() {
  static const OwnLabels english{"C", "_Abort", "_Retry", "_Ignore"};
  for (const gchar* const* name = g_get_language_names(); *name; ++name) {
    // Ends the search at English, so a user who prefers English to German does not get the German
    // labels further down the list.
    if (strcmp(*name, "C") == 0 || strncmp(*name, "en", 2) == 0) return english;
    for (const OwnLabels& l : kOwnLabels)
      if (strcmp(*name, l.language) == 0) return l;
  }
  return english;
}

const char* LabelOf(int id) {
  switch (id) {
    case IDOK: return g_dgettext("gtk30", "_OK");
    case IDCANCEL: return g_dgettext("gtk30", "_Cancel");
    case IDYES: return g_dgettext("gtk30", "_Yes");
    case IDNO: return g_dgettext("gtk30", "_No");
    case IDABORT: return OwnLabelsForUser().abort;
    case IDRETRY: return OwnLabelsForUser().retry;
    default: return OwnLabelsForUser().ignore;
  }
}

// Fills in the buttons in the order they are added and returns their number. The order matters
// beyond layout: RunDialog uses the MB_DEFBUTTON number as an index into it. An unknown type gets
// OK alone.
int ButtonsOf(UINT type, int out[3]) {
  switch (type & 0xF) {
    case MB_OKCANCEL: out[0] = IDOK; out[1] = IDCANCEL; return 2;
    case MB_ABORTRETRYIGNORE: out[0] = IDABORT; out[1] = IDRETRY; out[2] = IDIGNORE; return 3;
    case MB_YESNOCANCEL: out[0] = IDYES; out[1] = IDNO; out[2] = IDCANCEL; return 3;
    case MB_YESNO: out[0] = IDYES; out[1] = IDNO; return 2;
    case MB_RETRYCANCEL: out[0] = IDRETRY; out[1] = IDCANCEL; return 2;
    default: out[0] = IDOK; return 1;
  }
}

// The answer to closing the dialog, or 0 when it may not be closed.
int CloseAnswer(UINT type) {
  switch (type & 0xF) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    // Abort/Retry/Ignore and Yes/No have no button that means closing.
    default: return 0;
  }
}

GtkMessageType MessageTypeOf(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONHAND: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONEXCLAMATION: return GTK_MESSAGE_WARNING;
    case MB_ICONASTERISK: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// Returning TRUE keeps GTK from destroying the dialog on a close request. Whether the request
// counts as an answer is settled in OnResponse, and RunDialog destroys the dialog after its loop.
gboolean KeepOpen(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

// Lives on RunDialog's stack and is reached by the signal handlers through their data pointer, so
// they must be disconnected before it goes. The result stays 0 when the loop ends without an
// answer.
struct DialogState {
  int closeAnswer;
  int defaultAnswer;
  int result = 0;
  bool done = false;
};

// Keys as in a Windows box: Return answers the focused button (at first the
// default one), Escape answers Cancel, or OK in a box with OK alone, and
// does nothing where neither is.
gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  auto* state = static_cast<DialogState*>(data);
  GtkDialog* dialog = GTK_DIALOG(widget);
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      int answer = state->defaultAnswer;
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
      if (focus && GTK_IS_BUTTON(focus)) {
        int id = gtk_dialog_get_response_for_widget(dialog, focus);
        // A focused button that is no answer button gives a negative id, and the default answer
        // then stands.
        if (id > 0) answer = id;
      }
      gtk_dialog_response(dialog, answer);
      return TRUE;
    }
    case GDK_KEY_Escape:
      if (state->closeAnswer) gtk_dialog_response(dialog, state->closeAnswer);
      // Handled even when there is no answer to give; otherwise GTK's own Escape binding would try
      // to close the dialog.
      return TRUE;
    default:
      return FALSE;
  }
}

// The sign tells the sources apart: the buttons carry the positive Windows ids, GTK's built-in
// responses are negative. A result is stored before the loop is told to end, since RunDialog reads
// it right after.
void OnResponse(GtkDialog*, gint response, gpointer data) {
  auto* state = static_cast<DialogState*>(data);
  // The first answer stands; a second response may arrive before the loop has noticed the first.
  if (state->done) return;
  if (response > 0)
    state->result = response;
  else if (response == GTK_RESPONSE_DELETE_EVENT && state->closeAnswer)
    state->result = state->closeAnswer;
  else
    return;  // a box without Cancel must be answered
  win32::EndModalLoop(state->done);
}

// On the GTK thread: shows the dialog and runs the thread's message loop, as
// the Windows box does, until it is answered.
int RunDialog(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  GtkWindow* parent = nullptr;
  if (owner) {
    GtkWidget* w = Win32GetWidget(owner);
    // The owner may be a child window, but GTK wants a toplevel as parent.
    if (w) w = gtk_widget_get_toplevel(w);
    if (w && GTK_IS_WINDOW(w)) parent = GTK_WINDOW(w);
  }
  // The text goes in as an argument of "%s", so a percent sign in it is shown as it is and not
  // read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             MessageTypeOf(type), GTK_BUTTONS_NONE, "%s", text.c_str());
  // The dialog can be destroyed along with its parent while the loop runs. This reference keeps
  // the object valid for the cleanup below.
  g_object_ref_sink(dialog);
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  int buttons[3];
  int count = ButtonsOf(type, buttons);
  for (int i = 0; i < count; ++i) gtk_dialog_add_button(GTK_DIALOG(dialog), LabelOf(buttons[i]), buttons[i]);
  int def = (type & 0xF00) >> 8;  // MB_DEFBUTTON1..3
  // MB_YESNO with MB_DEFBUTTON2 gives index 1, so No. MB_DEFBUTTON3 gives index 2, which a box of
  // two buttons lacks, and the first button is taken.
  int defaultAnswer = buttons[def < count ? def : 0];
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), defaultAnswer);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), defaultAnswer));

  DialogState state{CloseAnswer(type), defaultAnswer};
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), &state);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(KeepOpen), nullptr);
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(OnKey), &state);
  gtk_window_present(GTK_WINDOW(dialog));

  win32::RunModalLoop(state.done);  // a WM_QUIT is handed on to the loop outside
  // Must come before the return, as these handlers point at the local state.
  g_signal_handlers_disconnect_by_data(dialog, &state);
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  return state.result;
}

// Whether the calling thread runs GTK; a thread that can own the default
// context claims GTK when nobody has.
bool OnGtkThread() {
  if (Win32IsGtkThread()) return true;
  // Acquiring fails while another thread owns the default context, so this is a test of who may
  // run GTK. The context is given back at once.
  GMainContext* context = g_main_context_default();
  if (!g_main_context_acquire(context)) return false;
  g_main_context_release(context);
  return Win32Initialize() && Win32IsGtkThread();
}

// Carries a box from another thread to the GTK thread. It sits on the asking thread's stack and
// stays valid because Show waits there until done is set.
struct Request {
  HWND owner;
  std::string text, caption;
  UINT type;
  int result = 0;
  bool done = false;
  std::mutex mutex;
  std::condition_variable cv;
};

gboolean RunRequest(gpointer data) {
  auto* r = static_cast<Request*>(data);
  int result = RunDialog(r->owner, r->text, r->caption, r->type);
  // Taken after the dialog has closed, not while it is up. Notifying under the lock matters: the
  // waiter cannot return and destroy the Request before notify_all is through.
  std::lock_guard<std::mutex> lock(r->mutex);
  r->result = result;
  r->done = true;
  r->cv.notify_all();
  return G_SOURCE_REMOVE;
}

int Show(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
  {
    std::unique_lock<std::mutex> lock(hook_mutex);
    if (Hook()) {
      auto hook = Hook();
      // The hook is called as a copy with the lock released, so it may itself show a box or
      // replace the hook without a deadlock.
      lock.unlock();
      return hook(owner, text, caption, type);
    }
  }
  std::string t = win32::Utf16ToUtf8(text), c = win32::Utf16ToUtf8(caption);
  // Asked before the display check, because it may call Win32Initialize on this thread.
  bool here = OnGtkThread();
  if (!gdk_display_get_default()) {
    SetLastError(ERROR_NOT_SUPPORTED);  // no display
    return 0;
  }
  if (here) return RunDialog(owner, t, c, type);
  Request request{owner, t, c, type};
  // Hands the box to the default context and blocks, so some thread must be running that context.
  // The condition on done covers an answer given before the wait starts as well as a spurious
  // wakeup.
  g_main_context_invoke(g_main_context_default(), RunRequest, &request);
  std::unique_lock<std::mutex> lock(request.mutex);
  request.cv.wait(lock, [&] { return request.done; });
  return request.result;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // As on Windows, a null caption reads "Error", while an empty one stays empty.
  return Show(owner, text ? text : u"", caption ? caption : u"Error", type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return Show(owner, win32::Widen(text ? text : ""), win32::Widen(caption ? caption : "Error"), type);
}

namespace win32 {
// Setting an empty hook brings the GTK dialog back, since Show tests the hook before calling it.
void SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(hook_mutex);
  Hook() = std::move(hook);
}
}  // namespace win32

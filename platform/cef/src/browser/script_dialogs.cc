// A page's alert, confirm, prompt and leave-page question, as the engine
// shows them: a modal dialog of its own above the browser's top-level
// window, in the application's locale. WebKit's dialog is kept and answered
// when the user has chosen, so the main loop runs on meanwhile.
#include "browser_impl.h"

#include "layer_text.h"
#include "win32/gtk_bridge.h"

namespace cef_internal {

namespace {

// Lives as long as its window: OnScriptDialog allocates it and OnDialogDestroyed deletes it,
// whichever way the window goes. It holds its own reference on the WebKit dialog, which lets the
// answer come after the signal handler has returned.
struct OpenDialog {
  WebKitScriptDialog* dialog = nullptr;
  GtkWidget* window = nullptr;
  GtkWidget* entry = nullptr;  // a prompt's
  bool answered = false;
};

// Null when the browser has no window handle or its root is not a GTK window; the message dialog
// is then created without a parent.
GtkWindow* TopLevelOf(BrowserImpl* b) {
  HWND hwnd = b->GetWindowHandle();
  if (!hwnd) return nullptr;
  GtkWidget* top = Win32GetWidget(RootWindowOf(hwnd));
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Text that is not valid UTF-16 converts to null and comes out as an empty string.
std::string Utf8(const std::u16string& s) {
  gchar* utf8 =
      g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(s.data()), glong(s.size()), nullptr, nullptr, nullptr);
  std::string out = utf8 ? utf8 : "";
  g_free(utf8);
  return out;
}

// "http://host:port" of the page, as the title shows it.
std::string OriginOf(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return std::string();
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  // An address that does not parse is shown whole.
  if (!parsed) return uri;
  std::string origin = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
  if (g_uri_get_host(parsed)) {
    origin += std::string("://") + g_uri_get_host(parsed);
    if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

// Answers the page once. A button press gets here twice, first from OnResponse and then from the
// destruction it starts, and `answered` makes the second call do nothing, so the user's choice
// stands.
void Finish(OpenDialog* d, bool confirmed) {
  if (d->answered) return;
  d->answered = true;
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(d->dialog);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    // A cancelled prompt answers null.
    webkit_script_dialog_prompt_set_text(d->dialog, confirmed ? gtk_entry_get_text(GTK_ENTRY(d->entry)) : nullptr);
  } else if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    // Confirm and leave-page questions both take a yes or no; an alert has no answer and is only
    // closed.
    webkit_script_dialog_confirm_set_confirmed(d->dialog, confirmed);
  }
  webkit_script_dialog_close(d->dialog);
}

void OnResponse(GtkDialog* window, gint response, gpointer data) {
  // Anything but OK counts as a refusal, including the response GTK sends when the window is
  // closed from its title bar.
  Finish(static_cast<OpenDialog*>(data), response == GTK_RESPONSE_OK);
  // Destroying the window runs OnDialogDestroyed, which frees the OpenDialog, so `data` must not
  // be used after this.
  gtk_widget_destroy(GTK_WIDGET(window));
}

void OnDialogDestroyed(GtkWidget*, gpointer data) {
  OpenDialog* d = static_cast<OpenDialog*>(data);
  // When the window goes without a response, say along with its parent, the page still gets an
  // answer: cancelled. This path never reads the entry.
  Finish(d, false);
  webkit_script_dialog_unref(d->dialog);
  delete d;
}

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
  // The reference keeps the browser alive while the handler runs.
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed()) return FALSE;
  b->EnsureAfterCreated();
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  // WebKit no longer passes the page's own leave-page text.
  std::string message = leave ? Utf8(LocalText(LayerText::kLeaveMessage)) : webkit_script_dialog_get_message(dialog);

  OpenDialog* d = new OpenDialog;
  // Taking a reference tells WebKit that the answer comes later; the page's script waits until
  // Finish closes the dialog.
  d->dialog = webkit_script_dialog_ref(dialog);
  GtkWindow* parent = TopLevelOf(b.get());
  // The message goes through "%s" so that percent signs in a page's text are not read as
  // formatting. GTK adds no buttons itself, as their labels depend on the kind of dialog.
  d->window = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                     GTK_BUTTONS_NONE, "%s", message.c_str());
  std::string title;
  if (leave) {
    title = Utf8(LocalText(LayerText::kLeaveTitle));
  } else {
    title = Utf8(LocalText(LayerText::kPageSays));
    size_t at = title.find("%s");
    if (at != std::string::npos) title.replace(at, 2, OriginOf(view));
  }
  gtk_window_set_title(GTK_WINDOW(d->window), title.c_str());
  if (leave) {
    gtk_dialog_add_button(GTK_DIALOG(d->window), MnemonicLabel(LocalText(LayerText::kLeave)).c_str(),
                          GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(d->window), MnemonicLabel(LocalText(LayerText::kStay)).c_str(),
                          GTK_RESPONSE_CANCEL);
  } else {
    // An alert gets OK alone.
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
      gtk_dialog_add_button(GTK_DIALOG(d->window), GtkButtonText("_Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(d->window), GtkButtonText("_OK").c_str(), GTK_RESPONSE_OK);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(d->window), GTK_RESPONSE_OK);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    d->entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
    // GTK's entry does not accept null, so a missing default becomes empty text.
    gtk_entry_set_text(GTK_ENTRY(d->entry), text ? text : "");
    // Enter in the field then presses the default button, which is OK.
    gtk_entry_set_activates_default(GTK_ENTRY(d->entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d->window));
    gtk_box_pack_start(GTK_BOX(area), d->entry, FALSE, FALSE, 0);
  }
  g_signal_connect(d->window, "response", G_CALLBACK(OnResponse), d);
  g_signal_connect(d->window, "destroy", G_CALLBACK(OnDialogDestroyed), d);
  // The page's view going takes its dialog with it.
  g_signal_connect_object(view, "destroy", G_CALLBACK(gtk_widget_destroy), d->window, G_CONNECT_SWAPPED);
  gtk_widget_show_all(d->window);
  if (d->entry) gtk_widget_grab_focus(d->entry);
  gtk_window_present(GTK_WINDOW(d->window));
  // TRUE keeps WebKit from showing its own dialog as well.
  return TRUE;
}

}  // namespace

void ConnectScriptDialogs(BrowserImpl* b) {
  // `b` is passed as a bare pointer: the connection does not keep the browser alive.
  g_signal_connect(b->view(), "script-dialog", G_CALLBACK(OnScriptDialog), b);
}

}  // namespace cef_internal

/*
 * Runs CEF browsers on top of WebKitGTK views: calls on the CEF interfaces become WebKit calls,
 * and GTK and WebKit signals become callbacks on the client's handlers. Create builds a browser,
 * enters it in a registry keyed by id, connects the signals and attaches the view to a host window
 * or an off-screen painter. The registry's reference keeps the browser alive while signal handlers
 * carry a bare pointer to it. View work belongs on the main thread; some getters answer other
 * threads from cached state. Closing sets closed_ first, then tells the client, and
 * ReleaseResources at last disconnects the signals and drops the registry entry.
 */
#include "browser_impl.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/message_codec.h"
#include "common/threads.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"

namespace cef_internal {

namespace {

// Allocated once and never deleted, so browsers still listed at process exit are not torn down by
// static destruction. The map has no lock of its own, so it relies on being used from one thread.
std::map<int, CefRefPtr<BrowserImpl>>& Registry() {
  static auto* registry = new std::map<int, CefRefPtr<BrowserImpl>>;
  return *registry;
}

// Under this key a view carries a bare pointer back to its browser. It holds no reference, since
// the browser already owns the view and a second one would make a cycle.
const char kBrowserKey[] = "cef-browser";

// Maps a GError to a CEF code. Error numbers are unique only within their domain, so the domain is
// compared before the code. Example: code G_IO_ERROR_TIMED_OUT in G_IO_ERROR gives ERR_TIMED_OUT,
// while a null error gives ERR_FAILED.
cef_errorcode_t ErrorCodeOf(const GError* error) {
  if (!error) return ERR_FAILED;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return ERR_ABORTED;
      case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return ERR_FILE_NOT_FOUND;
      case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return ERR_UNKNOWN_URL_SCHEME;
      case WEBKIT_NETWORK_ERROR_TRANSPORT: return ERR_CONNECTION_FAILED;
      default: return ERR_FAILED;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) {
    switch (error->code) {
      case WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE: return ERR_ABORTED;
      case WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI: return ERR_INVALID_URL;
      case WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT: return ERR_UNSAFE_PORT;
      // An unlisted policy error counts as aborted, not failed, and so also makes OnLoadFailed set
      // load_aborted_.
      default: return ERR_ABORTED;
    }
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return ERR_CONNECTION_REFUSED;
      case G_IO_ERROR_TIMED_OUT: return ERR_TIMED_OUT;
      case G_IO_ERROR_HOST_NOT_FOUND: return ERR_NAME_NOT_RESOLVED;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return ERR_ADDRESS_UNREACHABLE;
      case G_IO_ERROR_CANCELLED: return ERR_ABORTED;
      default: return ERR_FAILED;
    }
  }
  if (error->domain == g_resolver_error_quark()) return ERR_NAME_NOT_RESOLVED;
  // Reached only for domains not handled above, as each of their branches returns. The match is on
  // case-sensitive English text: "Connection refused" contains "refused" and gives
  // ERR_CONNECTION_REFUSED; a translated message falls through to ERR_FAILED.
  const char* message = error->message ? error->message : "";
  if (strstr(message, "refused")) return ERR_CONNECTION_REFUSED;
  if (strstr(message, "resolve")) return ERR_NAME_NOT_RESOLVED;
  return ERR_FAILED;
}

// WebKit's "Could not connect: Connection refused" and the like.
CefString ErrorTextOf(const GError* error) {
  return CefString(error && error->message ? error->message : "");
}

// Starting values for a popup's window. DecidePopup passes them to OnBeforePopup, where the client
// can change them before the window is made.
CefWindowInfo DefaultPopupWindowInfo(HWND opener) {
  CefWindowInfo info;
  info.SetAsPopup(opener, CefString());
  return info;
}

// How a new view a page opened is shown, as the engine decides it. A link
// (or a form) opens a tab: in the background with the middle button or Ctrl,
// in a window of its own with Shift. A script's window.open follows the same
// keys; else it is a tab when it gave no features, or turned the toolbar,
// status bar, scroll bars and menu bar all on, and a popup otherwise.
cef_window_open_disposition_t DispositionOf(WebKitNavigationAction* action, bool features_ask_for_a_tab) {
  guint button = webkit_navigation_action_get_mouse_button(action);
  guint mods = webkit_navigation_action_get_modifiers(action);
  WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  bool link = type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
              type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  // The order sets the priority: Shift is tested first, so Ctrl+Shift+click gives a new window and
  // not a background tab. Both key tests stand before the link test, so they hold for window.open
  // as well.
  if (mods & GDK_SHIFT_MASK) return WOD_NEW_WINDOW;
  if (button == 2 || (mods & GDK_CONTROL_MASK)) return WOD_NEW_BACKGROUND_TAB;
  if (link || features_ask_for_a_tab) return WOD_NEW_FOREGROUND_TAB;
  return WOD_NEW_POPUP;
}

// STATE_DEFAULT is the engine's own default, which is not always WebKit's.
void SetState(WebKitSettings* s, const char* property, cef_state_t state, bool engine_default) {
  // A state that is neither default nor enabled turns the property off. Example: a clipboard
  // setting left at STATE_DEFAULT takes the engine_default its caller passes, false, and so
  // becomes FALSE.
  bool on = state == STATE_DEFAULT ? engine_default : state == STATE_ENABLED;
  g_object_set(s, property, on ? TRUE : FALSE, nullptr);
}

// A view in related's web process, with settings of its own (a related view
// would otherwise share the other's settings object).
WebKitWebView* NewRelatedView(WebKitWebView* related) {
  // The view takes a reference of its own to the settings, so the local one is dropped once the
  // view exists. The new widget still has a floating reference, which callers claim with
  // g_object_ref_sink.
  WebKitSettings* settings = webkit_settings_new();
  GObject* view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings, nullptr));
  g_object_unref(settings);
  return WEBKIT_WEB_VIEW(view);
}

}  // namespace

// ---- frame ------------------------------------------------------------------

void FrameImpl::Edit(const char* command) {
  // The command may be used later, on the main thread, and is passed as a bare pointer; callers
  // therefore give string constants. A frame object can outlive its browser, hence the tests of
  // browser_ and its view.
  CEF_RUN_ON_MAIN(FrameImpl, Edit(command));
  if (browser_ && browser_->view()) webkit_web_view_execute_editing_command(browser_->view(), command);
}
void FrameImpl::Undo() { Edit(WEBKIT_EDITING_COMMAND_UNDO); }
void FrameImpl::Redo() { Edit(WEBKIT_EDITING_COMMAND_REDO); }
void FrameImpl::Cut() { Edit(WEBKIT_EDITING_COMMAND_CUT); }
void FrameImpl::Copy() { Edit(WEBKIT_EDITING_COMMAND_COPY); }
void FrameImpl::Paste() { Edit(WEBKIT_EDITING_COMMAND_PASTE); }
void FrameImpl::Delete() { Edit("Delete"); }
void FrameImpl::SelectAll() { Edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); }

void FrameImpl::ViewSource() {
  CEF_RUN_ON_MAIN(FrameImpl, ViewSource());
  if (!browser_ || !browser_->view()) return;
  const char* uri = webkit_web_view_get_uri(browser_->view());
  // Declared before the load so that its scope spans the WebKit call. OnNotifyUri tells no address
  // change while api_loads_ is above zero.
  BrowserImpl::ApiLoad load(browser_);
  if (uri && *uri) webkit_web_view_load_uri(browser_->view(), (std::string("view-source:") + uri).c_str());
}

void FrameImpl::LoadURL(const CefString& url) {
  CEF_RUN_ON_MAIN(FrameImpl, LoadURL(url));
  if (!browser_ || !browser_->view()) return;
  std::string u = url.ToString();
  BrowserImpl::ApiLoad load(browser_);
  // An empty address loads about:blank. The local string u has to live until the call returns,
  // because WebKit is given a pointer into it.
  webkit_web_view_load_uri(browser_->view(), u.empty() ? "about:blank" : u.c_str());
}

void FrameImpl::LoadString(const CefString& html, const CefString& url) {
  CEF_RUN_ON_MAIN(FrameImpl, LoadString(html, url));
  if (!browser_ || !browser_->view()) return;
  std::string u = url.ToString();
  if (u.empty()) u = "about:blank";
  BrowserImpl::ApiLoad load(browser_);
  // The one address serves twice: as the address the page shows and as the base against which its
  // relative links resolve.
  webkit_web_view_load_alternate_html(browser_->view(), html.ToString().c_str(), u.c_str(), u.c_str());
}

void FrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url, int line) {
  CEF_RUN_ON_MAIN(FrameImpl, ExecuteJavaScript(code, script_url, line));
  if (!browser_ || !browser_->view()) return;
  // Only queues the script: RunScript keeps calls in order and may run this one much later, or
  // drop it if the document changes while it is being refused.
  browser_->RunScript(code.ToString(), script_url.ToString());
}

bool FrameImpl::IsFocused() { return browser_ && browser_->view() && gtk_widget_has_focus(GTK_WIDGET(browser_->view())); }

// The main frame has the same identifier as its browser, which GetFrame relies on. A frame without
// a browser answers 0.
int64 FrameImpl::GetIdentifier() { return browser_ ? browser_->GetIdentifier() : 0; }

CefString FrameImpl::GetURL() {
  if (!browser_ || !browser_->view()) return CefString();
  // WebKit's getter belongs to the main thread, so other threads get the copy UpdateCachedState
  // last stored. It may trail the view's real address for a moment.
  if (!IsMainThread()) return CefString(browser_->CachedUrl());
  const char* uri = webkit_web_view_get_uri(browser_->view());
  return CefString(uri ? uri : "");
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() { return browser_; }

// Sends an operation on a sub-frame to the page, since WebKit's view calls act on the main frame
// only. Off the main thread the call posts itself again: self keeps the frame alive until then,
// and op is copied because its pointer need not outlive this call.
void SubFrameImpl::Call(const char* op, const std::string& a, const std::string& b) {
  if (!IsMainThread()) {
    CefRefPtr<SubFrameImpl> self = this;
    std::string op_copy = op;
    PostToMain([self, op_copy, a, b] { self->Call(op_copy.c_str(), a, b); });
    return;
  }
  if (browser_) browser_->SendFrameCall(op, id_, a, b);
}
// What the two strings mean depends on the operation: "load-url" uses only the first,
// "load-string" sends the HTML and then its address, and "execute" sends the code and then the
// script's address.
void SubFrameImpl::LoadURL(const CefString& url) { Call("load-url", url.ToString(), std::string()); }
void SubFrameImpl::LoadString(const CefString& html, const CefString& url) {
  Call("load-string", html.ToString(), url.ToString());
}
void SubFrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url, int) {
  Call("execute", code.ToString(), script_url.ToString());
}
// Nesting is not tracked: a frame inside another sub-frame also answers the main frame as its
// parent.
CefRefPtr<CefFrame> SubFrameImpl::GetParent() { return browser_ ? browser_->GetMainFrame() : nullptr; }
CefRefPtr<CefBrowser> SubFrameImpl::GetBrowser() { return browser_; }

// ---- creation ---------------------------------------------------------------

BrowserImpl::BrowserImpl(const CreateParams& p)
    : client_(p.client), is_popup_(p.is_popup), is_devtools_(p.is_devtools) {
  frame_ = new FrameImpl(this);
  // The view comes from one of three places: an inspector's view that already exists, a popup's
  // view made earlier by OnCreate, or a new one. Each branch leaves view_ with one strong
  // reference, which the destructor gives back.
  if (p.existing) {
    view_ = static_cast<WebKitWebView*>(g_object_ref(p.existing));  // may be only a WebKitWebViewBase
  } else if (p.adopt) {
    // A page's new view, made related to its opener.
    view_ = WEBKIT_WEB_VIEW(g_object_ref(p.adopt));
    // Related views share a web process, so the popup must carry its opener's group number;
    // otherwise JoinProcessGroup would count one process as two.
    if (CefRefPtr<BrowserImpl> opener = FromView(p.related)) process_group_ = opener->process_group_;
  } else {
    WebKitWebView* related = p.related;
    if (related) {
      if (CefRefPtr<BrowserImpl> opener = FromView(related)) process_group_ = opener->process_group_;
    } else {
      // Sets process_group_ as well as answering a view to relate to. Null means this browser is
      // the first of a new group and gets an unrelated view below.
      related = JoinProcessGroup();
    }
    if (related) {
      view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(NewRelatedView(related)));
    } else {
      view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(
          g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", Engine().context, nullptr)));
    }
  }
  // An inspector's view is only a WebKitWebViewBase: no page of ours, no
  // page identifier; it gets one from a range page identifiers never reach.
  static int next_inspector_id = 1 << 30;
  // Page identifiers are 64 bits wide and are narrowed to int here; FromPageId narrows in the same
  // way, so lookups match. The first inspector gets 1 << 30, which is 1073741824, and the next one
  // 1073741825.
  id_ = WEBKIT_IS_WEB_VIEW(view_) ? int(webkit_web_view_get_page_id(view_)) : next_inspector_id++;
  g_object_set_data(G_OBJECT(view_), kBrowserKey, this);
}

BrowserImpl::~BrowserImpl() {
  // The last reference may go on any thread; the view only on the main one.
  if (!view_) return;
  if (IsMainThread()) {
    g_object_unref(view_);
  } else {
    // Copied to a local because the lambda runs after this object is gone and must not touch its
    // members.
    WebKitWebView* view = view_;
    PostToMain([view] { g_object_unref(view); }, 0);
  }
}

// With a renderer process limit of N, browsers without an opener fill N
// groups, each one web process: a new group starts while there are fewer
// than N, else the browser joins the group with the fewest browsers (as a
// view related to one of them). Answers that view, or null for a new group.
WebKitWebView* BrowserImpl::JoinProcessGroup() {
  int limit = Engine().renderer_process_limit;
  // Example with a limit of 2: with one group in use a second is started; with group 1 holding
  // three browsers and group 2 holding one, the new browser joins group 2.
  std::map<int, std::vector<BrowserImpl*>> groups;
  if (limit > 0) {
    for (auto& entry : Registry()) {
      BrowserImpl* b = entry.second.get();
      // Group 0 stands for no group. Browsers that are closing are left out, so that a new view is
      // not tied to a page about to go, and so are inspector views, which are no WebKitWebView to
      // relate to.
      if (b->process_group_ && !b->closed_ && !b->closing_ && WEBKIT_IS_WEB_VIEW(b->view_))
        groups[b->process_group_].push_back(b);
    }
  }
  // A limit of zero or less means no limit: the map stays empty and each browser without an opener
  // gets a group of its own.
  if (limit <= 0 || int(groups.size()) < limit) {
    process_group_ = NewProcessGroup();
    return nullptr;
  }
  // The map is not empty here, as it holds at least limit groups. The strict comparison leaves a
  // tie with the lowest group number.
  auto least = groups.begin();
  for (auto it = groups.begin(); it != groups.end(); ++it)
    if (it->second.size() < least->second.size()) least = it;
  process_group_ = least->first;
  // front() exists because a group enters the map only together with its first browser.
  return least->second.front()->view_;
}

// Numbers start at 1 and are not reused, which keeps 0 free to mean no group.
int BrowserImpl::NewProcessGroup() {
  static int next = 0;
  return ++next;
}

// Builds a browser in a fixed order: register, apply settings, connect signals, attach the view.
// Answers null when the engine is not running, so callers must test the result.
CefRefPtr<BrowserImpl> BrowserImpl::Create(const CreateParams& p) {
  if (!EngineRunning()) return nullptr;
  CefRefPtr<BrowserImpl> b = new BrowserImpl(p);
  // Registered before signals are connected and windows attached, because handlers started by
  // those steps get only a bare pointer and may look the browser up by its id.
  Registry()[b->id_] = b;
  // An existing view may be a plain WebKitWebViewBase, which has no WebKitSettings to fetch, so it
  // keeps what it has.
  if (!p.existing) b->ApplySettings(p.settings, p.window_info.windowless_rendering_enabled != 0);
  b->Connect();
  // Exactly one of the two ways is taken, and ReleaseResources later picks the matching teardown
  // by testing offscreen_.
  if (p.window_info.windowless_rendering_enabled) {
    b->offscreen_ = CreateOffscreenView(b.get(), b->view_, p.settings.windowless_frame_rate,
                                      p.window_info.transparent_painting_enabled != 0);
  } else {
    HostWindow host = AttachToHostWindow(GTK_WIDGET(b->view_), p.window_info);
    b->holder_ = host.holder_hwnd;
    b->hwnd_ = host.hwnd;
  }
  if (p.related) {
    if (CefRefPtr<BrowserImpl> opener = FromView(p.related)) b->opener_hwnd_ = opener->hwnd_;
  }
  CefRefPtr<BrowserImpl> self = b;
  // Posted so that the caller has Create's result before OnAfterCreated comes. An event that
  // arrives earlier calls EnsureAfterCreated itself, so the client still hears of the browser
  // before it hears of the event.
  PostToMain([self] { self->EnsureAfterCreated(); });
  return b;
}

void BrowserImpl::ApplySettings(const CefBrowserSettings& cs, bool windowless) {
  WebKitSettings* s = webkit_web_view_get_settings(view_);
  // WebKit offers its inspector only with developer extras on, and ShowDevTools depends on it.
  g_object_set(s, "enable-developer-extras", TRUE, nullptr);
  if (windowless)
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (!Engine().user_agent.empty()) webkit_settings_set_user_agent(s, Engine().user_agent.c_str());
  // The engine lets a page open windows without a click (it has no popup
  // blocker of its own); WebKit refuses by default.
  SetState(s, "enable-javascript", cs.javascript, true);
  SetState(s, "javascript-can-open-windows-automatically", cs.javascript_open_windows, true);
  SetState(s, "javascript-can-access-clipboard", cs.javascript_access_clipboard, false);
  SetState(s, "enable-caret-browsing", cs.caret_browsing, false);
  SetState(s, "auto-load-images", cs.image_loading, true);
  SetState(s, "enable-html5-local-storage", cs.local_storage, true);
  SetState(s, "enable-html5-database", cs.databases, true);
  SetState(s, "enable-webgl", cs.webgl, true);
  // Both file settings default to off, so a page loaded from disk cannot read other files or other
  // origins unless the client turns them on.
  SetState(s, "allow-file-access-from-file-urls", cs.file_access_from_file_urls, false);
  SetState(s, "allow-universal-access-from-file-urls", cs.universal_access_from_file_urls, false);
  // The wrapper's constructor wants a non-const pointer, hence the cast; the field is only read.
  std::string encoding = CefString(&const_cast<CefBrowserSettings&>(cs).default_encoding).ToString();
  if (!encoding.empty()) webkit_settings_set_default_charset(s, encoding.c_str());
  // Zero or less means not set and keeps WebKit's default. The test must also stay because of the
  // cast: -1 as a guint would be 4294967295.
  if (cs.default_font_size > 0) webkit_settings_set_default_font_size(s, guint(cs.default_font_size));
  if (cs.default_fixed_font_size > 0)
    webkit_settings_set_default_monospace_font_size(s, guint(cs.default_fixed_font_size));
  if (cs.minimum_font_size > 0) webkit_settings_set_minimum_font_size(s, guint(cs.minimum_font_size));
  std::string family = CefString(&const_cast<CefBrowserSettings&>(cs).standard_font_family).ToString();
  if (!family.empty()) webkit_settings_set_default_font_family(s, family.c_str());
}

void BrowserImpl::Connect() {
  // Each signal gets this as its data, which is how ReleaseResources finds and disconnects them in
  // one call. A handler connected on the view with other data would be left behind.
  g_signal_connect(view_, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(OnDragMotion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(OnDragLeave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(OnDragDrop), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(OnViewDestroyed), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  // The signals above exist on a WebKitWebViewBase too; those below belong to WebKitWebView and
  // could not be connected on an inspector's view.
  if (!WEBKIT_IS_WEB_VIEW(view_)) return;  // an inspector's view
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(OnNotifyTitle), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(OnNotifyUri), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "close", G_CALLBACK(OnClose), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(OnUserMessage), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  ConnectScriptDialogs(this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
}

// A click in the page is a click in a window inside the host, as with the
// engine on Windows: the host and its ancestors hear of it through
// WM_PARENTNOTIFY.
gboolean BrowserImpl::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  BrowserImpl* b = static_cast<BrowserImpl*>(data);
  // GTK sends a double click as extra events of other types, in addition to the plain presses.
  // Only plain presses are passed on, so each one is told once.
  if (b->closed_ || !b->hwnd_ || event->type != GDK_BUTTON_PRESS) return FALSE;
  UINT msg = event->button == 1 ? WM_LBUTTONDOWN : event->button == 2 ? WM_MBUTTONDOWN
           : event->button == 3 ? WM_RBUTTONDOWN : 0;
  if (!msg) return FALSE;
  // The point is taken as client coordinates of hwnd_ and turned into screen coordinates once;
  // each window on the way up then converts it to its own. A click at 10,20 in a view placed at
  // 100,50 in its parent reaches that parent as 110,70.
  POINT screen{LONG(event->x), LONG(event->y)};
  ClientToScreen(b->hwnd_, &screen);
  // SendMessageW runs the application's window procedures before it returns, and one of them may
  // close this browser. For the same reason the loop tests IsWindow on each turn.
  CefRefPtr<BrowserImpl> keep = b;
  for (HWND target = b->hwnd_; target && IsWindow(target);) {
    POINT pt = screen;
    ScreenToClient(target, &pt);
    SendMessageW(target, WM_PARENTNOTIFY, MAKEWPARAM(msg, 0), MAKELPARAM(pt.x, pt.y));
    // The climb ends at the first window that is not a child or that opts out of parent notices,
    // as Windows itself does it. The test comes after the send, so that last window is still told.
    if (!(GetWindowLongW(target, GWL_STYLE) & WS_CHILD) || (GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_NOPARENTNOTIFY))
      break;
    target = GetParent(target);
  }
  // FALSE lets the click go on to WebKit; the notice to the parents is an addition, not a
  // replacement.
  return FALSE;
}

CefRefPtr<BrowserImpl> BrowserImpl::FromView(WebKitWebView* view) {
  if (!view) return nullptr;
  // Gives null for a view without a browser: one whose browser has closed, or a popup's view that
  // DecidePopup has not settled yet.
  return static_cast<BrowserImpl*>(g_object_get_data(G_OBJECT(view), kBrowserKey));
}

// Callbacks that can outlive a browser, such as those in OnResourceLoadStarted, carry its id and
// look it up here. A closed browser has left the registry and gives null.
CefRefPtr<BrowserImpl> BrowserImpl::FromId(int id) {
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

CefRefPtr<BrowserImpl> BrowserImpl::FromPageId(guint64 page_id) { return FromId(int(page_id)); }

// Answers a copy holding references, so a caller can close browsers while walking the list without
// disturbing the registry.
std::vector<CefRefPtr<BrowserImpl>> BrowserImpl::All() {
  std::vector<CefRefPtr<BrowserImpl>> out;
  for (auto& entry : Registry()) out.push_back(entry.second);
  return out;
}

void BrowserImpl::EnsureAfterCreated() {
  if (after_created_done_ || closed_) return;
  // Set before the callback, so that events the client sets off inside OnAfterCreated do not
  // announce the browser a second time.
  after_created_done_ = true;
  if (CefRefPtr<CefLifeSpanHandler> h = client_ ? client_->GetLifeSpanHandler() : nullptr)
    h->OnAfterCreated(this);
}

// ---- navigation -------------------------------------------------------------

bool BrowserImpl::CanGoBack() {
  // Other threads get the value stored by the last UpdateCachedState, since the WebKit call
  // belongs to the main thread. CanGoForward and IsLoading work the same way.
  if (!IsMainThread()) return can_go_back_;
  return !closed_ && webkit_web_view_can_go_back(view_);
}
bool BrowserImpl::CanGoForward() {
  if (!IsMainThread()) return can_go_forward_;
  return !closed_ && webkit_web_view_can_go_forward(view_);
}
bool BrowserImpl::IsLoading() {
  if (!IsMainThread()) return loading_;
  return !closed_ && webkit_web_view_is_loading(view_);
}
void BrowserImpl::GoBack() {
  CEF_RUN_ON_MAIN(BrowserImpl, GoBack());
  ApiLoad load(this);
  if (!closed_) webkit_web_view_go_back(view_);
}
void BrowserImpl::GoForward() {
  CEF_RUN_ON_MAIN(BrowserImpl, GoForward());
  ApiLoad load(this);
  if (!closed_) webkit_web_view_go_forward(view_);
}
void BrowserImpl::Reload() {
  CEF_RUN_ON_MAIN(BrowserImpl, Reload());
  ApiLoad load(this);
  if (!closed_) webkit_web_view_reload(view_);
}
void BrowserImpl::ReloadIgnoreCache() {
  CEF_RUN_ON_MAIN(BrowserImpl, ReloadIgnoreCache());
  ApiLoad load(this);
  if (!closed_) webkit_web_view_reload_bypass_cache(view_);
}
void BrowserImpl::StopLoad() {
  CEF_RUN_ON_MAIN(BrowserImpl, StopLoad());
  // For a load still under way WebKit then signals "load-failed" with its cancelled error, which
  // ErrorCodeOf turns into ERR_ABORTED, and the finished event follows. No ApiLoad is needed, as
  // nothing new is loaded.
  if (!closed_) webkit_web_view_stop_loading(view_);
}

// Refreshes what other threads may read. Runs on the main thread at load events, address changes
// and the end of a web process, before the client's callbacks.
void BrowserImpl::UpdateCachedState() {
  can_go_back_ = webkit_web_view_can_go_back(view_);
  can_go_forward_ = webkit_web_view_can_go_forward(view_);
  loading_ = webkit_web_view_is_loading(view_);
  const char* uri = webkit_web_view_get_uri(view_);
  // Taken for url_, because a string cannot be read on one thread while another assigns it.
  std::lock_guard<std::mutex> lock(url_mutex_);
  url_ = uri ? uri : "";
}

bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
  return that && that->GetIdentifier() == id_ && dynamic_cast<BrowserImpl*>(that.get()) == this;
}

// Sub-frames are known on the main thread, from the module's reports.
CefRefPtr<CefFrame> BrowserImpl::GetFrame(int64 identifier) {
  // The browser's own id means the main frame. The sub-frame map has no lock, so other threads can
  // get the main frame but null for the rest.
  if (identifier == id_) return frame_.get();
  if (!IsMainThread()) return nullptr;
  auto it = subframes_.find(identifier);
  return it == subframes_.end() ? nullptr : it->second.get();
}
CefRefPtr<CefFrame> BrowserImpl::GetFrame(const CefString& name) {
  // The main frame goes by the empty name, which GetFrameNames lists for it too.
  if (name.empty()) return frame_.get();
  if (!IsMainThread()) return nullptr;
  for (auto& f : subframes_)
    if (f.second->GetName() == name) return f.second.get();
  return nullptr;
}
// Agrees with the two list methods below on each thread: with three sub-frames the count is 4 on
// the main thread and 1 elsewhere.
size_t BrowserImpl::GetFrameCount() { return 1 + (IsMainThread() ? subframes_.size() : 0); }
void BrowserImpl::GetFrameIdentifiers(std::vector<int64>& ids) {
  ids.assign(1, id_);
  if (IsMainThread())
    for (auto& f : subframes_) ids.push_back(f.first);
}
// Lists the frames in the same order as GetFrameIdentifiers, main frame first, so entries of the
// two lists can be paired by index when no frame comes or goes in between.
void BrowserImpl::GetFrameNames(std::vector<CefString>& names) {
  names.assign(1, CefString());
  if (IsMainThread())
    for (auto& f : subframes_) names.push_back(f.second->GetName());
}

void BrowserImpl::SendFrameCall(const char* op, int64 frame, const std::string& a, const std::string& b) {
  if (!view_ || closed_ || !WEBKIT_IS_WEB_VIEW(view_)) return;
  CefRefPtr<CefListValue> args = CefListValue::Create();
  args->SetString(0, CefString(op));
  // The identifier travels as decimal text, because integers in a CefListValue have only 32 bits.
  // OnFrameReport reads identifiers back the same way.
  args->SetString(1, CefString(std::to_string(frame)));
  args->SetString(2, CefString(a));
  args->SetString(3, CefString(b));
  std::string name = std::string(kInternalPrefix) + "frame-call";
  webkit_web_view_send_message_to_page(view_, webkit_user_message_new(name.c_str(), EncodeList(args)), nullptr,
                                       nullptr, nullptr);
}

// Gathers what is learnt in pieces about one address. A zero status or error leaves an earlier
// value standing, and ended never goes back to false. The report that ends the resource also
// releases the sub-frame failures waiting for it.
void BrowserImpl::RecordResource(const std::string& url, int status, int error, const std::string& text,
                                 bool ended) {
  // Keeps a long-lived page from growing the map without end. The size is tested before the
  // insert, so at most 257 addresses are held; after a clear, a frame whose entry went is reported
  // with status 0.
  if (resources_.size() > 256) resources_.clear();
  ResourceOutcome& r = resources_[url];
  if (status) r.status = status;
  if (error) {
    r.error = error;
    r.text = text;
  }
  r.ended = r.ended || ended;
  if (!r.ended) return;
  // The ids are copied and the entries erased before anything is reported, because the client's
  // handlers may cause changes to failures_waiting_ during the loop.
  std::vector<int64> frames;
  for (auto range = failures_waiting_.equal_range(url); range.first != range.second; ++range.first)
    frames.push_back(range.first->second);
  failures_waiting_.erase(url);
  for (int64 id : frames) ReportFrameFailure(id, url);
}

void BrowserImpl::ReportFrameFailure(int64 id, const std::string& url) {
  // The frame may have gone with its document while its failure waited; then there is nobody to
  // report for.
  auto frame = subframes_.find(id);
  if (frame == subframes_.end() || closed_) return;
  CefRefPtr<SubFrameImpl> f = frame->second;
  CefRefPtr<CefLoadHandler> h = client_ ? client_->GetLoadHandler() : nullptr;
  // A reply without a document and without an error is no failure.
  auto it = resources_.find(url);
  bool known = it != resources_.end();
  // Example: a 204 reply is kept as status 204 with error 0, so the client gets one OnLoadEnd with
  // 204 and no OnLoadError.
  if (known && !it->second.error && it->second.status) {
    if (h) h->OnLoadEnd(this, f.get(), it->second.status);
    return;
  }
  // Nothing told: stopped with the page before its request went out, or
  // refused by WebKit before it.
  int code = known && it->second.error ? it->second.error : load_aborted_ ? ERR_ABORTED : ERR_FAILED;
  std::string text = known && it->second.error ? it->second.text : "Load failed";
  if (h) h->OnLoadError(this, f.get(), cef_errorcode_t(code), CefString(text), CefString(url));
  // closed_ is tested again because the client may close the browser from inside OnLoadError.
  if (h && !closed_) h->OnLoadEnd(this, f.get(), 0);
}

// Each resource's end tells a sub-frame's status or error; WebKit reports
// neither per frame.
void BrowserImpl::OnResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                                        gpointer data) {
  // The resource can outlive the browser, so its signals carry the id in the pointer argument
  // instead of a bare object pointer. The three lambdas capture nothing, which is what lets them
  // serve as plain C callbacks.
  gpointer id = GINT_TO_POINTER(static_cast<BrowserImpl*>(data)->id_);
  void (*finished)(WebKitWebResource*, gpointer) = [](WebKitWebResource* r, gpointer d) {
    CefRefPtr<BrowserImpl> b = FromId(GPOINTER_TO_INT(d));
    WebKitURIResponse* response = webkit_web_resource_get_response(r);
    const char* uri = webkit_web_resource_get_uri(r);
    // WebKit emits "finished" after "failed" as well. The error given here is 0, so RecordResource
    // keeps the one the failure stored.
    if (b && uri) b->RecordResource(uri, response ? int(webkit_uri_response_get_status_code(response)) : 0, 0, "", true);
  };
  void (*failed)(WebKitWebResource*, GError*, gpointer) = [](WebKitWebResource* r, GError* error, gpointer d) {
    CefRefPtr<BrowserImpl> b = FromId(GPOINTER_TO_INT(d));
    const char* uri = webkit_web_resource_get_uri(r);
    if (b && uri) b->RecordResource(uri, 0, ErrorCodeOf(error), ErrorTextOf(error).ToString(), true);
  };
  void (*responded)(GObject*, GParamSpec*, gpointer) = [](GObject* r, GParamSpec*, gpointer d) {
    CefRefPtr<BrowserImpl> b = FromId(GPOINTER_TO_INT(d));
    WebKitURIResponse* response = webkit_web_resource_get_response(WEBKIT_WEB_RESOURCE(r));
    const char* uri = webkit_web_resource_get_uri(WEBKIT_WEB_RESOURCE(r));
    // The body is still to come, so ended stays false and waiting failures are not released.
    // Storing the status now makes it available to a "frame-loaded" report that arrives before the
    // resource ends.
    if (b && uri && response) b->RecordResource(uri, int(webkit_uri_response_get_status_code(response)), 0, "", false);
  };
  g_signal_connect(resource, "notify::response", G_CALLBACK(responded), id);
  g_signal_connect(resource, "finished", G_CALLBACK(finished), id);
  g_signal_connect(resource, "failed", G_CALLBACK(failed), id);
}

// Tells OnLoadEnd for each sub-frame still loading. With forget set, for a newly committed
// document, the frames are dropped too; after a failed main load they are kept.
void BrowserImpl::EndSubFrameLoads(bool forget) {
  CefRefPtr<CefLoadHandler> h = client_ ? client_->GetLoadHandler() : nullptr;
  // Collected first, since OnLoadEnd runs client code that may change subframes_. The references
  // also keep the frames alive through the second loop.
  std::vector<CefRefPtr<SubFrameImpl>> ended;
  for (auto& f : subframes_)
    if (f.second->loading) ended.push_back(f.second);
  for (auto& f : ended) {
    f->loading = false;
    if (h && !closed_) h->OnLoadEnd(this, f.get(), 0);
  }
  if (forget) {
    // The client may still hold these frame objects, so each is detached from the browser before
    // the map lets go of it.
    for (auto& f : subframes_) f.second->Detach();
    subframes_.clear();
  }
}

// "frame-commit" (id, name, url): a new document in a sub-frame;
// "frame-loaded" (id): its load event; "frame-failed" (id, name, url): a
// sub-frame whose load ended without a document.
void BrowserImpl::OnFrameReport(const std::string& what, CefRefPtr<CefListValue> args) {
  // Text that is not a number parses to 0 and the report is ignored.
  int64 id = std::strtoll(args->GetString(0).ToString().c_str(), nullptr, 10);
  if (!id) return;
  CefRefPtr<SubFrameImpl>& slot = subframes_[id];
  if (!slot) slot = new SubFrameImpl(this, id);
  // slot refers to a place inside the map, which a callback below may clear; f holds a reference
  // of its own.
  CefRefPtr<SubFrameImpl> f = slot;
  CefRefPtr<CefLoadHandler> h = client_ ? client_->GetLoadHandler() : nullptr;
  CefRefPtr<CefDisplayHandler> d = client_ ? client_->GetDisplayHandler() : nullptr;
  std::string url = args->GetString(2).ToString();
  if (what == "frame-commit") {
    if (f->loading && h) h->OnLoadEnd(this, f.get(), 0);  // replaced by this one
    // Name and address are stored before the callbacks, so a client that asks the frame for them
    // there gets the new ones.
    f->Set(args->GetString(1).ToString(), url);
    f->loading = true;
    if (d) d->OnAddressChange(this, f.get(), CefString(url));
    if (h) h->OnLoadStart(this, f.get());
  } else if (what == "frame-loaded") {
    // Without a load under way there is nothing to end; this keeps OnLoadEnd from coming twice for
    // one commit.
    if (!f->loading) return;
    f->loading = false;
    std::string current = f->GetURL().ToString();
    auto it = resources_.find(current);
    // The status is the one RecordResource stored under the frame's address, or 0 when none is
    // known.
    if (h) h->OnLoadEnd(this, f.get(), it == resources_.end() ? 0 : it->second.status);
  } else if (what == "frame-failed") {
    f->Set(args->GetString(1).ToString(), url);
    f->loading = false;
    // The error is told once the frame's resource has ended (soon, or
    // never: a load WebKit tells nothing of failed).
    auto it = resources_.find(url);
    if (it != resources_.end() && it->second.ended) {
      ReportFrameFailure(id, url);
      return;
    }
    // Kept under the address, as several frames may wait for the same resource. Either
    // RecordResource or the delayed call below takes the entry out, and whichever comes first
    // reports it.
    failures_waiting_.emplace(url, id);
    CefRefPtr<BrowserImpl> self = this;
    PostToMain(
        [self, url, id] {
          // Finds nothing when RecordResource has already told this failure. Erasing makes the
          // iterator invalid, so the loop has to be left at once after it.
          for (auto range = self->failures_waiting_.equal_range(url); range.first != range.second; ++range.first) {
            if (range.first->second != id) continue;
            self->failures_waiting_.erase(range.first);
            self->ReportFrameFailure(id, url);
            return;
          }
        },
        3000);
  }
}

// A navigation WebKit refused for its port fails as the engine's does:
// ERR_UNSAFE_PORT for the main frame, and its load ends.
void BrowserImpl::ReportBlockedLoad(const std::string& url, const std::string& text) {
  CefRefPtr<CefLoadHandler> h = client_ ? client_->GetLoadHandler() : nullptr;
  if (closed_ || !h || url.empty()) return;
  CefRefPtr<BrowserImpl> keep = this;
  // Plays the callbacks of an ordinary load in order: loading, error, end, not loading. When
  // "loading" was already told for another load it is not repeated, so the true and false reports
  // stay paired.
  if (!reported_loading_) h->OnLoadingStateChange(this, true, CanGoBack(), CanGoForward());
  reported_loading_ = true;
  h->OnLoadError(this, frame_.get(), ERR_UNSAFE_PORT, CefString(text), CefString(url));
  if (closed_) return;
  h->OnLoadEnd(this, frame_.get(), 0);
  // If another load is running by now, its own finished event will report the end of loading.
  if (!closed_ && !webkit_web_view_is_loading(view_) && reported_loading_) {
    reported_loading_ = false;
    h->OnLoadingStateChange(this, false, CanGoBack(), CanGoForward());
  }
}

// Scripts run in order, one at a time. While the page stands at a debugger
// break WebKit refuses them ("Cannot execute JavaScript in this document")
// rather than letting them wait as the engine does; so a refused script is
// tried again until the page runs on, as long as the document is the same.
void BrowserImpl::RunScript(const std::string& code, const std::string& source) {
  if (closed_) return;
  // The commit count is stored with the script so that a retry can tell whether the document has
  // changed since.
  scripts_.push_back(PendingScript{code, source, commits_});
  // The front of the queue is the script in progress. A size above 1 means one is already running,
  // and OnScriptDone will get to this one.
  if (scripts_.size() == 1) RunNextScript();
}

void BrowserImpl::RunNextScript() {
  if (closed_) scripts_.clear();
  if (scripts_.empty()) return;
  const PendingScript& s = scripts_.front();
  // WebKit keeps only a bare pointer to this object until the callback, and the browser may be
  // closed in the meantime.
  AddRef();  // released in OnScriptDone
  // The length is passed along, so code with a zero byte in it is not cut short. An empty source
  // goes in as null.
  webkit_web_view_evaluate_javascript(view_, s.code.c_str(), gssize(s.code.size()), nullptr,
                                      s.source.empty() ? nullptr : s.source.c_str(), nullptr, OnScriptDone, this);
}

void BrowserImpl::OnScriptDone(GObject* view, GAsyncResult* result, gpointer data) {
  // The new reference is taken before the one from RunNextScript is released; the other way round,
  // the object could be destroyed here.
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  b->Release();
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  // A refusal is known only by WebKit's exact message. The settings test keeps scripts from being
  // retried endlessly when JavaScript is switched off; such a script, like one that throws, is
  // dropped.
  bool refused = error && error->domain == WEBKIT_JAVASCRIPT_ERROR &&
                 g_strcmp0(error->message, "Cannot execute JavaScript in this document") == 0 &&
                 webkit_settings_get_enable_javascript(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));
  if (error) g_error_free(error);
  if (b->closed_ || b->scripts_.empty()) return;
  if (refused) {
    // The refused script stays at the front while it waits, so later ones cannot overtake it.
    // RunNextScript copes with a queue that has become empty or a browser that has closed.
    PostToMain(
        [b] {
          // A new document: the script was for the old one.
          if (!b->scripts_.empty() && b->scripts_.front().commit != b->commits_) b->scripts_.pop_front();
          b->RunNextScript();
        },
        100);
    return;
  }
  b->scripts_.pop_front();
  b->RunNextScript();
}

// True means the message was handed to WebKit, not that the page received it. Messages to any
// process other than the renderer are turned down.
bool BrowserImpl::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_RENDERER || !message || !view_ || closed_) return false;
  WebKitUserMessage* m = webkit_user_message_new(message->GetName().ToString().c_str(),
                                                 EncodeList(message->GetArgumentList()));
  webkit_web_view_send_message_to_page(view_, m, nullptr, nullptr, nullptr);
  return true;
}

void BrowserImpl::DeliverProcessMessage(const std::string& name, GVariant* args) {
  // The client must have had OnAfterCreated before a message can reach it.
  EnsureAfterCreated();
  // With start position 0, rfind compares only at the beginning, so this is a prefix test. Names
  // with the prefix are the bridge's own: even an unknown one ends at the return below and is not
  // shown to the client.
  if (name.rfind(kInternalPrefix, 0) == 0) {
    std::string what = name.substr(strlen(kInternalPrefix));
    if (what == "frame-commit" || what == "frame-loaded" || what == "frame-failed") {
      OnFrameReport(what, DecodeList(args));
      return;
    }
    if (what == "blocked-port") {
      CefRefPtr<CefListValue> list = DecodeList(args);
      ReportBlockedLoad(list->GetString(0).ToString(), list->GetString(1).ToString());
      return;
    }
    if (what == "favicons") {
      CefRefPtr<CefListValue> list = DecodeList(args);
      std::vector<CefString> urls;
      for (size_t i = 0; i < list->GetSize(); ++i) urls.push_back(list->GetString(int(i)));
      if (CefRefPtr<CefDisplayHandler> h = client_ ? client_->GetDisplayHandler() : nullptr)
        h->OnFaviconURLChange(this, urls);
    }
    return;
  }
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> decoded = DecodeList(args);
  // The message owns its argument list, so the decoded values are copied into it by type. A type
  // not listed becomes null but keeps its position: an integer, a dictionary and a string arrive
  // as integer, null, string.
  CefRefPtr<CefListValue> target = message->GetArgumentList();
  for (size_t i = 0; i < decoded->GetSize(); ++i) {
    int k = int(i);
    switch (decoded->GetType(k)) {
      case VTYPE_BOOL: target->SetBool(k, decoded->GetBool(k)); break;
      case VTYPE_INT: target->SetInt(k, decoded->GetInt(k)); break;
      case VTYPE_DOUBLE: target->SetDouble(k, decoded->GetDouble(k)); break;
      case VTYPE_STRING: target->SetString(k, decoded->GetString(k)); break;
      case VTYPE_LIST: target->SetList(k, decoded->GetList(k)); break;
      case VTYPE_BINARY: target->SetBinary(k, decoded->GetBinary(k)); break;
      default: target->SetNull(k); break;
    }
  }
  if (client_) client_->OnProcessMessageReceived(this, PID_RENDERER, message);
}

// ---- signals ----------------------------------------------------------------

void BrowserImpl::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return;
  b->EnsureAfterCreated();
  // Done before the callbacks, so a client that asks from another thread during one of them gets
  // the new state.
  b->UpdateCachedState();
  CefRefPtr<CefLoadHandler> h = b->client_ ? b->client_->GetLoadHandler() : nullptr;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      // The flags start afresh for each load. provisional_ keeps OnNotifyUri quiet until the
      // commit, and the two failure flags are read again when the load finishes or a sub-frame
      // fails.
      b->provisional_ = true;
      b->load_failed_ = false;
      b->load_aborted_ = false;
      b->http_status_ = 0;
      // A load that replaces one still going keeps the state "loading".
      if (!b->reported_loading_ && h) h->OnLoadingStateChange(b.get(), true, b->CanGoBack(), b->CanGoForward());
      // Set even without a handler, so that the finished branch can clear it and a later load
      // starts from a known state.
      b->reported_loading_ = true;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      break;
    case WEBKIT_LOAD_COMMITTED: {
      b->provisional_ = false;
      b->has_document_ = true;
      // Forgotten so that the new document's title is told even when it equals the old one.
      b->last_title_.clear();
      // Marks the change of document for work that is still waiting: a refused script in
      // RunScript's queue and the delayed title below both compare against it.
      ++b->commits_;
      WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
      WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
      b->http_status_ = response ? int(webkit_uri_response_get_status_code(response)) : 0;
      // The old document's frames are gone with it.
      b->EndSubFrameLoads(true);
      // These outcomes belong to the old document's frames, and its waiting failures have no
      // frames left to report for.
      b->resources_.clear();
      b->failures_waiting_.clear();
      // The engine tells the address when a navigation commits.
      const char* uri = webkit_web_view_get_uri(view);
      // Remembered so that a later "notify::uri" with the same address is not told again.
      b->reported_uri_ = uri ? uri : "";
      if (CefRefPtr<CefDisplayHandler> d = b->client_ ? b->client_->GetDisplayHandler() : nullptr)
        if (!b->reported_uri_.empty()) d->OnAddressChange(b.get(), b->frame_.get(), CefString(b->reported_uri_));
      // The client hears the new address first and then the start of the load, after the old
      // document's frames have been ended.
      if (h) h->OnLoadStart(b.get(), b->frame_.get());
      break;
    }
    case WEBKIT_LOAD_FINISHED: {
      b->provisional_ = false;
      if (b->last_title_.empty() && !b->load_failed_) {
        // No title: the address stands for it, unless the page's title is
        // only late (it may come just after the load ends).
        int commit = b->commits_;
        // The delayed check gives up if another document has committed or a title has been told.
        // Otherwise the address is stored in last_title_ and reported; a real title that comes
        // later still differs from it and is told by OnNotifyTitle.
        PostToMain(
            [b, commit] {
              if (b->closed_ || b->commits_ != commit || !b->last_title_.empty()) return;
              const char* uri = webkit_web_view_get_uri(b->view_);
              const char* title = webkit_web_view_get_title(b->view_);
              if ((title && *title) || !uri || !*uri) return;
              b->last_title_ = uri;
              if (CefRefPtr<CefDisplayHandler> d = b->client_ ? b->client_->GetDisplayHandler() : nullptr)
                d->OnTitleChange(b.get(), CefString(uri));
            },
            300);
      }
      // Every load ends, as with the engine: also a failed, stopped or
      // replaced one (WebKit tells "load-failed" first).
      if (h) h->OnLoadEnd(b.get(), b->frame_.get(), b->http_status_);
      // The page on show stays after a failed load, so its frames are only ended, not dropped.
      if (b->load_failed_) b->EndSubFrameLoads(false);
      // The client may have started another load from OnLoadEnd. Then the loading state goes on,
      // and that load's own finish reports the end.
      if (!webkit_web_view_is_loading(view) && b->reported_loading_) {
        b->reported_loading_ = false;
        if (h) h->OnLoadingStateChange(b.get(), false, b->CanGoBack(), b->CanGoForward());
      }
      break;
    }
  }
}

gboolean BrowserImpl::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return FALSE;
  b->EnsureAfterCreated();
  // Set before the handler is looked up, since the finished event that follows reads load_failed_
  // even when there is no handler.
  b->load_failed_ = true;
  b->load_aborted_ = ErrorCodeOf(error) == ERR_ABORTED;
  CefRefPtr<CefLoadHandler> h = b->client_ ? b->client_->GetLoadHandler() : nullptr;
  // FALSE leaves it to WebKit to show its own error page.
  if (!h) return FALSE;
  h->OnLoadError(b.get(), b->frame_.get(), ErrorCodeOf(error), ErrorTextOf(error), CefString(uri ? uri : ""));
  // The handler shows its own error page, as with the engine.
  return TRUE;
}

void BrowserImpl::OnNotifyTitle(GObject*, GParamSpec*, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return;
  const char* title = webkit_web_view_get_title(b->view_);
  // Empty titles and repeats are not told. OnLoadChanged clears last_title_ at each commit, so a
  // repeat counts only within one document.
  if (!title || !*title || b->last_title_ == title) return;
  b->EnsureAfterCreated();
  b->last_title_ = title;
  if (CefRefPtr<CefDisplayHandler> d = b->client_ ? b->client_->GetDisplayHandler() : nullptr)
    d->OnTitleChange(b.get(), CefString(title));
}

void BrowserImpl::OnNotifyUri(GObject*, GParamSpec*, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return;
  // The cached address follows each change, also one that is not told to the client below.
  b->UpdateCachedState();
  const char* uri = webkit_web_view_get_uri(b->view_);
  if (!uri || !*uri) return;
  // Only a change within the committed document (a fragment, pushState) is
  // told here; a navigation's address comes when it commits, and one that
  // fails or becomes a download leaves the address as it was.
  if (b->provisional_ || b->api_loads_ > 0 || b->reported_uri_ == uri) return;
  b->EnsureAfterCreated();
  b->reported_uri_ = uri;
  if (CefRefPtr<CefDisplayHandler> d = b->client_ ? b->client_->GetDisplayHandler() : nullptr)
    d->OnAddressChange(b.get(), b->frame_.get(), CefString(uri));
}

// A view a page asked for. WebKit wants it at once, but applies the page's
// window features to it only once "create" has returned (and the toolbar's
// again before "ready-to-show"); the engine's OnBeforePopup needs them for
// its disposition. So the view is made at once and held, its first
// navigation waiting, until they are known; then OnBeforePopup decides, and
// the view becomes the popup's browser or goes.
struct PendingPopup {
  // Keeps the opener alive while the decision is open. DecidePopup takes it over and clears it.
  CefRefPtr<BrowserImpl> opener;
  WebKitWebView* view = nullptr;
  // A copy, because WebKit's own action is only lent for the length of the "create" signal, while
  // the decision comes later.
  WebKitNavigationAction* action = nullptr;
  std::string url;
  bool applied = false;  // the features are in the view's window properties
  bool shown = false;    // "ready-to-show" came
  bool decided = false;
  GdkRectangle geometry{};
  // They start as on, matching what WebKit gives a feature the page did not name.
  gboolean toolbar = TRUE, statusbar = TRUE, scrollbars = TRUE, menubar = TRUE, resizable = TRUE;
  // Referenced while it waits. WebKit lets the navigation stand still until the decision is used
  // or ignored.
  WebKitPolicyDecision* held = nullptr;  // the view's first navigation
  ~PendingPopup() {
    if (action) webkit_navigation_action_free(action);
    if (held) g_object_unref(held);
  }
};

namespace {

const char kPendingKey[] = "cef-pending-popup";

// The features as WebKit applied them: each one the page named, the rest on.
void ReadFeatures(PendingPopup* p) {
  // Only the first reading counts: WebKit changes the toolbar again before "ready-to-show", and a
  // second reading would mix the two meanings.
  if (p->applied) return;
  p->applied = true;
  WebKitWindowProperties* w = webkit_web_view_get_window_properties(p->view);
  webkit_window_properties_get_geometry(w, &p->geometry);
  g_object_get(w, "toolbar-visible", &p->toolbar, "statusbar-visible", &p->statusbar, "scrollbars-visible",
               &p->scrollbars, "menubar-visible", &p->menubar, "resizable", &p->resizable, nullptr);
}

gboolean OnPopupFeaturesApplied(gpointer data) {
  // The data is gone if the popup was decided before this ran, hence the test.
  PendingPopup* p = static_cast<PendingPopup*>(g_object_get_data(G_OBJECT(data), kPendingKey));
  if (p) ReadFeatures(p);
  return G_SOURCE_REMOVE;
}

void OnPopupReadyToShow(WebKitWebView* view, gpointer) {
  PendingPopup* p = static_cast<PendingPopup*>(g_object_get_data(G_OBJECT(view), kPendingKey));
  if (!p || p->decided) return;
  // Must be set before deciding, as DecidePopup reads the toolbar a second time only when it is.
  p->shown = true;
  BrowserImpl::DecidePopupOf(view);
}

gboolean OnPopupDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                             gpointer) {
  PendingPopup* p = static_cast<PendingPopup*>(g_object_get_data(G_OBJECT(view), kPendingKey));
  if (!p || p->decided || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || p->held) return FALSE;
  // The reference keeps the decision beyond this signal. It is stored before DecidePopupOf runs,
  // so that call can answer it; TRUE tells WebKit the answer is given by us.
  p->held = WEBKIT_POLICY_DECISION(g_object_ref(decision));
  BrowserImpl::DecidePopupOf(view);
  return TRUE;
}

}  // namespace

void BrowserImpl::DecidePopupOf(WebKitWebView* view) {
  if (PendingPopup* p = static_cast<PendingPopup*>(g_object_get_data(G_OBJECT(view), kPendingKey)))
    DecidePopup(p);
}

GtkWidget* BrowserImpl::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  // Null refuses the page its window.
  if (b->closed_) return nullptr;
  b->EnsureAfterCreated();
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  PendingPopup* p = new PendingPopup;
  p->opener = b;
  p->view = WEBKIT_WEB_VIEW(g_object_ref_sink(NewRelatedView(view)));
  p->action = webkit_navigation_action_copy(action);
  p->url = uri ? uri : "";
  // The view owns the record from here on: clearing the key or finalizing the view deletes it.
  g_object_set_data_full(G_OBJECT(p->view), kPendingKey, p, [](gpointer d) { delete static_cast<PendingPopup*>(d); });
  g_signal_connect(p->view, "ready-to-show", G_CALLBACK(OnPopupReadyToShow), nullptr);
  g_signal_connect(p->view, "decide-policy", G_CALLBACK(OnPopupDecidePolicy), nullptr);
  // Runs before anything else the loop has: the features are applied by
  // then, and the toolbar not yet changed again.
  g_timeout_add_full(G_PRIORITY_HIGH, 0, OnPopupFeaturesApplied, g_object_ref(p->view), g_object_unref);
  // Should neither "ready-to-show" nor a navigation come, decide all the same.
  WebKitWebView* held = WEBKIT_WEB_VIEW(g_object_ref(p->view));
  PostToMain(
      [held] {
        DecidePopupOf(held);
        g_object_unref(held);
      },
      1000);
  return GTK_WIDGET(p->view);
}

void BrowserImpl::DecidePopup(PendingPopup* p) {
  if (p->decided) return;
  // There are three triggers: "ready-to-show", the first navigation and the delayed call. The flag
  // is set before any client code runs, so the popup is settled once.
  p->decided = true;
  ReadFeatures(p);
  WebKitWebView* view = p->view;
  // Keeps the view, and with it p, valid to the end of the method even if the view is destroyed
  // below.
  g_object_ref(view);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(OnPopupReadyToShow), nullptr);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(OnPopupDecidePolicy), nullptr);
  CefRefPtr<BrowserImpl> b = p->opener;
  p->opener = nullptr;
  // Before "ready-to-show" WebKit sets the toolbar on when the page named
  // the toolbar or the location bar, and off when it named neither.
  gboolean named_toolbar = FALSE;
  // The toolbar has this second meaning only once "ready-to-show" has come; before that the flag
  // stays FALSE.
  if (p->shown) g_object_get(webkit_web_view_get_window_properties(view), "toolbar-visible", &named_toolbar, nullptr);
  const GdkRectangle& g = p->geometry;
  // Traced: with no features nothing is set or off, so features is false and tab true. With only a
  // width of 400, geometry makes features true and named_toolbar is false, so tab is false: a
  // popup. With the toolbar named and nothing off, tab is true again.
  bool geometry = g.x || g.y || g.width || g.height;
  bool any_off = !p->toolbar || !p->statusbar || !p->scrollbars || !p->menubar || !p->resizable;
  bool features = geometry || any_off || named_toolbar;
  bool tab = !features || (named_toolbar && !any_off);
  CefPopupFeatures f;
  // A position or size of 0 counts as not given.
  f.x = g.x, f.xSet = g.x != 0, f.y = g.y, f.ySet = g.y != 0;
  f.width = g.width, f.widthSet = g.width != 0, f.height = g.height, f.heightSet = g.height != 0;
  f.toolBarVisible = tab, f.statusBarVisible = p->statusbar, f.scrollbarsVisible = p->scrollbars;
  f.menuBarVisible = p->menubar, f.resizable = p->resizable;

  CreateParams cp;
  cp.window_info = DefaultPopupWindowInfo(b->hwnd_);
  cp.client = b->client_;
  cp.is_popup = true;
  // Related to the opener for its process group, and adopting the view that WebKit was already
  // given in OnCreate instead of making another.
  cp.related = b->view_;
  cp.adopt = view;
  // With the opener closed, the popup is refused without asking the client.
  bool refused = b->closed_;
  bool no_javascript_access = false;
  CefRefPtr<CefLifeSpanHandler> h = !refused && b->client_ ? b->client_->GetLifeSpanHandler() : nullptr;
  if (h)
    refused = h->OnBeforePopup(b.get(), b->frame_.get(), CefString(p->url), CefString(),
                               DispositionOf(p->action, tab), webkit_navigation_action_is_user_gesture(p->action) != FALSE,
                               f, cp.window_info, cp.client, cp.settings, &no_javascript_access);
  // Create can answer null as well, which is then treated like a refusal.
  CefRefPtr<BrowserImpl> popup = refused ? nullptr : Create(cp);
  WebKitPolicyDecision* held = p->held;
  p->held = nullptr;
  if (held) {
    // Answered only after Create has connected the browser's signals, so the first load's events
    // reach the new client.
    if (popup) webkit_policy_decision_use(held);
    else webkit_policy_decision_ignore(held);
    g_object_unref(held);
  }
  if (!popup) gtk_widget_destroy(GTK_WIDGET(view));  // the page's new window closes
  // Deletes p, so neither p nor g may be used after this line.
  g_object_set_data(G_OBJECT(view), kPendingKey, nullptr);
  g_object_unref(view);
}

// Nothing reloads by itself. WebKit starts a web process of its own for each
// view it reloads after a crash, so the browser leaves its group.
void BrowserImpl::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return;
  b->process_group_ = NewProcessGroup();
  b->EnsureAfterCreated();
  b->UpdateCachedState();
  // Only a crash is told as one; each other reason, such as running over the memory limit, is
  // reported as killed.
  if (CefRefPtr<CefRequestHandler> h = b->client_ ? b->client_->GetRequestHandler() : nullptr)
    h->OnRenderProcessTerminated(b.get(), reason == WEBKIT_WEB_PROCESS_CRASHED ? TS_PROCESS_CRASHED
                                                                             : TS_PROCESS_WAS_KILLED);
}

void BrowserImpl::OnClose(WebKitWebView*, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return;
  // Keeps JoinProcessGroup from relating a new view to this one while the close is pending. The
  // close itself is posted so that the view is not taken apart inside its own signal.
  b->closing_ = true;
  PostToMain([b] { b->FinishClose(); });
}

gboolean BrowserImpl::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                                    gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  // TRUE stops WebKit from showing its menu for a browser that is closed.
  if (b->closed_) return TRUE;
  b->EnsureAfterCreated();
  gdouble x = 0, y = 0;
  // There may be no event; the menu position is then 0,0.
  if (event) gdk_event_get_coords(event, &x, &y);
  return RunContextMenu(b, menu, hit, int(x), int(y));
}

// WebKit hands a key press to the page and, when the page leaves it
// unhandled, dispatches the same event to the view again. So a press's first
// arrival is the engine's "before the page" (OnPreKeyEvent), its second "the
// page did not take it" (OnKeyEvent). Releases never come back: they get
// both at once.
gboolean BrowserImpl::OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return FALSE;
  CefRefPtr<CefKeyboardHandler> h = b->client_ ? b->client_->GetKeyboardHandler() : nullptr;
  if (!h) return FALSE;
  b->EnsureAfterCreated();
  // The type, key, time and modifiers together tell whether this is the same press coming back;
  // the time sets apart two presses of one key.
  PendingKey key{event->type, event->keyval, event->hardware_keycode, event->time, event->state};
  bool returned = false;
  for (auto it = b->keys_at_page_.begin(); it != b->keys_at_page_.end(); ++it) {
    if (*it == key) {
      b->keys_at_page_.erase(it);
      returned = true;
      break;
    }
  }
  bool consumed = false;
  bool release = event->type == GDK_KEY_RELEASE;
  // One GDK event may translate into several CEF events, and each is offered to the handler. If
  // any is taken, the whole GDK event counts as consumed.
  for (const CefKeyEvent& e : TranslateKeyEvent(event)) {
    MSG msg = MessageForKeyEvent(e, b->hwnd_);
    bool shortcut = false;
    if (!returned && h->OnPreKeyEvent(b.get(), e, &msg, &shortcut)) {
      consumed = true;
      // An event taken before the page is not offered to OnKeyEvent, but the remaining ones still
      // get their turn.
      continue;
    }
    if ((returned || release) && h->OnKeyEvent(b.get(), e, &msg)) consumed = true;
  }
  // Remembered only when the press really goes on to the page. Traced: the first arrival asks
  // OnPreKeyEvent and is stored; the second finds the entry, removes it and asks OnKeyEvent alone.
  if (!returned && !release && !consumed) {
    b->keys_at_page_.push_back(key);
    // Presses the page handles never come back, so their entries would pile up; beyond 32 the
    // oldest is dropped.
    if (b->keys_at_page_.size() > 32) b->keys_at_page_.erase(b->keys_at_page_.begin());
  }
  return consumed;
}

gboolean BrowserImpl::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return TRUE;
  b->DeliverProcessMessage(webkit_user_message_get_name(message), webkit_user_message_get_parameters(message));
  return TRUE;
}

gboolean BrowserImpl::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
  // Only responses are judged here; FALSE leaves navigations and new windows to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitResponsePolicyDecision* rd = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(rd);
  bool attachment = false;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    const char* cd = soup_message_headers_get_one(headers, "Content-Disposition");
    // Compares the ten letters of "attachment" without regard to case, so "Attachment;
    // filename=a.txt" matches and "inline" does not.
    attachment = cd && g_ascii_strncasecmp(cd, "attachment", 10) == 0;
  }
  // Content WebKit cannot display becomes a download too, instead of a failed page.
  if (attachment || !webkit_response_policy_decision_is_mime_type_supported(rd)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  return FALSE;
}

// ---- drag and drop ----------------------------------------------------------

namespace {

class DragData : public CefDragData {
 public:
  CefRefPtr<CefDragData> Clone() override {
    CefRefPtr<DragData> d = new DragData(*this);
    return d.get();
  }
  bool IsReadOnly() override { return false; }
  bool IsLink() override { return !link_url.empty(); }
  bool IsFragment() override { return !text.empty() || !html.empty(); }
  bool IsFile() override { return !files.empty(); }
  CefString GetLinkURL() override { return link_url; }
  CefString GetLinkTitle() override { return link_title; }
  CefString GetLinkMetadata() override { return CefString(); }
  CefString GetFragmentText() override { return text; }
  CefString GetFragmentHtml() override { return html; }
  CefString GetFragmentBaseURL() override { return CefString(); }
  CefString GetFileName() override { return files.empty() ? CefString() : files[0]; }
  bool GetFileNames(std::vector<CefString>& names) override {
    names = files;
    return !files.empty();
  }
  void SetLinkURL(const CefString& url) override { link_url = url; }
  void SetLinkTitle(const CefString& t) override { link_title = t; }
  void SetFragmentText(const CefString& t) override { text = t; }
  void SetFragmentHtml(const CefString& h) override { html = h; }
  void AddFile(const CefString& path, const CefString&) override { files.push_back(path); }

  CefString link_url, link_title, text, html;
  std::vector<CefString> files;

  DragData() {}
  // Written out so that the base is built afresh: a clone starts with a reference count of its own
  // instead of copying the source's.
  DragData(const DragData& o)
      : CefBase(), CefDragData(), link_url(o.link_url), link_title(o.link_title), text(o.text), html(o.html),
        files(o.files) {}
  IMPLEMENT_REFCOUNTING(DragData);
};

// What a drag offers, from its targets: the data itself arrives only with
// the drop, so a link or file drag names "about:blank" / no file yet.
CefRefPtr<DragData> DragDataFromTargets(GdkDragContext* context) {
  CefRefPtr<DragData> d = new DragData;
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    // The name is a newly allocated string, freed at the end of each turn.
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    if (g_str_equal(name, "text/uri-list") || g_str_equal(name, "_NETSCAPE_URL")) d->link_url = u"about:blank";
    // A single space is enough to make IsFragment answer true before the real text is known.
    if (g_str_equal(name, "text/plain") || g_str_equal(name, "UTF8_STRING")) d->text = u" ";
    if (g_str_equal(name, "text/html")) d->html = u" ";
    g_free(name);
  }
  return d;
}

}  // namespace

CefRefPtr<CefDragData> NewDragData() { return new DragData; }

gboolean BrowserImpl::OnDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  if (b->closed_) return FALSE;
  // GTK repeats this signal while the pointer moves, but the client is asked once per entry.
  // Leaving or dropping clears drag_asked_, so the next entry asks again.
  if (!b->drag_asked_) {
    b->drag_asked_ = true;
    b->drag_refused_ = false;
    if (CefRefPtr<CefDragHandler> h = b->client_ ? b->client_->GetDragHandler() : nullptr) {
      int mask = 0;
      GdkDragAction actions = gdk_drag_context_get_actions(context);
      // Translated bit by bit, as the two enums give the same actions different values.
      if (actions & GDK_ACTION_COPY) mask |= DRAG_OPERATION_COPY;
      if (actions & GDK_ACTION_LINK) mask |= DRAG_OPERATION_LINK;
      if (actions & GDK_ACTION_MOVE) mask |= DRAG_OPERATION_MOVE;
      if (actions & GDK_ACTION_PRIVATE) mask |= DRAG_OPERATION_PRIVATE;
      CefRefPtr<DragData> d = DragDataFromTargets(context);
      b->drag_refused_ = h->OnDragEnter(b.get(), d.get(), cef_drag_operations_mask_t(mask));
    }
  }
  if (b->drag_refused_) {
    // Action 0 tells the drag source that nothing would be dropped here; TRUE keeps WebKit's own
    // handling out. FALSE further down leaves an accepted drag to WebKit.
    gdk_drag_status(context, GdkDragAction(0), time);
    return TRUE;
  }
  return FALSE;
}

void BrowserImpl::OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  // drag_refused_ is left as it is on purpose: GTK emits "drag-leave" just before "drag-drop", and
  // OnDragDrop still has to read the answer.
  static_cast<BrowserImpl*>(data)->drag_asked_ = false;
}

gboolean BrowserImpl::OnDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  BrowserImpl* b = static_cast<BrowserImpl*>(data);
  b->drag_asked_ = false;
  if (b->drag_refused_) {
    // Ends the drag as unsuccessful, and without asking the source to delete its data.
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  return FALSE;
}

// ---- host -------------------------------------------------------------------

void BrowserImpl::CloseBrowser(bool force_close) {
  if (closed_) return;
  CefRefPtr<BrowserImpl> self = this;
  if (!IsMainThread()) {
    PostToMain([self, force_close] { self->CloseBrowser(force_close); });
    return;
  }
  // An inspector's view has no page to ask, so it closes directly like a forced close. Posting
  // lets the caller's own code return before the teardown starts.
  if (force_close || !WEBKIT_IS_WEB_VIEW(view_)) {
    closing_ = true;
    PostToMain([self] { self->FinishClose(); });
    return;
  }
  // The page's unload handlers run first; WebKit then emits "close" (or
  // nothing, when the page keeps itself open).
  webkit_web_view_try_close(view_);
}

void BrowserImpl::FinishClose() {
  if (closed_) return;
  CefRefPtr<BrowserImpl> self = this;
  // Has to come before closed_ is set, since EnsureAfterCreated does nothing afterwards. So
  // OnBeforeClose is never the first the client hears of a browser.
  EnsureAfterCreated();
  // Set before the callbacks, so a close asked for from inside one of them returns at once.
  closed_ = true;
  if (CefRefPtr<BrowserImpl> tools = devtools_) {
    // Cleared before the inspector's browser is closed, so that OnInspectorClosed, if it runs
    // during that, finds nothing left to close.
    devtools_ = nullptr;
    tools->FinishClose();
  }
  CefRefPtr<CefLifeSpanHandler> h = client_ ? client_->GetLifeSpanHandler() : nullptr;
  // Whatever DoClose answers, the view's own window goes (and the layer's
  // top-level holding it); the layer never closes a window of the
  // application's.
  if (h) h->DoClose(this);
  if (h) h->OnBeforeClose(this);
  ReleaseResources();
}

// The view's window was destroyed from outside (its parent went, say).
void BrowserImpl::OnViewDestroyed(GtkWidget*, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  // A close through FinishClose has already done the rest. This path skips DoClose, as the window
  // has gone already and there is nothing left to ask.
  if (b->closed_) return;
  b->EnsureAfterCreated();
  b->closed_ = true;
  if (CefRefPtr<BrowserImpl> tools = b->devtools_) {
    b->devtools_ = nullptr;
    tools->FinishClose();
  }
  CefRefPtr<CefLifeSpanHandler> h = b->client_ ? b->client_->GetLifeSpanHandler() : nullptr;
  if (h) h->OnBeforeClose(b.get());
  b->ReleaseResources();
}

void BrowserImpl::ReleaseResources() {
  // Comes first, so that destroying the widget below does not lead back into OnViewDestroyed.
  g_signal_handlers_disconnect_matched(view_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  // Set only on an inspector's own browser: closing its window also ends the inspection in WebKit.
  if (inspected_) webkit_web_inspector_close(inspected_);
  if (offscreen_) {
    DestroyOffscreenView(offscreen_);
    offscreen_ = nullptr;
  } else {
    HostWindow host{hwnd_, holder_};
    ReleaseHostWindow(GTK_WIDGET(view_), host);
    holder_ = nullptr;
  }
  // From here FromView answers null for this view, even if WebKit or GTK still holds it.
  g_object_set_data(G_OBJECT(view_), kBrowserKey, nullptr);
  frame_->Detach();
  for (auto& f : subframes_) f.second->Detach();
  subframes_.clear();
  // May drop the last reference apart from the caller's. Both callers hold one of their own, so
  // the object lives until they return.
  Registry().erase(id_);
}

// Closes at once, without posting and without the page's unload handlers. There is no hop to
// another thread, so it must be called on the main one.
void BrowserImpl::DestroyNow() {
  if (closed_) return;
  FinishClose();
}

void BrowserImpl::SetFocus(bool focus) {
  CEF_RUN_ON_MAIN(BrowserImpl, SetFocus(focus));
  if (!view_) return;
  // Only taking focus needs work; with false nothing is done, as GTK moves the focus when another
  // widget takes it.
  if (focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void BrowserImpl::SetWindowVisibility(bool visible) {
  CEF_RUN_ON_MAIN(BrowserImpl, SetWindowVisibility(visible));
  if (view_) gtk_widget_set_visible(GTK_WIDGET(view_), visible);
}

CefRefPtr<CefRequestContext> BrowserImpl::GetRequestContext() { return CefRequestContext::GetGlobalContext(); }

double BrowserImpl::GetZoomLevel() {
  double factor = view_ ? webkit_web_view_get_zoom_level(view_) : 1.0;
  // CEF levels are logarithmic, WebKit's factor is linear: level = log(factor) / log(1.2). A
  // factor of 1.44 gives 2 and 1.0 gives 0. The test keeps log away from zero and below.
  return factor > 0 ? std::log(factor) / std::log(1.2) : 0;
}

void BrowserImpl::SetZoomLevel(double level) {
  CEF_RUN_ON_MAIN(BrowserImpl, SetZoomLevel(level));
  // The inverse of GetZoomLevel: level 0 gives 1.0, level 1 gives 1.2 and level -1 about 0.83.
  if (view_) webkit_web_view_set_zoom_level(view_, std::pow(1.2, level));
}

void BrowserImpl::StartDownload(const CefString& url) {
  CEF_RUN_ON_MAIN(BrowserImpl, StartDownload(url));
  if (view_) webkit_web_view_download_uri(view_, url.ToString().c_str());
}

void BrowserImpl::Print() {
  CEF_RUN_ON_MAIN(BrowserImpl, Print());
  if (!view_) return;
  WebKitPrintOperation* op = webkit_print_operation_new(view_);
  webkit_print_operation_run_dialog(op, nullptr);
  g_object_unref(op);
}

// The inspector's view goes into the window it was given, and stays there.
// WebKit's frontend shows a close button (and its dock buttons) while it
// thinks the inspector docked in the page: so it is opened undocked
// ("open-window"), and a dock asked for from the inspector's own buttons
// ("attach") is undone at once, leaving the view where it is ("detach").
gboolean BrowserImpl::OnInspectorDetach(WebKitWebInspector*, gpointer) { return TRUE; }

gboolean BrowserImpl::OnInspectorAttach(WebKitWebInspector* inspector, gpointer data) {
  // Makes sure the view has its browser and window, even when docking is the first thing asked
  // for.
  OnInspectorOpenWindow(inspector, data);
  g_object_ref(inspector);
  // Posted so that it runs after this signal has returned, and only undocks if WebKit does count
  // the inspector as attached by then. The extra reference covers the wait.
  PostToMain([inspector] {
    if (webkit_web_inspector_is_attached(inspector)) webkit_web_inspector_detach(inspector);
    g_object_unref(inspector);
  });
  return TRUE;
}

namespace {

// WebKit opens the inspector docked when the page is big enough; off, it
// opens it in a window ("open-window").
void OpenInspectorUndocked(WebKitWebView* view) {
  // Looked up once per process and kept. The feature belongs to the list, so it needs a reference
  // of its own before the list goes. If WebKit knows no such feature the pointer stays null, and
  // OnInspectorAttach still undoes a docking.
  static WebKitFeature* starts_attached = [] {
    WebKitFeature* found = nullptr;
    WebKitFeatureList* all = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(all) && !found; ++i) {
      WebKitFeature* f = webkit_feature_list_get(all, i);
      if (g_strcmp0(webkit_feature_get_identifier(f), "InspectorStartsAttached") == 0) found = webkit_feature_ref(f);
    }
    webkit_feature_list_unref(all);
    return found;
  }();
  if (starts_attached) webkit_settings_set_feature_enabled(webkit_web_view_get_settings(view), starts_attached, FALSE);
}

}  // namespace

gboolean BrowserImpl::OnInspectorOpenWindow(WebKitWebInspector* inspector, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  WebKitWebViewBase* base = webkit_web_inspector_get_web_view(inspector);
  if (!base || b->closed_) return FALSE;
  // The inspector already has its browser; a second one on the same view would share its signals
  // and window.
  if (b->devtools_) return TRUE;
  CreateParams p;
  p.window_info = b->devtools_info_;
  if (p.window_info.parent_window && !(p.window_info.style & 0x40000000)) p.window_info.style |= 0x50000000;
  // Without a client of its own the inspector reports to the inspected browser's client.
  p.client = b->devtools_client_ ? b->devtools_client_ : b->client_;
  p.settings = b->devtools_settings_;
  p.is_devtools = true;
  // The object may be only a WebKitWebViewBase in spite of the cast. That is why the constructor,
  // Connect and CloseBrowser test the real type before using page functions.
  p.existing = reinterpret_cast<WebKitWebView*>(base);
  b->devtools_ = Create(p);
  // Lets ReleaseResources close the inspector when its window goes.
  if (b->devtools_) b->devtools_->inspected_ = inspector;
  return TRUE;
}

void BrowserImpl::OnInspectorClosed(WebKitWebInspector*, gpointer data) {
  CefRefPtr<BrowserImpl> b = static_cast<BrowserImpl*>(data);
  CefRefPtr<BrowserImpl> tools = b->devtools_;
  // Cleared first, because FinishClose closes the inspector again through inspected_ and could
  // lead back here.
  b->devtools_ = nullptr;
  if (tools && !tools->closed_) tools->FinishClose();
}

void BrowserImpl::ShowDevTools(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                               const CefBrowserSettings& settings, const CefPoint& point) {
  CEF_RUN_ON_MAIN(BrowserImpl, ShowDevTools(info, client, settings, point));
  if (!view_ || closed_ || is_devtools_) return;
  // Stored because the window is made later, when WebKit signals "open-window" and
  // OnInspectorOpenWindow reads them.
  devtools_info_ = info;
  devtools_client_ = client;
  devtools_settings_ = settings;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  // A mark on the inspector itself, so that showing it again does not connect the handlers twice
  // and run each of them double.
  if (!g_object_get_data(G_OBJECT(inspector), "cef-connected")) {
    g_object_set_data(G_OBJECT(inspector), "cef-connected", GINT_TO_POINTER(1));
    g_signal_connect(inspector, "open-window", G_CALLBACK(OnInspectorOpenWindow), this);
    g_signal_connect(inspector, "attach", G_CALLBACK(OnInspectorAttach), this);
    g_signal_connect(inspector, "detach", G_CALLBACK(OnInspectorDetach), this);
    g_signal_connect(inspector, "closed", G_CALLBACK(OnInspectorClosed), this);
  }
  // Must come before the inspector is shown, as WebKit chooses between docked and undocked at that
  // moment.
  OpenInspectorUndocked(view_);
  webkit_web_inspector_show(inspector);
}

void BrowserImpl::CloseDevTools() {
  CEF_RUN_ON_MAIN(BrowserImpl, CloseDevTools());
  // Goes through WebKit, whose "closed" signal then brings OnInspectorClosed to close the
  // inspector's browser.
  if (view_ && devtools_) webkit_web_inspector_close(webkit_web_view_get_inspector(view_));
}

// ---- off-screen -------------------------------------------------------------

void BrowserImpl::WasResized() {
  CEF_RUN_ON_MAIN(BrowserImpl, WasResized());
  // offscreen_ is null for a browser with a window, so this call and the next two do nothing
  // there.
  if (offscreen_) OffscreenResize(offscreen_);
}
void BrowserImpl::WasHidden(bool hidden) {
  CEF_RUN_ON_MAIN(BrowserImpl, WasHidden(hidden));
  if (offscreen_) OffscreenSetHidden(offscreen_, hidden);
}
void BrowserImpl::Invalidate(PaintElementType type) {
  CEF_RUN_ON_MAIN(BrowserImpl, Invalidate(type));
  if (offscreen_) OffscreenInvalidate(offscreen_);
}

}  // namespace cef_internal

// ---- creation entry points --------------------------------------------------

using namespace cef_internal;

namespace {

// There is a single context, the global one, so being the same comes down to the other one being
// global too.
class RequestContext : public CefRequestContext {
 public:
  bool IsSame(CefRefPtr<CefRequestContext> other) override { return other && other->IsGlobal(); }
  bool IsGlobal() override { return true; }
  IMPLEMENT_REFCOUNTING(RequestContext);
};

CefRefPtr<BrowserImpl> CreateAndLoad(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url,
                                     const CefBrowserSettings& settings) {
  BrowserImpl::CreateParams p;
  p.window_info = info;
  p.client = client;
  p.settings = settings;
  CefRefPtr<BrowserImpl> b = BrowserImpl::Create(p);
  // Loaded only after Create has connected the signals, so the first load is reported from its
  // start. An empty address becomes about:blank in LoadURL.
  if (b) b->GetMainFrame()->LoadURL(url);
  return b;
}

}  // namespace

CefRefPtr<CefDragData> CefDragData::Create() { return NewDragData(); }

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  static RequestContext* global = [] {
    RequestContext* c = new RequestContext;
    // This reference is never given back, so callers releasing theirs cannot free the shared
    // object.
    c->AddRef();
    return c;
  }();
  return global;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings& settings, CefRefPtr<CefRequestContext>) {
  if (!EngineRunning()) return false;
  // The values are captured as copies, since the caller's references may be gone when this runs.
  // True therefore means accepted; the client gets the browser itself through OnAfterCreated.
  AfterPendingCookieWork([info, client, url, settings] { CreateAndLoad(info, client, url, settings); });
  return true;
}

CefRefPtr<CefBrowser> CefBrowserHost::CreateBrowserSync(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                                                        const CefString& url, const CefBrowserSettings& settings,
                                                        CefRefPtr<CefRequestContext>) {
  // The caller wants the finished object back, so there is no posting to the main thread: a call
  // from another one gets null.
  if (!EngineRunning() || !IsMainThread()) return nullptr;
  WaitForPendingCookieWork(5000);
  CefRefPtr<BrowserImpl> b = CreateAndLoad(info, client, url, settings);
  // Announces the browser before returning it. The call Create has posted then finds the flag set
  // and does nothing.
  if (b) b->EnsureAfterCreated();
  return b.get();
}

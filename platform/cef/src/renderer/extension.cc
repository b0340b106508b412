// The web-process module's entry and its pages. WebKit calls
// webkit_web_extension_initialize_with_user_data once per web process.
#include "renderer.h"

#include <gmodule.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/message_codec.h"
#include "common/threads.h"
#include "include/cef_app.h"
#include "include/cef_web_extension.h"

namespace cef_internal {

// Defined in logging.cc.
void SetMinLogLevel(int severity);

namespace {

// Both are set once, in the module's entry function, before any signal is connected.
CefRefPtr<CefApp> g_app;
// Stays null when there is no app or the app has no handler, so each use tests it first.
CefRefPtr<CefRenderProcessHandler> g_handler;
// Key of the page's object data that holds its RendererBrowser. The data owns nothing; the
// reference taken in OnPageCreated keeps the pointer good.
const char kBrowserKey[] = "cef-renderer-browser";

// Deprecated in this WebKit (frames may live in other processes), and still
// the way to the main frame of a page in this one.
WebKitFrame* MainFrameOf(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_web_page_get_main_frame(page);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The caller owns the answered context and must unref it.
JSCContext* MainWorldContext(WebKitFrame* frame) {
  return webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default());
}

// The layer's own script world: it sees the page's document but none of the
// page's scripts, which cannot tamper with what it reads.
WebKitScriptWorld* LayerWorld() {
  // One world for the whole process. Frame ids and watch scripts are only found again through the
  // same world, so it is not released.
  static WebKitScriptWorld* world = webkit_script_world_new();
  return world;
}

// Evaluates code in the layer's world of the frame; answers a string result.
std::string EvalString(WebKitFrame* frame, const char* code) {
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, LayerWorld());
  if (!js) return std::string();
  JSCValue* v = jsc_context_evaluate(js, code, -1);
  std::string out;
  // A script that throws, a result that is no string and an empty string all come out as "". The
  // exception is cleared so that the next evaluation in this context does not take it for its own.
  if (jsc_context_get_exception(js)) {
    jsc_context_clear_exception(js);
  } else if (v && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s ? s : "";
    g_free(s);
  }
  if (v) g_object_unref(v);
  g_object_unref(js);
  return out;
}

// Sends a message of the layer to the browser process without waiting for an answer. The floating
// references of the variant and of the message are taken over by the calls they are passed to, so
// nothing is released here.
void SendInternal(WebKitWebPage* page, const char* what, CefRefPtr<CefListValue> args) {
  std::string name = std::string(kInternalPrefix) + what;
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name.c_str(), EncodeList(args)), nullptr,
                                       nullptr, nullptr);
}

// Tells the handler of a new script context in the page's own world. WebKit emits the signal when
// the window object is fresh, so the handler can add its properties before the page's scripts run.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (world != webkit_script_world_get_default() || !g_handler) return;
  CefRefPtr<RendererBrowser> browser = RendererBrowser::FromPage(page);
  if (!browser) return;
  CefRefPtr<RendererFrame> f = browser->FrameFor(frame);
  JSCContext* js = MainWorldContext(frame);
  if (!js) return;
  CefRefPtr<CefV8Context> context = MakeV8Context(browser.get(), f.get(), js);
  g_object_unref(js);
  // The handler's call must stay between EnterContext and ExitContext, and each enter needs its
  // exit.
  EnterContext(context);
  g_handler->OnContextCreated(browser.get(), f.get(), context);
  ExitContext();
}

// The page's icons: its <link rel="icon"> addresses, else /favicon.ico.
void OnDocumentLoaded(WebKitWebPage* page, gpointer) {
  WebKitFrame* main = MainFrameOf(page);
  // The script joins the addresses with newlines, as EvalString can only answer a string. It
  // splits rel into words, so "shortcut icon" counts as well, and offers the fallback only on http
  // and https pages.
  std::string list = EvalString(main,
                                "(function(){var r=[];var l=document.querySelectorAll('link[rel]');"
                                "for(var i=0;i<l.length;i++){var rel=(l[i].getAttribute('rel')||'').toLowerCase()"
                                ".split(/\\s+/);if(rel.indexOf('icon')>=0&&l[i].href)r.push(l[i].href);}"
                                "if(!r.length&&/^https?:$/.test(location.protocol))r.push(location.origin+"
                                "'/favicon.ico');return r.join('\\n');})()");
  CefRefPtr<CefListValue> args = CefListValue::Create();
  size_t start = 0;
  int i = 0;
  while (start < list.size()) {
    // Cuts the list at its newlines. For "a\nb" the first round takes 0 to 1 and goes on at 2; the
    // second finds no newline, takes the rest up to 3 and ends the loop with start at 4.
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) args->SetString(i++, CefString(list.substr(start, end - start)));
    start = end + 1;
  }
  // Sent even when no icon was found, with an empty list.
  SendInternal(page, "favicons", args);
}

// The selected text of the document that holds node (a text field's own
// selection when it has the focus), else of the first frame with one.
const char kSelectionOf[] =
    "(function(n){function sel(w){try{var e=w.document.activeElement;"
    "if(e&&(e.tagName=='TEXTAREA'||e.tagName=='INPUT')&&typeof e.selectionStart=='number'&&"
    "e.selectionEnd>e.selectionStart)return e.value.substring(e.selectionStart,e.selectionEnd);"
    "return String(w.getSelection());}catch(x){return '';}}"
    "function any(w){var s=sel(w);for(var i=0;!s&&i<w.frames.length;++i){try{s=any(w.frames[i]);}catch(x){}}"
    "return s;}"
    "var d=n?(n.nodeType==9?n:n.ownerDocument):null,w=d&&d.defaultView;"
    "return (w&&sel(w))||any(window.top);})";

// Calls kSelectionOf in the layer's world, with the node under the pointer or with null when there
// is none. Any failure gives an empty string.
std::string SelectionText(WebKitWebPage* page, WebKitWebHitTestResult* hit) {
  JSCValue* node = hit ? webkit_web_hit_test_result_get_js_node(hit, LayerWorld()) : nullptr;
  // The function has to run in the context its argument comes from, so with a node that context is
  // used. It is only borrowed from the node, hence the extra reference: both branches then end in
  // the same unref.
  JSCContext* js = node ? JSC_CONTEXT(g_object_ref(jsc_value_get_context(node)))
                        : webkit_frame_get_js_context_for_script_world(MainFrameOf(page), LayerWorld());
  std::string out;
  if (js) {
    JSCValue* fn = jsc_context_evaluate(js, kSelectionOf, -1);
    // The same pattern: a reference is added to node so that arg can be released in either case.
    JSCValue* arg = node ? JSC_VALUE(g_object_ref(node)) : jsc_value_new_null(js);
    JSCValue* args[] = {arg};
    JSCValue* r = fn && jsc_value_is_function(fn) ? jsc_value_function_callv(fn, 1, args) : nullptr;
    if (jsc_context_get_exception(js)) {
      jsc_context_clear_exception(js);
    } else if (r && jsc_value_is_string(r)) {
      char* text = jsc_value_to_string(r);
      out = text ? text : "";
      g_free(text);
    }
    if (r) g_object_unref(r);
    g_object_unref(arg);
    if (fn) g_object_unref(fn);
    g_object_unref(js);
  }
  if (node) g_object_unref(node);
  return out;
}

gboolean OnContextMenu(WebKitWebPage* page, WebKitContextMenu* menu, WebKitWebHitTestResult* hit, gpointer) {
  std::string selection = SelectionText(page, hit);
  // The user data travels with the menu to the browser process, which can read the selection from
  // there.
  webkit_context_menu_set_user_data(menu, g_variant_new("(s)", selection.c_str()));
  // The menu's items are unchanged.
  return FALSE;
}

// ---- sub-frame loads ----------------------------------------------------------
//
// WebKit tells the browser process of the main frame's loads only. Here every
// frame's new document shows as "window-object-cleared"; a script in the
// layer's world of each document reports its load event and, once loaded, the
// child frames whose load ended without a document (still the initial empty
// one: a failed load). The layer's world of a frame names its frame id, so a
// parent's script can tell which child failed.

const char kFrameIdProperty[] = "__cefFrameId";

// Evaluates to a function that OnFrameDocument calls with the report function and a flag, true in
// a sub-frame with a real document. A child counts as failed when its src names a loadable address
// while its window still shows about:blank; a child of another origin throws on that look and is
// skipped. The click part covers only plain left clicks that would load the main frame, so a
// sub-frame cares for "_top" alone. It reports from a timeout, when the page's own handlers have
// had their chance to cancel the click.
const char kFrameWatch[] =
    "(function (report, sub) {"
    "  function failedChildren() {"
    "    var f = document.querySelectorAll('iframe,frame');"
    "    for (var i = 0; i < f.length; i++) {"
    "      var src = f[i].src, w = f[i].contentWindow, blank = false, id = '', name = '';"
    "      if (!w || !/^(https?|ftp|file):/i.test(src || '')) continue;"
    "      try { blank = w.location.href == 'about:blank'; id = String(w.__cefFrameId || ''); name = w.name; }"
    "      catch (e) { continue; }"
    "      if (blank && id) report('frame-failed', id, name, src);"
    "    }"
    "  }"
    "  window.addEventListener('load', function () { if (sub) report('frame-loaded'); failedChildren(); });"
    // WebKit refuses a link to a port browsers block (the fetch standard's
    // list) before the browser process hears of it: the link is told here.
    "  var bad = [1,7,9,11,13,15,17,19,20,21,22,23,25,37,42,43,53,69,77,79,87,95,101,102,103,104,109,110,111,"
    "    113,115,117,119,123,135,137,139,143,161,179,389,427,465,512,513,514,515,526,530,531,532,540,548,554,"
    "    556,563,587,601,636,989,990,993,995,1719,1720,1723,2049,3659,4045,4190,5060,5061,6000,6566,6665,6666,"
    "    6667,6668,6669,6679,6697,10080];"
    "  document.addEventListener('click', function (e) {"
    "    var a = e.target && e.target.closest ? e.target.closest('a[href],area[href]') : null;"
    "    if (!a || e.button !== 0 || e.ctrlKey || e.shiftKey || e.metaKey || e.altKey) return;"
    "    var t = (a.getAttribute('target') || '').toLowerCase();"
    "    if (!(t == '_top' || (!sub && (t == '' || t == '_self' || t == '_parent')))) return;"
    "    var u; try { u = new URL(a.href); } catch (x) { return; }"
    "    if (!/^https?:$/.test(u.protocol) || !u.port || bad.indexOf(Number(u.port)) < 0) return;"
    "    setTimeout(function () { if (!e.defaultPrevented) report('blocked-port', a.href); }, 0);"
    "  }, true);"
    "})";

// What the report function of one document needs to know. The function owns it and frees it
// through FreeReporter.
struct FrameReporter {
  WebKitWebPage* page;  // weak
  std::string frame_id;
};

void FreeReporter(gpointer data) {
  FrameReporter* r = static_cast<FrameReporter*>(data);
  // Without this GObject would later write null into the freed reporter. When the page went first,
  // the pointer is null already and there is nothing to remove.
  if (r->page) g_object_remove_weak_pointer(G_OBJECT(r->page), reinterpret_cast<gpointer*>(&r->page));
  delete r;
}

// report(what, [id, name, url]): "frame-loaded" speaks for the frame itself.
void Report(GPtrArray* args, gpointer data) {
  FrameReporter* r = static_cast<FrameReporter*>(data);
  // A script function can outlive its page; with the page gone there is no one to send to.
  if (!r->page || args->len < 1) return;
  char* what = jsc_value_to_string(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
  CefRefPtr<CefListValue> list = CefListValue::Create();
  if (g_str_equal(what, "frame-loaded")) {
    // The id comes from the reporter, not from the script's arguments.
    list->SetString(0, CefString(r->frame_id));
  } else if (g_str_equal(what, "blocked-port") && args->len >= 2) {
    char* v = jsc_value_to_string(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
    list->SetString(0, CefString(v ? v : ""));
    list->SetString(1, CefString("Not allowed to use restricted network port"));
    g_free(v);
  } else if (g_str_equal(what, "frame-failed") && args->len >= 4) {
    // Arguments 1 to 3, the child's id, name and address, go to places 0 to 2 of the list.
    for (guint i = 1; i < 4; ++i) {
      char* v = jsc_value_to_string(static_cast<JSCValue*>(g_ptr_array_index(args, i)));
      list->SetString(int(i - 1), CefString(v ? v : ""));
      g_free(v);
    }
  } else {
    // Unknown reports and those with too few arguments are dropped.
    g_free(what);
    return;
  }
  // what becomes part of the message name, so it is freed only afterwards.
  SendInternal(r->page, what, list);
  g_free(what);
}

void SetFrameId(WebKitFrame* frame, JSCContext* js) {
  JSCValue* global = jsc_context_get_global_object(js);
  // Written as a string because a script number cannot hold every 64-bit id exactly.
  JSCValue* id = jsc_value_new_string(js, std::to_string(webkit_frame_get_id(frame)).c_str());
  jsc_value_object_set_property(global, kFrameIdProperty, id);
  g_object_unref(id);
  g_object_unref(global);
}

// The layer's world of a frame appears: it names the frame (also for a
// failed frame's empty document, which appears when its parent looks at it).
void OnLayerWindowCleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  // Called for its side effect: the frame enters the browser's table, where GetFrame can find it
  // by id.
  if (CefRefPtr<RendererBrowser> browser = RendererBrowser::FromPage(page)) browser->FrameFor(frame);
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, LayerWorld());
  if (!js) return;
  SetFrameId(frame, js);
  g_object_unref(js);
}

// Runs for each new document of a frame. It registers the frame, reports a sub-frame's commit and
// then starts kFrameWatch in the layer's world. The signal comes from the page's world, but no
// script of the layer runs there.
void OnFrameDocument(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  CefRefPtr<RendererBrowser> browser = RendererBrowser::FromPage(page);
  if (!browser) return;
  browser->FrameFor(frame);
  bool sub = !webkit_frame_is_main_frame(frame);
  // The document's own address: while a load is still provisional the
  // frame's address is already the requested one, also for the initial
  // empty document a parent's script touches meanwhile.
  std::string uri = EvalString(frame, "document.URL");
  // The initial empty document is not a load: it sends no "frame-commit" and, through the flag
  // below, no "frame-loaded".
  bool real = !uri.empty() && uri != "about:blank";
  JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, LayerWorld());
  if (!js) return;
  // Done here too, so that the id is in place whether or not OnLayerWindowCleared has run for this
  // document.
  SetFrameId(frame, js);
  std::string id = std::to_string(webkit_frame_get_id(frame));
  if (sub && real) {
    CefRefPtr<CefListValue> args = CefListValue::Create();
    args->SetString(0, CefString(id));
    args->SetString(1, CefString(EvalString(frame, "window.name")));
    args->SetString(2, CefString(uri));
    // Sent before the watch starts, so a frame's commit goes out ahead of its "frame-loaded".
    SendInternal(page, "frame-commit", args);
  }
  FrameReporter* r = new FrameReporter{page, id};
  // GObject keeps the address of r->page and sets it to null when the page goes. The reporter must
  // therefore stay where it is until FreeReporter.
  g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&r->page));
  // From here the function owns r. It is variadic because reports carry from one to four
  // arguments.
  JSCValue* report = jsc_value_new_function_variadic(js, "report", G_CALLBACK(Report), r, FreeReporter, G_TYPE_NONE);
  JSCValue* watch = jsc_context_evaluate(js, kFrameWatch, -1);
  JSCValue* flag = jsc_value_new_boolean(js, sub && real);
  JSCValue* call_args[] = {report, flag};
  JSCValue* result = watch && jsc_value_is_function(watch) ? jsc_value_function_callv(watch, 2, call_args) : nullptr;
  // An exception left behind would be taken for the failure of a later script in this context.
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  if (result) g_object_unref(result);
  g_object_unref(flag);
  if (watch) g_object_unref(watch);
  // Drops only this reference; the listeners the watch has installed keep the function alive.
  g_object_unref(report);
  g_object_unref(js);
}

// A call the browser process makes on a sub-frame: op, frame id, arguments.
void OnFrameCall(RendererBrowser* browser, CefRefPtr<CefListValue> args) {
  std::string op = args->GetString(0).ToString();
  // The id travels as text, since integers in a list have only 32 bits.
  int64 id = std::strtoll(args->GetString(1).ToString().c_str(), nullptr, 10);
  // Finds only frames that FrameFor has registered and that still exist; a call for any other is
  // dropped.
  CefRefPtr<CefFrame> frame = browser->GetFrame(id);
  if (!frame) return;
  if (op == "load-string") frame->LoadString(args->GetString(2), args->GetString(3));
  else if (op == "load-url") frame->LoadURL(args->GetString(2));
  else if (op == "execute") frame->ExecuteJavaScript(args->GetString(2), args->GetString(3), 1);
}

// Takes frame calls of the layer for itself and passes other messages to the handler. TRUE tells
// WebKit that the message was handled.
gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  CefRefPtr<RendererBrowser> browser = RendererBrowser::FromPage(page);
  const char* message_name = webkit_user_message_get_name(message);
  // Tested before g_handler, so that frame calls work in an app without a handler.
  if (browser && g_str_equal(message_name, (std::string(kInternalPrefix) + "frame-call").c_str())) {
    OnFrameCall(browser.get(), DecodeList(webkit_user_message_get_parameters(message)));
    return TRUE;
  }
  if (!browser || !g_handler) return FALSE;
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(webkit_user_message_get_name(message));
  CefRefPtr<CefListValue> decoded = DecodeList(webkit_user_message_get_parameters(message));
  CefRefPtr<CefListValue> args = m->GetArgumentList();
  // A message made by Create brings its own argument list and has no way to swap it, so the items
  // are moved over one by one. Nested lists and binary values are shared with decoded, which goes
  // away on return.
  for (size_t i = 0; i < decoded->GetSize(); ++i) {
    int k = int(i);
    switch (decoded->GetType(k)) {
      case VTYPE_BOOL: args->SetBool(k, decoded->GetBool(k)); break;
      case VTYPE_INT: args->SetInt(k, decoded->GetInt(k)); break;
      case VTYPE_DOUBLE: args->SetDouble(k, decoded->GetDouble(k)); break;
      case VTYPE_STRING: args->SetString(k, decoded->GetString(k)); break;
      case VTYPE_LIST: args->SetList(k, decoded->GetList(k)); break;
      case VTYPE_BINARY: args->SetBinary(k, decoded->GetBinary(k)); break;
      default: args->SetNull(k); break;
    }
  }
  g_handler->OnProcessMessageReceived(browser.get(), PID_BROWSER, m);
  return TRUE;
}

// Runs when WebKit disposes of the page. The handler hears of it first, while the browser still
// has its frames; Detach then cuts all ties to WebKit. Release comes last because it may delete
// the browser.
void OnPageGone(gpointer data, GObject*) {
  RendererBrowser* browser = static_cast<RendererBrowser*>(data);
  if (g_handler) g_handler->OnBrowserDestroyed(browser);
  browser->Detach();
  browser->Release();
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  RendererBrowser* browser = new RendererBrowser(page);
  browser->AddRef();  // until the page goes
  // Must come before the signals and the handler's call: FromPage finds the browser only through
  // this entry.
  g_object_set_data(G_OBJECT(page), kBrowserKey, browser);
  g_object_weak_ref(G_OBJECT(page), OnPageGone, browser);
  g_signal_connect(page, "document-loaded", G_CALLBACK(OnDocumentLoaded), nullptr);
  g_signal_connect(page, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
  g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
  // Comes last, so the handler gets a browser that is fully connected.
  if (g_handler) g_handler->OnBrowserCreated(browser);
}

}  // namespace

// ---- frames -----------------------------------------------------------------

RendererFrame::RendererFrame(RendererBrowser* browser, WebKitFrame* frame) : browser_(browser), frame_(frame) {
  // Sets frame_ to null when WebKit frees the frame. A caller may hold this object longer than
  // that, which is why the methods test frame_ first.
  g_object_add_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
}

RendererFrame::~RendererFrame() { Detach(); }

// May be called twice, by the browser and then by the destructor: the second time frame_ is null.
// The weak pointer has to go first, or GObject would later write into an object that no longer
// exists.
void RendererFrame::Detach() {
  if (frame_) g_object_remove_weak_pointer(G_OBJECT(frame_), reinterpret_cast<gpointer*>(&frame_));
  frame_ = nullptr;
  browser_ = nullptr;
}

void RendererFrame::Exec(const char* code) {
  if (!frame_) return;
  JSCContext* js = MainWorldContext(frame_);
  if (!js) return;
  JSCValue* v = jsc_context_evaluate(js, code, -1);
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  if (v) g_object_unref(v);
  g_object_unref(js);
}

// Loads by setting location.href from within the frame, which works for sub-frames as well. The
// address is passed as a script value, not pasted into code, so quotes in it need no escaping.
void RendererFrame::LoadURL(const CefString& url) {
  if (!frame_) return;
  JSCContext* js = MainWorldContext(frame_);
  if (!js) return;
  JSCValue* location = jsc_context_evaluate(js, "location", -1);
  JSCValue* href = jsc_value_new_string(js, url.ToString().c_str());
  if (location && jsc_value_is_object(location)) jsc_value_object_set_property(location, "href", href);
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  g_object_unref(href);
  if (location) g_object_unref(location);
  g_object_unref(js);
}

// Replaces the frame's document by writing into it. The frame keeps its address; the second
// argument is not used.
void RendererFrame::LoadString(const CefString& html, const CefString&) {
  if (!frame_) return;
  JSCContext* js = MainWorldContext(frame_);
  if (!js) return;
  JSCValue* fn = jsc_context_evaluate(js, "(function(h){document.open();document.write(h);document.close();})", -1);
  JSCValue* arg = jsc_value_new_string(js, html.ToString().c_str());
  JSCValue* args[] = {arg};
  JSCValue* r = fn ? jsc_value_function_callv(fn, 1, args) : nullptr;
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  if (r) g_object_unref(r);
  g_object_unref(arg);
  if (fn) g_object_unref(fn);
  g_object_unref(js);
}

void RendererFrame::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  if (!frame_) return;
  JSCContext* js = MainWorldContext(frame_);
  if (!js) return;
  std::string text = code.ToString(), uri = script_url.ToString();
  // The address and the line only say where errors are located. A start line below 1 becomes 1,
  // and an empty address is passed as null.
  JSCValue* v = jsc_context_evaluate_with_source_uri(js, text.c_str(), gssize(text.size()),
                                                     uri.empty() ? nullptr : uri.c_str(),
                                                     guint(start_line > 0 ? start_line : 1));
  if (jsc_context_get_exception(js)) jsc_context_clear_exception(js);
  if (v) g_object_unref(v);
  g_object_unref(js);
}

bool RendererFrame::IsMain() { return frame_ && webkit_frame_is_main_frame(frame_); }
// EvalString drops results that are not strings, so the script turns the boolean into text.
bool RendererFrame::IsFocused() { return frame_ && EvalString(frame_, "String(document.hasFocus())") == "true"; }
CefString RendererFrame::GetName() { return frame_ ? CefString(EvalString(frame_, "window.name")) : CefString(); }
int64 RendererFrame::GetIdentifier() { return frame_ ? int64(webkit_frame_get_id(frame_)) : 0; }
CefRefPtr<CefFrame> RendererFrame::GetParent() {
  return frame_ && !IsMain() && browser_ ? browser_->GetMainFrame() : nullptr;
}
CefString RendererFrame::GetURL() {
  const char* uri = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
  return CefString(uri ? uri : "");
}
CefRefPtr<CefBrowser> RendererFrame::GetBrowser() { return browser_; }
// Makes a new wrapper on each call; null once the frame or its browser is gone.
CefRefPtr<CefV8Context> RendererFrame::GetV8Context() {
  if (!frame_ || !browser_) return nullptr;
  JSCContext* js = MainWorldContext(frame_);
  if (!js) return nullptr;
  CefRefPtr<CefV8Context> c = MakeV8Context(browser_, this, js);
  g_object_unref(js);
  return c;
}

// ---- browsers ---------------------------------------------------------------

RendererBrowser::RendererBrowser(WebKitWebPage* page) : id_(int(webkit_web_page_get_id(page))), page_(page) {}

// Null for a page without an entry. The answered reference keeps the browser alive for the caller
// even if the page goes meanwhile.
CefRefPtr<RendererBrowser> RendererBrowser::FromPage(WebKitWebPage* page) {
  return page ? static_cast<RendererBrowser*>(g_object_get_data(G_OBJECT(page), kBrowserKey)) : nullptr;
}

// Answers the one RendererFrame of a WebKit frame and makes it on first sight, so repeated calls
// give the same object.
CefRefPtr<RendererFrame> RendererBrowser::FrameFor(WebKitFrame* frame) {
  guint64 id = webkit_frame_get_id(frame);
  auto it = frames_.find(id);
  // The id alone is not enough: the entry may belong to a frame object that is gone. Then a new
  // one takes its place below.
  if (it != frames_.end() && it->second->frame() == frame) return it->second;
  // Drop frames that are gone.
  for (auto i = frames_.begin(); i != frames_.end();) i = i->second->IsValid() ? std::next(i) : frames_.erase(i);
  CefRefPtr<RendererFrame> f = new RendererFrame(this, frame);
  frames_[id] = f;
  return f;
}

void RendererBrowser::Detach() {
  // Clearing the table would not be enough, since callers may still hold frames that point to this
  // browser.
  for (auto& f : frames_) f.second->Detach();
  frames_.clear();
  // From now on GetMainFrame answers null and SendProcessMessage false.
  page_ = nullptr;
}

// The navigation calls below are plain scripts in the main frame. Without a page there is no main
// frame and they do nothing.
void RendererBrowser::MainExec(const char* code) {
  if (CefRefPtr<CefFrame> f = GetMainFrame()) f->ExecuteJavaScript(code, CefString(), 1);
}
void RendererBrowser::GoBack() { MainExec("history.back()"); }
void RendererBrowser::GoForward() { MainExec("history.forward()"); }
void RendererBrowser::Reload() { MainExec("location.reload()"); }
void RendererBrowser::StopLoad() { MainExec("window.stop()"); }

CefRefPtr<CefFrame> RendererBrowser::GetMainFrame() {
  if (!page_) return nullptr;
  // Goes through FrameFor, so the main frame is found even if no signal has registered it yet.
  return FrameFor(MainFrameOf(page_)).get();
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(int64 identifier) {
  auto it = frames_.find(guint64(identifier));
  return it != frames_.end() && it->second->IsValid() ? it->second.get() : nullptr;
}

CefRefPtr<CefFrame> RendererBrowser::GetFrame(const CefString& name) {
  // An empty name means the main frame.
  if (name.empty()) return GetMainFrame();
  for (auto& f : frames_)
    if (f.second->IsValid() && f.second->GetName() == name) return f.second.get();
  return nullptr;
}

size_t RendererBrowser::GetFrameCount() {
  size_t n = 0;
  // Dead frames stay in the table until FrameFor next adds one, so the size of the table would
  // count too many.
  for (auto& f : frames_) n += f.second->IsValid() ? 1 : 0;
  return n;
}

void RendererBrowser::GetFrameIdentifiers(std::vector<int64>& ids) {
  ids.clear();
  for (auto& f : frames_)
    if (f.second->IsValid()) ids.push_back(int64(f.first));
}

void RendererBrowser::GetFrameNames(std::vector<CefString>& names) {
  names.clear();
  for (auto& f : frames_)
    if (f.second->IsValid()) names.push_back(f.second->GetName());
}

// Only the browser process can be reached from here. True means that the message was handed to
// WebKit, not that it has arrived.
bool RendererBrowser::SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) {
  if (target != PID_BROWSER || !message || !page_) return false;
  WebKitUserMessage* m =
      webkit_user_message_new(message->GetName().ToString().c_str(), EncodeList(message->GetArgumentList()));
  webkit_web_page_send_message_to_view(page_, m, nullptr, nullptr, nullptr);
  return true;
}

}  // namespace cef_internal

using namespace cef_internal;

// Sets up the process in a fixed order: log level, main thread, app and handler, then the signals.
// Pages report only through those signals, so the handler has had its start calls before its first
// browser.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                              const GVariant* user_data) {
  // The type is checked because g_variant_get must not be given a format that does not match.
  // Other user data leaves the log level as it is.
  if (user_data && g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE("(i)"))) {
    gint32 level = 0;
    g_variant_get(const_cast<GVariant*>(user_data), "(i)", &level);
    SetMinLogLevel(level);
  }
  // Comes before the app is created, so that its callbacks can already post to TID_RENDERER and
  // find themselves on it.
  StartMainThread(TID_RENDERER);
  g_app = CefCreateWebExtensionApp();
  if (g_app) {
    CefRefPtr<CefCommandLine> line = CefCommandLine::CreateCommandLine();
    // Lets the app tell from the command line which process it is in.
    line->AppendSwitchWithValue("type", "renderer");
    g_app->OnBeforeCommandLineProcessing("renderer", line);
    g_handler = g_app->GetRenderProcessHandler();
  }
  if (g_handler) {
    g_handler->OnRenderThreadCreated(CefListValue::Create());
    g_handler->OnWebKitInitialized();
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
  // The second handler of the same signal. GLib calls them in the order they were connected, so
  // OnContextCreated comes before the frame is reported.
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnFrameDocument), nullptr);
  g_signal_connect(LayerWorld(), "window-object-cleared", G_CALLBACK(OnLayerWindowCleared), nullptr);
}

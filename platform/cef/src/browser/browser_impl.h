// A browser over one WebKitWebView: CefBrowser, CefBrowserHost and its
// main frame.
#pragma once

// The engine headers come first: they bring the Windows types, whose TRUE
// and FALSE GLib then leaves alone.
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_v8.h"
#include "common/threads.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Calls made on another thread go to the main thread, in order (GTK and
// WebKit live there).
#define CEF_RUN_ON_MAIN(Type, call)                       \
  if (!::cef_internal::IsMainThread()) {                  \
    CefRefPtr<Type> self_ = this;                         \
    ::cef_internal::PostToMain([=] { self_->call; });     \
    return;                                               \
  }

namespace cef_internal {

class BrowserImpl;
class OffscreenView;
struct PendingPopup;

class FrameImpl : public CefFrame {
 public:
  explicit FrameImpl(BrowserImpl* browser) : browser_(browser) {}
  void Detach() { browser_ = nullptr; }

  bool IsValid() override { return browser_ != nullptr; }
  void Undo() override;
  void Redo() override;
  void Cut() override;
  void Copy() override;
  void Paste() override;
  void Delete() override;
  void SelectAll() override;
  void ViewSource() override;
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return true; }
  bool IsFocused() override;
  CefString GetName() override { return CefString(); }
  int64 GetIdentifier() override;
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  void Edit(const char* command);
  BrowserImpl* browser_;
  IMPLEMENT_REFCOUNTING(FrameImpl);
};

// A sub-frame as the web-process module reports it: its calls go there.
class SubFrameImpl : public CefFrame {
 public:
  SubFrameImpl(BrowserImpl* browser, int64 id) : browser_(browser), id_(id) {}
  void Detach() { browser_ = nullptr; }
  void Set(const std::string& name, const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
    url_ = url;
  }
  bool loading = false;  // a load of it started and has not ended

  bool IsValid() override { return browser_ != nullptr; }
  void Undo() override { Exec("document.execCommand('undo')"); }
  void Redo() override { Exec("document.execCommand('redo')"); }
  void Cut() override { Exec("document.execCommand('cut')"); }
  void Copy() override { Exec("document.execCommand('copy')"); }
  void Paste() override { Exec("document.execCommand('paste')"); }
  void Delete() override { Exec("document.execCommand('delete')"); }
  void SelectAll() override { Exec("document.execCommand('selectAll')"); }
  void ViewSource() override {}
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return false; }
  bool IsFocused() override { return false; }
  CefString GetName() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return CefString(name_);
  }
  int64 GetIdentifier() override { return id_; }
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return CefString(url_);
  }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

 private:
  void Exec(const std::string& code) { ExecuteJavaScript(CefString(code), CefString(), 1); }
  void Call(const char* op, const std::string& a, const std::string& b);
  BrowserImpl* browser_;
  int64 id_;
  std::mutex mutex_;
  std::string name_, url_;
  IMPLEMENT_REFCOUNTING(SubFrameImpl);
};

class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  struct CreateParams {
    CefWindowInfo window_info;
    CefRefPtr<CefClient> client;
    CefBrowserSettings settings;
    bool is_popup = false;
    bool is_devtools = false;
    WebKitWebView* related = nullptr;   // the opener of a popup
    WebKitWebView* existing = nullptr;  // an inspector's view
    WebKitWebView* adopt = nullptr;     // a popup's view, made when WebKit asked for it
  };
  // Makes the view and its window; OnAfterCreated follows from the loop (or
  // before the first callback, whichever is first).
  static CefRefPtr<BrowserImpl> Create(const CreateParams& params);
  static CefRefPtr<BrowserImpl> FromView(WebKitWebView* view);
  static CefRefPtr<BrowserImpl> FromId(int id);
  static CefRefPtr<BrowserImpl> FromPageId(guint64 page_id);
  static std::vector<CefRefPtr<BrowserImpl>> All();

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override;
  void Reload() override;
  void ReloadIgnoreCache() override;
  void StopLoad() override;
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override { return is_popup_; }
  bool HasDocument() override { return has_document_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_.get(); }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return frame_.get(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  void SetFocus(bool focus) override;
  void SetWindowVisibility(bool visible) override;
  CefWindowHandle GetWindowHandle() override { return hwnd_; }
  CefWindowHandle GetOpenerWindowHandle() override { return opener_hwnd_; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override;
  double GetZoomLevel() override;
  void SetZoomLevel(double zoomLevel) override;
  void StartDownload(const CefString& url) override;
  void Print() override;
  void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings, const CefPoint& inspect_element_at) override;
  void CloseDevTools() override;
  void SetMouseCursorChangeDisabled(bool disabled) override { cursor_change_disabled_ = disabled; }
  bool IsMouseCursorChangeDisabled() override { return cursor_change_disabled_; }
  bool IsWindowRenderingDisabled() override { return offscreen_ != nullptr; }
  void WasResized() override;
  void WasHidden(bool hidden) override;
  void NotifyScreenInfoChanged() override {}
  void Invalidate(PaintElementType type) override;
  void SendKeyEvent(const CefKeyEvent& event) override;
  void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                           int clickCount) override;
  void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override;
  void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override;
  void SendFocusEvent(bool setFocus) override;
  void SendCaptureLostEvent() override {}

  // Layer side.
  WebKitWebView* view() const { return view_; }
  bool closed() const { return closed_; }
  std::string CachedUrl() {
    std::lock_guard<std::mutex> lock(url_mutex_);
    return url_;
  }
  // Delivers OnAfterCreated if it has not run yet; every callback path
  // calls this first.
  void EnsureAfterCreated();
  // The close sequence: DoClose, OnBeforeClose, then the view goes.
  void FinishClose();
  // Closes at once without asking the page (CefShutdown).
  void DestroyNow();
  void DeliverProcessMessage(const std::string& name, GVariant* args);
  // A call on a sub-frame, carried to the web-process module.
  void SendFrameCall(const char* op, int64 frame, const std::string& a, const std::string& b);
  // Runs a script in the main frame's document (ExecuteJavaScript).
  void RunScript(const std::string& code, const std::string& source);
  // A page's new view waits for its window features before OnBeforePopup;
  // this asks it once they are known (at most once per view).
  static void DecidePopupOf(WebKitWebView* view);

 private:
  BrowserImpl(const CreateParams& params);
  ~BrowserImpl();
  void Connect();
  void ApplySettings(const CefBrowserSettings& settings, bool windowless);

  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
  static void OnNotifyTitle(GObject*, GParamSpec*, gpointer);
  static void OnNotifyUri(GObject*, GParamSpec*, gpointer);
  static void OnNotifyLoading(GObject*, GParamSpec*, gpointer);
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void DecidePopup(PendingPopup* pending);
  static void OnClose(WebKitWebView*, gpointer);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer);
  static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer);
  static gboolean OnUserMessage(WebKitWebView*, WebKitUserMessage*, gpointer);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer);
  static void OnDragDataReceived(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint,
                                 guint, gpointer);
  static gboolean OnDragMotion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void OnDragLeave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static gboolean OnDragDrop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static gboolean OnInspectorOpenWindow(WebKitWebInspector*, gpointer);
  static void OnInspectorClosed(WebKitWebInspector*, gpointer);
  static gboolean OnInspectorDetach(WebKitWebInspector*, gpointer);
  static gboolean OnInspectorAttach(WebKitWebInspector*, gpointer);
  static void OnViewDestroyed(GtkWidget*, gpointer);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton*, gpointer);
  static void OnResourceLoadStarted(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*, gpointer);
  void ReleaseResources();
  void RunNextScript();
  static void OnScriptDone(GObject*, GAsyncResult*, gpointer);
  WebKitWebView* JoinProcessGroup();
  static int NewProcessGroup();
  // Sub-frames: what the module reports of their documents.
  void OnFrameReport(const std::string& what, CefRefPtr<CefListValue> args);
  // Ends the loads of sub-frames still loading; forget: their documents went.
  void EndSubFrameLoads(bool forget);
  void RecordResource(const std::string& url, int status, int error, const std::string& text, bool ended);
  // A sub-frame that got no document: its error, once its resource ended.
  void ReportFrameFailure(int64 id, const std::string& url);
  // A main-frame navigation WebKit refused for its port (web process).
  void ReportBlockedLoad(const std::string& url, const std::string& text);

  int id_;
  int process_group_ = 0;  // browsers of one group share a web process
  CefRefPtr<CefClient> client_;
  CefRefPtr<FrameImpl> frame_;
  WebKitWebView* view_ = nullptr;
  HWND holder_ = nullptr;  // the layer's own top-level holding the view, if any
  HWND hwnd_ = nullptr;
  HWND opener_hwnd_ = nullptr;
  bool is_popup_ = false;
  bool is_devtools_ = false;
  bool has_document_ = false;
  bool after_created_done_ = false;
  bool load_failed_ = false;
  bool closing_ = false;
  bool closed_ = false;
  bool cursor_change_disabled_ = false;
  int http_status_ = 0;
  bool reported_loading_ = false;  // OnLoadingStateChange last said loading
  bool load_aborted_ = false;      // the main frame's load was stopped or replaced
  std::map<int64, CefRefPtr<SubFrameImpl>> subframes_;
  // How the resources of the current document ended, by address: a failed
  // sub-frame's error and a sub-frame's status come from here.
  struct ResourceOutcome {
    int status = 0;
    int error = 0;
    std::string text;
    bool ended = false;
  };
  std::map<std::string, ResourceOutcome> resources_;
  std::multimap<std::string, int64> failures_waiting_;  // address -> frame, until its resource ends
  // For callers on other threads.
  std::atomic<bool> can_go_back_{false}, can_go_forward_{false}, loading_{false};
  std::mutex url_mutex_;
  std::string url_;
  void UpdateCachedState();
  std::string last_title_;
  int commits_ = 0;  // documents committed so far
  // The address is the engine's: a committed document's, or a change within
  // the document. WebKit's "uri" also shows a navigation's address before it
  // commits (and goes back when it fails or becomes a download).
  std::string reported_uri_;
  bool provisional_ = false;  // a main-frame navigation has started, not committed
  int api_loads_ = 0;         // inside a navigation call of the layer
 public:
  // Around a WebKit call that starts a navigation.
  struct ApiLoad {
    explicit ApiLoad(BrowserImpl* b) : b(b) { ++b->api_loads_; }
    ~ApiLoad() { --b->api_loads_; }
    BrowserImpl* b;
  };
 private:
  struct PendingScript {
    std::string code, source;
    int commit;  // the document it is for
  };
  std::deque<PendingScript> scripts_;  // the first one is running
  OffscreenView* offscreen_ = nullptr;

  // Drag state for OnDragEnter.
  // Keys handed to the page that may come back unhandled.
  struct PendingKey {
    int type;
    guint keyval;
    guint16 keycode;
    guint32 time;
    guint state;
    bool operator==(const PendingKey& o) const {
      return type == o.type && keyval == o.keyval && keycode == o.keycode && time == o.time && state == o.state;
    }
  };
  std::vector<PendingKey> keys_at_page_;
  bool drag_asked_ = false;
  bool drag_refused_ = false;

  // Developer tools of this page.
  CefWindowInfo devtools_info_;
  CefRefPtr<CefClient> devtools_client_;
  CefBrowserSettings devtools_settings_;
  CefRefPtr<BrowserImpl> devtools_;
  WebKitWebInspector* inspected_ = nullptr;  // a developer-tools browser: whose inspector it shows

  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// Global engine state (browser process).
struct EngineState {
  WebKitWebContext* context = nullptr;
  WebKitWebsiteDataManager* data_manager = nullptr;
  CefRefPtr<CefApp> app;
  CefRefPtr<CefCommandLine> command_line;
  bool disable_gpu = false;
  std::string web_extension_dir;
  std::string user_agent;
  std::vector<std::string> plugin_switches;  // recorded, WebKit loads none
  int renderer_process_limit = 0;            // browsers without an opener: at most this many web processes
};
EngineState& Engine();
bool EngineRunning();

// Pending start-up work (cookies) that a browser's first request must wait
// for.
void BeginPendingCookieWork();
void EndPendingCookieWork();
// Runs fn on the main thread once the work queued so far on TID_IO and the
// cookie writes it started are done.
void AfterPendingCookieWork(std::function<void()> fn);
// Pumps the main context until the work above is done (at most timeout).
void WaitForPendingCookieWork(int timeout_ms);

// Windows.
struct HostWindow {
  HWND hwnd = nullptr;         // the view's child window
  HWND holder_hwnd = nullptr;  // a top-level the layer made for it, if any
};
HostWindow AttachToHostWindow(GtkWidget* view, const CefWindowInfo& info);
void ReleaseHostWindow(GtkWidget* view, HostWindow& host);
// The top-level window above hwnd (hwnd itself when it has none).
HWND RootWindowOf(HWND hwnd);

// Keys: a GDK key event as the engine's key events (RAWKEYDOWN and CHAR for a
// press, KEYUP for a release).
std::vector<CefKeyEvent> TranslateKeyEvent(const GdkEventKey* event);
int WindowsKeyCodeFromKeyval(guint keyval);
guint KeyvalFromWindowsKeyCode(int code, bool shift);
MSG MessageForKeyEvent(const CefKeyEvent& event, HWND hwnd);

// Context menu.
gboolean RunContextMenu(CefRefPtr<BrowserImpl> browser, WebKitContextMenu* menu,
                        WebKitHitTestResult* hit, int x, int y);

// Page dialogs (alert, confirm, prompt, leave page) as native dialogs.
void ConnectScriptDialogs(BrowserImpl* browser);

// Downloads.
void InitDownloads(WebKitWebContext* context);
void ShutdownDownloads();

// Off-screen views.
OffscreenView* CreateOffscreenView(BrowserImpl* browser, WebKitWebView* view, int frame_rate, bool transparent);
void DestroyOffscreenView(OffscreenView* osr);
void OffscreenResize(OffscreenView* osr);
void OffscreenInvalidate(OffscreenView* osr);
void OffscreenSetHidden(OffscreenView* osr, bool hidden);
GtkWidget* OffscreenWindow(OffscreenView* osr);

// Paths between the engine (POSIX) and the browser (Windows form).
std::u16string ToBrowserPath(const std::string& posix);
std::string FromBrowserPath(const std::u16string& path);

}  // namespace cef_internal

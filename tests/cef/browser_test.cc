// Browsers over real WebKitGTK pages served on 127.0.0.1, under Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "http_server.h"
#include "slow_file_server.h"
#include "slow_server.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_cookie.h"
#include "include/cef_runnable.h"
#include "include/wrapper/cef_closure_task.h"
#include "win32/file.h"
#include <windows.h>
#include "win32/gtk_bridge.h"
#include "click_spacing.h"
#include "engine_test_support.h"
#include "closed_port.h"

namespace {

using testsupport::ClosedPort;

using namespace enginetest;

// The condition is never true, so the loop runs for the whole time. Tests use it to let late
// events arrive before they check that something did not happen, and to give focus or layout time
// to settle.
void Pump(int ms) {
  RunUntil([] { return false; }, ms);
}

// One engine serves the whole test process: googletest calls SetUp before the first test and
// TearDown after the last. Cookies and other engine state can therefore carry over from one test
// to the next.
class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CefSettings settings;
    // CefString wraps the settings' own string field here, so the assignment writes into the
    // struct and not into a temporary copy.
    CefString(&settings.web_extension_dir) = CEF_TEST_WEBEXT_DIR;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, new TestApp, nullptr));
  }
  void TearDown() override { CefShutdown(); }
};

// The state of the latest download a client was told about. Both download handlers overwrite item,
// so a test that starts a second download loses sight of the first one here. The callback arrives
// with the first update and is null until then.
struct Download {
  CefRefPtr<CefDownloadItem> item;
  CefRefPtr<CefDownloadItemCallback> callback;
  std::string suggested;
  int updates = 0;
};

// Records what the engine reports; behaviours are set per test.
class TestClient : public CefClient,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefDisplayHandler,
                   public CefContextMenuHandler,
                   public CefKeyboardHandler,
                   public CefDownloadHandler,
                   public CefRenderHandler,
                   public CefDragHandler {
 public:
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  // Returning true refuses the drag, so refuse_drops is handed back as it stands. The counter lets
  // DragTest see that one drag asks once, however many motion events it is made of.
  bool OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> data, CefDragHandler::DragOperationsMask mask) override {
    ++drag_enters;
    drag_is_link = data->IsLink();
    drag_mask = mask;
    return refuse_drops;
  }
  int drag_enters = 0;
  bool drag_is_link = false;
  int drag_mask = 0;
  bool refuse_drops = false;

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  // A windowed browser gets no render handler. Off-screen tests must therefore set windowless
  // before they open the browser, or the engine finds nobody to ask for a size or to paint to.
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return windowless ? this : nullptr; }

  // Life span.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString& url, const CefString&,
                     WindowOpenDisposition disposition, bool user_gesture, const CefPopupFeatures& features,
                     CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&, bool*) override {
    Log("popup:" + url.ToString());
    popup_disposition = disposition;
    popup_gesture = user_gesture;
    // Three outcomes stay apart: -1 from the initial value means nobody asked, 0 means the
    // features gave no width, and another number is the width the page wrote.
    popup_width = features.widthSet ? features.width : 0;
    popup_opener = browser->GetIdentifier();
    // True stops the popup from being made, false lets the engine go on and create it with this
    // same client, because the client argument is left untouched.
    return cancel_popups;
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    Log("created");
    // Kept in order of creation, popups included. Open finds its browser by index in this list,
    // and TearDown closes what is in it, so the references live as long as the client.
    browsers.push_back(browser);
  }
  bool DoClose(CefRefPtr<CefBrowser> browser) override {
    Log("doclose");
    // False lets the close go on, which ends in OnBeforeClose; CloseTest relies on that order.
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
    Log("beforeclose");
    // The number is stored, not the browser, so a test can match it against GetIdentifier of a
    // reference it still holds. TearDown compares the length of this list with that of browsers.
    closed_ids.push_back(browser->GetIdentifier());
  }

  // Load.
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool loading, bool, bool) override {
    Log(loading ? "loading" : "loaded");
  }
  // Sub-frames log with their names; the counts and "start" are the main
  // frame's.
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame) override {
    if (!frame->IsMain()) {
      Log("frame-start:" + frame->GetName().ToString());
      // Filled at the start of a sub-frame's load, so a frame whose load fails before a document
      // arrives does not appear here.
      frames.push_back(frame);
      return;
    }
    Log("start");
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override {
    if (!frame->IsMain()) {
      Log("frame-end:" + frame->GetName().ToString() + ":" + std::to_string(status));
      ++frame_ends;
      return;
    }
    // The status becomes part of the log entry, for example "end:200" for a served page and
    // "end:0" for one that got no reply. Tests search for these exact texts.
    Log("end:" + std::to_string(status));
    ++load_ends;
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, ErrorCode code, const CefString&,
                   const CefString& url) override {
    // The entry is built from the frame kind, the code and the address. A main-frame failure with
    // code -102 gives "error:-102:" plus the address, while a frame named bad gives
    // "frame-error:bad:-102:" plus its address.
    Log(std::string(frame->IsMain() ? "error:" : "frame-error:" + frame->GetName().ToString() + ":") +
        std::to_string(int(code)) + ":" + url.ToString());
    last_error = code;
    // Writing the page from inside the error callback, under the failed address, is what a browser
    // with its own error page does. With error_page left empty the frame keeps whatever the engine
    // shows.
    if (!error_page.empty()) frame->LoadString(error_page, url);
  }
  std::vector<CefRefPtr<CefFrame>> frames;  // sub-frames that started a load
  std::vector<std::string> frame_addresses;
  int frame_ends = 0;
  std::string error_page;  // written into a frame whose load failed

  // Display.
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& t) override {
    title = t.ToString();
    Log("title:" + title);
  }
  void OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, const CefString& url) override {
    if (!frame->IsMain()) {
      // Sub-frame addresses go to a list of their own, so that address and addresses keep
      // describing the main frame alone.
      frame_addresses.push_back(frame->GetName().ToString() + ":" + url.ToString());
      return;
    }
    address = url.ToString();
    addresses.push_back(address);
    Log("address");
  }
  void OnFaviconURLChange(CefRefPtr<CefBrowser>, const std::vector<CefString>& urls) override {
    // The engine hands over the complete list, so the old one is dropped first instead of being
    // added to.
    icons.clear();
    for (auto& u : urls) icons.push_back(u.ToString());
  }

  // Context menu.
  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override {
    menu_flags = params->GetTypeFlags();
    menu_link = params->GetLinkUrl().ToString();
    menu_x = params->GetXCoord();
    menu_y = params->GetYCoord();
    // The engine's own entries are counted before Clear removes them; after that the menu holds
    // the single item added below. This lets a test check both that a default menu existed and
    // that the client's menu replaced it.
    menu_default_count = model->GetCount();
    menu_selection = params->GetSelectionText().ToString();
    model->Clear();
    model->AddItem(MENU_ID_USER_FIRST + 1, u"Mine");
    ++menus;
  }
  bool OnContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>, int id,
                            EventFlags) override {
    menu_command = id;
    // True says the command has been dealt with, so the engine has nothing left to do for it.
    return true;
  }

  // Keys.
  bool OnPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& e, CefEventHandle os, bool*) override {
    // The event is recorded before the decision below, so keys holds consumed keys as well as
    // those that went on to the page.
    keys.push_back(e);
    // The native event may be missing, as the check allows, so key_messages can be shorter than
    // keys and the two must not be paired by index.
    if (os) key_messages.push_back(os->message);
    // True keeps the key from the page. The comparison is with the Windows key code, so 'B'
    // catches the key-down of the B key (66), whereas a typed b would be 98.
    return e.windows_key_code == consume_key;
  }
  bool OnKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& e, CefEventHandle) override {
    unhandled_keys.push_back(e);
    return false;
  }

  // Downloads.
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override {
    download.item = item;
    download.suggested = name.ToString();
    Log("download:" + download.suggested);
    // With no path set the callback is not called, and the download waits for an answer. A test
    // that wants a file must therefore set download_path before the download begins.
    if (!download_path.empty()) callback->Continue(download_path, download_dialog);
  }
  void OnDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                         CefRefPtr<CefDownloadItemCallback> callback) override {
    download.item = item;
    download.callback = callback;
    ++download.updates;
    // The hook runs after the fields above are up to date, so it may read download, and it may
    // call Pause or Cancel on the callback from inside the report.
    if (on_download_update) on_download_update(item, callback);
  }

  // Off-screen.
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, view_width, view_height);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList& dirty, const void* buffer, int w,
               int h) override {
    frame_width = w;
    frame_height = h;
    // The pixels are copied at four bytes each, so 200 x 150 makes 120000 bytes, and tests can
    // read them after the engine has painted again. The raw pointer kept below is compared for
    // identity and not read.
    frame.assign(static_cast<const unsigned char*>(buffer), static_cast<const unsigned char*>(buffer) + w * h * 4);
    dirty_rects.push_back(dirty);
    buffers.push_back(buffer);
    ++paints;
  }
  void OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle cursor, CursorType type,
                      const CefCursorInfo&) override {
    cursor_type = type;
    cursor_handle = cursor;
  }
  int cursor_type = -1;
  CefCursorHandle cursor_handle = nullptr;

  // Process messages.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    EXPECT_EQ(source, PID_RENDERER);
    messages.push_back(message);
    message_browser_ids.push_back(browser->GetIdentifier());
    return true;
  }

  void Log(const std::string& s) { log.push_back(s); }
  // Answers the first match, or -1 if there is none. Because -1 is less than a real index, an
  // order check such as "start before end" also passes when the first entry is missing; tests that
  // care check for >= 0 as well.
  int IndexOf(const std::string& s) const {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == s) return int(i);
    return -1;
  }
  // Answers the first message of that name, or null, so it serves as a wait condition as well as a
  // lookup. Later messages of the same name have to be found by walking messages.
  CefRefPtr<CefProcessMessage> Message(const char* name) const {
    for (auto& m : messages)
      if (m->GetName().ToString() == name) return m;
    return nullptr;
  }

  std::vector<std::string> log;
  std::vector<CefRefPtr<CefBrowser>> browsers;
  std::vector<int> closed_ids;
  std::vector<CefRefPtr<CefProcessMessage>> messages;
  std::vector<int> message_browser_ids;
  std::vector<std::string> icons;
  std::string title, address;
  std::vector<std::string> addresses;  // the main frame's, in order
  int load_ends = 0;
  int last_error = 0;
  bool cancel_popups = false;
  // The -1 lies outside the values a test expects, so it still means "never asked" when a test
  // checks that window.open did not reach OnBeforePopup.
  int popup_disposition = -1;
  int popup_opener = 0;
  // Starts as true so that a test expecting no gesture fails if the callback never wrote it.
  bool popup_gesture = true;
  int popup_width = -1;
  int menu_flags = -1, menus = 0, menu_command = 0, menu_default_count = 0;
  std::string menu_link, menu_selection;
  int menu_x = -1, menu_y = -1;
  std::vector<CefKeyEvent> keys;
  std::vector<CefKeyEvent> unhandled_keys;  // what the page left
  std::vector<UINT> key_messages;
  // Zero matches no ordinary key, so by default nothing is kept from the page.
  int consume_key = 0;
  Download download;
  std::string download_path;
  bool download_dialog = false;  // lets the person choose in the save dialog
  std::function<void(CefRefPtr<CefDownloadItem>, CefRefPtr<CefDownloadItemCallback>)> on_download_update;
  bool windowless = false;
  int view_width = 200, view_height = 150;
  int paints = 0, frame_width = 0, frame_height = 0;
  std::vector<unsigned char> frame;
  std::vector<RectList> dirty_rects;  // of each frame
  std::vector<const void*> buffers;

  IMPLEMENT_REFCOUNTING(TestClient);
};

int g_main_parent_notifies = 0;
int g_host_parent_notifies = 0;
// The procedure the page's host window had before a test replaced it. HostProc passes its messages
// on to it, so it must be set before HostProc is installed.
WNDPROC g_host_proc = nullptr;

HWND g_show_on_paint = nullptr;  // a window the next paint of a test window shows

// Counts right-button notices from child windows and, when asked, shows another window from within
// a paint. DefWindowProcW still gets the message afterwards, which also marks the painted area as
// valid.
LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PARENTNOTIFY && LOWORD(wParam) == WM_RBUTTONDOWN) ++g_main_parent_notifies;
  if (msg == WM_PAINT && g_show_on_paint) {
    // As the control does: its paint shows and places the page's window.
    HWND show = g_show_on_paint;
    // Cleared before the calls below, since moving and showing a window can lead to another paint,
    // which would otherwise come in here again.
    g_show_on_paint = nullptr;
    MoveWindow(show, 10, 10, 300, 200, TRUE);
    ShowWindow(show, SW_SHOWNORMAL);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Sits in front of the host's own procedure and hands each message on, so the page's window
// behaves as before while its notices are counted.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PARENTNOTIFY && LOWORD(wParam) == WM_RBUTTONDOWN) ++g_host_parent_notifies;
  return CallWindowProcW(g_host_proc, hwnd, msg, wParam, lParam);
}

// A top-level window of the Windows layer for browsers to live in.
HWND CreateLayerWindow(int width, int height) {
  // The class lives as long as the process, so it is registered for the first window and reused by
  // later ones.
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"CefTestMain";
    RegisterClassExW(&wc);
    registered = true;
  }
  // WS_CLIPCHILDREN keeps this window's painting out of the area of its children. Without it a
  // repaint of the parent could cover the page whose pixels the tests read.
  HWND hwnd = CreateWindowExW(0, u"CefTestMain", u"test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

// The colour at a point of an X11 window, as 0xRRGGBB.
unsigned long PixelAt(Window w, int x, int y) {
  // A window not (yet) on screen answers BadMatch.
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  // XGetImage needs the window to be viewable. The trap around it turns the X error, which would
  // normally end the process, into a null image.
  XImage* image = XGetImage(XDisplay(), w, x, y, 1, 1, AllPlanes, ZPixmap);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  // This value has bits above the 24 of a colour, so it equals no colour a test waits for and a
  // polling condition simply tries again.
  if (!image) return 0xFFFFFFFF;
  // The mask drops the bits above red, green and blue, which a deeper visual may fill with alpha
  // or padding.
  unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

// True while a popup menu (the context menu) is on the screen.
bool MenuShown() {
  // GTK puts a popup menu into a top-level window of its own, so the search goes through the
  // top-levels and looks at their single child. The mapped check is needed because such a window
  // can outlive the time its menu is on screen.
  bool shown = false;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(w)) shown = true;
  }
  // This frees the list nodes; the windows in it belong to GTK.
  g_list_free(tops);
  return shown;
}

// The common fixture: a local HTTP server, a recording client and, for windowed tests, a layer
// window. Each test gets a new client, so logs and counters start empty, while the engine beneath
// is shared.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override { client_ = new TestClient; }
  void TearDown() override {
    // Popups are in this list too, so they are closed without the test having to track them. A
    // browser the test has already closed is asked again, and its id is already counted below.
    for (auto& b : client_->browsers) b->GetHost()->CloseBrowser(true);
    // Closing finishes in the message loop, so the loop has to run before the window under the
    // pages goes. The limit of five seconds keeps one stuck browser from hanging the whole run.
    RunUntil([&] { return client_->closed_ids.size() >= client_->browsers.size(); }, 5000);
    if (main_) DestroyWindow(main_);
  }

  // A browser as a child of a layer window at (10, 10), 300 x 200.
  CefRefPtr<CefBrowser> OpenInWindow(const std::string& url) {
    main_ = CreateLayerWindow(400, 300);
    CefWindowInfo info;
    // RECT holds edges, not sizes: 310 - 10 gives the width of 300 and 210 - 10 the height of 200.
    // A point in the page is therefore 10 further right and down in the layer window.
    info.SetAsChild(main_, RECT{10, 10, 310, 210});
    return Open(url, info);
  }
  HWND main_ = nullptr;

  // Creation is asynchronous: the browser is known once OnAfterCreated has added it to the list.
  // The entry at the old length is the one asked for, even if its page has opened a popup since.
  // On a timeout the answer is null and the test has already failed.
  CefRefPtr<CefBrowser> Open(const std::string& url, CefWindowInfo info = CefWindowInfo(),
                             CefBrowserSettings settings = CefBrowserSettings()) {
    size_t before = client_->browsers.size();
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), url, settings, nullptr));
    EXPECT_TRUE(RunUntil([&] { return client_->browsers.size() > before; }));
    return client_->browsers.size() > before ? client_->browsers[before] : nullptr;
  }

  // load_ends counts main-frame ends, but "loaded" is searched in the whole log and stays there
  // after the first load. For a later load the count is thus the part that makes this wait.
  bool WaitLoaded(int ends = 1) {
    return RunUntil([&] { return client_->load_ends >= ends && client_->IndexOf("loaded") >= 0; });
  }

  testsupport::HttpServer server_;
  CefRefPtr<TestClient> client_;
};

TEST_F(BrowserTest, WindowedBrowserReportsLoadTitleAndAddressInOrder) {
  server_.Page("/page",
               "<html><head><title>Hello</title><link rel=icon href=/i.png></head>"
               "<body style='background:rgb(0,128,0)'>x</body></html>");
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/page"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(WaitLoaded());
  ASSERT_TRUE(RunUntil([&] { return client_->title == "Hello"; })) << ::testing::PrintToString(client_->log);
  const TestClient& c = *client_;
  // Index 0 means nothing at all was reported before OnAfterCreated.
  EXPECT_EQ(c.IndexOf("created"), 0);
  EXPECT_LT(c.IndexOf("loading"), c.IndexOf("start"));
  EXPECT_LT(c.IndexOf("start"), c.IndexOf("end:200"));
  EXPECT_LT(c.IndexOf("end:200"), c.IndexOf("loaded"));
  EXPECT_GE(c.IndexOf("title:Hello"), 0);
  EXPECT_EQ(c.address, server_.Url("/page"));
  EXPECT_GT(b->GetIdentifier(), 0);
  EXPECT_FALSE(b->IsPopup());
  EXPECT_TRUE(b->HasDocument());
  EXPECT_FALSE(b->IsLoading());
  EXPECT_TRUE(b->IsSame(b));
  EXPECT_EQ(b->GetMainFrame()->GetURL().ToString(), server_.Url("/page"));
  // The view is a child window of the layer window, a real X11 window that
  // shows the page.
  HWND hwnd = b->GetHost()->GetWindowHandle();
  ASSERT_TRUE(hwnd);
  // The parent must be the layer window itself and not some holder in between, and the root must
  // agree.
  EXPECT_EQ(GetParent(hwnd), main_);
  EXPECT_EQ(GetAncestor(hwnd, GA_ROOT), main_);
  RECT rect{};
  GetClientRect(hwnd, &rect);
  EXPECT_EQ(rect.right, 300);
  EXPECT_EQ(rect.bottom, 200);
  Window xid = Win32GetXWindow(hwnd);
  XWindowAttributes attrs;
  // The size is read from the X server as well, since the layer's own record could be right while
  // the real window is not.
  ASSERT_NE(XGetWindowAttributes(XDisplay(), xid, &attrs), 0);
  EXPECT_EQ(attrs.width, 300);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(xid, 150, 150) == 0x008000; })) << std::hex << PixelAt(xid, 150, 150);
  // Hidden, the page leaves the screen.
  Window top = Win32GetXWindow(main_);
  // From here the pixel is read through the top window at (160, 160), which is (150, 150) in the
  // page because the view starts at (10, 10). The hidden view itself could no longer be read.
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(top, 160, 160) != 0x008000; })) << std::hex << PixelAt(top, 160, 160);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(top, 160, 160) == 0x008000; })) << std::hex << PixelAt(top, 160, 160);
  // Icons come from the page.
  ASSERT_TRUE(RunUntil([&] { return !client_->icons.empty(); })) << ::testing::PrintToString(client_->log);
  EXPECT_EQ(client_->icons[0], server_.Url("/i.png"));
}

// One thing that happens to a page window after it was hidden. The name becomes the test's suffix,
// so it may contain letters, digits and underscores alone.
struct HiddenCase {
  const char* name;
  std::function<void(CefRefPtr<CefBrowser>, HWND main, HWND host)> then;
};

class HiddenViewTest : public BrowserTest, public ::testing::WithParamInterface<HiddenCase> {};

// A hidden page window stays off the screen whatever happens next, until it
// is shown again.
TEST_P(HiddenViewTest, HiddenPageWindowStaysHidden) {
  // The script changes the text colour every 50 ms, so the page keeps asking to be drawn while it
  // is hidden. An implementation that shows its window when drawing would be caught by this.
  server_.Page("/green", "<body style='background:rgb(0,128,0)'><script>"
                         "setInterval(function(){document.body.style.color=['red','blue'][Date.now()%2]},50)"
                         "</script>x</body>");
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/green"));
  ASSERT_TRUE(WaitLoaded());
  HWND host = b->GetHost()->GetWindowHandle();
  Window top = Win32GetXWindow(main_);
  ASSERT_TRUE(RunUntil([&] { return PixelAt(top, 160, 160) == 0x008000; })) << std::hex << PixelAt(top, 160, 160);
  ShowWindow(host, SW_HIDE);
  GetParam().then(b, main_, host);
  // Half a second for a late reaction, such as the end of a reload, to bring the window back
  // before the state is checked.
  Pump(500);
  // Both views must agree: the layer's visible flag here and the X server's map state below. A
  // window could be marked hidden in one and still be on screen in the other.
  EXPECT_FALSE(IsWindowVisible(host));
  XWindowAttributes attrs{};
  ASSERT_NE(XGetWindowAttributes(XDisplay(), Win32GetXWindow(host), &attrs), 0);
  EXPECT_EQ(attrs.map_state, IsUnmapped);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(top, 160, 160) != 0x008000; })) << std::hex << PixelAt(top, 160, 160);
  // Showing it again proves that the earlier steps hid the page and did not break it.
  ShowWindow(host, SW_SHOWNORMAL);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(top, 160, 160) == 0x008000; })) << std::hex << PixelAt(top, 160, 160);
}

INSTANTIATE_TEST_SUITE_P(
    Then, HiddenViewTest,
    ::testing::Values(
        HiddenCase{"Nothing", [](CefRefPtr<CefBrowser>, HWND, HWND) {}},
        HiddenCase{"Resized", [](CefRefPtr<CefBrowser>, HWND, HWND host) { MoveWindow(host, 20, 20, 280, 180, TRUE); }},
        HiddenCase{"Reloaded", [](CefRefPtr<CefBrowser> b, HWND, HWND) { b->Reload(); }},
        HiddenCase{"Focused", [](CefRefPtr<CefBrowser> b, HWND, HWND) { b->GetHost()->SetFocus(true); }},
        HiddenCase{"ParentRepainted", [](CefRefPtr<CefBrowser>, HWND main, HWND) {
                     // InvalidateRect marks the area and UpdateWindow sends the paint at once, so
                     // the repaint has happened before the test goes on.
                     InvalidateRect(main, nullptr, TRUE);
                     UpdateWindow(main);
                   }},
        HiddenCase{"ParentMappedAgain", [](CefRefPtr<CefBrowser>, HWND main, HWND) {
                     // Mapping a parent again brings back children that are still mapped under it.
                     // The pause lets the hide reach the screen first, so the two calls don't
                     // cancel out.
                     ShowWindow(main, SW_HIDE);
                     Pump(100);
                     ShowWindow(main, SW_SHOWNORMAL);
                   }},
        HiddenCase{"HiddenAndShownAndHidden", [](CefRefPtr<CefBrowser>, HWND, HWND host) {
                     // No loop runs between the two calls, so a show that is carried out late must
                     // not win over the hide that follows it.
                     ShowWindow(host, SW_SHOWNORMAL);
                     ShowWindow(host, SW_HIDE);
                   }},
        HiddenCase{"ShownByAPaintThenHidden", [](CefRefPtr<CefBrowser>, HWND main, HWND host) {
                     // Sets up MainProc to show the host from inside the next paint. The wait
                     // makes sure that paint has come before the host is hidden, and the second
                     // invalidation then paints once more with nothing to show.
                     g_show_on_paint = host;
                     InvalidateRect(main, nullptr, TRUE);
                     EXPECT_TRUE(RunUntil([&] { return IsWindowVisible(host) != FALSE; }));
                     ShowWindow(host, SW_HIDE);
                     InvalidateRect(main, nullptr, TRUE);
                   }}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

TEST_F(BrowserTest, CreateBrowserSyncAnswersTheBrowserAfterOnAfterCreated) {
  server_.Page("/sync", "<title>sync</title>");
  main_ = CreateLayerWindow(400, 300);
  CefWindowInfo info;
  info.SetAsChild(main_, RECT{0, 0, 400, 300});
  CefRefPtr<CefBrowser> b =
      CefBrowserHost::CreateBrowserSync(info, client_.get(), server_.Url("/sync"), CefBrowserSettings(), nullptr);
  ASSERT_TRUE(b);
  // Checked with no loop run in between: by the time the call returns, OnAfterCreated has already
  // been delivered.
  ASSERT_EQ(client_->browsers.size(), 1u);
  EXPECT_TRUE(client_->browsers[0]->IsSame(b));
  EXPECT_EQ(GetParent(b->GetHost()->GetWindowHandle()), main_);
  ASSERT_TRUE(WaitLoaded());
  EXPECT_TRUE(RunUntil([&] { return client_->title == "sync"; })) << client_->title;
}

TEST_F(BrowserTest, APageWithoutTitleIsTitledByItsAddress) {
  server_.Page("/untitled", "<p>no title</p>");
  Open(server_.Url("/untitled"));
  ASSERT_TRUE(WaitLoaded());
  EXPECT_TRUE(RunUntil([&] { return client_->title == server_.Url("/untitled"); })) << client_->title;
}

TEST_F(BrowserTest, UnparentedBrowserCanBeMovedIntoAWindow) {
  server_.Page("/tab", "<body style='background:rgb(0,0,200)'></body>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/tab"));  // all-zero window info, as for a new tab
  ASSERT_TRUE(WaitLoaded());
  HWND host = b->GetHost()->GetWindowHandle();
  // A browser without a parent still needs a top-level window to live in, and this finds it. It is
  // kept so that its fate can be checked after the page window has moved elsewhere.
  HWND holder = GetAncestor(host, GA_ROOT);
  ASSERT_TRUE(holder);
  EXPECT_NE(holder, host);
  EXPECT_FALSE(IsWindowVisible(holder));  // no WS_VISIBLE asked
  main_ = CreateLayerWindow(400, 300);
  // Reparenting comes before the move, because the position of a child is relative to its parent.
  SetParent(host, main_);
  MoveWindow(host, 20, 20, 200, 100, TRUE);
  ShowWindow(host, SW_SHOWNORMAL);
  EXPECT_EQ(b->GetHost()->GetWindowHandle(), host);  // the handle stays
  EXPECT_EQ(GetParent(host), main_);
  EXPECT_TRUE(RunUntil([&] { return PixelAt(Win32GetXWindow(host), 100, 50) == 0x0000C8; }))
      << std::hex << PixelAt(Win32GetXWindow(host), 100, 50);
  // The page window is now a child of main_, so closing must find and remove both it and the
  // holder it left behind. The test checks this while main_ still exists.
  b->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntil([&] { return !client_->closed_ids.empty(); }));
  EXPECT_FALSE(IsWindow(host));
  EXPECT_FALSE(IsWindow(holder));  // the layer's own window goes with it
}

TEST_F(BrowserTest, KeysReachTheKeyboardHandlerWithWindowsKeyCodes) {
  server_.Page("/keys", "<input id=i autofocus oninput='document.title = this.value'>");
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/keys"));
  ASSERT_TRUE(WaitLoaded());
  // Keyboard focus is given to the layer window at the X level first. The synthetic key goes to
  // the X focus window, and the browser's own SetFocus then leads it to the page.
  XSetInputFocus(XDisplay(), Win32GetXWindow(main_), RevertToParent, CurrentTime);
  b->GetHost()->SetFocus(true);
  Pump(200);
  PressKey(XK_a);
  // One press makes three events: key-down, character and key-up. Waiting for the title as well
  // shows that the page received the letter.
  ASSERT_TRUE(RunUntil([&] { return client_->keys.size() >= 3 && client_->title == "a"; }))
      << client_->keys.size() << " " << client_->title;
  const std::vector<CefKeyEvent>& k = client_->keys;
  EXPECT_EQ(k[0].type, KEYEVENT_RAWKEYDOWN);
  // Windows key codes name the key, so the A key is 'A' even when a small a is typed. The
  // character appears in the CHAR event below.
  EXPECT_EQ(k[0].windows_key_code, 'A');
  EXPECT_EQ(k[1].type, KEYEVENT_CHAR);
  EXPECT_EQ(k[1].character, u'a');
  EXPECT_EQ(k[2].type, KEYEVENT_KEYUP);
  EXPECT_EQ(k[2].windows_key_code, 'A');
  EXPECT_EQ(client_->key_messages, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  // A key the handler takes never reaches the page.
  client_->consume_key = 'B';
  // Two presses, so there is something to wait for: had B reached the page, the title would pass
  // through "ab" and end as "abc" instead of "ac".
  PressKey(XK_b);
  PressKey(XK_c);
  ASSERT_TRUE(RunUntil([&] { return client_->title == "ac"; })) << client_->title;
  // The page took the typed key; a key it does not use comes back, once.
  for (const CefKeyEvent& e : client_->unhandled_keys)
    EXPECT_FALSE(e.type == KEYEVENT_RAWKEYDOWN && e.windows_key_code == 'A');
  // Remembers where the list ends now, so the loops below look at what F2 adds and not at events
  // left from the letters.
  size_t unhandled = client_->unhandled_keys.size();
  PressKey(XK_F2);
  ASSERT_TRUE(RunUntil([&] {
    for (size_t i = unhandled; i < client_->unhandled_keys.size(); ++i)
      if (client_->unhandled_keys[i].type == KEYEVENT_KEYUP) return true;
    return false;
  }));
  // The wait above ends with the first key-up; this extra time would let a second delivery of the
  // same key show up in the count.
  Pump(300);
  int f2_downs = 0;
  // 0x71 is VK_F2. Just key-downs are counted, since the key-up comes back as an event of its own.
  for (size_t i = unhandled; i < client_->unhandled_keys.size(); ++i)
    f2_downs += client_->unhandled_keys[i].type == KEYEVENT_RAWKEYDOWN && client_->unhandled_keys[i].windows_key_code == 0x71;
  EXPECT_EQ(f2_downs, 1);
  // Still after a reload.
  int ends = client_->load_ends;
  b->Reload();
  ASSERT_TRUE(RunUntil([&] { return client_->load_ends > ends; }));
  // The index of the next event. The reload has replaced the document, and the handler must still
  // be the first to hear of a key.
  size_t before = client_->keys.size();
  PressKey(XK_equal);
  ASSERT_TRUE(RunUntil([&] { return client_->keys.size() > before; }));
  // 0xBB is VK_OEM_PLUS, the key that types an equals sign unshifted.
  EXPECT_EQ(client_->keys[before].windows_key_code, 0xBB);
}

TEST_F(BrowserTest, ContextMenuIsShapedByTheClientAndRunsItsCommand) {
  server_.Page("/menu",
               "<body style='margin:0'><a href='/target' style='display:block;width:200px;height:60px'>link</a>"
               "</body>");
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/menu"));
  ASSERT_TRUE(WaitLoaded());
  HWND host = b->GetHost()->GetWindowHandle();
  Window xid = Win32GetXWindow(host);
  // The old procedure is stored before the new one goes in, because HostProc forwards to it from
  // its first message on.
  g_host_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(host, GWLP_WNDPROC));
  SetWindowLongPtrW(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostProc));
  g_main_parent_notifies = g_host_parent_notifies = 0;
  Pump(300);
  // Button 3 is the right one in X. The link covers the area up to (200, 60), so this point hits
  // the bare page.
  ClickAt(xid, 150, 150, 3);  // the page
  ASSERT_TRUE(RunUntil([&] { return client_->menus == 1; }));
  // As with the engine's inner windows: the host and its parent hear of it.
  EXPECT_EQ(g_host_parent_notifies, 1);
  EXPECT_EQ(g_main_parent_notifies, 1);
  EXPECT_EQ(client_->menu_flags, CM_TYPEFLAG_PAGE);
  EXPECT_GT(client_->menu_default_count, 0);
  ASSERT_TRUE(RunUntil(MenuShown));
  // An open menu holds the pointer and keyboard, so it has to go before the next click can reach
  // the page.
  PressKey(XK_Escape);
  ASSERT_TRUE(RunUntil([] { return !MenuShown(); }));
  ClickAt(xid, 20, 20, 3);  // the link
  ASSERT_TRUE(RunUntil([&] { return client_->menus == 2; }));
  EXPECT_TRUE(client_->menu_flags & CM_TYPEFLAG_LINK);
  EXPECT_EQ(client_->menu_link, server_.Url("/target"));
  // The view starts at (10, 10) in its parent, so 20 here shows that the coordinates are relative
  // to the view.
  EXPECT_EQ(client_->menu_x, 20);
  EXPECT_EQ(client_->menu_y, 20);
  ASSERT_TRUE(RunUntil(MenuShown));
  // The client's menu has a single item, so one Down selects it and Return runs it.
  PressKey(XK_Down);
  PressKey(XK_Return);
  ASSERT_TRUE(RunUntil([&] { return client_->menu_command != 0; }));
  EXPECT_EQ(client_->menu_command, MENU_ID_USER_FIRST + 1);
}

GdkDragContext* g_drag_context = nullptr;  // the drag under way, at its source

// A drag source of its own at (500, 100), offering a link.
GtkWidget* DragSource() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 100, 100);
  gtk_window_move(GTK_WINDOW(window), 500, 100);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
  // Assigning the lambda to a typed pointer turns it into a plain function, which G_CALLBACK can
  // cast; a lambda object could not be cast that way.
  void (*get)(GtkWidget*, GdkDragContext*, GtkSelectionData*, guint, guint, gpointer) =
      [](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
        // The list of addresses ends with a null entry, as GTK expects. This handler runs when the
        // target asks for the data, not when the drag starts.
        const char* uris[] = {"http://127.0.0.1/dragged", nullptr};
        gtk_selection_data_set_uris(data, const_cast<char**>(uris));
      };
  g_signal_connect(box, "drag-data-get", G_CALLBACK(get), nullptr);
  void (*begin)(GtkWidget*, GdkDragContext*, gpointer) = [](GtkWidget*, GdkDragContext* c, gpointer) {
    g_drag_context = c;
  };
  void (*end)(GtkWidget*, GdkDragContext*, gpointer) = [](GtkWidget*, GdkDragContext*, gpointer) {
    g_drag_context = nullptr;
  };
  g_signal_connect(box, "drag-begin", G_CALLBACK(begin), nullptr);
  g_signal_connect(box, "drag-end", G_CALLBACK(end), nullptr);
  gtk_widget_show_all(window);
  return window;
}

// Drags with the first button from one screen point to another; the button
// goes up once ready() says the target has answered.
void Drag(int from_x, int from_y, int to_x, int to_y, const std::function<bool()>& ready) {
  Display* d = XDisplay();
  // The -1 means the screen the pointer is on. Each request is flushed because Xlib may otherwise
  // keep it in its buffer while the loop waits.
  XTestFakeMotionEvent(d, -1, from_x, from_y, CurrentTime);
  XFlush(d);
  Pump(100);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XFlush(d);
  Pump(100);
  // GTK takes a press for a drag after the pointer has moved past a small threshold, so the way is
  // cut into 20 steps. Integer division still ends exactly on the target, because at i = 20 the
  // whole difference is added.
  for (int i = 1; i <= 20; ++i) {
    XTestFakeMotionEvent(d, -1, from_x + (to_x - from_x) * i / 20, from_y + (to_y - from_y) * i / 20, CurrentTime);
    XFlush(d);
    Pump(30);
    // Two steps are a tenth of the way, enough to start the drag. Going on before it has begun
    // would carry the pointer over the target without an enter event.
    if (i == 2) EXPECT_TRUE(RunUntil([] { return g_drag_context != nullptr; })) << "the drag began";
  }
  EXPECT_TRUE(RunUntil(ready)) << "the target answered";
  // Letting go before the target has agreed would end the drag as a failed one, so the release
  // waits for ready().
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
}

struct DropCase {
  bool refuse;
};

class DragTest : public BrowserTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DragTest, DragIntoTheViewAsksOnDragEnter) {
  server_.Page("/drop",
               "<body style='margin:0;height:200px' ondragover='event.preventDefault()' "
               "ondrop=\"event.preventDefault(); document.title = 'dropped:' + "
               "event.dataTransfer.getData('text/uri-list')\"></body>");
  client_->refuse_drops = GetParam().refuse;
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/drop"));
  ASSERT_TRUE(WaitLoaded());
  GtkWidget* source = DragSource();
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(source); }));
  Pump(100);
  int sx = 0, sy = 0;
  // The window manager, if there is one, may have placed the window elsewhere than asked, so the
  // real position is read back.
  gtk_window_get_position(GTK_WINDOW(source), &sx, &sy);
  Window xid = Win32GetXWindow(b->GetHost()->GetWindowHandle());
  int vx = 0, vy = 0;
  Window child;
  // The view knows its own coordinates, while synthetic motion needs those of the screen, so the
  // point (150, 100) is converted through the root window.
  XTranslateCoordinates(XDisplay(), xid, DefaultRootWindow(XDisplay()), 150, 100, &vx, &vy, &child);
  bool refuse = GetParam().refuse;
  Drag(sx + 50, sy + 50, vx, vy, [&] {
    // Refused, the layer answers at once; allowed, the page's answer comes
    // back from its process.
    return client_->drag_enters > 0 &&
           (refuse || (g_drag_context && gdk_drag_context_get_selected_action(g_drag_context) != 0));
  });
  ASSERT_TRUE(RunUntil([&] { return client_->drag_enters > 0; }));
  // Many motion events passed over the view, but entering it is one event.
  EXPECT_EQ(client_->drag_enters, 1);
  EXPECT_TRUE(client_->drag_is_link);
  EXPECT_TRUE(client_->drag_mask & DRAG_OPERATION_COPY);
  if (GetParam().refuse) {
    // A refused drop leaves nothing to wait for, so time passes instead, and the title must still
    // not start with "dropped:".
    Pump(800);
    EXPECT_EQ(client_->title.rfind("dropped:", 0), std::string::npos);
  } else {
    EXPECT_TRUE(RunUntil([&] { return client_->title == "dropped:http://127.0.0.1/dragged"; })) << client_->title;
  }
  gtk_widget_destroy(source);
}

INSTANTIATE_TEST_SUITE_P(AllowOrRefuse, DragTest, ::testing::Values(DropCase{false}, DropCase{true}));

TEST_F(BrowserTest, RefusedConnectionIsALoadErrorThatEnds) {
  // Nothing listens on this port, so the connection is refused at once and the test does not
  // depend on a network timeout.
  std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/nothing";
  CefRefPtr<CefBrowser> b = Open(url);
  ASSERT_TRUE(RunUntil([&] { return client_->IndexOf("loaded") >= 0; }));
  EXPECT_EQ(client_->last_error, ERR_CONNECTION_REFUSED);
  EXPECT_GE(client_->IndexOf("error:-102:" + url), 0) << ::testing::PrintToString(client_->log);
  // A failed load also ends, once, and with status 0 because no reply came. The order below puts
  // the error before that end.
  EXPECT_EQ(client_->load_ends, 1);
  EXPECT_LT(client_->IndexOf("error:-102:" + url), client_->IndexOf("end:0"));
}

// A way for a load to break off after its document has started. replaced says that a second load
// follows, which then ends normally and raises the expected number of ends to two.
struct BrokenLoadCase {
  const char* name;
  const char* path;  // on the slow server
  std::function<void(CefRefPtr<CefBrowser>, const std::string& next)> then;  // once the page shows
  int error;  // of the broken load; 0: any but ERR_ABORTED
  bool replaced;
};

class BrokenLoadTest : public BrowserTest, public ::testing::WithParamInterface<BrokenLoadCase> {};

// A load that started ends, however it breaks off; the browser is no longer
// loading.
TEST_P(BrokenLoadTest, LoadThatStartedEnds) {
  const BrokenLoadCase& c = GetParam();
  testsupport::SlowServer slow("<html><head><title>slow</title></head><body>first part " + std::string(2000, 'x'));
  server_.Page("/next", "<title>next</title>next");
  CefRefPtr<CefBrowser> b = Open(slow.Url(c.path));
  // The action waits for "start", so the document exists and its status is known. Breaking off
  // earlier would give a different sequence.
  ASSERT_TRUE(RunUntil([&] { return client_->IndexOf("start") >= 0; })) << ::testing::PrintToString(client_->log);
  c.then(b, server_.Url("/next"));
  int ends = c.replaced ? 2 : 1;
  ASSERT_TRUE(RunUntil([&] { return client_->load_ends >= ends && client_->IndexOf("loaded") >= 0; }))
      << ::testing::PrintToString(client_->log);
  const std::vector<std::string>& log = client_->log;
  int error = -1;
  // Finds the first error of the main frame; the prefix test leaves out "frame-error:" entries.
  // The loop stops as soon as error is no longer -1.
  for (size_t i = 0; i < log.size() && error < 0; ++i)
    if (log[i].rfind("error:", 0) == 0) error = int(i);
  ASSERT_GE(error, 0) << ::testing::PrintToString(log);
  // A case with a fixed code must match to the letter, and its entry must be the first error. With
  // 0 the code is open, except that it may not be -3, the code for an aborted load.
  if (c.error) EXPECT_EQ(client_->IndexOf("error:" + std::to_string(c.error) + ":" + slow.Url(c.path)), error);
  else EXPECT_EQ(log[error].rfind("error:-3:", 0), std::string::npos) << log[error];
  // The end follows the error directly. It carries 200 because the reply had begun well before the
  // load broke.
  EXPECT_EQ(log[error + 1], "end:200") << ::testing::PrintToString(log);
  // One pair of loading and loaded even when a second page takes over: the browser counts as busy
  // from the first load to the last.
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("loading")), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string("loaded")), 1) << ::testing::PrintToString(log);
  // Ends at the last main-frame end, so the check below holds for a replaced load too, where
  // "loaded" must wait for the second page.
  int last_end = -1;
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].rfind("end:", 0) == 0) last_end = int(i);
  EXPECT_GT(client_->IndexOf("loaded"), last_end) << ::testing::PrintToString(log);
  EXPECT_FALSE(b->IsLoading());
  if (c.replaced) {
    EXPECT_EQ(client_->load_ends, 2);
    EXPECT_EQ(b->GetMainFrame()->GetURL().ToString(), server_.Url("/next"));
  }
}

// The dropped connection needs no action from the test, since the path itself selects that
// behaviour on the server. It is also the case with the open error code.
INSTANTIATE_TEST_SUITE_P(
    Break, BrokenLoadTest,
    ::testing::Values(
        BrokenLoadCase{"Stopped", "/slow", [](CefRefPtr<CefBrowser> b, const std::string&) { b->StopLoad(); },
                       ERR_ABORTED, false},
        BrokenLoadCase{"ConnectionDropped", "/drop", [](CefRefPtr<CefBrowser>, const std::string&) {}, 0, false},
        BrokenLoadCase{"Replaced", "/slow",
                       [](CefRefPtr<CefBrowser> b, const std::string& next) { b->GetMainFrame()->LoadURL(next); },
                       ERR_ABORTED, true}),
    [](const ::testing::TestParamInfo<BrokenLoadCase>& info) { return std::string(info.param.name); });

// Sub-frames report their loads, addresses and errors with frames of their
// own; a failed frame's error page goes into that frame's document.
TEST_F(BrowserTest, SubFramesReportTheirLoadsAddressesAndErrors) {
  std::string bad = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/gone";
  // The script looks into the failed frame every 50 ms and reports through the title once the
  // element with the id err is there. The title is the page's way to tell the test what it sees.
  server_.Page("/frames", "<title>frames</title><iframe name=good src='/good'></iframe><iframe name=bad src='" + bad +
                              "'></iframe><script>setInterval(function () { var f = frames['bad'];"
                              " if (f && f.document.getElementById('err')) document.title = 'error page shown'; }, 50);"
                              "</script>");
  server_.Page("/good", "<p>good</p>");
  client_->error_page = "<p id=err>error page</p>";
  CefRefPtr<CefBrowser> b = Open(server_.Url("/frames"));
  // The three parts finish in no fixed order, so the wait asks for the main frame's end, both
  // frames' ends and the visible error page together.
  ASSERT_TRUE(RunUntil([&] {
    return client_->title == "error page shown" && client_->load_ends >= 1 && client_->frame_ends >= 2;
  })) << ::testing::PrintToString(client_->log);
  const TestClient& c = *client_;
  EXPECT_EQ(c.load_ends, 1);
  EXPECT_EQ(c.frame_ends, 2) << ::testing::PrintToString(c.log);
  EXPECT_GE(c.IndexOf("frame-end:good:200"), 0) << ::testing::PrintToString(c.log);
  EXPECT_GE(c.IndexOf("frame-error:bad:-102:" + bad), 0) << ::testing::PrintToString(c.log);
  EXPECT_LT(c.IndexOf("frame-error:bad:-102:" + bad), c.IndexOf("frame-end:bad:0"));
  EXPECT_LT(c.IndexOf("frame-start:good"), c.IndexOf("frame-end:good:200"));
  EXPECT_EQ(c.IndexOf("frame-start:bad"), -1) << "no document came";
  // The frame whose connection was refused never started a document, so the served one is alone in
  // the list.
  ASSERT_EQ(c.frames.size(), 1u);
  CefRefPtr<CefFrame> good = c.frames[0];
  EXPECT_FALSE(good->IsMain());
  EXPECT_EQ(good->GetURL().ToString(), server_.Url("/good"));
  EXPECT_NE(good->GetIdentifier(), b->GetMainFrame()->GetIdentifier());
  // The lookup by number and the one by name must answer the very object the callbacks delivered,
  // not a second one for the same frame.
  EXPECT_EQ(b->GetFrame(good->GetIdentifier()).get(), good.get());
  EXPECT_EQ(b->GetFrame(CefString("good")).get(), good.get());
  // The main frame and its two sub-frames, the failed one included.
  EXPECT_EQ(b->GetFrameCount(), 3u);
  EXPECT_EQ(c.frame_addresses, std::vector<std::string>{"good:" + server_.Url("/good")});
  EXPECT_EQ(c.address, server_.Url("/frames")) << "the main frame's address stays";
  EXPECT_EQ(c.IndexOf("start"), 0 + c.IndexOf("start")) << "one main-frame start";
  EXPECT_EQ(std::count(c.log.begin(), c.log.end(), std::string("start")), 1);
}

TEST_F(BrowserTest, LoadStringAndExecuteJavaScriptRunInThePage) {
  server_.Page("/blank", "<html><body></body></html>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/blank"));
  ASSERT_TRUE(WaitLoaded());
  // The product is worked out in the page, so the title can be 42 only if the script really ran
  // and was not just copied.
  b->GetMainFrame()->ExecuteJavaScript("document.title = 'from script ' + (6 * 7);", b->GetMainFrame()->GetURL(), 0);
  ASSERT_TRUE(RunUntil([&] { return client_->title == "from script 42"; }));
  // From another thread the call runs on the main thread, and state reads
  // answer what was last known.
  std::atomic<bool> ran{false};
  // Written on the other thread before done becomes true, and read here after ran was seen as
  // true. The atomic flag orders the two, so the string itself needs no lock.
  std::string url_seen;
  CefPostTask(TID_IO, base::Bind(
                          [](CefRefPtr<CefBrowser> browser, std::atomic<bool>* done, std::string* url) {
                            browser->GetMainFrame()->ExecuteJavaScript("document.title = 'from io'", "", 0);
                            *url = browser->GetMainFrame()->GetURL().ToString();
                            EXPECT_FALSE(browser->IsLoading());
                            *done = true;
                          },
                          b, &ran, &url_seen));
  ASSERT_TRUE(RunUntil([&] { return ran && client_->title == "from io"; }));
  EXPECT_EQ(url_seen, server_.Url("/blank"));
  // The second argument is the address the text appears under; nothing is requested from the
  // server for it.
  b->GetMainFrame()->LoadString("<title>Shown</title>error page", server_.Url("/failed"));
  ASSERT_TRUE(RunUntil([&] { return client_->title == "Shown"; }));
  EXPECT_EQ(b->GetMainFrame()->GetURL().ToString(), server_.Url("/failed"));
}

struct PopupCase {
  bool cancel;
};

class PopupTest : public BrowserTest, public ::testing::WithParamInterface<PopupCase> {};

// One opener page, run once with the client cancelling the popup and once letting it through. The
// opener's id shows that the question is asked on behalf of the page that called window.open.
TEST_P(PopupTest, WindowOpenReachesOnBeforePopup) {
  server_.Page("/opener", "<script>window.open('/popup', 'x', 'width=300,height=200');</script>");
  server_.Page("/popup", "<title>Popup</title>");
  client_->cancel_popups = GetParam().cancel;
  CefBrowserSettings settings;
  settings.javascript_open_windows = STATE_ENABLED;
  CefRefPtr<CefBrowser> opener = Open(server_.Url("/opener"), CefWindowInfo(), settings);
  ASSERT_TRUE(RunUntil([&] { return client_->IndexOf("popup:" + server_.Url("/popup")) >= 0; }));
  EXPECT_EQ(client_->popup_disposition, WOD_NEW_POPUP);
  EXPECT_EQ(client_->popup_opener, opener->GetIdentifier());
  if (GetParam().cancel) {
    // A cancelled popup gives no event, so time passes before the browser count and the server's
    // request count are checked.
    Pump(500);
    EXPECT_EQ(client_->browsers.size(), 1u);
    EXPECT_EQ(server_.CountRequests("/popup"), 0);
  } else {
    // Both browsers report to the same client, so the title becomes "Popup" when the second one
    // has loaded.
    ASSERT_TRUE(RunUntil([&] { return client_->browsers.size() == 2 && client_->title == "Popup"; }));
    CefRefPtr<CefBrowser> popup = client_->browsers[1];
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_NE(popup->GetIdentifier(), opener->GetIdentifier());
    EXPECT_EQ(server_.CountRequests("/popup"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(CancelOrAllow, PopupTest, ::testing::Values(PopupCase{true}, PopupCase{false}));

// One call to window.open: features is null for a call with a single argument, and disposition and
// width are what OnBeforePopup should have recorded for it.
struct ScriptOpenCase {
  const char* name;
  const char* reach;     // how the page's script comes to window.open
  const char* features;  // its third argument, or none
  int disposition;
  int width;  // what the features tell of it
};

class ScriptOpenTest : public BrowserTest, public ::testing::WithParamInterface<ScriptOpenCase> {};

// With the default settings a page opens windows from its own script, with
// no click: a tab unless its features ask for a popup.
TEST_P(ScriptOpenTest, WindowOpenWithoutAGestureIsAllowed) {
  const ScriptOpenCase& c = GetParam();
  // With features of "width=300,height=200" the call becomes window.open('/popup', '',
  // 'width=300,height=200'); without them it is window.open('/popup').
  std::string open = std::string("var w = window.open('/popup'") + (c.features ? std::string(", '', '") + c.features + "'" : "") +
                     "); document.title = w ? 'opened' : 'refused';";
  // Both ways call window.open from a callback that runs after the page's own script has returned,
  // one from a timer and one after a reply from the server. Neither carries a user gesture.
  std::string script = std::string(c.reach) == "timer"
                           ? "setTimeout(function () {" + open + "}, 30);"
                           : "fetch('/data').then(function (r) { return r.text(); }).then(function () {" + open + "});";
  server_.Page("/opener", "<title>opener</title><script>" + script + "</script>");
  server_.Page("/data", "x", "text/plain");
  server_.Page("/popup", "<title>Popup</title>");
  CefRefPtr<CefBrowser> opener = Open(server_.Url("/opener"));
  ASSERT_TRUE(RunUntil([&] { return client_->browsers.size() == 2 && client_->title == "Popup"; }))
      << ::testing::PrintToString(client_->log);
  EXPECT_EQ(client_->popup_disposition, c.disposition);
  EXPECT_FALSE(client_->popup_gesture);
  EXPECT_EQ(client_->popup_width, c.width);
  EXPECT_EQ(client_->popup_opener, opener->GetIdentifier());
  EXPECT_TRUE(client_->browsers[1]->IsPopup());
  EXPECT_EQ(server_.CountRequests("/popup"), 1);
}

// A size asks for a popup, and so does a bar or the resizing being switched off. With the bars all
// on, or no features, the result is a tab. The width stays 0 where the features do not name one.
INSTANTIATE_TEST_SUITE_P(
    Reach, ScriptOpenTest,
    ::testing::Values(
        ScriptOpenCase{"TimerNoFeatures", "timer", nullptr, WOD_NEW_FOREGROUND_TAB, 0},
        ScriptOpenCase{"TimerSize", "timer", "width=300,height=200", WOD_NEW_POPUP, 300},
        ScriptOpenCase{"FetchNoFeatures", "fetch", nullptr, WOD_NEW_FOREGROUND_TAB, 0},
        ScriptOpenCase{"FetchSize", "fetch", "width=320,height=200", WOD_NEW_POPUP, 320},
        ScriptOpenCase{"TimerAllBarsOn", "timer", "toolbar=yes,status=yes,scrollbars=yes,menubar=yes",
                       WOD_NEW_FOREGROUND_TAB, 0},
        ScriptOpenCase{"TimerToolbarOff", "timer", "toolbar=no,status=yes,scrollbars=yes,menubar=yes", WOD_NEW_POPUP,
                       0},
        ScriptOpenCase{"TimerScrollbarsOff", "timer", "toolbar=yes,status=yes,scrollbars=no,menubar=yes",
                       WOD_NEW_POPUP, 0},
        ScriptOpenCase{"TimerNotResizable", "timer", "resizable=no", WOD_NEW_POPUP, 0}),
    [](const ::testing::TestParamInfo<ScriptOpenCase>& info) { return std::string(info.param.name); });

// Refused by the settings, window.open answers null and asks nothing.
// A frame that gets no document because its load was cut short, by a reply
// with no content or by a stop while it waits for its reply: aborted (-3,
// which asks for no error page), then ended.
TEST_F(BrowserTest, AFrameWithoutADocumentEndsAsItsReplyDid) {
  // A port that takes connections and never answers.
  int silent = socket(AF_INET, SOCK_STREAM, 0);
  // The port is left at zero, so bind picks a free one. getsockname then reads back the real
  // number, which goes into the address of the waiting frame.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  listen(silent, 4);
  std::atomic<int> held{-1};
  std::atomic<bool> done{false};
  // Takes one connection and holds it without a reply. poll gives up after 100 ms so that the loop
  // notices done even when nobody connects; a plain accept would block and the join below would
  // hang.
  std::thread acceptor([&] {
    while (!done && held < 0) {
      pollfd p{silent, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) held = accept(silent, nullptr, nullptr);
    }
  });
  std::string waiting = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/never";
  // Status 204 means that the reply has no content, so the frame gets no document although the
  // server answered.
  server_.Route("/empty", [](const testsupport::HttpRequest&) { return testsupport::HttpResponse{204, "text/html", "", {}}; });
  server_.Page("/frames", "<title>frames</title><iframe name=empty src='/empty'></iframe>"
                          "<iframe name=waiting src='" + waiting + "'></iframe>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/frames"));
  // Both requests must be under way before the stop, or the test would stop frames that had not
  // asked for anything yet.
  bool asked = RunUntil([&] { return client_->IndexOf("start") >= 0 && server_.CountRequests("/empty") > 0 && held >= 0; });
  // The thread is ended and joined before the assertion, because a failed ASSERT returns at once
  // and destroying a joinable std::thread terminates the process.
  done = true;
  acceptor.join();
  ASSERT_TRUE(asked) << "both frames asked";
  b->StopLoad();
  ASSERT_TRUE(RunUntil([&] { return client_->load_ends == 1 && client_->frame_ends == 2; }))
      << ::testing::PrintToString(client_->log);
  const TestClient& c = *client_;
  for (std::string name : {"empty", "waiting"}) {
    std::string url = name == "empty" ? server_.Url("/empty") : waiting;
    EXPECT_GE(c.IndexOf("frame-error:" + name + ":-3:" + url), 0) << ::testing::PrintToString(c.log);
    EXPECT_LT(c.IndexOf("frame-error:" + name + ":-3:" + url), c.IndexOf("frame-end:" + name + ":0"));
  }
  EXPECT_TRUE(c.frames.empty()) << "no frame got a document";
  // The connection stays open until the checks are done. Closing it earlier would end the waiting
  // frame by a broken connection instead of by the stop.
  close(held);
  close(silent);
}

TEST_F(BrowserTest, WindowOpenRefusedBySettingsAsksNothing) {
  server_.Page("/opener",
               "<script>setTimeout(function () { document.title = window.open('/popup') ? 'opened' : 'refused'; }, 30);"
               "</script>");
  server_.Page("/popup", "<title>Popup</title>");
  CefBrowserSettings settings;
  settings.javascript_open_windows = STATE_DISABLED;
  Open(server_.Url("/opener"), CefWindowInfo(), settings);
  ASSERT_TRUE(RunUntil([&] { return client_->title == "refused"; })) << client_->title;
  // The initial value is still there, so the refusal came from the setting and the client was not
  // consulted.
  EXPECT_EQ(client_->popup_disposition, -1);
  EXPECT_EQ(client_->browsers.size(), 1u);
  EXPECT_EQ(server_.CountRequests("/popup"), 0);
}

TEST_F(BrowserTest, PageFunctionsSendProcessMessagesWithTheirArguments) {
  server_.Page("/api",
               "<script>testSend(true, 42, 'hi');"
               "try { testThrow(); } catch (e) {"
               "  document.title = 'E:' + e.message + ':' + testEcho(7) + ':' + testInfo.answer + testInfo.name; }"
               "</script><iframe src='/frame'></iframe>");
  server_.Page("/frame", "<script>testSend('from frame'); window.close();</script>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/api"));
  // The page sends one message, its frame another, and the replaced window.close the third. They
  // are found by name because their order is not relied on.
  ASSERT_TRUE(RunUntil([&] { return client_->Message("closeCalled") && client_->messages.size() >= 3; }));
  CefRefPtr<CefProcessMessage> m = client_->Message("testSend");
  ASSERT_TRUE(m);
  CefRefPtr<CefListValue> args = m->GetArgumentList();
  EXPECT_EQ(args->GetType(0), VTYPE_BOOL);
  EXPECT_TRUE(args->GetBool(0));
  EXPECT_EQ(args->GetType(1), VTYPE_INT);
  EXPECT_EQ(args->GetInt(1), 42);
  EXPECT_EQ(args->GetString(2), u"hi");
  // The page passed three arguments, so this fourth was added on the way and says which kind of
  // frame called. The call from the iframe has "sub" in the same role, at index 1 because it
  // passed just one.
  EXPECT_EQ(args->GetString(3), u"main");
  for (int id : client_->message_browser_ids) EXPECT_EQ(id, b->GetIdentifier());
  // The frame's call, and the replaced window.close.
  bool from_frame = false;
  for (auto& msg : client_->messages)
    if (msg->GetName() == u"testSend" && msg->GetArgumentList()->GetString(0) == u"from frame")
      from_frame = msg->GetArgumentList()->GetString(1) == u"sub";
  EXPECT_TRUE(from_frame);
  ASSERT_TRUE(RunUntil([&] { return client_->title.rfind("E:", 0) == 0; }));
  // The pieces come from the page's catch block: the exception's message, the echoed 7, and the
  // two fields of testInfo, where the number is directly followed by the name.
  EXPECT_EQ(client_->title, "E:thrown by the handler:7:42测试");
  EXPECT_TRUE(client_->closed_ids.empty());  // window.close was replaced
}

TEST_F(BrowserTest, ScriptValuesKeepTheirTypesAcrossTheHandler) {
  server_.Page("/v8",
               "<script>var r = testV8(42, 2.5, 'x', [1, 2, 3], {a: 1}, function (v) { return v * 2; }, null,"
               " undefined, -7); document.title = 'r:' + r.length + r[0] + r[1];</script>");
  Open(server_.Url("/v8"));
  ASSERT_TRUE(RunUntil([&] { return client_->Message("v8") && client_->title.rfind("r:", 0) == 0; }));
  CefRefPtr<CefListValue> r = client_->Message("v8")->GetArgumentList();
  std::vector<std::string> got;
  // The entries arrive as text in one list, so the whole result can be compared at once and a
  // mismatch shows which check differs.
  for (size_t i = 0; i < r->GetSize(); ++i) got.push_back(r->GetString(int(i)).ToString());
  // Flags are 1/0 in the order the checks ask them.
  std::vector<std::string> expected = {
      "count=9",      "int=1142",     "double=0125",   "string=1x", "array=132", "object=101a110",
      "function=142", "null=10",      "undefined=10",  "negative=10-7", "same=10", "eval=13", "evalerror=0bad"};
  EXPECT_EQ(got, expected);
  // The array returned to the page has two elements, and the title joins its length, "made" and
  // 0.5 with nothing in between.
  EXPECT_EQ(client_->title, "r:2made0.5");
}

TEST_F(BrowserTest, MessagesGoToTheRendererAndBack) {
  server_.Page("/p", "<title>p</title>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/p"));
  ASSERT_TRUE(WaitLoaded());
  CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
  ping->GetArgumentList()->SetString(0, u"abc");
  EXPECT_TRUE(b->SendProcessMessage(PID_RENDERER, ping));
  ASSERT_TRUE(RunUntil([&] { return client_->Message("pong") != nullptr; }));
  CefRefPtr<CefListValue> args = client_->Message("pong")->GetArgumentList();
  EXPECT_EQ(args->GetString(0), u"abc");
  // The reply carries the browser's number as seen in the other process, which must be the same as
  // here.
  EXPECT_EQ(args->GetInt(1), b->GetIdentifier());
}

TEST_F(BrowserTest, CookieSetBeforeTheBrowserGoesWithItsFirstRequest) {
  std::string seen;
  server_.Route("/cookie", [&](const testsupport::HttpRequest& r) {
    auto it = r.headers.find("cookie");
    // Keeps the first request alone, since a later one could carry the cookie even if the first
    // went out too early. "(none)" tells a request without the header from no request at all.
    if (seen.empty()) seen = it == r.headers.end() ? "(none)" : it->second;
    return testsupport::HttpResponse{200, "text/html", "<title>c</title>", {}};
  });
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  CefCookie cookie;
  CefString(&cookie.name) = u"start";
  CefString(&cookie.value) = u"1";
  CefString(&cookie.path).FromASCII("/");
  // As the browser does it: posted to TID_IO, then the browser at once.
  CefPostTask(TID_IO, NewCefRunnableMethod(manager.get(), &CefCookieManager::SetCookie,
                                           CefString(server_.Url("/cookie")), cookie, nullptr));
  Open(server_.Url("/cookie"));
  ASSERT_TRUE(WaitLoaded());
  EXPECT_EQ(seen, "start=1");
}

// Collects cookies as name@domain. Visit may run on another thread than the test, so both sides
// take the mutex before they touch seen.
class CookieVisitor : public CefCookieVisitor {
 public:
  bool Visit(const CefCookie& c, int, int, bool&) override {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(CefString(&c.name).ToString() + "@" + CefString(&c.domain).ToString());
    // True asks for the next cookie; false would end the visit after this one.
    return true;
  }
  std::mutex mutex;
  std::vector<std::string> seen;
  IMPLEMENT_REFCOUNTING(CookieVisitor);
};

// The domain column shows the rules: an empty domain keeps the host itself, a parent domain is
// stored with a leading dot, and a domain that is no whole suffix by labels is turned down, so
// "ple.org" does not match "example.org". A numeric host is stored without a dot.
TEST(CookieManagerTest, SetCookieFollowsTheEnginesDomainRules) {
  struct Case {
    const char* url;
    const char* domain;
    bool accepted;
    const char* stored;  // domain as stored
  } cases[] = {
      {"http://www.example.org/", "", true, "www.example.org"},
      {"http://www.example.org/", "example.org", true, ".example.org"},
      {"http://www.example.org/", ".example.org", true, ".example.org"},
      {"http://www.example.org/", "other.org", false, nullptr},
      {"http://www.example.org/", "ple.org", false, nullptr},
      {"http://127.0.0.1:8080/", "127.0.0.1", true, "127.0.0.1"},
      {"file:///tmp/x", "", false, nullptr},
      {"not a url", "", false, nullptr},
  };
  CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
  int n = 0;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    CefCookie cookie;
    // The number goes up for refused cases too, so names are unique and a cookie that was stored
    // against the rules can be recognised below.
    std::string name = "rule" + std::to_string(n++);
    CefString(&cookie.name) = name;
    CefString(&cookie.value) = "v";
    CefString(&cookie.domain) = c.domain;
    EXPECT_EQ(manager->SetCookie(c.url, cookie, nullptr), c.accepted) << c.url << " " << c.domain;
    if (c.accepted) expected.push_back(name + "@" + c.stored);
  }
  CefRefPtr<CookieVisitor> visitor = new CookieVisitor;
  Pump(300);
  ASSERT_TRUE(manager->VisitAllCookies(visitor.get()));
  // The visit delivers its cookies over time, so the wait counts how many of the expected entries
  // have come. The lock is held per check and released while the loop runs.
  ASSERT_TRUE(RunUntil([&] {
    std::lock_guard<std::mutex> lock(visitor->mutex);
    size_t found = 0;
    for (auto& e : expected) found += std::count(visitor->seen.begin(), visitor->seen.end(), e);
    return found == expected.size();
  }));
  std::lock_guard<std::mutex> lock(visitor->mutex);
  // The store is shared with other tests, so foreign cookies are let through. One whose name
  // starts with "rule" must be in the expected list exactly once, which exposes a refused cookie
  // that was stored anyway.
  for (auto& s : visitor->seen) EXPECT_EQ(s.rfind("rule", 0) == 0 ? std::count(expected.begin(), expected.end(), s) : 1, 1) << s;
}

// Read in binary mode so that sizes and bytes match the server's. A file that can't be opened
// gives an empty string, which then fails the comparison with the real content.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Bytes in the regular files of a folder, each file counted once however
// many names it has.
int64 BytesOnDisk(const std::string& folder) {
  int64 total = 0;
  std::set<std::pair<dev_t, ino_t>> seen;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      struct stat st;
      std::string path = folder + "/" + name;
      // Device and inode together identify a file, and insert says whether the pair is new, so a
      // second hard link adds nothing. An entry that vanishes between the listing and stat is
      // passed over.
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && seen.insert({st.st_dev, st.st_ino}).second)
        total += st.st_size;
    }
    g_dir_close(dir);
  }
  return total;
}

// GLib leaves out "." and "..", so an empty folder gives 0. A folder that can't be opened gives 0
// as well, and temporary files left beside a download are counted like the rest.
int FilesIn(const std::string& folder) {
  int n = 0;
  if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
    while (g_dir_read_name(dir)) ++n;
    g_dir_close(dir);
  }
  return n;
}

// Adds a folder for one test, a served file and a check that runs on every progress report. A test
// hooks in through on_update_ and must leave the client's own hook alone, or the check is lost.
class DownloadTest : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    // A folder of its own: files of earlier tests are not counted.
    std::string pattern = std::string(g_get_home_dir()) + "/dl-XXXXXX";
    // mkdtemp fills in the X characters within the string itself, so pattern holds the real name
    // afterwards. On failure folder_ is empty.
    folder_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    // Every report: the received figure is never more than the disk holds.
    client_->on_download_update = [this](CefRefPtr<CefDownloadItem> item, CefRefPtr<CefDownloadItemCallback> cb) {
      ++reports_;
      int64 disk = BytesOnDisk(folder_);
      // Mismatches are collected as text instead of failing here, so a test can go on to its end
      // and print them together.
      if (item->IsInProgress() && item->GetReceivedBytes() > disk)
        ahead_.push_back(std::to_string(item->GetReceivedBytes()) + " > " + std::to_string(disk));
      if (on_update_) on_update_(item, cb);
    };
  }
  void TearDown() override {
    // A download a failed test leaves reports to nobody.
    on_update_ = nullptr;
    // The hooks point at this fixture and at locals of the test body, which are gone by now. They
    // are removed before the base class runs the loop to close the browsers.
    client_->on_download_update = nullptr;
    BrowserTest::TearDown();
  }
  void Serve(size_t size) {
    body_.resize(size);
    // The letters a to z in turn make the content depend on the position, so a lost or doubled
    // stretch shows in the comparison, which a file of equal bytes would hide.
    for (size_t i = 0; i < size; ++i) body_[i] = char('a' + i % 26);
    server_.Route("/file.bin", [this](const testsupport::HttpRequest&) {
      testsupport::HttpResponse r;
      r.content_type = "application/octet-stream";
      r.body = body_;
      // "attachment" makes the engine download the file where it might otherwise try to show it,
      // and supplies the suggested name.
      r.headers["Content-Disposition"] = "attachment; filename=\"file.bin\"";
      return r;
    });
    server_.Page("/links", "<a id=l href='/file.bin'>get</a>");
    path_ = folder_ + "/file.bin";
    client_->download_path = path_;
  }
  // A page whose own script sets a cookie and then goes to the download.
  CefRefPtr<CefBrowser> OpenGoingTo(const std::string& url) {
    // The script leaves the page from a timer after onload, so the page has finished loading and
    // becomes the referrer of the download. The cookie is set first and therefore goes with the
    // request.
    server_.Page("/go", "<script>document.cookie='session=s1; path=/';"
                        "onload=function(){setTimeout(function(){location.href='" + url + "'},0)}</script>");
    return Open(server_.Url("/go"));
  }
  CefRefPtr<CefDownloadItem> Item() { return client_->download.item; }
  std::string folder_, body_, path_;
  int reports_ = 0;
  std::vector<std::string> ahead_;
  std::function<void(CefRefPtr<CefDownloadItem>, CefRefPtr<CefDownloadItemCallback>)> on_update_;
};

TEST_F(DownloadTest, CompletesIntoTheGivenFolderWithCorrectFigures) {
  Serve(300000);
  // The browser names the target in Windows form.
  client_->download_path = CefString(win32::ToWindowsPath(path_)).ToString();
  ASSERT_EQ(client_->download_path.rfind("C:\\", 0), 0u) << client_->download_path;
  // A page is opened first, so the download starts from a browser that already has a document.
  CefRefPtr<CefBrowser> b = Open(server_.Url("/links"));
  ASSERT_TRUE(WaitLoaded());
  b->GetMainFrame()->LoadURL(server_.Url("/file.bin"));
  ASSERT_TRUE(RunUntil([&] { return client_->download.item && client_->download.item->IsComplete(); }));
  CefRefPtr<CefDownloadItem> item = client_->download.item;
  EXPECT_EQ(client_->download.suggested, "file.bin");
  EXPECT_EQ(item->GetReceivedBytes(), 300000);
  EXPECT_EQ(item->GetTotalBytes(), 300000);
  EXPECT_EQ(item->GetPercentComplete(), 100);
  EXPECT_FALSE(item->IsInProgress());
  EXPECT_GT(item->GetId(), 0u);
  // Reported in Windows form, split at the last backslash by the browser.
  std::u16string full = item->GetFullPath().str();
  // The same conversion that built the target must reproduce the reported path, so both directions
  // agree on one spelling.
  EXPECT_EQ(full, win32::ToWindowsPath(path_));
  EXPECT_EQ(full.substr(full.rfind(u'\\') + 1), u"file.bin");
  EXPECT_EQ(ReadFile(path_), body_);
  // The engine's own transfer is the download: the file is asked for once.
  Pump(300);
  EXPECT_EQ(server_.CountRequests("/file.bin"), 1);
  EXPECT_EQ(FilesIn(folder_), 1) << "nothing left beside it";
  EXPECT_TRUE(ahead_.empty()) << ::testing::PrintToString(ahead_);
}

struct PauseCase {
  const char* name;
  bool ranges;
};

class DownloadPauseTest : public DownloadTest, public ::testing::WithParamInterface<PauseCase> {};

// Paused once some bytes are in; resumed with a Range request from exactly
// what the disk holds, or from the start when the server ignores ranges.
TEST_P(DownloadPauseTest, PauseKeepsTheBytesAndResumeAsksForTheRest) {
  // 409600 bytes from a slow server leave enough time to pause in the middle.
  const size_t kSize = 400 * 1024;
  testsupport::SlowFileServer files(kSize, "big.bin", GetParam().ranges);
  path_ = folder_ + "/big.bin";
  client_->download_path = path_;
  bool paused = false, resumed = false;
  int64 lowest_after_resume = -1;
  // Pauses from inside the report once 65536 bytes are in, and after the resume keeps the smallest
  // figure seen. That minimum tells the two kinds of server apart: it stays at the paused size
  // when ranges work and falls below it when the transfer starts over.
  on_update_ = [&](CefRefPtr<CefDownloadItem> item, CefRefPtr<CefDownloadItemCallback> cb) {
    if (!paused && item->GetReceivedBytes() >= 64 * 1024) {
      paused = true;
      cb->Pause();
    }
    if (resumed && item->IsInProgress() &&
        (lowest_after_resume < 0 || item->GetReceivedBytes() < lowest_after_resume))
      lowest_after_resume = item->GetReceivedBytes();
  };
  OpenGoingTo(files.Url("/big.bin"));
  ASSERT_TRUE(RunUntil([&] { return paused; }, 30000));
  CefRefPtr<CefDownloadItem> item = Item();
  EXPECT_TRUE(item->IsInProgress());
  EXPECT_EQ(item->GetCurrentSpeed(), 0);
  // The figure is read after the pause was reported and serves as the reference for the checks
  // that follow: nothing may be added later, and the file must hold exactly this much.
  int64 at_pause = item->GetReceivedBytes();
  EXPECT_LT(at_pause, int64(kSize));
  // WebKit's transfer stops; its connection closes and the bytes stay.
  ASSERT_TRUE(RunUntil([&] { return files.Open() == 0 && FilesIn(folder_) == 1; }, 15000)) << FilesIn(folder_);
  Pump(300);
  EXPECT_EQ(item->GetReceivedBytes(), at_pause);
  EXPECT_EQ(BytesOnDisk(folder_), at_pause) << "what is received is on disk";
  EXPECT_EQ(ReadFile(path_), files.body().substr(0, at_pause));
  ASSERT_EQ(files.Requests().size(), 1u);

  // Set before Resume, so that the first report of the new transfer already counts towards the
  // minimum.
  resumed = true;
  client_->download.callback->Resume();
  // Ends on a failure too, so a broken transfer is reported by the next line at once and not by a
  // timeout of a minute.
  ASSERT_TRUE(RunUntil([&] { return item->IsComplete() || !item->IsInProgress(); }, 60000));
  EXPECT_TRUE(item->IsComplete());
  EXPECT_EQ(item->GetReceivedBytes(), int64(kSize));
  EXPECT_EQ(ReadFile(path_), files.body());
  EXPECT_EQ(FilesIn(folder_), 1);
  EXPECT_TRUE(ahead_.empty()) << ::testing::PrintToString(ahead_);

  // One request, and one for the rest with the first one's cookies, agent
  // and referrer.
  std::vector<testsupport::SlowFileServer::Request> r = files.Requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].range, "");
  // The open-ended form asks for the bytes from this offset to the end. With 65536 bytes on disk
  // the header would read "bytes=65536-". It is sent to both servers, since one that ignores
  // ranges is found out by its answer.
  EXPECT_EQ(r[1].range, "bytes=" + std::to_string(at_pause) + "-");
  EXPECT_NE(r[0].cookie.find("session=s1"), std::string::npos) << r[0].cookie;
  EXPECT_EQ(r[1].cookie, r[0].cookie);
  EXPECT_EQ(r[1].user_agent, r[0].user_agent);
  EXPECT_EQ(r[0].referer.rfind(server_.Url("/"), 0), 0u) << r[0].referer;
  EXPECT_EQ(r[1].referer, r[0].referer);
  if (GetParam().ranges)
    EXPECT_EQ(lowest_after_resume, at_pause) << "it goes on from where it was";
  else
    EXPECT_LT(lowest_after_resume, at_pause) << "a fresh transfer from the start";
}

INSTANTIATE_TEST_SUITE_P(Ranges, DownloadPauseTest,
                         ::testing::Values(PauseCase{"WithRanges", true}, PauseCase{"WithoutRanges", false}),
                         [](const ::testing::TestParamInfo<PauseCase>& i) { return std::string(i.param.name); });

// When the cancel comes: with neither flag while running, with pause alone while paused, and with
// both during the transfer that follows a resume.
struct CancelCase {
  const char* name;
  bool pause, resume;
};

class DownloadCancelTest : public DownloadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(DownloadCancelTest, CancelStopsAndRemovesThePartialFile) {
  const CancelCase& c = GetParam();
  testsupport::SlowFileServer files(400 * 1024);
  path_ = folder_ + "/big.bin";
  client_->download_path = path_;
  // 0 means waiting for the first bytes, 1 that enough have come, 3 that the download was resumed
  // and 4 that it was cancelled after that. The hook acts in stages 0 and 3, so each step is taken
  // once although reports keep coming.
  int stage = 0;
  int64 resumed_at = 0;
  on_update_ = [&](CefRefPtr<CefDownloadItem> item, CefRefPtr<CefDownloadItemCallback> cb) {
    if (stage == 0 && item->GetReceivedBytes() >= 48 * 1024) {
      stage = 1;
      if (!c.pause) cb->Cancel();
    }
    // Waits for 16384 bytes beyond the paused size, so that the cancel meets a second transfer
    // that has really delivered something.
    if (stage == 3 && item->GetReceivedBytes() >= resumed_at + 16 * 1024) {
      stage = 4;
      cb->Cancel();
    }
  };
  OpenGoingTo(files.Url("/big.bin"));
  ASSERT_TRUE(RunUntil([&] { return stage > 0; }, 30000));
  CefRefPtr<CefDownloadItem> item = Item();
  if (c.pause) {
    client_->download.callback->Pause();
    // The connection must be gone and the partial file still there before the test goes on;
    // otherwise it would be cancelling a running download again.
    ASSERT_TRUE(RunUntil([&] { return files.Open() == 0 && FilesIn(folder_) == 1; }, 15000));
    if (c.resume) {
      stage = 3;
      resumed_at = item->GetReceivedBytes();
      client_->download.callback->Resume();
      ASSERT_TRUE(RunUntil([&] { return stage == 4; }, 30000));
    } else {
      client_->download.callback->Cancel();
    }
  }
  EXPECT_TRUE(item->IsCanceled());
  EXPECT_FALSE(item->IsInProgress());
  EXPECT_TRUE(RunUntil([&] { return FilesIn(folder_) == 0; }, 10000)) << FilesIn(folder_) << " files left";
  // A resume costs a second request, and a cancel must not cause one.
  EXPECT_EQ(files.Requests().size(), c.resume ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Stages, DownloadCancelTest,
                         ::testing::Values(CancelCase{"WhileRunning", false, false},
                                           CancelCase{"WhilePaused", true, false},
                                           CancelCase{"AfterResume", true, true}),
                         [](const ::testing::TestParamInfo<CancelCase>& i) { return std::string(i.param.name); });

// What reaches a message-only window of the main thread.
struct SinkCounts {
  std::atomic<int> posts{0}, timers{0};
};
SinkCounts* g_sink = nullptr;

// Counts the one posted message and the one timer the test uses, and ignores them while g_sink is
// null, so a late message after the test does no harm to counters that no longer exist.
LRESULT CALLBACK SinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_sink && msg == WM_APP + 3) ++g_sink->posts;
  if (g_sink && msg == WM_TIMER && wParam == 9) ++g_sink->timers;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The mapped check leaves out a dialog that exists but is not on screen yet. The answer is null
// while there is none, which the driver takes as "try again later".
GtkWidget* MappedSaveDialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(tops);
  return found;
}

// Drives the save dialog from a GLib timeout, which runs in any loop: once it
// is up it starts a timer and a worker's post to the main thread, and
// presses Return when both have been dispatched while it is still up.
struct SaveDialogDriver {
  HWND sink = nullptr;
  std::thread poster;
  gint64 seen_at = 0;
  int posts_at_answer = -1, timers_at_answer = -1;
  bool answered = false;
  gint64 answered_at = 0;
};

// Called about every 30 ms and does one step per call: waits for the dialog, starts the timer and
// the post, waits for both to arrive, then answers. It keeps returning G_SOURCE_CONTINUE, so the
// test must remove the source itself.
gboolean DriveSaveDialog(gpointer data) {
  auto* d = static_cast<SaveDialogDriver*>(data);
  GtkWidget* dialog = MappedSaveDialog();
  if (!dialog) return G_SOURCE_CONTINUE;
  if (d->answered) {
    // A chooser still busy with its folder may miss the key: then save.
    if (d->answered_at && g_get_monotonic_time() - d->answered_at > 5 * G_USEC_PER_SEC) {
      d->answered_at = 0;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    }
    return G_SOURCE_CONTINUE;
  }
  if (!d->seen_at) {
    d->seen_at = g_get_monotonic_time();
    SetTimer(d->sink, 9, 20, nullptr);
    // The thread gets its own copy of the handle and does not touch the driver, which the main
    // thread goes on using.
    HWND sink = d->sink;
    d->poster = std::thread([sink] { PostMessageW(sink, WM_APP + 3, 0, 0); });
    return G_SOURCE_CONTINUE;
  }
  bool both = g_sink->posts > 0 && g_sink->timers > 0;
  // Ten seconds at most. After that the dialog is answered anyway, because the test would
  // otherwise sit behind it.
  if (!both && g_get_monotonic_time() - d->seen_at < 10 * G_USEC_PER_SEC) return G_SOURCE_CONTINUE;
  // The counts are taken before the dialog is answered, so they show what was dispatched while it
  // was still up.
  d->posts_at_answer = g_sink->posts;
  d->timers_at_answer = g_sink->timers;
  d->answered = true;
  if (!both) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);  // the test fails below
    return G_SOURCE_CONTINUE;
  }
  gtk_window_present(GTK_WINDOW(dialog));
  // The key goes to the window with the X input focus, which presenting the window alone may not
  // have given it yet.
  XSetInputFocus(XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(dialog)), RevertToParent, CurrentTime);
  PressKey(XK_Return);
  d->answered_at = g_get_monotonic_time();
  return G_SOURCE_CONTINUE;
}

TEST_F(DownloadTest, SaveDialogKeepsPostedMessagesAndTimersGoing) {
  Serve(100000);
  client_->download_dialog = true;
  // The initialiser of a static local runs once per process, so running the test repeatedly does
  // not register the class twice.
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SinkProc;
    wc.lpszClassName = u"CefTestSink";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  SinkCounts counts;
  g_sink = &counts;
  SaveDialogDriver driver;
  driver.sink = CreateWindowExW(0, u"CefTestSink", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(driver.sink, nullptr);
  guint source = g_timeout_add(30, DriveSaveDialog, &driver);
  CefRefPtr<CefBrowser> b = Open(server_.Url("/links"));
  ASSERT_TRUE(WaitLoaded());
  b->GetHost()->StartDownload(server_.Url("/file.bin"));
  bool ended = RunUntil([&] {
    CefRefPtr<CefDownloadItem> item = client_->download.item;
    return item && (item->IsComplete() || item->IsCanceled());
  }, 60000);
  // The source, the thread, the timer and g_sink all refer to locals of this test. They are taken
  // down before the first assertion that can leave the function.
  g_source_remove(source);
  if (driver.poster.joinable()) driver.poster.join();
  KillTimer(driver.sink, 9);
  DestroyWindow(driver.sink);
  g_sink = nullptr;
  ASSERT_TRUE(ended);
  EXPECT_GT(driver.posts_at_answer, 0) << "the worker's post waited behind the dialog";
  EXPECT_GT(driver.timers_at_answer, 0) << "the timer waited behind the dialog";
  EXPECT_TRUE(client_->download.item->IsComplete());
  EXPECT_EQ(ReadFile(path_), body_);
}

// A form's POST reply cannot be asked for again: it is saved from its one
// request, and a pause leaves it running.
TEST_F(DownloadTest, APostReplyIsSavedFromItsOneRequestAndRunsOnWhenPaused) {
  const size_t kSize = 200 * 1024;
  testsupport::SlowFileServer files(kSize, "reply.bin");
  path_ = folder_ + "/reply.bin";
  client_->download_path = path_;
  server_.Page("/form", "<form id=f method=post action='" + files.Url("/export") +
                            "'><input name=what value=all></form>"
                            "<script>onload=function(){setTimeout(function(){f.submit()},0)}</script>");
  bool asked = false;
  int64 at_pause = 0;
  std::vector<int64> speeds_after;
  on_update_ = [&](CefRefPtr<CefDownloadItem> item, CefRefPtr<CefDownloadItemCallback> cb) {
    // This check stands before the one that sets asked, so the report that triggers the pause is
    // not counted. The collected speeds are those from after the request.
    if (asked && item->IsInProgress()) speeds_after.push_back(item->GetCurrentSpeed());
    if (!asked && item->GetReceivedBytes() >= 32 * 1024) {
      asked = true;
      at_pause = item->GetReceivedBytes();
      cb->Pause();
    }
  };
  Open(server_.Url("/form"));
  ASSERT_TRUE(RunUntil([&] { return asked; }, 30000));
  CefRefPtr<CefDownloadItem> item = Item();
  ASSERT_TRUE(RunUntil([&] { return item->IsComplete() || !item->IsInProgress(); }, 60000));
  EXPECT_TRUE(item->IsComplete());
  EXPECT_EQ(ReadFile(path_), files.body());
  std::vector<testsupport::SlowFileServer::Request> r = files.Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].method, "POST");
  EXPECT_EQ(r[0].body, "what=all");
  // The report that answers the pause, and those after it, show it moving.
  ASSERT_FALSE(speeds_after.empty());
  // One non-zero speed is enough: single reports may show 0, but a download that had really paused
  // would show nothing else.
  EXPECT_GT(*std::max_element(speeds_after.begin(), speeds_after.end()), 0);
  EXPECT_GT(item->GetReceivedBytes(), at_pause);
  EXPECT_TRUE(ahead_.empty()) << ::testing::PrintToString(ahead_);
}

// script sets the href of a link held in the variable a; the test adds the download name and
// clicks it. bytes is the content the saved file must have.
struct MadeCase {
  const char* name;
  const char* script;  // makes the link the page clicks
  const char* file;
  const char* bytes;
};

class DownloadMadeTest : public DownloadTest, public ::testing::WithParamInterface<MadeCase> {};

// Files a page's script makes are saved with their bytes.
TEST_P(DownloadMadeTest, AFileThePageMakesIsSaved) {
  const MadeCase& c = GetParam();
  path_ = folder_ + "/" + c.file;
  client_->download_path = path_;
  // The download attribute turns the click into a download with this name. No server holds the
  // file, so its bytes can come from the page alone.
  server_.Page("/make", std::string("<script>onload=function(){setTimeout(function(){var a=document.createElement('a');") +
                            c.script + "a.download='" + c.file + "';document.body.appendChild(a);a.click()},0)}</script>");
  Open(server_.Url("/make"));
  ASSERT_TRUE(RunUntil([&] { return Item() && Item()->IsComplete(); }, 20000))
      << (Item() ? "not complete" : "no download");
  EXPECT_EQ(client_->download.suggested, c.file);
  EXPECT_EQ(ReadFile(path_), c.bytes);
  EXPECT_EQ(Item()->GetReceivedBytes(), int64(strlen(c.bytes)));
}

// The blob is made of two pieces that must be joined in order, giving 14 bytes. The data address
// carries its content as base64, so the saved file must hold the 10 decoded bytes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DownloadMadeTest,
    ::testing::Values(MadeCase{"Blob", "a.href=URL.createObjectURL(new Blob(['made ','by script'],{type:'text/plain'}));",
                               "made.txt", "made by script"},
                      MadeCase{"DataUrl", "a.href='data:application/octet-stream;base64,ZGF0YSBieXRlcw==';",
                               "data.bin", "data bytes"}),
    [](const ::testing::TestParamInfo<MadeCase>& i) { return std::string(i.param.name); });

struct CloseCase {
  bool force;
};

class CloseTest : public BrowserTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, CloseBrowserEndsInOnBeforeClose) {
  server_.Page("/p", "<title>p</title>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/p"));
  ASSERT_TRUE(WaitLoaded());
  b->GetHost()->CloseBrowser(GetParam().force);
  ASSERT_TRUE(RunUntil([&] { return !client_->closed_ids.empty(); }));
  EXPECT_EQ(client_->closed_ids[0], b->GetIdentifier());
  // This comparison would also pass with "doclose" missing, as its index would be -1, so the next
  // line checks that it is there.
  EXPECT_LT(client_->IndexOf("doclose"), client_->IndexOf("beforeclose"));
  EXPECT_GE(client_->IndexOf("doclose"), 0);
}

INSTANTIATE_TEST_SUITE_P(ForceOrNot, CloseTest, ::testing::Values(CloseCase{true}, CloseCase{false}));

TEST_F(BrowserTest, OffscreenBrowserPaintsThePageIntoOnPaint) {
  server_.Page("/red",
               "<html><body style='margin:0;background:rgb(255,0,0)'>"
               "<div style='position:absolute;left:100px;top:0;width:100px;height:150px;background:rgb(0,0,255)'>"
               "</div></body></html>");
  // Has to be set before the browser is opened, because GetRenderHandler answers null until then.
  client_->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefRefPtr<CefBrowser> b = Open(server_.Url("/red"), info);
  ASSERT_TRUE(WaitLoaded());
  EXPECT_FALSE(b->GetHost()->GetWindowHandle());
  EXPECT_TRUE(b->GetHost()->IsWindowRenderingDisabled());
  auto pixel = [&](int x, int y) {
    // Rows follow each other without padding, four bytes per pixel. At width 200 the point (50,
    // 75) is pixel 15050 and starts at byte 60200.
    const unsigned char* p = &client_->frame[(size_t(y) * client_->frame_width + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};  // B, G, R, A
  };
  // The size is checked first and && stops there, so pixel is not called before a frame of the
  // full size has arrived. Red reads as 0, 0, 255, 255 because blue comes first.
  ASSERT_TRUE(RunUntil([&] {
    return client_->frame_width == 200 && client_->frame_height == 150 &&
           pixel(50, 75) == std::vector<int>({0, 0, 255, 255}) && pixel(150, 75) == std::vector<int>({255, 0, 0, 255});
  }));
}

TEST_F(BrowserTest, OffscreenBrowserTakesMouseAndKeyInput) {
  server_.Page("/input",
               "<body style='margin:0'><button id=b style='width:200px;height:50px' "
               "onclick=\"document.title='clicked'\">x</button>"
               "<input id=i style='width:200px' oninput='document.title=this.value'></body>");
  client_->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefRefPtr<CefBrowser> b = Open(server_.Url("/input"), info);
  ASSERT_TRUE(WaitLoaded());
  CefRefPtr<CefBrowserHost> host = b->GetHost();
  // Without a window nothing gives the view focus by itself, so the test says so before it sends
  // input.
  host->SendFocusEvent(true);
  CefMouseEvent at(20, 20, 0);
  host->SendMouseMoveEvent(at, false);
  // The third argument says whether the button goes up: false presses it and true releases it. The
  // page sees a click after both.
  host->SendMouseClickEvent(at, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(at, MBT_LEFT, true, 1);
  ASSERT_TRUE(RunUntil([&] { return client_->title == "clicked"; })) << client_->title;
  // Over the text field the cursor is a text cursor, as a Windows cursor.
  host->SendMouseMoveEvent(CefMouseEvent(20, 60, 0), false);
  ASSERT_TRUE(RunUntil([&] { return client_->cursor_type == CT_IBEAM; })) << client_->cursor_type;
  // The handle must be the system's shared text cursor, so a caller can pass it straight to the
  // Windows cursor functions.
  EXPECT_EQ(client_->cursor_handle, LoadCursorW(nullptr, IDC_IBEAM));
  CefMouseEvent field(20, 60, 0);
  host->SendMouseClickEvent(field, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(field, MBT_LEFT, true, 1);
  Pump(100);
  for (char16_t c : std::u16string(u"hi")) {
    CefKeyEvent e;
    e.type = KEYEVENT_RAWKEYDOWN;
    // Turns the letter into its key code: for h, 104 - 97 + 65 gives 72, which is 'H'. The CHAR
    // event below carries the letter itself in the same field.
    e.windows_key_code = c - u'a' + 'A';
    host->SendKeyEvent(e);
    e.type = KEYEVENT_CHAR;
    e.character = c;
    e.windows_key_code = c;
    host->SendKeyEvent(e);
    e.type = KEYEVENT_KEYUP;
    e.windows_key_code = c - u'a' + 'A';
    host->SendKeyEvent(e);
  }
  ASSERT_TRUE(RunUntil([&] { return client_->title == "hi"; })) << client_->title;
}

// Each frame tells what changed since the last one, in the one buffer
// the view keeps.
TEST_F(BrowserTest, OffscreenFramesReportTheDamagedRectangles) {
  server_.Page("/spot",
               "<body style='margin:0;background:rgb(255,255,255)'>"
               "<div id=d style='position:absolute;left:40px;top:30px;width:20px;height:10px;"
               "background:rgb(255,0,0)'></div><script>"
               "var on = false; setInterval(function() { on = !on;"
               " d.style.background = on ? 'rgb(0,0,255)' : 'rgb(255,0,0)'; }, 100);</script></body>");
  client_->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefRefPtr<CefBrowser> b = Open(server_.Url("/spot"), info);
  ASSERT_TRUE(WaitLoaded());
  const TestClient& c = *client_;
  // The first frame is the whole view.
  ASSERT_TRUE(RunUntil([&] { return c.paints > 0; }));
  ASSERT_EQ(c.dirty_rects[0].size(), 1u);
  // Nothing was painted before, so the whole 200 x 150 view counts as changed.
  EXPECT_EQ(c.dirty_rects[0][0], CefRect(0, 0, 200, 150));
  // Later ones, as the spot changes colour, only the spot's part.
  auto small = [](const CefRenderHandler::RectList& rects) {
    int area = 0;
    for (const CefRect& r : rects) area += r.width * r.height;
    // Small means under a quarter of the view, 7500 of 30000 pixels. The spot has 200, which
    // leaves room for an engine that rounds its rectangles outwards. An empty list does not count
    // as small.
    return !rects.empty() && area < 200 * 150 / 4;
  };
  // Lives outside the condition, so each call goes on where the last one stopped and no frame is
  // counted twice.
  size_t checked = 0;
  int small_frames = 0;
  ASSERT_TRUE(RunUntil([&] {
    for (; checked < c.dirty_rects.size(); ++checked)
      if (small(c.dirty_rects[checked])) ++small_frames;
    return small_frames >= 4;
  }));
  for (size_t i = 1; i < c.dirty_rects.size(); ++i) {
    if (!small(c.dirty_rects[i])) continue;
    for (const CefRect& r : c.dirty_rects[i]) {
      // Inside the view, and touching the spot.
      EXPECT_GE(r.x, 0);
      EXPECT_GE(r.y, 0);
      EXPECT_LE(r.x + r.width, 200);
      EXPECT_LE(r.y + r.height, 150);
      // An overlap test with the spot, which covers 40 to 60 across and 30 to 40 down. Touching is
      // enough, since the engine may report more than the exact area.
      EXPECT_TRUE(r.x < 60 && r.x + r.width > 40 && r.y < 40 && r.y + r.height > 30)
          << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
  }
  // One buffer for every frame of the view, always whole: the spot in one
  // of its colours, the page's white around it.
  for (const void* buffer : c.buffers) EXPECT_EQ(buffer, c.buffers[0]);
  auto at = [&](int x, int y) {
    const unsigned char* p = &c.frame[(size_t(y) * c.frame_width + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // The centre of the spot. It changes every 100 ms, so either colour is right; a mixture would
  // mean an incomplete frame.
  std::vector<int> spot = at(50, 35);
  EXPECT_TRUE(spot == std::vector<int>({255, 0, 0, 255}) || spot == std::vector<int>({0, 0, 255, 255}));
  EXPECT_EQ(at(10, 10), std::vector<int>({255, 255, 255, 255}));
  EXPECT_EQ(at(150, 100), std::vector<int>({255, 255, 255, 255}));
}

struct TypingCase {
  const char* name;
  // Each key: the key-down's Windows key code (0: none) and modifiers, then
  // the characters its CHAR events carry in windows_key_code.
  struct Key {
    int vk;
    int modifiers;
    std::u16string chars;
  };
  // Played in order into a text field, after which typed is what the field must have gained.
  std::vector<Key> keys;
  std::string typed;
  // What the page's keydown saw, if checked: the Windows key codes (229 for
  // the first character, which came alone, as an input method's does).
  const char* key_codes = nullptr;
};

// googletest prints a parameter through this function when it finds one, so a failure shows the
// case's name instead of the raw bytes of the struct.
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class OffscreenTypingTest : public BrowserTest, public ::testing::WithParamInterface<TypingCase> {};

// As the engine does, the text comes from the CHAR events (both character
// fields 0, the character in windows_key_code), once, whatever key went
// down before it.
TEST_P(OffscreenTypingTest, TextComesFromTheCharEventsOnce) {
  server_.Page("/field",
               "<body style='margin:0'><input id=i style='width:200px;height:40px'"
               " oninput=\"document.title = 'typed:' + this.value\""
               " onkeydown=\"window.codes = (window.codes || '') + event.keyCode + ' '\"></body>");
  client_->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefRefPtr<CefBrowser> b = Open(server_.Url("/field"), info);
  ASSERT_TRUE(WaitLoaded());
  CefRefPtr<CefBrowserHost> host = b->GetHost();
  host->SendFocusEvent(true);
  CefMouseEvent field(20, 20, 0);
  host->SendMouseClickEvent(field, MBT_LEFT, false, 1);
  host->SendMouseClickEvent(field, MBT_LEFT, true, 1);
  // The field has the focus once a character typed into it shows.
  ASSERT_TRUE(RunUntil([&] {
    if (client_->title == "typed:.") return true;
    CefKeyEvent dot;
    dot.type = KEYEVENT_CHAR;
    dot.windows_key_code = '.';
    host->SendKeyEvent(dot);
    return RunUntil([&] { return client_->title == "typed:."; }, 500);
  }));
  for (const TypingCase::Key& k : GetParam().keys) {
    CefKeyEvent e;
    e.modifiers = uint32(k.modifiers);
    // A code of 0 means no key was involved: the characters go in without a key-down before them
    // or a key-up after them.
    if (k.vk) {
      e.type = KEYEVENT_RAWKEYDOWN;
      e.windows_key_code = k.vk;
      host->SendKeyEvent(e);
    }
    for (char16_t ch : k.chars) {
      e.type = KEYEVENT_CHAR;
      e.windows_key_code = ch;
      // Both are cleared, so the text can be taken from windows_key_code alone.
      e.character = e.unmodified_character = 0;
      host->SendKeyEvent(e);
    }
    if (k.vk) {
      e.type = KEYEVENT_KEYUP;
      e.windows_key_code = k.vk;
      host->SendKeyEvent(e);
    }
  }
  std::string expected = "typed:." + GetParam().typed;
  ASSERT_TRUE(RunUntil([&] { return client_->title == expected; })) << client_->title;
  if (GetParam().key_codes) {
    // The page's keydown saw the Windows key codes.
    b->GetMainFrame()->ExecuteJavaScript("document.title = 'codes:' + window.codes", "", 0);
    ASSERT_TRUE(RunUntil([&] { return client_->title.rfind("codes:", 0) == 0; }));
    EXPECT_EQ(client_->title, std::string("codes:") + GetParam().key_codes);
    // The title is cleared so the wait that follows cannot be satisfied by an old value. The
    // script after it writes the field's text back, which the last check below builds on.
    client_->title.clear();
    b->GetMainFrame()->ExecuteJavaScript("document.title = 'typed:' + i.value", "", 0);
    ASSERT_TRUE(RunUntil([&] { return client_->title == expected; })) << client_->title;
  }
  // Nothing more arrives after it.
  CefKeyEvent end;
  end.type = KEYEVENT_CHAR;
  end.windows_key_code = '!';
  host->SendKeyEvent(end);
  ASSERT_TRUE(RunUntil([&] { return client_->title == expected + "!"; })) << client_->title;
}

// Windows reports AltGr as Ctrl and Alt together, so these two flags must not turn the characters
// into a shortcut.
const int kShift = EVENTFLAG_SHIFT_DOWN, kCaps = EVENTFLAG_CAPS_LOCK_ON,
          kAltGr = EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN;

// In "Letters" the first code is for the dot that found the focus, followed by 65 for A and 66 for
// B. In "KeyDownAlone" a key-down without characters types nothing, although its key would have a
// character of its own.
INSTANTIATE_TEST_SUITE_P(
    Keys, OffscreenTypingTest,
    ::testing::Values(TypingCase{"Letters", {{'A', 0, u"a"}, {'B', kShift, u"B"}}, "aB", "229 65 66"},
                      TypingCase{"CapsLock", {{'A', kCaps, u"A"}, {'B', kCaps | kShift, u"b"}}, "Ab"},
                      // A German layout: the key right of L types o-umlaut,
                      // Shift+2 a double quote.
                      TypingCase{"OtherLayout", {{0xC0, 0, u"\u00f6"}, {'2', kShift, u"\""}}, "\u00f6\""},
                      TypingCase{"AltGr", {{'Q', kAltGr, u"@"}, {'E', kAltGr, u"\u20ac"}}, "@\u20ac"},
                      // A dead key's character, or an input method's, comes
                      // as characters alone.
                      TypingCase{"CharactersAlone", {{0, 0, u"\u00ea"}, {0, 0, u"\u4e2d\u6587"}}, "\u00ea\u4e2d\u6587"},
                      TypingCase{"BeyondTheBasicPlane", {{0, 0, u"\U0001F600"}}, "\U0001F600"},
                      TypingCase{"Backspace", {{'A', 0, u"a"}, {'B', 0, u"b"}, {VK_BACK, 0, u"\b"}}, "a"},
                      TypingCase{"KeyDownAlone", {{VK_OEM_1, 0, u""}, {'C', 0, u"c"}}, "c"}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// B, G, R, A of the last frame at a point.
std::vector<int> FramePixel(const TestClient& c, int x, int y) {
  // Before the first frame the width is 0, so the answer is an empty list. Near finds the sizes
  // unequal and says no, which makes the pair usable in a wait.
  if (x >= c.frame_width || y >= c.frame_height) return {};
  const unsigned char* p = &c.frame[(size_t(y) * c.frame_width + x) * 4];
  return std::vector<int>{p[0], p[1], p[2], p[3]};
}

// A difference of up to 3 per channel is allowed, because blending rounds: half of 255 may come
// out as 127 or 128.
bool Near(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > 3) return false;
  return true;
}

// Half red over white gives 127 in blue and green, 255 in red and full alpha. Kept transparent,
// the same area is red 128 with alpha 128, because premultiplied colour is already scaled by its
// alpha.
struct BackgroundCase {
  bool transparent;
  std::vector<int> empty;  // where the page draws nothing
  std::vector<int> half;   // over the page's half-transparent red
};

class OffscreenBackgroundTest : public BrowserTest, public ::testing::WithParamInterface<BackgroundCase> {};

// A transparent browser's frames keep the page's alpha (premultiplied);
// otherwise the page lies on white.
TEST_P(OffscreenBackgroundTest, FramesKeepThePagesAlphaWhenTransparent) {
  server_.Page("/alpha",
               "<html><body style='margin:0'>"
               "<div style='position:absolute;left:0;top:0;width:100px;height:150px;background:rgb(0,0,255)'></div>"
               "<div style='position:absolute;left:100px;top:0;width:100px;height:50px;"
               "background:rgba(255,0,0,0.5)'></div></body></html>");
  client_->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, GetParam().transparent);
  Open(server_.Url("/alpha"), info);
  ASSERT_TRUE(WaitLoaded());
  const TestClient& c = *client_;
  // The solid blue part looks the same in both cases, so it serves as the sign that the page has
  // been painted before the other points are judged.
  ASSERT_TRUE(RunUntil([&] { return Near(FramePixel(c, 50, 75), {255, 0, 0, 255}); }))
      << ::testing::PrintToString(FramePixel(c, 50, 75));
  EXPECT_TRUE(RunUntil([&] { return Near(FramePixel(c, 150, 100), GetParam().empty); }))
      << ::testing::PrintToString(FramePixel(c, 150, 100));
  EXPECT_TRUE(Near(FramePixel(c, 150, 25), GetParam().half)) << ::testing::PrintToString(FramePixel(c, 150, 25));
}

INSTANTIATE_TEST_SUITE_P(OpaqueOrTransparent, OffscreenBackgroundTest,
                         ::testing::Values(BackgroundCase{false, {255, 255, 255, 255}, {127, 127, 255, 255}},
                                           BackgroundCase{true, {0, 0, 0, 0}, {0, 0, 128, 128}}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& info) {
                           return std::string(info.param.transparent ? "Transparent" : "Opaque");
                         });

// The deltas say the axis: a horizontal delta scrolls sideways also with
// Shift held (the caller has already turned Shift+wheel into it).
TEST_F(BrowserTest, OffscreenWheelScrollsAlongTheAxisOfItsDelta) {
  server_.Page("/wide",
               "<body style='margin:0'><div style='width:3000px;height:3000px'></div><script>"
               "onscroll=function(){if(scrollX||scrollY)document.title=scrollX+','+scrollY}</script></body>");
  client_->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefRefPtr<CefBrowser> b = Open(server_.Url("/wide"), info);
  ASSERT_TRUE(WaitLoaded());
  // The last case holds Shift with a vertical delta and must still scroll down, which shows that
  // the view does not swap the axes itself.
  struct Case {
    uint32 modifiers;
    int dx, dy;
    bool horizontal;
  } cases[] = {
      {0, 0, -120, false},
      {0, -120, 0, true},
      {EVENTFLAG_SHIFT_DOWN, -120, 0, true},
      {EVENTFLAG_SHIFT_DOWN, 0, -120, false},
  };
  CefRefPtr<CefBrowserHost> host = b->GetHost();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "modifiers " << c.modifiers << " delta " << c.dx << "," << c.dy);
    // Starts each case from the corner with a known title. The page's scroll handler ignores the
    // position (0, 0), so this reset does not overwrite "top".
    b->GetMainFrame()->ExecuteJavaScript("scrollTo(0,0);document.title='top'", "", 0);
    ASSERT_TRUE(RunUntil([&] { return client_->title == "top"; }));
    CefMouseEvent at(100, 75, c.modifiers);
    // The pointer is moved over the page first, since a wheel turn goes to what lies under it.
    host->SendMouseMoveEvent(at, false);
    host->SendMouseWheelEvent(at, c.dx, c.dy);
    ASSERT_TRUE(RunUntil([&] { return client_->title != "top"; }, 5000));
    Pump(400);  // any animation ends
    int x = -1, y = -1;
    // The title has the form "x,y"; the result 2 makes sure both numbers were read before they are
    // judged. A negative delta scrolls right or down, so the position grows.
    ASSERT_EQ(sscanf(client_->title.c_str(), "%d,%d", &x, &y), 2) << client_->title;
    if (c.horizontal) {
      EXPECT_GT(x, 0) << client_->title;
      EXPECT_EQ(y, 0) << client_->title;
    } else {
      EXPECT_EQ(x, 0) << client_->title;
      EXPECT_GT(y, 0) << client_->title;
    }
  }
}

// The point has to lie on the selected text: a right click elsewhere may drop the selection before
// the menu is made.
struct SelectionCase {
  const char* name;
  const char* body;
  const char* select;  // script that makes the selection
  int x, y;            // where the right click goes, on the selection
  const char* expected;
};

class SelectionMenuTest : public BrowserTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionMenuTest, ContextMenuTellsTheSelectedText) {
  const SelectionCase& c = GetParam();
  server_.Page("/sel", std::string("<body style='margin:0'>") + c.body + "</body>");
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/sel"));
  ASSERT_TRUE(WaitLoaded());
  // The title is set in the same script after the selection, so seeing it means the selection has
  // been made.
  b->GetMainFrame()->ExecuteJavaScript(std::string(c.select) + ";document.title='selected'", "", 0);
  ASSERT_TRUE(RunUntil([&] { return client_->title == "selected"; }));
  Pump(200);
  ClickAt(Win32GetXWindow(b->GetHost()->GetWindowHandle()), c.x, c.y, 3);
  ASSERT_TRUE(RunUntil([&] { return client_->menus == 1; }));
  EXPECT_EQ(client_->menu_selection, c.expected);
  EXPECT_TRUE(client_->menu_flags & CM_TYPEFLAG_SELECTION) << client_->menu_flags;
  ASSERT_TRUE(RunUntil(MenuShown));
  // The menu is closed here so that it does not keep its hold on the keyboard and pointer while
  // the test is taken down.
  PressKey(XK_Escape);
  EXPECT_TRUE(RunUntil([] { return !MenuShown(); }));
}

// Off-screen the right button comes through SendMouseClickEvent.
TEST_F(BrowserTest, OffscreenContextMenuTellsTheSelectedText) {
  server_.Page("/osel", "<body style='margin:0'><p id=p style='margin:0;font-size:40px'>hello world</p></body>");
  client_->windowless = true;
  // Wider than the default 200, so that the large text has room on the line.
  client_->view_width = 300;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefRefPtr<CefBrowser> b = Open(server_.Url("/osel"), info);
  ASSERT_TRUE(WaitLoaded());
  b->GetMainFrame()->ExecuteJavaScript(
      "var r=document.createRange();r.selectNodeContents(document.getElementById('p'));"
      "getSelection().removeAllRanges();getSelection().addRange(r);document.title='selected'",
      "", 0);
  ASSERT_TRUE(RunUntil([&] { return client_->title == "selected"; }));
  CefRefPtr<CefBrowserHost> host = b->GetHost();
  CefMouseEvent at(40, 20, 0);
  host->SendMouseMoveEvent(at, false);
  host->SendMouseClickEvent(at, MBT_RIGHT, false, 1);
  host->SendMouseClickEvent(at, MBT_RIGHT, true, 1);
  ASSERT_TRUE(RunUntil([&] { return client_->menus == 1; }));
  EXPECT_EQ(client_->menu_selection, "hello world");
  EXPECT_TRUE(client_->menu_flags & CM_TYPEFLAG_SELECTION) << client_->menu_flags;
  // The menu's data has been checked by now. Whether a menu appears on screen without a window is
  // left open, and one that does is closed.
  if (RunUntil(MenuShown, 2000)) {
    PressKey(XK_Escape);
    EXPECT_TRUE(RunUntil([] { return !MenuShown(); }));
  }
}

// The two fields select by index within "one two three": 4 to 7 is "two" and 8 to 13 is "three".
// The last case puts the selection into a frame's own document, where the main document's
// selection would be empty.
INSTANTIATE_TEST_SUITE_P(
    Places, SelectionMenuTest,
    ::testing::Values(
        SelectionCase{"Text", "<p id=p style='margin:0;font-size:40px'>hello world</p>",
                      "var r=document.createRange();r.selectNodeContents(document.getElementById('p'));"
                      "getSelection().removeAllRanges();getSelection().addRange(r)",
                      40, 20, "hello world"},
        SelectionCase{"TextArea",
                      "<textarea id=t style='margin:0;border:0;padding:0;width:280px;height:100px;"
                      "font:30px monospace'>one two three</textarea>",
                      "var t=document.getElementById('t');t.focus();t.setSelectionRange(4,7)", 100, 15, "two"},
        SelectionCase{"Input",
                      "<input id=t style='margin:0;border:0;padding:0;width:280px;font:30px monospace' "
                      "value='one two three'>",
                      "var t=document.getElementById('t');t.focus();t.setSelectionRange(8,13)", 200, 15, "three"},
        SelectionCase{"Frame",
                      "<iframe srcdoc=\"<body style='margin:0'><p id=p style='margin:0;font-size:40px'>inner "
                      "text</p></body>\" style='border:0;width:300px;height:100px'></iframe>"
                      "<script>onload=function(){document.title='framed'}</script>",
                      "var w=frames[0],d=w.document,r=d.createRange();r.selectNodeContents(d.getElementById('p'));"
                      "w.focus();w.getSelection().removeAllRanges();w.getSelection().addRange(r)",
                      40, 20, "inner text"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// The inspector of a page big enough to hold it docked still goes into the
// window it is given, each time it is shown, and leaves the page its height.
TEST_F(BrowserTest, DevToolsOpenAsABrowserInTheGivenWindow) {
  server_.Page("/inspected", "<title>inspected</title>");
  // The window leaves room around the 800 x 600 page, so a docked inspector would show as a page
  // that is less high than 600.
  main_ = CreateLayerWindow(900, 700);
  CefWindowInfo page_info;
  page_info.SetAsChild(main_, RECT{0, 0, 800, 600});
  CefRefPtr<CefBrowser> b = Open(server_.Url("/inspected"), page_info);
  ASSERT_TRUE(WaitLoaded());
  // Asks the page itself for its inner height through the title. The title is cleared afterwards,
  // so a second call waits for a new answer instead of finding the old one.
  auto page_height = [&] {
    b->GetMainFrame()->ExecuteJavaScript("document.title='h'+innerHeight", "", 0);
    EXPECT_TRUE(RunUntil([&] { return client_->title.rfind("h", 0) == 0; }));
    std::string h = client_->title;
    client_->title.clear();
    return h;
  };
  EXPECT_EQ(page_height(), "h600");
  HWND tools_window = CreateLayerWindow(500, 400);
  CefRefPtr<TestClient> tools_client = new TestClient;
  // Two rounds, because showing the inspector again after it was closed has to make a new browser
  // in the same window and not revive the old one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    size_t before = tools_client->browsers.size();
    CefWindowInfo info;
    info.SetAsChild(tools_window, RECT{0, 0, 500, 400});
    b->GetHost()->ShowDevTools(info, tools_client.get(), CefBrowserSettings(), CefPoint(0, 0));
    ASSERT_TRUE(RunUntil([&] { return tools_client->browsers.size() == before + 1; }));
    CefRefPtr<CefBrowser> tools = tools_client->browsers[before];
    EXPECT_NE(tools->GetIdentifier(), b->GetIdentifier());
    HWND tools_view = tools->GetHost()->GetWindowHandle();
    EXPECT_EQ(GetParent(tools_view), tools_window);
    XWindowAttributes attrs{};
    // The size and the map state are read again on each try, since the window is shown and sized
    // step by step.
    ASSERT_TRUE(RunUntil([&] {
      XGetWindowAttributes(XDisplay(), Win32GetXWindow(tools_view), &attrs);
      return attrs.map_state == IsViewable && attrs.width == 500 && attrs.height == 400;
    })) << attrs.map_state << " " << attrs.width << "x" << attrs.height;
    // The inspector is not docked inside the page's own view.
    GdkWindow* page_gdk = gdk_x11_window_lookup_for_display(gdk_display_get_default(),
                                                            Win32GetXWindow(b->GetHost()->GetWindowHandle()));
    GdkWindow* tools_gdk = gdk_x11_window_lookup_for_display(gdk_display_get_default(), Win32GetXWindow(tools_view));
    ASSERT_TRUE(page_gdk && tools_gdk);
    gpointer page_widget = nullptr, tools_widget = nullptr;
    // GTK stores the owning widget as the user data of its GDK window, which leads from the X
    // window back to the widget. The widgets then show whether one sits inside the other.
    gdk_window_get_user_data(page_gdk, &page_widget);
    gdk_window_get_user_data(tools_gdk, &tools_widget);
    ASSERT_TRUE(page_widget && tools_widget);
    EXPECT_FALSE(gtk_widget_is_ancestor(GTK_WIDGET(tools_widget), GTK_WIDGET(page_widget)));
    GtkAllocation page_alloc{};
    gtk_widget_get_allocation(GTK_WIDGET(page_widget), &page_alloc);
    EXPECT_EQ(page_alloc.height, 600);
    for (auto& earlier : tools_client->browsers) {
      if (earlier != tools) EXPECT_NE(earlier->GetIdentifier(), tools->GetIdentifier());
    }
    // Closed by the inspected browser, or as a browser of its own.
    if (round == 0)
      b->GetHost()->CloseDevTools();
    else
      tools->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(RunUntil([&] {
      // Exactly one close report for this browser, whichever way it was closed. The loop thus goes
      // on with no inspector left open, and the fixture needs to know nothing of tools_client.
      return std::count(tools_client->closed_ids.begin(), tools_client->closed_ids.end(), tools->GetIdentifier()) == 1;
    }));
  }
  DestroyWindow(tools_window);
}

// A link to a download leaves the address where it is: only a navigation
// that commits, or one within the document, changes it.
TEST_F(DownloadTest, ClickedDownloadLinkLeavesTheAddress) {
  Serve(50000);
  server_.Page("/linkpage", "<title>links</title><body style='margin:0'>"
                            "<a href='/file.bin' style='display:block;width:300px;height:200px'>get</a></body>");
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/linkpage"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(WaitLoaded());
  ASSERT_TRUE(RunUntil([&] { return client_->title == "links"; }));
  ClickAt(Win32GetXWindow(b->GetHost()->GetWindowHandle()), 100, 100);
  ASSERT_TRUE(RunUntil([&] { return Item() && Item()->IsComplete(); }, 60000))
      << ::testing::PrintToString(client_->log);
  // Let WebKit end the navigation that became the download.
  ASSERT_TRUE(RunUntil([&] { return !b->IsLoading() && client_->IndexOf("loaded") >= 0; }));
  server_.Page("/after", "<title>after</title>");
  b->GetMainFrame()->LoadURL(server_.Url("/after"));
  ASSERT_TRUE(RunUntil([&] { return client_->title == "after" && client_->load_ends >= 2; }))
      << ::testing::PrintToString(client_->log);
  // The download's address would stand between these two had it been reported. The second page is
  // loaded to give the list a definite end.
  EXPECT_EQ(client_->addresses, (std::vector<std::string>{server_.Url("/linkpage"), server_.Url("/after")}));
  EXPECT_EQ(client_->title, "after");
}

// then is a path on the test server, compared with the second address the browser reports.
struct AddressCase {
  const char* name;
  const char* script;  // run by the page once it has loaded
  const char* then;    // the address it ends at, after the page's own
};

class AddressTest : public BrowserTest, public ::testing::WithParamInterface<AddressCase> {};

// Navigations that commit, fragment changes and pushState report the new
// address, once each.
TEST_P(AddressTest, NavigationReportsItsAddress) {
  const AddressCase& c = GetParam();
  server_.Page("/start", std::string("<title>start</title><a id=l href='/next'>next</a>"
                                     "<script>onload=function(){setTimeout(function(){") +
                             c.script + "},0)}</script>");
  server_.Page("/next", "<title>next</title>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/start"));
  ASSERT_TRUE(b);
  std::vector<std::string> expected{server_.Url("/start"), server_.Url(c.then)};
  // Two entries are awaited and the browser must be idle, so that a navigation still in progress
  // is not overtaken by the last load below.
  ASSERT_TRUE(RunUntil([&] { return client_->addresses.size() >= 2 && !b->IsLoading(); }))
      << ::testing::PrintToString(client_->log);
  EXPECT_EQ(b->GetMainFrame()->GetURL().ToString(), server_.Url(c.then));
  // A last load closes the list: nothing else came in between.
  server_.Page("/end", "<title>end</title>");
  b->GetMainFrame()->LoadURL(server_.Url("/end"));
  expected.push_back(server_.Url("/end"));
  ASSERT_TRUE(RunUntil([&] { return client_->address == server_.Url("/end") && !b->IsLoading(); }))
      << ::testing::PrintToString(client_->addresses);
  // The whole list is compared, so a repeated or an extra address fails as well as a missing one.
  EXPECT_EQ(client_->addresses, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AddressTest,
    ::testing::Values(AddressCase{"Link", "document.getElementById('l').click()", "/next"},
                      AddressCase{"Fragment", "location.hash='part'", "/start#part"},
                      AddressCase{"PushState", "history.pushState({}, '', '/pushed')", "/pushed"}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

struct UnsafePortCase {
  const char* name;
  bool real_click;  // else the page's own script follows the link
};

class UnsafePortTest : public BrowserTest, public ::testing::WithParamInterface<UnsafePortCase> {};

// A link to a port browsers refuse is a load error of its own, and the error
// page the client writes shows under that address.
TEST_P(UnsafePortTest, LinkToAnUnsafePortIsALoadError) {
  // Port 1 is on the list of ports that browsers refuse to open, so the error comes without a
  // connection attempt being needed.
  std::string url = "http://127.0.0.1:1/blocked";
  // The script follows the link from a timer after onload. With a real click the page carries no
  // script, and the test presses the button itself.
  std::string follow = GetParam().real_click
                           ? ""
                           : "<script>onload=function(){setTimeout(function(){"
                             "document.getElementById('l').click()},0)}</script>";
  server_.Page("/start", "<title>start</title><body style='margin:0'><a id=l href='" + url +
                             "' style='display:block;width:300px;height:200px'>go</a>" + follow);
  client_->error_page = "<title>error page</title>blocked";
  CefRefPtr<CefBrowser> b = OpenInWindow(server_.Url("/start"));
  ASSERT_TRUE(b);
  ASSERT_TRUE(WaitLoaded());
  if (GetParam().real_click) {
    // The title shows that the page is in place before the click goes to a screen position inside
    // the link.
    ASSERT_TRUE(RunUntil([&] { return client_->title == "start"; }));
    ClickAt(Win32GetXWindow(b->GetHost()->GetWindowHandle()), 100, 100);
  }
  ASSERT_TRUE(RunUntil([&] { return client_->title == "error page"; })) << ::testing::PrintToString(client_->log);
  const TestClient& c = *client_;
  EXPECT_EQ(c.last_error, ERR_UNSAFE_PORT);
  int error = c.IndexOf("error:-312:" + url);
  ASSERT_GE(error, 0) << ::testing::PrintToString(c.log);
  // Guards the next line: without an entry after the error, reading it would run past the end of
  // the log.
  ASSERT_LT(size_t(error + 1), c.log.size());
  EXPECT_EQ(c.log[error + 1], "end:0") << ::testing::PrintToString(c.log);
  // The error page is written under the refused address, so the address the client reports must
  // change to it although nothing was loaded from there.
  ASSERT_TRUE(RunUntil([&] { return client_->address == url; })) << ::testing::PrintToString(client_->addresses);
  EXPECT_EQ(b->GetMainFrame()->GetURL().ToString(), url);
}

INSTANTIATE_TEST_SUITE_P(Follow, UnsafePortTest,
                         ::testing::Values(UnsafePortCase{"ByScript", false}, UnsafePortCase{"ByClick", true}),
                         [](const ::testing::TestParamInfo<UnsafePortCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(BrowserTest, HistoryAndZoom) {
  server_.Page("/one", "<title>one</title>");
  server_.Page("/two", "<title>two</title>");
  CefRefPtr<CefBrowser> b = Open(server_.Url("/one"));
  ASSERT_TRUE(WaitLoaded(1));
  // The first page is the start of the history, so there is nothing before it.
  EXPECT_FALSE(b->CanGoBack());
  b->GetMainFrame()->LoadURL(server_.Url("/two"));
  ASSERT_TRUE(RunUntil([&] { return client_->title == "two" && client_->load_ends == 2; }));
  EXPECT_TRUE(b->CanGoBack());
  b->GoBack();
  // Going forward becomes possible once the step back has been made, so waiting for both avoids
  // judging a half-finished navigation.
  ASSERT_TRUE(RunUntil([&] { return client_->address == server_.Url("/one") && b->CanGoForward(); }));
  EXPECT_TRUE(RunUntil([&] { return client_->title == "one"; })) << ::testing::PrintToString(client_->log);
  b->GetHost()->SetZoomLevel(1.0);
  // Zoom levels are floating-point numbers, so the value read back is compared with a small
  // tolerance.
  EXPECT_NEAR(b->GetHost()->GetZoomLevel(), 1.0, 1e-9);
}

}  // namespace

// GTK starts first, since the tests and the layer use its display, and both initialisers take
// their own options out of argv. googletest owns the environment object from here on and runs its
// SetUp inside RUN_ALL_TESTS, so the engine starts there and not in main.
int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new EngineEnvironment);
  return RUN_ALL_TESTS();
}

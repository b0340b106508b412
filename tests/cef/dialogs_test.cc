// The engine's own menu items and page dialogs in the application's locale
// ("zh-CN"), with real pages on 127.0.0.1 and real X input under Xvfb.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <string>
#include <vector>

#include "http_server.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/wrapper/cef_closure_task.h"
#include <windows.h>
#include "win32/gtk_bridge.h"
#include "engine_test_support.h"

namespace {

using enginetest::ClickAt;
using enginetest::PressKey;
using enginetest::XDisplay;

// The main loop and the Windows layer's queue, as the program's loop takes
// them, until done() holds.
bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
  // The deadline is kept in microseconds of the monotonic clock, so 20000 ms becomes 20,000,000.
  // The cast to gint64 comes before the multiplication, since an int would overflow above about
  // 2,147,483 ms.
  gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    // FALSE makes the iteration non-blocking. A blocking one could sleep past the deadline, or
    // leave queued Windows messages waiting for a GLib event.
    bool busy = g_main_context_iteration(nullptr, FALSE);
    MSG msg;
    // The Windows queue is emptied completely on each pass. enginetest::RunUntil iterates only the
    // GLib context, so a wait for a posted message needs this version.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      busy = true;
      DispatchMessageW(&msg);
    }
    // Sleeps 2 ms only when neither the GLib context nor the message queue had work, so a busy
    // loop runs at full speed and an idle one does not spin.
    if (!busy) g_usleep(2000);
  }
  return true;
}

class TestApp : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> line) override {
    // The type is empty for the browser process, so both switches are added there and other
    // process types keep their command lines.
    if (!type.empty()) return;
    line->AppendSwitch("no-proxy-server");
    line->AppendSwitch("disable-gpu");
  }
  IMPLEMENT_REFCOUNTING(TestApp);
};

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    CefSettings settings;
    // CefString wraps the settings field here, so the assignment writes into settings itself.
    // Every expected Chinese label and title below depends on this value.
    CefString(&settings.locale) = "zh-CN";
    CefString(&settings.web_extension_dir) = CEF_TEST_WEBEXT_DIR;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, new TestApp, nullptr));
  }
  // Runs once, after the last test, when each fixture's TearDown has already closed its browsers.
  void TearDown() override { CefShutdown(); }
};

// Records what the engine reports so that the tests can poll it from RunUntil. It answers for all
// four handler interfaces itself, and each test gets a new one, so its counters start from zero.
class Client : public CefClient,
               public CefLifeSpanHandler,
               public CefLoadHandler,
               public CefDisplayHandler,
               public CefContextMenuHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browsers.push_back(b); }
  // Keeps the identifier and leaves the browser in `browsers`, so the sizes of the two vectors
  // show whether every browser has closed.
  void OnBeforeClose(CefRefPtr<CefBrowser> b) override { closed.push_back(b->GetIdentifier()); }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { ++load_ends; }
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& t) override { title = t.ToString(); }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage> m) override {
    // Only "pong" is counted. The leave-page test compares this count before and after its "ping"
    // to know that the renderer has answered.
    if (m->GetName() == u"pong") ++pongs;
    return true;
  }

  void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                           CefRefPtr<CefMenuModel> model) override {
    // The engine's labels are copied before Forward is renamed, so `labels` holds "前进(&F)" while
    // the menu on the screen shows "Mine". An editable field's menu has no Forward item, so
    // GetIndexOf is negative there and nothing is renamed.
    labels.clear();
    for (int i = 0; i < model->GetCount(); ++i)
      if (model->GetTypeAt(i) != MENUITEMTYPE_SEPARATOR) labels.push_back(model->GetLabelAt(i).ToString16());
    // The client's own label wins over the engine's.
    if (model->GetIndexOf(MENU_ID_FORWARD) >= 0) model->SetLabel(MENU_ID_FORWARD, u"Mine");
    // Counted last, so a test that sees menus == 1 can rely on `labels` being complete.
    ++menus;
  }

  std::vector<CefRefPtr<CefBrowser>> browsers;
  std::vector<int> closed;
  int load_ends = 0, menus = 0, pongs = 0;
  std::string title;
  std::vector<std::u16string> labels;
  IMPLEMENT_REFCOUNTING(Client);
};

// Number of WM_USER + 7 messages that reached MainProc. It is shared by all cases of the binary,
// so a test must reset it before posting.
int g_posted = 0;

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 7) ++g_posted;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND CreateLayerWindow() {
  static bool registered = false;
  // A window class can be registered only once under a name in a process, while every test creates
  // a window of this class.
  if (!registered) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = u"CefDialogTestMain";
    RegisterClassExW(&wc);
    registered = true;
  }
  HWND hwnd = CreateWindowExW(0, u"CefDialogTestMain", u"test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400,
                              300, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

// A mapped top-level X window that says it belongs to `owner`, and where it
// lies in the stacking order of the root's children (-1: none).
struct Found {
  Window window = 0;
  // Indexes into the root's children, which X lists from bottom to top, so the larger index is the
  // window lying higher.
  int stack = -1, owner_stack = -1;
  std::string title;
};

// Walks the direct children of the root window once, noting the owner's index and the window whose
// WM_TRANSIENT_FOR names the owner. With several such windows the topmost one is returned, because
// later matches overwrite earlier ones.
Found FindTransientFor(Window owner) {
  Found f;
  Display* d = XDisplay();
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return f;
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  for (unsigned i = 0; i < n; ++i) {
    // Must come before the checks below: the owner is not transient for itself, so they would skip
    // it and its index would stay -1.
    if (children[i] == owner) f.owner_stack = int(i);
    XWindowAttributes attrs;
    // A dialog that exists but is not yet viewable does not count, so callers can poll this
    // function until the window is really on the screen.
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    Window for_window = 0;
    if (!XGetTransientForHint(d, children[i], &for_window) || for_window != owner) continue;
    f.window = children[i];
    f.stack = int(i);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // The length of 1024 is in 32-bit units, so up to 4096 bytes of title are read. For a UTF-8
    // string `items` counts bytes, not characters.
    if (XGetWindowProperty(d, children[i], net_name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data) {
      f.title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
  }
  if (children) XFree(children);
  return f;
}

// Looks through GTK's own list of top-levels, so it finds a dialog as soon as GTK has mapped it.
// FindTransientFor asks the X server instead, which may learn of the window a little later.
GtkWidget* ShownMessageDialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  // Frees only the list; the widgets in it still belong to GTK.
  g_list_free(tops);
  return found;
}

std::vector<std::string> ButtonLabels(GtkWidget* dialog) {
  std::vector<std::string> labels;
  // The order is fixed as OK, then Cancel, whatever the layout of the dialog. A response without a
  // button is skipped, so an alert gives one label.
  for (int response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL})
    if (GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response))
      labels.push_back(gtk_button_get_label(GTK_BUTTON(b)));
  return labels;
}

// Clicks the dialog's button for `response` with real input.
void ClickButton(GtkWidget* dialog, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  // A failed ASSERT returns from this helper only; the calling test carries on to its next check.
  ASSERT_TRUE(button);
  int x = 0, y = 0;
  // Gives the button's top-left corner in dialog coordinates, and half its size is added to reach
  // the centre. A button of 100 by 30 at (50, 80) is clicked at (100, 95).
  gtk_widget_translate_coordinates(button, dialog, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(button, &a);
  ClickAt(GDK_WINDOW_XID(gtk_widget_get_window(dialog)), x + a.width / 2, y + a.height / 2, 1);
}

// The labels of the menu on the screen.
std::vector<std::string> ShownMenuLabels() {
  std::vector<std::string> labels;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    GtkWidget* w = GTK_WIDGET(l->data);
    // GTK puts a GtkMenu inside a popup top-level window of its own, so the menu is looked for as
    // the child of a mapped top-level.
    GtkWidget* child = GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
    if (!child || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(w)) continue;
    GList* items = gtk_container_get_children(GTK_CONTAINER(child));
    for (GList* i = items; i; i = i->next)
      if (GTK_IS_MENU_ITEM(i->data) && !GTK_IS_SEPARATOR_MENU_ITEM(i->data) && gtk_widget_get_visible(GTK_WIDGET(i->data)))
        labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
    g_list_free(items);
  }
  g_list_free(tops);
  return labels;
}

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client_ = new Client;
    main_ = CreateLayerWindow();
  }
  void TearDown() override {
    // The forced close does not let a page's beforeunload handler ask, which would leave the wait
    // below without an answer.
    for (auto& b : client_->browsers) b->GetHost()->CloseBrowser(true);
    // A browser that the test itself closed is already in `closed`, so it is counted. The parent
    // window is destroyed only after this wait, since the browsers are its children.
    RunUntil([&] { return client_->closed.size() >= client_->browsers.size(); }, 5000);
    DestroyWindow(main_);
  }

  CefRefPtr<CefBrowser> Open(const std::string& path) {
    CefWindowInfo info;
    // The browser covers 300 by 200 pixels of the main window, so click points in the tests must
    // stay inside that area.
    info.SetAsChild(main_, RECT{10, 10, 310, 210});
    // EXPECT is used because ASSERT cannot return from a function with a result. Callers must
    // therefore check the returned browser, which is null if none was created.
    EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client_.get(), server_.Url(path), CefBrowserSettings(), nullptr));
    EXPECT_TRUE(RunUntil([&] { return !client_->browsers.empty() && client_->load_ends > 0; }));
    return client_->browsers.empty() ? nullptr : client_->browsers[0];
  }
  Window MainX() { return Win32GetXWindow(main_); }

  testsupport::HttpServer server_;
  CefRefPtr<Client> client_;
  HWND main_ = nullptr;
};

// One right-click and the labels expected at both stages: in the model before the client's change,
// and in the GTK menu afterwards.
struct MenuCase {
  const char* name;
  int x, y;  // where the page is right-clicked
  std::vector<std::u16string> model;  // the engine's labels the client gets
  std::vector<std::string> shown;     // what the menu shows
};

// Found by GoogleTest through argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuLabelTest : public LocaleTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuLabelTest, EngineItemsAreInTheLocaleBeforeTheClientRelabels) {
  // The page must be registered before Open, which requests it at once. The input covers x 0 to
  // 200 and y 0 to 40, so (20, 20) hits it and (150, 150) falls outside.
  server_.Page("/menu",
               "<body style='margin:0' onload=\"document.title='ready'\">"
               "<input id=i style='position:absolute;left:0;top:0;width:200px;height:40px'>"
               "<p style='position:absolute;left:0;top:100px'>page</p></body>");
  CefRefPtr<CefBrowser> b = Open("/menu");
  ASSERT_TRUE(b);
  ASSERT_TRUE(RunUntil([&] { return client_->title == "ready"; }));
  Window view = Win32GetXWindow(b->GetHost()->GetWindowHandle());
  ClickAt(view, GetParam().x, GetParam().y, 3);
  ASSERT_TRUE(RunUntil([&] { return client_->menus == 1; }));
  EXPECT_EQ(client_->labels, GetParam().model);
  // The client is called before the menu is shown, so the widgets need a wait of their own.
  ASSERT_TRUE(RunUntil([] { return !ShownMenuLabels().empty(); }));
  EXPECT_EQ(ShownMenuLabels(), GetParam().shown);
  // The menu is dismissed within the test, so TearDown does not close the browser with a menu
  // still open.
  PressKey(XK_Escape);
  ASSERT_TRUE(RunUntil([] { return ShownMenuLabels().empty(); }));
}

// The same item is written with "&" before its mnemonic in the model and with "_" in GTK, as in
// "返回(&B)" and "返回(_B)".
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuLabelTest,
    ::testing::Values(
        MenuCase{"Page", 150, 150, {u"返回(&B)", u"前进(&F)", u"打印(&P)...", u"查看网页源代码(&V)"},
                 {"返回(_B)", "Mine", "打印(_P)...", "查看网页源代码(_V)"}},
        MenuCase{"Editable", 20, 20,
                 {u"撤消(&U)", u"重做(&R)", u"剪切(&T)", u"复制(&C)", u"粘贴(&P)", u"删除(&D)", u"全选(&A)"},
                 {"撤消(_U)", "重做(_R)", "剪切(_T)", "复制(_C)", "粘贴(_P)", "删除(_D)", "全选(_A)"}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// How a case answers the dialog.
enum class Answer { kReturnKey, kClickOk, kClickCancel, kTypeXAndReturn };

// One dialog call and the answer given to it. The title shows the script's result as text, so a
// cancelled prompt gives "answer:null" and an alert "answer:undefined".
struct DialogCase {
  const char* name;
  const char* script;  // run from a timer by the page; its result becomes the title
  std::vector<std::string> buttons;
  Answer answer;
  const char* title;  // the page's title after the answer
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class PageDialogTest : public LocaleTest, public ::testing::WithParamInterface<DialogCase> {};

// The page's own timer opens the dialog: a native window above the
// browser's top-level, buttons in the locale, answered with real input,
// and the main loop keeps running while it is up.
TEST_P(PageDialogTest, ShowsANativeDialogInTheLocaleAndTellsThePageTheAnswer) {
  const DialogCase& c = GetParam();
  // The timer lets the page finish loading first. A dialog opened while the page is parsed would
  // hold back the load end that Open waits for. For ConfirmOk the timer runs: var r =
  // confirm('sure?'); document.title = 'answer:' + r;
  server_.Page("/dialog", std::string("<body><script>setTimeout(function(){ var r = ") + c.script +
                              "; document.title = 'answer:' + r; }, 50);</script></body>");
  CefRefPtr<CefBrowser> b = Open("/dialog");
  ASSERT_TRUE(b);
  GtkWidget* dialog = nullptr;
  // The assignment inside the condition keeps the pointer from the poll that succeeded.
  ASSERT_TRUE(RunUntil([&] { return (dialog = ShownMessageDialog()) != nullptr; }));
  Found x;
  ASSERT_TRUE(RunUntil([&] { return (x = FindTransientFor(MainX())).window != 0; }));
  EXPECT_EQ(x.window, GDK_WINDOW_XID(gtk_widget_get_window(dialog)));
  EXPECT_GT(x.stack, x.owner_stack);  // above the browser's window
  EXPECT_EQ(x.title, "网址为“http://127.0.0.1:" + std::to_string(server_.port()) + "”的网页显示：");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(ButtonLabels(dialog), c.buttons);
  // The script is still stopped inside the dialog call, so the title cannot have been set yet.
  EXPECT_EQ(client_->title.rfind("answer:", 0), std::string::npos);

  // Not a nested loop: a task and a posted message run from the loop the
  // test itself runs.
  int depth = -1;
  // g_main_depth() is 1 in a callback dispatched by the test's own loop and would be 2 inside a
  // nested one. The initial -1 marks a task that has not run.
  CefPostTask(TID_UI, base::Bind([](int* out) { *out = g_main_depth(); }, &depth));
  g_posted = 0;
  PostMessageW(main_, WM_USER + 7, 0, 0);
  ASSERT_TRUE(RunUntil([&] { return depth >= 0 && g_posted == 1; })) << depth << " " << g_posted;
  EXPECT_EQ(depth, 1);

  // Keys go to the dialog once it has the focus.
  ASSERT_TRUE(RunUntil([&] { return gtk_window_has_toplevel_focus(GTK_WINDOW(dialog)); }));
  switch (c.answer) {
    case Answer::kReturnKey: PressKey(XK_Return); break;
    case Answer::kClickOk: ClickButton(dialog, GTK_RESPONSE_OK); break;
    case Answer::kClickCancel: ClickButton(dialog, GTK_RESPONSE_CANCEL); break;
    // The typed x takes the place of the default text "abc", so the page gets "x".
    case Answer::kTypeXAndReturn:
      PressKey(XK_x);
      PressKey(XK_Return);
      break;
  }
  // The exact title proves that the script resumed with the right value, not merely that the
  // dialog closed.
  ASSERT_TRUE(RunUntil([&] { return client_->title == c.title; })) << client_->title;
  EXPECT_FALSE(ShownMessageDialog());
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, PageDialogTest,
    ::testing::Values(DialogCase{"Alert", "alert('hi')", {"确定(_O)"}, Answer::kReturnKey, "answer:undefined"},
                      DialogCase{"ConfirmOk", "confirm('sure?')", {"确定(_O)", "取消(_C)"}, Answer::kClickOk,
                                 "answer:true"},
                      DialogCase{"ConfirmCancel", "confirm('sure?')", {"确定(_O)", "取消(_C)"},
                                 Answer::kClickCancel, "answer:false"},
                      DialogCase{"PromptTyped", "prompt('name?', 'abc')", {"确定(_O)", "取消(_C)"},
                                 Answer::kTypeXAndReturn, "answer:x"},
                      DialogCase{"PromptCancelled", "prompt('name?', 'abc')", {"确定(_O)", "取消(_C)"},
                                 Answer::kClickCancel, "answer:null"}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// A browser closed while its page's dialog is up takes the dialog with it.
TEST_F(LocaleTest, DialogGoesWithItsBrowser) {
  server_.Page("/alert", "<body><script>setTimeout(function(){ alert('bye'); }, 50);</script></body>");
  CefRefPtr<CefBrowser> b = Open("/alert");
  ASSERT_TRUE(b);
  ASSERT_TRUE(RunUntil([] { return ShownMessageDialog() != nullptr; }));
  // The alert is never answered, so the page's script is still blocked when the forced close
  // arrives.
  b->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(RunUntil([&] { return client_->closed.size() == 1; }));
  ASSERT_TRUE(RunUntil([] { return ShownMessageDialog() == nullptr; }));
  // Checks the X server's side too: no viewable window may still name the main window as its
  // owner.
  EXPECT_EQ(FindTransientFor(MainX()).window, 0u);
}

// Closing a page that asks before it goes: the question is a native dialog
// in the locale; staying keeps the browser, leaving closes it.
TEST_F(LocaleTest, LeavePageQuestionOnCloseIsANativeDialog) {
  server_.Page("/leave",
               "<body style='margin:0;height:100%' onclick=\"document.title='touched'\"><script>"
               "window.onbeforeunload = function(e) { e.preventDefault(); e.returnValue = 'x'; return 'x'; };"
               "</script></body>");
  CefRefPtr<CefBrowser> b = Open("/leave");
  ASSERT_TRUE(b);
  // Pages get the question only once the user has dealt with them.
  Window view = Win32GetXWindow(b->GetHost()->GetWindowHandle());
  // A click may come too early to reach the page, so it is repeated every 700 ms until the title
  // shows that the page handled one.
  ASSERT_TRUE(RunUntil([&] {
    if (client_->title == "touched") return true;
    ClickAt(view, 100, 100, 1);
    return RunUntil([&] { return client_->title == "touched"; }, 700);
  }));

  // The order matters: Cancel must leave the browser alive for the second round, and OK then
  // closes it.
  for (int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
    SCOPED_TRACE(response);
    // Passing false lets the page's beforeunload handler raise the question.
    b->GetHost()->CloseBrowser(false);
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (dialog = ShownMessageDialog()) != nullptr; }));
    Found x;
    ASSERT_TRUE(RunUntil([&] { return (x = FindTransientFor(MainX())).window != 0; }));
    EXPECT_EQ(x.title, "确认离开");
    // OK stands for leaving and Cancel for staying, which matches the order in which ButtonLabels
    // collects them.
    EXPECT_EQ(ButtonLabels(dialog), (std::vector<std::string>{"离开此页(_L)", "留在此页(_S)"}));
    EXPECT_TRUE(client_->closed.empty());  // staying kept it
    ClickButton(dialog, response);
    ASSERT_TRUE(RunUntil([] { return !ShownMessageDialog(); }));
    if (response == GTK_RESPONSE_CANCEL) {
      // The page's refusal travels back before its answer to a later message.
      int pongs = client_->pongs;
      // Waiting for the pong makes sure the first close attempt is settled before the next round
      // calls CloseBrowser again.
      ASSERT_TRUE(b->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("ping")));
      ASSERT_TRUE(RunUntil([&] { return client_->pongs > pongs; }));
    }
  }
  ASSERT_TRUE(RunUntil([&] { return client_->closed.size() == 1; }));
}

}  // namespace

int main(int argc, char** argv) {
  setlocale(LC_ALL, "");
  // GTK comes first: it opens the display that XDisplay() uses and takes its own options out of
  // argv before GoogleTest reads the rest.
  gtk_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  // GoogleTest owns the environment and deletes it. Its SetUp starts the engine inside
  // RUN_ALL_TESTS, before the first test.
  testing::AddGlobalTestEnvironment(new EngineEnvironment);
  return RUN_ALL_TESTS();
}

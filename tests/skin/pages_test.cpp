// The offline pages in a real WebKitGTK view: the start page shows its
// example cards, the popup example opens its child page with window.open,
// and outside this browser the examples say that the page API is missing
// instead of failing.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

const std::string kPages = PAGES_BIN_DIR;

// Runs the GTK main loop until done() holds or ms milliseconds have passed. WebKit reports loads
// and script results through this loop, so a plain sleep would wait for events that are never
// delivered.
bool PumpUntil(const std::function<bool()>& done, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE), usleep(2000);
  // Asks once more, so a condition met by the very last iteration still counts as success.
  return done();
}

class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip ends SetUp here with both pointers still null. TearDown runs even then, which is why
    // it tests window_.
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    // WebKit starts its helper processes from this environment, so the variable must be set before
    // the view is created. The final 0 keeps a value the caller has already set.
    if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 900, 700);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // The tests click through scripts, not input events, so window.open must be allowed without a
    // user gesture.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK needs. Such
    // a lambda cannot capture, so the fixture travels as user data.
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                       if (e == WEBKIT_LOAD_FINISHED) static_cast<PagesTest*>(self)->loaded_ = true;
                     }),
                     this);
    // Returning no widget refuses the new window. Only the requested address is recorded, in the
    // order the page asked, and no second view has to be managed.
    g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* a, gpointer self) {
                       WebKitURIRequest* r = webkit_navigation_action_get_request(a);
                       static_cast<PagesTest*>(self)->opened_.push_back(webkit_uri_request_get_uri(r));
                       return static_cast<GtkWidget*>(nullptr);
                     }),
                     this);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }

  void Load(const std::string& page) {
    // Cleared before the request, since an earlier page may have left it true and the wait would
    // then end at once.
    loaded_ = false;
    webkit_web_view_load_uri(view_, ("file://" + kPages + "/" + page).c_str());
    ASSERT_TRUE(PumpUntil([&] { return loaded_; })) << page;
  }

  // Runs a script and returns its result as text.
  std::string Eval(const std::string& script) {
    struct Result {
      bool done = false;
      std::string text;
    } res;
    // Length -1 means the script ends at its NUL. The null world name selects the page's own
    // script world, so page functions such as callApi are visible.
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* src, GAsyncResult* r, gpointer data) {
          auto* out = static_cast<Result*>(data);
          GError* err = nullptr;
          JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), r, &err);
          if (v) {
            char* s = jsc_value_to_string(v);
            out->text = s ? s : "";
            g_free(s);
            g_object_unref(v);
          } else {
            // A script error comes back as text, so a failing comparison prints the message.
            out->text = std::string("error: ") + (err ? err->message : "");
            if (err) g_error_free(err);
          }
          out->done = true;
        },
        &res);
    PumpUntil([&] { return res.done; });
    return res.text;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
  std::vector<std::string> opened_;
};

TEST_F(PagesTest, StartPageShowsItsExamplesAndLinksWork) {
  Load("start.html");
  EXPECT_EQ(Eval("document.title"), "起始页");
  EXPECT_EQ(Eval("document.querySelectorAll('a.card').length"), "4");
  // Every stylesheet and script loaded: the cards are styled, the helper exists.
  EXPECT_EQ(Eval("getComputedStyle(document.querySelector('.card')).borderRadius"), "12px");
  // typeof gives "undefined" for a name that was never declared instead of throwing, so a missing
  // script shows as a plain mismatch.
  EXPECT_EQ(Eval("typeof callApi"), "function");
  // Following a card opens its page.
  loaded_ = false;
  // loaded_ is reset before the click because Load left it true. The trailing 1 merely gives the
  // script a plain result.
  Eval("document.querySelector('a.card[href=\"window-state.html\"]').click(); 1");
  ASSERT_TRUE(PumpUntil([&] { return loaded_; }));
  EXPECT_EQ(Eval("document.title"), "窗口状态示例");
}

TEST_F(PagesTest, PopupExampleOpensItsChildPage) {
  Load("popup.html");
  Eval("document.getElementById('openTwo').click(); 1");
  // One click must lead to two requests. They arrive through the main loop after Eval's script has
  // run, hence the wait.
  ASSERT_TRUE(PumpUntil([&] { return opened_.size() == 2; }));
  EXPECT_EQ(opened_[0], "file://" + kPages + "/popup-child.html?n=1");
  EXPECT_EQ(opened_[1], "file://" + kPages + "/popup-child.html?n=2");
}

TEST_F(PagesTest, WithoutThePageApiTheExamplesSaySo) {
  struct Case {
    const char* page;
    const char* button;
  } cases[] = {
      {"popup.html", "selfClose"},        {"popup-child.html", "closeme"}, {"close-rules.html", "prohibitOn"},
      {"close-rules.html", "closeWindow"}, {"window-state.html", "max"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " #" + c.button);
    // The page is loaded afresh for each button, so a status text left by the previous click
    // cannot satisfy the check. This matters for close-rules.html, which appears twice.
    Load(c.page);
    Eval(std::string("document.getElementById('") + c.button + "').click(); 1");
    std::string status = Eval("document.getElementById('status').textContent");
    EXPECT_NE(status.find("不可用"), std::string::npos) << status;
  }
}

}  // namespace

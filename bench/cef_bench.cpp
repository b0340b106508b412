// Time from CreateBrowser to OnLoadEnd of a loopback page, beside a bare
// WebKitGTK view loading the same page in the same run (target ratio <= 1.10),
// and off-screen frames per second for a page with a CSS animation.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "http_server.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace {

// Monotonic time in milliseconds, unaffected by changes to the wall clock.
double Now() { return g_get_monotonic_time() / 1000.0; }

// Runs the main loop on this thread until the condition holds, and gives false on timeout. It does
// not block in the loop: with nothing pending it sleeps half a millisecond and tests again. A
// condition that stays false makes it a timed wait that still dispatches events.
bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
  double deadline = Now() + timeout_ms;
  while (!done()) {
    if (Now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

// One object acts as every handler. The callbacks only record what happened, and the bench polls
// these fields through RunUntil.
class Client : public CefClient, public CefLoadHandler, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  // A windowed browser gets no render handler, so frames are counted only in the off-screen run.
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return windowless ? this : nullptr; }
  void OnLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, int) override {
    loaded_at = Now();
    // Kept because CreateBrowser returns no browser here, and the bench needs one to close it
    // later.
    browser = b;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& r) override {
    r = CefRect(0, 0, 400, 300);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int) override { ++frames; }

  bool windowless = false;
  double loaded_at = 0;
  bool closed = false;
  int frames = 0;
  CefRefPtr<CefBrowser> browser;
  IMPLEMENT_REFCOUNTING(Client);
};

// Milliseconds from just before CreateBrowser to the time stamped inside OnLoadEnd, so the return
// from RunUntil adds nothing to the result.
double EngineLoad(const std::string& url) {
  CefRefPtr<Client> client = new Client;
  double start = Now();
  CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), url, CefBrowserSettings(), nullptr);
  RunUntil([&] { return client->loaded_at > 0; });
  double t = client->loaded_at - start;
  client->browser->GetHost()->CloseBrowser(true);
  // Waits for the close, so that tearing down this browser does not run into the next measurement.
  RunUntil([&] { return client->closed; });
  return t;
}

double BareLoad(WebKitWebContext* context, const std::string& url) {
  // The clock starts before the window and view are built, so their creation counts here as
  // browser creation does in EngineLoad.
  double start = Now();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  bool done = false;
  double end = 0;
  // The "+" turns the lambda into a plain function pointer, which G_CALLBACK can cast. The handler
  // writes to a local variable; the view is destroyed with its window before that variable goes
  // out of scope.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                     if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                   }),
                   &done);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  RunUntil([&] { return done; });
  end = Now();
  gtk_widget_destroy(window);
  return end - start;
}

// Takes a copy, so sorting leaves the caller's order alone. For 15 values it returns index 7, the
// middle one; for an even count it returns the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  CefSettings settings;
  CefString(&settings.web_extension_dir) = CEF_BENCH_WEBEXT_DIR;
  if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr)) return 1;

  testsupport::HttpServer server;
  std::string page = "<html><head><title>bench</title></head><body>";
  for (int i = 0; i < 200; ++i) page += "<p>paragraph " + std::to_string(i) + " of the loopback page</p>";
  page += "</body></html>";
  server.Page("/page", page);
  server.Page("/anim",
              "<style>@keyframes m{from{left:0}to{left:300px}}"
              "div{position:absolute;width:50px;height:50px;background:red;animation:m 1s linear infinite}</style>"
              "<div></div>");
  std::string url = server.Url("/page");

  // One context serves all bare loads, so later rounds do not pay for setting it up.
  WebKitWebContext* bare = webkit_web_context_new_ephemeral();
  EngineLoad(url);  // warm-up: processes start
  BareLoad(bare, url);
  const int rounds = argc > 1 ? atoi(argv[1]) : 15;
  std::vector<double> engine, plain;
  // The two kinds alternate within each round, so a slow spell of the machine affects both medians
  // alike.
  for (int i = 0; i < rounds; ++i) {
    engine.push_back(EngineLoad(url));
    plain.push_back(BareLoad(bare, url));
  }
  double e = Median(engine), p = Median(plain);
  printf("CreateBrowser to OnLoadEnd: median %.1f ms over %d rounds\n", e, rounds);
  printf("bare WebKitGTK view load:   median %.1f ms\n", p);
  printf("ratio: %.2f (target <= 1.10)\n", p > 0 ? e / p : 0);

  CefRefPtr<Client> client = new Client;
  client->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefBrowserSettings browser_settings;
  browser_settings.windowless_frame_rate = 60;
  CefBrowserHost::CreateBrowser(info, client.get(), server.Url("/anim"), browser_settings, nullptr);
  RunUntil([&] { return client->loaded_at > 0; });
  // Half a second for the animation to settle; frames painted up to then are left out through the
  // count taken next.
  RunUntil([] { return false; }, 500);
  int before = client->frames;
  double start = Now();
  RunUntil([] { return false; }, 3000);
  // Divides by the time that really passed, not the nominal 3000 ms: 180 new frames in 3000 ms
  // give 60.0.
  double fps = (client->frames - before) / ((Now() - start) / 1000.0);
  printf("off-screen frames per second (CSS animation, 400x300, limit 60): %.1f\n", fps);
  client->browser->GetHost()->CloseBrowser(true);
  // The browser has to be gone before CefShutdown, so the close is awaited here too.
  RunUntil([&] { return client->closed; });
  g_object_unref(bare);
  CefShutdown();
  return 0;
}

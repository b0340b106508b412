// Memory of tabs on different sites, printed as figures.
//
//   tabs_memory [runs]     (needs a display: run under xvfb-run)
//
// PSS of a process tree (the web and network processes included) with 1 and
// with 6 pages, each on a site of its own (127.0.0.1 to 127.0.0.6) and then
// gone on to the next site: the browser's main window, whose first tab is
// its own and the other five come from OpenNewTab; beside a bare WebKitGTK
// window with as many views, unrelated (a web process each) and related (one
// web process). Each case runs in a child process of its own, measured with
// its first page and again once the other five are there; [runs] times
// (default 3), the figures are those of the run with the median growth.
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/client_app.h"
#include "app/command_line.h"
#include "frame/main_frame.h"
#include "http_server.h"
#include "include/cef_app.h"
#include "store/app_settings.h"
#include "process_memory.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSites = 7;

// ---- children -------------------------------------------------------------
// Each shows the first page, and the others once told (SIGUSR1).

volatile sig_atomic_t g_open_the_rest = 0;

void WaitForTheRest() {
  signal(SIGUSR1, [](int) { g_open_the_rest = 1; });
}

int RunBrowser(const std::vector<std::string>& urls) {
  CefMainArgs args(GetModuleHandleW(nullptr));
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  CefString(&settings.web_extension_dir) = BROWSER_WEBEXT_DIR;
  if (!CefInitialize(args, settings, new ClientAppBrowser(), nullptr)) return 2;
  DuiLib::CPaintManagerUI::SetInstance(GetModuleHandleW(nullptr));
  DuiLib::CPaintManagerUI::SetResourcePath(CStringW(BROWSER_BIN_DIR "/Skin/"));
  DuiLib::CPaintManagerUI::SetResourceZip(u"skin.zip", false);
  StartUrl = CStringW(urls[0].c_str());
  g_AppSettings.Skin = u"skin.zip";
  NewWindowMode = 1;
  CWndMainFrame* frame = new CWndMainFrame();
  HWND hwnd = frame->Create(nullptr, u"tabs", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 1024, 768, nullptr);
  if (!hwnd) return 3;
  ::ShowWindow(hwnd, SW_SHOW);
  WaitForTheRest();
  size_t opened = 1;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    CefDoMessageLoopWork();
    // The next tab once the previous one is in the strip.
    if (g_open_the_rest && opened < urls.size() && frame->GetTabs().size() == opened)
      CWndMainFrame::OpenNewTab(CStringW(urls[opened++].c_str()));
    usleep(1000);
  }
}

struct Bare {
  std::vector<std::string> urls;
  bool related = false;
  GtkWidget* notebook = nullptr;
  WebKitWebView* first = nullptr;
  void Add(const std::string& url) {
    GtkWidget* view = related && first ? webkit_web_view_new_with_related_view(first) : webkit_web_view_new();
    if (!first) first = WEBKIT_WEB_VIEW(view);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), view, nullptr);
    gtk_widget_show(view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  }
};

int RunBare(const std::vector<std::string>& urls, bool related) {
  gtk_init(nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  static Bare bare;
  bare.urls = urls;
  bare.related = related;
  bare.notebook = gtk_notebook_new();
  gtk_container_add(GTK_CONTAINER(window), bare.notebook);
  bare.Add(urls[0]);
  gtk_widget_show_all(window);
  WaitForTheRest();
  g_timeout_add(5, [](gpointer) -> gboolean {
    if (!g_open_the_rest) return G_SOURCE_CONTINUE;
    for (size_t i = 1; i < bare.urls.size(); ++i) bare.Add(bare.urls[i]);
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_main();
  return 0;
}

// ---- measuring ------------------------------------------------------------

struct Figure {
  double mib = 0;
  double own_mib = 0;  // the root process alone
  std::vector<double> web_mib;  // each web process
  int processes = 0;
  bool complete = false;
};

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class Bench {
 public:
  Bench() {
    for (int i = 0; i < kSites; ++i)
      sites_.push_back(std::make_unique<testsupport::HttpServer>("127.0.0." + std::to_string(i + 1)));
    // Site i's "/first" reports and goes on to "/second" of site i + 1.
    for (int i = 0; i < kSites; ++i) {
      std::string next = sites_[(i + 1) % kSites]->Url("/second");
      sites_[i]->Page("/first", "<html><head><title>first</title></head><body>first site " + std::to_string(i) +
                                    "<script>addEventListener('load', () => fetch('/loaded').then(() => "
                                    "location.href = '" + next + "'))</script></body></html>");
      sites_[i]->Page("/second", "<html><head><title>second</title></head><body>second site " +
                                     std::to_string(i) +
                                     "<script>addEventListener('load', () => fetch('/loaded'))</script></body></html>");
      sites_[i]->Page("/loaded", "ok", "text/plain");
    }
  }

  int Beacons() const {
    int n = 0;
    for (auto& s : sites_) n += s->CountRequests("/loaded");
    return n;
  }

  Figure Sample(pid_t pid, int beacons) {
    Figure f;
    f.complete = WaitFor([&] { return Beacons() >= beacons; }, 60000);
    // Let the processes settle after the last load.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    long kib = 0;
    for (pid_t p : bench::Tree(pid)) {
      kib += bench::PssOf(p);
      std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("WebKitWebProces", 0) == 0) {
        ++f.processes;
        f.web_mib.push_back(bench::PssOf(p) / 1024.0);
      }
    }
    f.mib = kib / 1024.0;
    f.own_mib = bench::PssOf(pid) / 1024.0;
    return f;
  }

  // One child: its figure with the first page, then with all six.
  void Measure(const char* self, const std::string& mode, Figure* one, Figure* six) {
    std::vector<std::string> argv{self, mode};
    for (int i = 0; i < 6; ++i) argv.push_back(sites_[i]->Url("/first"));
    int before = Beacons();
    pid_t pid = fork();
    if (pid == 0) {
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(122);
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
      raw.push_back(nullptr);
      execv(self, raw.data());
      _exit(121);
    }
    *one = Sample(pid, before + 2);
    kill(pid, SIGUSR1);
    *six = Sample(pid, before + 12);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<std::unique_ptr<testsupport::HttpServer>> sites_;
};

// The run whose growth from one page to six is the median one.
void Print(const char* what, std::vector<std::pair<Figure, Figure>> runs) {
  std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    return a.second.mib - a.first.mib < b.second.mib - b.first.mib;
  });
  bool complete = true;
  for (auto& r : runs) complete = complete && r.first.complete && r.second.complete;
  const Figure& one = runs[runs.size() / 2].first;
  const Figure& six = runs[runs.size() / 2].second;
  printf("%-44s 1 page %6.1f MiB (%d web process%s), 6 pages %6.1f MiB (%d web process%s)%s, %5.1f MiB per extra page\n",
         what, one.mib, one.processes, one.processes == 1 ? "" : "es", six.mib, six.processes,
         six.processes == 1 ? "" : "es", complete ? "" : " (not all pages loaded)", (six.mib - one.mib) / 5);
  std::string webs;
  for (double m : six.web_mib) webs += (webs.empty() ? "" : " + ") + std::to_string(int(m + 0.5));
  printf("%-44s   the window's own process %.1f -> %.1f MiB; with 6 pages the web processes %s MiB\n", "",
         one.own_mib, six.own_mib, webs.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && !strcmp(argv[1], "--browser")) return RunBrowser({argv + 2, argv + argc});
  if (argc > 2 && !strcmp(argv[1], "--bare")) return RunBare({argv + 2, argv + argc}, false);
  if (argc > 2 && !strcmp(argv[1], "--bare-related")) return RunBare({argv + 2, argv + argc}, true);
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "tabs_memory needs a display (xvfb-run -a tabs_memory)\n");
    return 1;
  }
  char pattern[] = "/tmp/tabs-memory.XXXXXX";
  fs::path dir = mkdtemp(pattern);
  fs::create_directories(dir / "config");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  if (chdir(dir.c_str()) != 0) return 1;
  std::string self = fs::canonical("/proc/self/exe").string();

  Bench bench;
  printf("PSS of the process tree, pages on different sites, each gone on to another site, median of %d "
         "(goal for the browser: <= 10 MiB per extra tab)\n",
         runs);
  fflush(stdout);
  struct Case {
    const char* what;
    const char* mode;
  } cases[] = {
      {"browser (renderer process limit 2, OpenNewTab)", "--browser"},
      {"bare WebKitGTK window, unrelated views", "--bare"},
      {"bare WebKitGTK window, related views", "--bare-related"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<Figure, Figure>> figures;
    for (int i = 0; i < runs; ++i) {
      Figure one, six;
      bench.Measure(self.c_str(), c.mode, &one, &six);
      figures.emplace_back(one, six);
    }
    Print(c.what, figures);
    fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}

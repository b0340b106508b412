// Start-up and memory of the browser program, printed as figures.
//
//   frame_bench [runs [program]]     (needs a display: run under xvfb-run)
//
// Start-up: from fork to the page's load beacon reaching the loopback server,
// for the browser and for a bare WebKitGTK window, alternately, each a first
// run (fresh home folder); medians and their ratio are printed, with the
// median time of each of the browser's start-up steps (its
// BROWSER_STARTUP_TRACE marks), then the same for a second start on the
// home a first one left (its settings step beside the first runs'). Memory: PSS of the process tree (the web and
// network processes included) with 1 tab beside the bare window's, and the
// browser's with 6 tabs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include "process_memory.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char kBeaconPage[] =
    "<html><head><title>Bench</title></head><body>bench"
    "<script>addEventListener('load', () => fetch('/loaded?' + location.pathname));</script></body></html>";
// Each click on a page opens the next one in a new tab.
const char kLeafPage[] =
    "<html><head><title>Leaf</title><style>html,body{height:100%;margin:0}</style></head>"
    "<body onclick=\"window.open('/leaf?' + Date.now())\">leaf"
    "<script>addEventListener('load', () => fetch('/loaded?leaf'));</script></body></html>";

// A click in the page area of the main window (placed at 30,30 by default).
void ClickPage(Display* display) {
  XTestFakeMotionEvent(display, -1, 30 + 600, 30 + 400, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
}

// Starts a program with a home, settings and cache folders of its own (a
// first run), and, for the browser, a start-up trace file.
pid_t Spawn(const std::string& exe, const std::string& argument, const fs::path& cwd, const fs::path& home,
            const fs::path& trace = fs::path()) {
  fs::create_directories(home / "config");
  fflush(stdout);  // else the child writes out what the parent has buffered
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(120);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    if (!trace.empty()) setenv("BROWSER_STARTUP_TRACE", trace.c_str(), 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(122);
    if (!freopen("/dev/null", "w", stderr)) _exit(122);
    execl(exe.c_str(), exe.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

double MsSince(Clock::time_point start, Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - start).count();
}

struct Launch {
  double loaded = -1;        // start to the page's load beacon
  double firstRequest = -1;  // start to the page's request reaching the server
  std::vector<std::pair<std::string, double>> steps;  // the browser's steps, each one's own time
};

// The trace's marks as the time each step took since the one before it (the
// first since the fork).
std::vector<std::pair<std::string, double>> ReadSteps(const fs::path& trace, Clock::time_point start) {
  std::vector<std::pair<std::string, double>> steps;
  std::ifstream in(trace);
  long long us;
  double last = 0;
  std::string name;
  long long origin = std::chrono::duration_cast<std::chrono::microseconds>(start.time_since_epoch()).count();
  while (in >> us && std::getline(in >> std::ws, name)) {
    double at = (us - origin) / 1000.0;
    steps.emplace_back(name, at - last);
    last = at;
  }
  return steps;
}

// A launch on a fresh home, or with `again` a second one on the home the
// first left (kept for it).
Launch TimeToBeacon(testsupport::HttpServer& server, const std::string& exe, const std::string& url,
                    const fs::path& dir, int run, bool traced, int again = -1) {
  Launch launch;
  fs::path home = dir / ("home-" + std::to_string(run) + (traced ? "-browser" : "-bare"));
  fs::path trace = traced ? home / ("trace" + std::to_string(again) + ".txt") : fs::path();
  int before = server.CountRequests("/loaded");
  int requested = server.CountRequests("/bench");
  auto start = Clock::now();
  pid_t pid = Spawn(exe, url, dir, home, trace);
  bool ok = WaitFor(
      [&] {
        if (launch.firstRequest < 0 && server.CountRequests("/bench") > requested)
          launch.firstRequest = MsSince(start, Clock::now());
        return server.CountRequests("/loaded") > before;
      },
      30000);
  double ms = MsSince(start, Clock::now());
  Stop(pid);
  if (ok) launch.loaded = ms;
  if (traced) launch.steps = ReadSteps(trace, start);
  std::error_code ec;
  if (again != 0) fs::remove_all(home, ec);
  return launch;
}

// The whole tree, and the browser process alone in *own.
long PssKiB(pid_t root, long* own = nullptr) {
  long total = 0;
  for (pid_t pid : bench::Tree(root)) total += bench::PssOf(pid);
  if (own) *own = bench::PssOf(root);
  return total;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  if (!getenv("DISPLAY")) {
    fprintf(stderr, "frame_bench needs a display (xvfb-run -a frame_bench)\n");
    return 1;
  }
  testsupport::HttpServer server;
  server.Page("/bench", kBeaconPage);
  server.Page("/leaf", kLeafPage);
  server.Page("/loaded", "ok", "text/plain");

  char pattern[] = "/tmp/frame-bench.XXXXXX";
  fs::path dir = mkdtemp(pattern);
  std::string browser = argc > 2 ? argv[2] : std::string(BROWSER_BIN_DIR) + "/browser";
  std::string url = server.Url("/bench");

  fflush(stdout);
  std::vector<Launch> ours, bare;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(TimeToBeacon(server, browser, url, dir, i, true));
    bare.push_back(TimeToBeacon(server, BARE_WEBKIT, url, dir, i, false));
  }
  auto median = [](const std::vector<Launch>& v, double Launch::*field) {
    std::vector<double> values;
    for (const Launch& l : v) values.push_back(l.*field);
    return Median(values);
  };
  double a = median(ours, &Launch::loaded), b = median(bare, &Launch::loaded);
  printf("start to page loaded (median of %d, a first run each): browser %.0f ms, bare WebKitGTK window %.0f ms, "
         "ratio %.3f (goal <= 1.05)\n",
         runs, a, b, b > 0 ? a / b : 0.0);
  printf("  start to the page's request: browser %.0f ms, bare %.0f ms\n", median(ours, &Launch::firstRequest),
         median(bare, &Launch::firstRequest));
  // The browser's steps in the order they run, median of each.
  printf("  the browser's steps (median ms each):\n");
  std::vector<std::string> names;
  for (const Launch& l : ours)
    for (const auto& step : l.steps)
      if (std::find(names.begin(), names.end(), step.first) == names.end()) names.push_back(step.first);
  for (const std::string& name : names) {
    std::vector<double> values;
    for (const Launch& l : ours)
      for (const auto& step : l.steps)
        if (step.first == name) values.push_back(step.second);
    printf("    %-40s %6.1f\n", name.c_str(), Median(values));
  }
  // A second start keeps the settings of the first.
  std::vector<Launch> second;
  for (int i = 0; i < runs; ++i) {
    TimeToBeacon(server, browser, url, dir, runs + i, true, 0);
    second.push_back(TimeToBeacon(server, browser, url, dir, runs + i, true, 1));
  }
  auto stepOf = [](const std::vector<Launch>& v, const std::string& name) {
    std::vector<double> values;
    for (const Launch& l : v)
      for (const auto& step : l.steps)
        if (step.first == name) values.push_back(step.second);
    return Median(values);
  };
  printf("second start on the same home (median of %d): browser %.0f ms to page loaded; settings step %.1f ms "
         "(first runs above: %.1f ms)\n",
         runs, median(second, &Launch::loaded), stepOf(second, "settings"), stepOf(ours, "settings"));
  fflush(stdout);

  // Memory: one tab, then the page opens five more.
  pid_t pid = Spawn(browser, url, dir, dir / "home-memory");
  int before = server.CountRequests("/loaded");
  WaitFor([&] { return server.CountRequests("/loaded") > before; }, 30000);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long oneOwn = 0, one = PssKiB(pid, &oneOwn);
  Stop(pid);
  before = server.CountRequests("/loaded");
  pid = Spawn(BARE_WEBKIT, url, dir, dir / "home-memory-bare");
  WaitFor([&] { return server.CountRequests("/loaded") > before; }, 30000);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long bareOne = PssKiB(pid);
  Stop(pid);
  printf("PSS with one tab: browser %.1f MiB, bare WebKitGTK window %.1f MiB, ratio %.3f (goal <= 1.05)\n",
         one / 1024.0, bareOne / 1024.0, bareOne > 0 ? double(one) / bareOne : 0.0);

  Display* display = XOpenDisplay(nullptr);
  before = server.CountRequests("/loaded");
  pid = Spawn(browser, server.Url("/leaf"), dir, dir / "home-memory-6");
  bool six = WaitFor([&] { return server.CountRequests("/loaded") > before; }, 30000);
  for (int tab = 2; tab <= 6 && six; ++tab) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ClickPage(display);
    six = WaitFor([&] { return server.CountRequests("/loaded") >= before + tab; }, 30000);
  }
  if (display) XCloseDisplay(display);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long manyOwn = 0, many = PssKiB(pid, &manyOwn);
  Stop(pid);
  printf("PSS of the process tree: 1 tab %.1f MiB, 6 tabs %.1f MiB%s, %.1f MiB per extra tab (goal <= 10)\n",
         one / 1024.0, many / 1024.0, six ? "" : " (not all tabs loaded)", (many - one) / 1024.0 / 5);
  printf("  of which the browser process: 1 tab %.1f MiB, 6 tabs %.1f MiB (the rest: WebKit's web and network "
         "processes)\n",
         oneOwn / 1024.0, manyOwn / 1024.0);

  fs::remove_all(dir);
  return 0;
}

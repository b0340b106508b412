// Start-up and memory of the browser program, printed as figures.
//
//   frame_bench [runs]     (needs a display: run under xvfb-run)
//
// Start-up: from fork to the page's load beacon reaching the loopback server,
// for the browser and for a bare WebKitGTK window, alternately; medians and
// their ratio are printed. Memory: PSS of the browser's process tree (the
// web and network processes included) with 1 tab and with 6 tabs.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

pid_t Spawn(const std::string& exe, const std::string& argument, const fs::path& cwd, const fs::path& config) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(120);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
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

// Milliseconds from start to the n-th beacon; negative when it never came.
double TimeToBeacon(testsupport::HttpServer& server, const std::string& exe, const std::string& url,
                    const fs::path& dir) {
  int before = server.CountRequests("/loaded");
  auto start = Clock::now();
  pid_t pid = Spawn(exe, url, dir, dir / "config");
  bool ok = WaitFor([&] { return server.CountRequests("/loaded") > before; }, 30000);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  Stop(pid);
  return ok ? ms : -1;
}

std::vector<pid_t> Tree(pid_t root) {
  std::vector<pid_t> tree{root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      std::getline(stat, line);
      size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == tree[i]) tree.push_back(std::stoi(name));
    }
  }
  return tree;
}

long PssOf(pid_t pid) {
  long total = 0;
  {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value;
    std::string unit;
    while (in >> key) {
      if (key == "Pss:") {
        in >> value >> unit;
        total += value;
        break;
      }
      std::getline(in, unit);
    }
  }
  return total;
}

// The whole tree, and the browser process alone in *own.
long PssKiB(pid_t root, long* own = nullptr) {
  long total = 0;
  for (pid_t pid : Tree(root)) total += PssOf(pid);
  if (own) *own = PssOf(root);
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
  fs::create_directories(dir / "config");
  std::string browser = std::string(BROWSER_BIN_DIR) + "/browser";
  std::string url = server.Url("/bench");

  fflush(stdout);
  std::vector<double> ours, bare;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(TimeToBeacon(server, browser, url, dir));
    bare.push_back(TimeToBeacon(server, BARE_WEBKIT, url, dir));
  }
  double a = Median(ours), b = Median(bare);
  printf("start to page loaded (median of %d): browser %.0f ms, bare WebKitGTK window %.0f ms, ratio %.3f "
         "(goal <= 1.05)\n",
         runs, a, b, b > 0 ? a / b : 0.0);
  fflush(stdout);

  // Memory: one tab, then the page opens five more.
  pid_t pid = Spawn(browser, url, dir, dir / "config");
  int before = server.CountRequests("/loaded");
  WaitFor([&] { return server.CountRequests("/loaded") > before; }, 30000);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long oneOwn = 0, one = PssKiB(pid, &oneOwn);
  Stop(pid);

  Display* display = XOpenDisplay(nullptr);
  before = server.CountRequests("/loaded");
  pid = Spawn(browser, server.Url("/leaf"), dir, dir / "config");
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

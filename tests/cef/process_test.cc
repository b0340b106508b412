// Browsers and their web processes, with pages on different loopback sites,
// under Xvfb. Run with --limit=N for "--renderer-process-limit" N (0: the
// switch is not given).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "http_server.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_handler.h"
#include "engine_test_support.h"

namespace {

using namespace enginetest;

// Set by main before the engine starts, then read both for the switch and for the expected number
// of processes, so the two agree.
int g_limit = 0;

// The live web processes started by this process.
std::set<int> WebProcesses() {
  std::set<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    // Only directories with purely numeric names in /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process may end between the listing and this read. The line is then empty, has no
    // parentheses and is skipped below.
    std::getline(stat, line);
    // The name is in parentheses and may contain some itself, so the last ")" ends it: in "42 (a)
    // b) S 7" the name is "a) b". The state starts two characters after that parenthesis.
    size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    // The kernel cuts process names to 15 characters, hence the shortened name. Zombies are left
    // out because a killed process stays listed until its parent reaps it.
    if (ppid == getpid() && state != 'Z' && comm.rfind("WebKitWebProces", 0) == 0) pids.insert(std::stoi(name));
  }
  return pids;
}

class App : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const CefString& type, CefRefPtr<CefCommandLine> line) override {
    if (!type.empty()) return;
    line->AppendSwitch("no-proxy-server");
    line->AppendSwitch("--disable-gpu");
    if (g_limit > 0) line->AppendSwitchWithValue("--renderer-process-limit", std::to_string(g_limit));
  }
  IMPLEMENT_REFCOUNTING(App);
};

// One client serves all browsers of a test, so its counts are kept per browser identifier.
class Client : public CefClient, public CefLifeSpanHandler, public CefLoadHandler, public CefRequestHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browsers.push_back(browser); }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { ++closed; }
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>) override { ++starts[browser->GetIdentifier()]; }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int) override { ++ends[browser->GetIdentifier()]; }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus) override {
    ++terminated[browser->GetIdentifier()];
  }
  // The page reports its web process on load (window.testPid()).
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    // Reports are appended in order: the first entry is the process of the first page, and the
    // last is that of the current one.
    if (message->GetName() == u"pid") pids[browser->GetIdentifier()].push_back(message->GetArgumentList()->GetInt(0));
    return true;
  }

  std::vector<CefRefPtr<CefBrowser>> browsers;
  int closed = 0;
  std::map<int, int> starts, ends, terminated;
  std::map<int, std::vector<int>> pids;  // per browser, one per page load

  IMPLEMENT_REFCOUNTING(Client);
};

// Six sites: 127.0.0.1 to 127.0.0.6. "/stay" reports its process; "/go"
// reports it and goes on to "/stay" of the next site.
class ProcessTest : public ::testing::Test {
 protected:
  static constexpr int kSites = 6;

  void SetUp() override {
    // All servers must exist before the pages are written, since each "/go" page contains the URL
    // of the next site.
    for (int i = 0; i < kSites; ++i)
      sites_.push_back(std::make_unique<testsupport::HttpServer>("127.0.0." + std::to_string(i + 1)));
    for (int i = 0; i < kSites; ++i) {
      sites_[i]->Page("/stay", "<title>stay</title><script>addEventListener('load', () => testPid())</script>");
      // The last site leads back to the first: for i = 5, (5 + 1) % 6 is 0.
      std::string next = sites_[(i + 1) % kSites]->Url("/stay");
      // The process is reported before the page navigates away, so a browser opened on "/go" sends
      // two reports in all.
      sites_[i]->Page("/go", "<title>go</title><script>addEventListener('load', () => { testPid(); location.href = '" +
                                 next + "'; })</script>");
    }
    client_ = new Client;
  }
  void TearDown() override {
    for (auto& b : client_->browsers) b->GetHost()->CloseBrowser(true);
    RunUntil([&] { return client_->closed >= int(client_->browsers.size()); }, 10000);
  }

  // n browsers without an opener, browser i on site i.
  void OpenBrowsers(int n, const std::string& path) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client_.get(), sites_[i % kSites]->Url(path),
                                                CefBrowserSettings(), nullptr));
      // Browsers are created one at a time, so browsers[i] is the one on site i and each joins
      // after the earlier ones have been placed.
      ASSERT_TRUE(RunUntil([&] { return int(client_->browsers.size()) == i + 1; }));
    }
  }
  // Use 1 for "/stay" and 2 for "/go"; a larger number would run into the timeout.
  bool WaitReports(int per_browser) {
    return RunUntil([&] {
      for (auto& b : client_->browsers)
        if (int(client_->pids[b->GetIdentifier()].size()) < per_browser) return false;
      return true;
    });
  }
  // Needs at least one report from the browser, so call it after WaitReports.
  int Pid(const CefRefPtr<CefBrowser>& b) { return client_->pids[b->GetIdentifier()].back(); }
  // With a limit of 2, five browsers give 2 processes; with 0, each browser has its own and the
  // result is 5.
  int ExpectedProcesses(int browsers) const { return g_limit > 0 ? std::min(g_limit, browsers) : browsers; }

  std::vector<std::unique_ptr<testsupport::HttpServer>> sites_;
  CefRefPtr<Client> client_;
};

// Five browsers: at most "limit" web processes, filled evenly, and each tab
// keeps its process when its page goes on to another site.
TEST_F(ProcessTest, BrowsersWithoutOpenerShareTheLimitedProcesses) {
  const int n = 5;
  OpenBrowsers(n, "/go");
  ASSERT_TRUE(WaitReports(2));
  std::map<int, int> load;  // browsers per process
  for (auto& b : client_->browsers) {
    const std::vector<int>& seen = client_->pids[b->GetIdentifier()];
    // The two reports come from different sites, so equal numbers mean the process survived the
    // change of site.
    EXPECT_EQ(seen[0], seen[1]) << "browser " << b->GetIdentifier() << " changed process with the site";
    ++load[seen[1]];
  }
  EXPECT_EQ(int(load.size()), ExpectedProcesses(n));
  int most = 0, least = n;
  for (auto& entry : load) {
    most = std::max(most, entry.second);
    least = std::min(least, entry.second);
  }
  // With five browsers on two processes the even split is 3 and 2, a difference of 1.
  EXPECT_LE(most - least, 1) << "a new browser joins the group with the fewest browsers";
  std::set<int> reported;
  for (auto& entry : load) reported.insert(entry.first);
  // The sets must match exactly, so a leftover process fails as a missing one does. The wait gives
  // a process no longer in use time to exit.
  EXPECT_TRUE(RunUntil([&] { return WebProcesses() == reported; }, 10000))
      << WebProcesses().size() << " web processes for " << reported.size() << " in use";
}

// A killed web process ends the pages of every browser in it; none reloads
// by itself, and Reload brings each back. The other browsers go on.
TEST_F(ProcessTest, EveryBrowserOfAKilledProcessReloads) {
  const int n = 4;
  OpenBrowsers(n, "/stay");
  ASSERT_TRUE(WaitReports(1));
  // The process report is sent from the page's load event and may arrive before OnLoadEnd. Waiting
  // for both makes every later count start from exactly one finished load.
  ASSERT_TRUE(RunUntil([&] {
    for (auto& b : client_->browsers)
      if (client_->ends[b->GetIdentifier()] < 1) return false;
    return true;
  }));
  int victim = Pid(client_->browsers[0]);
  std::vector<CefRefPtr<CefBrowser>> in_victim, others;
  for (auto& b : client_->browsers) (Pid(b) == victim ? in_victim : others).push_back(b);
  // With a limit of 2 this is 4 / 2 = 2 browsers in the killed process; without a limit it is 4 /
  // 4 = 1.
  EXPECT_EQ(int(in_victim.size()), n / ExpectedProcesses(n));
  std::map<int, int> starts_before = client_->starts;

  // SIGKILL cannot be caught, so the process ends without any chance to tell its browsers.
  ASSERT_EQ(kill(victim, SIGKILL), 0);
  ASSERT_TRUE(RunUntil([&] {
    for (auto& b : in_victim)
      if (client_->terminated[b->GetIdentifier()] != 1) return false;
    return true;
  }));
  // Nothing starts a load by itself (a short look, not a wait for an event).
  RunUntil([] { return false; }, 500);
  // The whole map is compared, so a load started in any browser, killed or not, would show up
  // here.
  EXPECT_EQ(client_->starts, starts_before);
  for (auto& b : others) EXPECT_EQ(client_->terminated[b->GetIdentifier()], 0);

  for (auto& b : in_victim) b->Reload();
  ASSERT_TRUE(RunUntil([&] {
    // Each browser had one report and one load end before the kill, so the second of each belongs
    // to the reload.
    for (auto& b : in_victim)
      if (client_->pids[b->GetIdentifier()].size() < 2 || client_->ends[b->GetIdentifier()] < 2) return false;
    return true;
  }));
  for (auto& b : in_victim) {
    EXPECT_NE(Pid(b), victim);
    // Exactly two reports: the reload ran the page once and nothing loaded it again.
    EXPECT_EQ(client_->pids[b->GetIdentifier()].size(), 2u);
  }
  // Still one report and one load end each, so the kill and the reloads did not touch the pages in
  // other processes.
  for (auto& b : others) {
    EXPECT_EQ(client_->pids[b->GetIdentifier()].size(), 1u);
    EXPECT_EQ(client_->ends[b->GetIdentifier()], 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], "--limit=", 8) == 0) g_limit = atoi(argv[i] + 8);
  gtk_init(&argc, &argv);
  testing::InitGoogleTest(&argc, argv);
  CefSettings settings;
  CefString(&settings.web_extension_dir) = CEF_TEST_WEBEXT_DIR;
  // App reads g_limit during this call, so the arguments must have been parsed by now.
  if (!CefInitialize(CefMainArgs(), settings, new App, nullptr)) return 1;
  int result = RUN_ALL_TESTS();
  // Comes after the tests, whose fixtures have closed their browsers by then; the result is kept
  // so that it can be returned after the shutdown.
  CefShutdown();
  return result;
}

/*
 * Checks how an address becomes a host, a domain key and a cache file name, then how an icon is
 * downloaded and handed to the main window. The string functions are tested from tables alone.
 * CDownloader2 is called directly against a local HTTP server, and FetchTabFavicon is watched
 * through the message window that receives its posts. The fetch tests share process-wide state:
 * the closing flag, the main window handle, the icon list, the cache folder and the task list
 * guarded by FaviconLock. The fixture resets the first four before each of its tests.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "download/favicon.h"
#include "fakes.h"
#include "http_server.h"
#include "store/domain_icons.h"
#include "util/win_util.h"

namespace fs = std::filesystem;

namespace downloadtest {
namespace {

// The length 6 keeps the NUL bytes: built from the bare literal, the string would stop at the
// first one and be empty. The whole body is 206 bytes.
const std::string kIcon = std::string("\0\0\1\0\1\0", 6) + std::string(200, 'x');

// An http address keeps its scheme in the result while https and file lose theirs. A bare address
// is cut at its first slash, unless that slash is the first character, as in /x.a.com.
TEST(FaviconNamesTest, UrlHost) {
  struct Case {
    const char16_t* address;
    const char16_t* host;
  } cases[] = {
      {u"http://x.a.com/path/p.html", u"http://x.a.com"},
      {u"https://x.a.com", u"x.a.com"},
      {u"x.a.com/path", u"x.a.com"},
      {u"x.a.com", u"x.a.com"},
      {u"/x.a.com", u"/x.a.com"},
      {u"file:///home/a.html", u"/home/a.html"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CStringW(c.host), GetUrlHost(c.address)) << CStringW(c.address).ToUtf8();
}

TEST(FaviconNamesTest, DomainKey) {
  struct Case {
    const char16_t* address;
    const char16_t* key;
  } cases[] = {
      {u"https://x.a.com", u"a.com"},
      {u"https://x.a.com.cn", u"a.com.cn"},
      {u"https://a.com", u""},
      {u"https://x.comet.com", u""},
      {u"https://www.b.org", u"b.org"},
      {u"https://127.0.0.1:8080", u"127.0.0.1:8080"},
      {u"http://127.0.0.1:8080/page", u"http://127.0.0.1:8080"},
  };
  for (const Case& c : cases) EXPECT_EQ(CStringW(c.key), GetDomainKey(c.address)) << CStringW(c.address).ToUtf8();
}

// The scheme, slashes and colons disappear, and characters such as backslash, % and ? become
// underscores, so no path separator survives. The http and https forms of an address therefore
// share one cache file. A name left with nothing but dots comes out empty, as it would mean a
// folder.
TEST(FaviconNamesTest, CacheNameKeepsOnlyPlainCharacters) {
  struct Case {
    const char16_t* url;
    const char16_t* name;
  } cases[] = {
      {u"https://x.a.com/img/favicon.ico", u"x.a.comimgfavicon.ico"},
      {u"http://x.a.com/img/favicon.ico", u"x.a.comimgfavicon.ico"},
      {u"http://127.0.0.1:8080/favicon.ico", u"127.0.0.18080favicon.ico"},
      {u"x:favicon\\..\\..\\y.ico", u"xfavicon_.._.._y.ico"},
      {u"http://h/..%2f..%2ffavicon.ico", u"h.._2f.._2ffavicon.ico"},
      {u"http://h/a?b=<c>|\"*", u"ha_b__c____"},
      {u"http:..", u""},
      {u"http://", u""},
      {u"http:.", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CStringW(c.name), FaviconCacheName(c.url)) << CStringW(c.url).ToUtf8();
  // The address has 5009 characters; the name is capped at 200 so that it stays usable as a file
  // name.
  EXPECT_LE(FaviconCacheName(CStringW(u"http://h/") + CStringW(u'a', 5000)).GetLength(), 200);
}

class FaviconFetchTest : public testing::Test {
 protected:
  void SetUp() override {
    AppClosing = false;
    MainWindowHandle = sink_.hwnd();
    // The folder comes as a Windows path, which std::filesystem cannot use here until it is
    // converted.
    cache_ = fs::path(win32::ToPosixPath(FaviconCacheFolder().str()));
    // Made by the first save of the stores, as in a first run.
    fs::remove_all(cache_);
    // Recreated at once because fs::is_empty throws on a missing folder, and some tests expect an
    // empty cache after nothing was saved.
    fs::create_directories(cache_);
    // An icon left from an earlier test would be posted straight away for a known key, with no
    // worker and no request.
    g_DomainIconList.Clear();
    server_.Route("/favicon.ico", [](const testsupport::HttpRequest&) {
      testsupport::HttpResponse r;
      r.content_type = "image/x-icon";
      r.body = kIcon;
      return r;
    });
    server_.Route("/empty.ico", [](const testsupport::HttpRequest&) {
      testsupport::HttpResponse r;
      r.content_type = "image/x-icon";
      return r;
    });
    server_.Route("/missing.ico", [](const testsupport::HttpRequest&) {
      testsupport::HttpResponse r;
      r.status = 404;
      r.body = "not here";
      return r;
    });
  }
  // One test leaves the flag set; tests outside this fixture must not inherit it.
  void TearDown() override { AppClosing = false; }

  // Files anywhere under the home folder, outside the cache folder.
  std::vector<fs::path> FilesOutsideCache(const fs::path& root) {
    std::vector<fs::path> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      // A path relative to the cache folder starts with ".." exactly when the file lies outside
      // it; a file inside gives just its name or a subpath.
      auto rel = fs::relative(e.path(), cache_);
      if (rel.empty() || *rel.begin() == "..") out.push_back(e.path());
    }
    return out;
  }
  // Waits until no favicon task is listed.
  bool WaitTasksGone(int timeout_ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      {
        // The lock is held for the check only. Keeping it through the sleep would stop the worker
        // from removing its task.
        std::lock_guard<std::mutex> guard(FaviconLock);
        if (FaviconTasks.empty()) return true;
      }
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Waits for the worker's WM_FAVICON_READY (or for the task list to empty).
  MyDownloadFaviconCompletionCallback* WaitReady(int timeout_ms = 10000) {
    // Returns the object carried in wParam, which the caller then owns, or null when the tasks
    // ended without a post or the time ran out. Take() drains the window, so other messages read
    // on the way are dropped.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      for (auto& p : sink_.Take())
        if (p.message == WM_FAVICON_READY) return reinterpret_cast<MyDownloadFaviconCompletionCallback*>(p.wParam);
      bool idle;
      {
        std::lock_guard<std::mutex> guard(FaviconLock);
        idle = FaviconTasks.empty();
      }
      if (idle) {
        // The worker posts before it removes its task, so a post can arrive between the first
        // Take() and the idle check. Once the list is empty a second look is conclusive.
        for (auto& p : sink_.Take())
          if (p.message == WM_FAVICON_READY) return reinterpret_cast<MyDownloadFaviconCompletionCallback*>(p.wParam);
        return nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
  }
  // Gives FetchTabFavicon a zero-filled 256-byte heap buffer, which the tests do not free after
  // the call. Copying at most 255 characters leaves the last byte as terminator.
  static char* Buffer(const std::string& url) {
    char* b = static_cast<char*>(calloc(256, 1));
    strncpy(b, url.c_str(), 255);
    return b;
  }

  MessageSink sink_;
  testsupport::HttpServer server_;
  fs::path cache_;
};

TEST_F(FaviconFetchTest, DownloadsOnceAndReusesTheCacheFile) {
  std::string url = server_.Url("/favicon.ico");
  CDownloader2 first;
  ASSERT_TRUE(first.Download(url));
  fs::path file(win32::ToPosixPath(first.localPath.str()));
  EXPECT_EQ(cache_ / FaviconCacheName(CStringW(url)).ToUtf8(), file);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(kIcon, std::string(std::istreambuf_iterator<char>(in), {})) << "the bytes as downloaded";

  CDownloader2 second;
  ASSERT_TRUE(second.Download(url));
  EXPECT_EQ(first.localPath, second.localPath);
  // The count stays at 1 only if the second download never reached the server.
  EXPECT_EQ(1, server_.CountRequests("/favicon.ico")) << "the cache file serves the second";
}

TEST_F(FaviconFetchTest, FailuresLeaveNoFile) {
  struct Case {
    std::string url;
    int requests;
  } cases[] = {
      {server_.Url("/missing.ico"), 1},
      {server_.Url("/empty.ico"), 1},
      {"file:///etc/passwd", 0},
      {"ftp://127.0.0.1/favicon.ico", 0},
      {"http://127.0.0.1:1/favicon.ico", 0},
  };
  // The folder is checked after each case, so a leftover file is reported against the address that
  // made it.
  for (const Case& c : cases) {
    CDownloader2 d;
    EXPECT_FALSE(d.Download(c.url)) << c.url;
    EXPECT_TRUE(fs::is_empty(cache_)) << c.url;
  }
  EXPECT_EQ(1, server_.CountRequests("/missing.ico"));
  EXPECT_EQ(1, server_.CountRequests("/empty.ico"));
}

TEST_F(FaviconFetchTest, OnlyANonEmptyRegularFileIsReused) {
  std::string url = server_.Url("/favicon.ico");
  // Uses the very name the download will choose, so that it meets this file as its cache entry.
  fs::path target = cache_ / FaviconCacheName(CStringW(url)).ToUtf8();
  { std::ofstream(target).flush(); }  // empty, from an interrupted run
  CDownloader2 d;
  EXPECT_TRUE(d.Download(url));
  EXPECT_EQ(kIcon.size(), fs::file_size(target)) << "an empty file is fetched again";

  fs::remove(target);
  // The file has to go first, since a folder cannot be created over it.
  fs::create_directories(target);
  CDownloader2 e;
  EXPECT_FALSE(e.Download(url)) << "a folder in the way is no icon";
}

TEST_F(FaviconFetchTest, HostileAddressesStayInsideTheCacheFolder) {
  // Two levels above the cache folder, so a file that climbs out by one or two steps still shows
  // up in the scan.
  fs::path home = cache_.parent_path().parent_path();
  std::string base = "http://127.0.0.1:" + std::to_string(server_.port());
  const std::string hostile[] = {
      base + "/..%2F..%2Fx.ico",
      base + "/favicon.ico?..\\..\\..\\escaped.ico",
      base + "/\\..\\..\\escaped2.ico",
      "x:favicon\\..\\..\\escaped3.ico",
      base + "/..",
  };
  auto before = FilesOutsideCache(home);
  for (const std::string& url : hostile) {
    CDownloader2 d;
    // The result is ignored: refusing the address and saving it are both acceptable, as long as a
    // path that was set lies directly in the cache folder.
    d.Download(url);
    if (!d.localPath.IsEmpty()) {
      fs::path p(win32::ToPosixPath(d.localPath.str()));
      EXPECT_EQ(cache_, p.parent_path()) << url;
    }
  }
  EXPECT_EQ(before, FilesOutsideCache(home));
}

TEST_F(FaviconFetchTest, AFirstRunMakesTheCacheFolderAndNothingAboveIt) {
  std::string url = server_.Url("/favicon.ico");
  fs::remove_all(cache_);  // no store has been saved yet
  CDownloader2 d;
  ASSERT_TRUE(d.Download(url));
  EXPECT_TRUE(fs::is_directory(cache_));
  EXPECT_EQ(kIcon.size(), fs::file_size(cache_ / FaviconCacheName(CStringW(url)).ToUtf8()));

  // No application-data folder: the download fails and makes no folder.
  std::string config = getenv("XDG_CONFIG_HOME");
  fs::path missing = fs::path(config).parent_path() / "no-config";
  setenv("XDG_CONFIG_HOME", missing.c_str(), 1);
  CDownloader2 e;
  // The result is kept and checked later, so that XDG_CONFIG_HOME is restored first and later
  // tests find their folder again.
  bool ok = e.Download(url);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(fs::exists(missing));
}

// Made before every ordinary global of the program (so destroyed after them
// all): what it is given to do at exit runs once those are gone.
struct AfterGlobals {
  std::function<void()> atExit;
  // Does nothing in an ordinary run, where atExit stays empty; only the process of the lifetime
  // test fills it.
  ~AfterGlobals() {
    if (atExit) atExit();
  }
};
// 101 is the earliest priority open to programs, and destruction runs in reverse order of
// construction.
__attribute__((init_priority(101))) AfterGlobals g_afterGlobals;

// Linux lists one entry per live thread of the process in this folder.
int ThreadCount() {
  int n = 0;
  for (auto& e : fs::directory_iterator("/proc/self/task")) (void)e, ++n;
  return n;
}

// Starts a worker whose download the server holds, then ends the process as
// main returning does; the server answers only once every ordinary global is
// gone. Exit code 7 when the worker then ended cleanly.
void EndWhileAWorkerRuns() {
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  auto* gate = new Gate;  // both live until the process has ended
  auto* server = new testsupport::HttpServer;
  server->Route("/slow.ico", [gate](const testsupport::HttpRequest&) {
    std::unique_lock<std::mutex> lock(gate->m);
    // The predicate covers a gate opened before the wait began as well as spurious wakeups. The
    // limit keeps a failed run from hanging forever.
    gate->cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate->open; });
    testsupport::HttpResponse r;
    r.status = 404;
    return r;
  });
  MainWindowHandle = nullptr;
  AppClosing = false;
  // Taken with the server already built and before the worker starts, so a count back at this
  // figure means the threads added since have ended.
  int threads = ThreadCount();
  g_afterGlobals.atExit = [gate, threads] {
    {
      // The flag changes under the mutex, or the handler could miss the notify between testing it
      // and going to sleep.
      std::lock_guard<std::mutex> lock(gate->m);
      gate->open = true;
    }
    gate->cv.notify_all();
    // The worker gets its answer, takes its task out of the list and ends.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ThreadCount() > threads) {
      if (std::chrono::steady_clock::now() > end) _exit(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // exit is already running at this point and must not be entered again, so _exit ends the
    // process directly. Codes 3 and 4 mark timeouts, and a crash gives a signal instead of a code.
    _exit(7);
  };
  char* buffer = static_cast<char*>(calloc(256, 1));
  strncpy(buffer, server->Url("/slow.ico").c_str(), 255);
  FetchTabFavicon(buffer, 1, nullptr);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Once the request has been counted the worker is surely in mid-download, which is the state the
  // exit has to meet.
  while (server->CountRequests("/slow.ico") == 0) {
    if (std::chrono::steady_clock::now() > end) _exit(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  exit(0);
}

// A worker still running when the process ends finds the task list and its
// lock still there.
TEST(FaviconLifetimeTest, AWorkerEndingAfterMainReturnedStillFindsTheTaskList) {
  // This style runs the program afresh for the child, so it does not start as a fork of a process
  // that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EndWhileAWorkerRuns(), testing::ExitedWithCode(7), "");
}

TEST_F(FaviconFetchTest, AWorkerRecordsTheIconAndHandsItToTheMainWindow) {
  std::string url = server_.Url("/favicon.ico");
  CStringW page(u"http://www.site.com/index.html");
  FetchTabFavicon(Buffer(url), 5, &page);
  std::unique_ptr<MyDownloadFaviconCompletionCallback> ready(WaitReady());
  ASSERT_TRUE(ready);
  EXPECT_EQ(5, ready->browserId);
  EXPECT_EQ(CStringW(u"site.com"), ready->domain);
  EXPECT_TRUE(fs::exists(win32::ToPosixPath(ready->iconPath.str())));
  EXPECT_EQ(ready->iconPath, FindDomainIcon(u"site.com"));
  // The worker posts first and takes its task away afterwards.
  EXPECT_TRUE(WaitTasksGone()) << "the worker took its task away";

  // The next page of the key: at once, no worker, no request.
  CStringW other(u"http://news.site.com/");
  // news.site.com shares the key site.com with the first page, so the recorded icon answers.
  FetchTabFavicon(Buffer(url), 6, &other);
  {
    std::lock_guard<std::mutex> guard(FaviconLock);
    EXPECT_TRUE(FaviconTasks.empty());
  }
  // No waiting is needed, as the post for a known key is made before FetchTabFavicon returns.
  auto posted = sink_.Take();
  ASSERT_EQ(1u, posted.size());
  std::unique_ptr<MyDownloadFaviconCompletionCallback> known(
      reinterpret_cast<MyDownloadFaviconCompletionCallback*>(posted[0].wParam));
  EXPECT_EQ(6, known->browserId);
  EXPECT_EQ(ready->iconPath, known->iconPath);
  EXPECT_EQ(1, server_.CountRequests("/favicon.ico"));
}

TEST_F(FaviconFetchTest, AFailedOrAbortedFetchRecordsNothing) {
  CStringW page(u"http://www.site.com/");
  FetchTabFavicon(Buffer(server_.Url("/missing.ico")), 5, &page);
  EXPECT_EQ(nullptr, WaitReady());
  // This address would succeed otherwise, so an empty result can only come from the closing flag.
  AppClosing = true;
  FetchTabFavicon(Buffer(server_.Url("/favicon.ico")), 5, &page);
  EXPECT_EQ(nullptr, WaitReady());
  EXPECT_EQ(0u, g_DomainIconList.Count());
  EXPECT_TRUE(fs::is_empty(cache_));
}

TEST_F(FaviconFetchTest, WithoutATabTheIconGoesUnderTheEmptyKey) {
  FetchTabFavicon(Buffer(server_.Url("/favicon.ico")), 9, nullptr);
  std::unique_ptr<MyDownloadFaviconCompletionCallback> ready(WaitReady());
  ASSERT_TRUE(ready);
  EXPECT_TRUE(ready->domain.IsEmpty());
  EXPECT_EQ(ready->iconPath, FindDomainIcon(u""));
}

}  // namespace
}  // namespace downloadtest

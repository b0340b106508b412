// The browser program started as a person starts it, under Xvfb, with pages
// on 127.0.0.1: what the window shows, real clicks on the page, the toolbar
// and the tabs, the shared window block, a message from another process, and
// a crash that leaves a minidump.
#include <gtest/gtest.h>
#include <windows.h>

#include "http_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "click_spacing.h"

namespace fs = std::filesystem;

namespace {

// Colours are compared as plain 8-bit channels. The stream operator below lets a failed check
// print the colour it found.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  // Each channel is compared on its own and the limit is inclusive: against kBlue (32,80,192),
  // (38,74,192) is near, while (39,80,192) is not, because its red is off by 7.
  bool Near(const Rgb& o, int tolerance = 6) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
  }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")"; }

// Tests know a page only by its flat colour, so any two of these must differ by more than Near's
// default tolerance in at least one channel. Blue and green, for example, share red 32 but differ
// by 80 in green.
const Rgb kBlue{32, 80, 192}, kRed{192, 32, 32}, kOrange{224, 128, 0}, kGreen{32, 160, 64};

// The body fills the whole view, so a click or a pixel read anywhere on the page works. The
// onclick text lands inside a double-quoted attribute and must use single quotes for its own
// strings.
std::string ColorPage(const char* title, const Rgb& c, const char* onclick) {
  std::ostringstream html;
  html << "<html><head><title>" << title << "</title><style>html,body{margin:0;height:100%;background:rgb(" << c.r
       << "," << c.g << "," << c.b << ")}</style></head><body onclick=\"" << onclick << "\"></body></html>";
  return html.str();
}

// Built on first use and kept for the life of the process, so all tests here share one server.
// Tests therefore mostly compare a request count with one taken earlier instead of expecting an
// absolute number.
testsupport::HttpServer& Server() {
  static testsupport::HttpServer* server = [] {
    auto* s = new testsupport::HttpServer();
    s->Page("/page", ColorPage("Page One", kBlue, "window.open('/popup', '', 'width=400,height=300')"));
    s->Page("/popup", ColorPage("Popup", kOrange, "window.closeme()"));
    s->Page("/nav1", ColorPage("Nav One", kBlue, "location.href='/nav2'"));
    s->Page("/nav2", ColorPage("Nav Two", kRed, ""));
    s->Page("/home", ColorPage("Home", kGreen, ""));
    s->Page("/hist1", ColorPage("History One", kBlue, "location.href='/hist2'"));
    s->Page("/hist2", ColorPage("History Two", kRed, "window.open('/popup')"));
    // Pages that open a page from their own script, without a click.
    const char* calls[][2] = {{"timer", "setTimeout(function () { OPEN; }, 50)"},
                              {"fetch", "fetch('/data').then(function (r) { return r.text(); })"
                                        ".then(function () { OPEN; })"}};
    // Makes four pages: /open-timer, /open-timer-features, /open-fetch and /open-fetch-features.
    for (auto& call : calls)
      for (bool features : {false, true}) {
        std::string open = std::string("window.open('/opened'") + (features ? ", '', 'width=500,height=400'" : "") + ")";
        std::string script = call[1];
        // Swaps the four-letter placeholder for the call, giving for example setTimeout(function
        // () { window.open('/opened'); }, 50). Each template must contain OPEN, since replace
        // throws when find returns npos.
        script.replace(script.find("OPEN"), 4, open);
        s->Page(std::string("/open-") + call[0] + (features ? "-features" : ""),
                ColorPage("Opener", kBlue, "") + "<script>" + script + "</script>");
      }
    s->Page("/data", "x", "text/plain");
    // The colour change comes after the close call, so a page whose tab stays open shows that the
    // click arrived by turning from orange to the same red as kRed.
    s->Page("/opened", ColorPage("Opened", kOrange, "window.closeme(); document.body.style.background='rgb(192,32,32)'"));
    return s;
  }();
  return *server;
}

// An installed copy of the program: its own folder (so settings.ini beside it
// names a loopback home page) with the skin, pages and web-process module.
const fs::path& InstallDir() {
  // Runs once per process, and every start uses the same copy. mkdtemp writes the chosen name into
  // its argument, which is why the pattern is a local array and not a string literal.
  static fs::path dir = [] {
    char pattern[] = "/tmp/browser-install.XXXXXX";
    fs::path d = mkdtemp(pattern);
    fs::copy_file(fs::path(BROWSER_BIN_DIR) / "browser", d / "browser");
    for (const char* sub : {"Skin", "pages", "webext"}) fs::create_directory_symlink(fs::path(BROWSER_BIN_DIR) / sub, d / sub);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a browser can be started from the folder.
    std::ofstream(d / "settings.ini") << "[General]\nHome=" << Server().Url("/home") << "\n";
    return d;
  }();
  return dir;
}

// Holds one browser process and a separate X connection for watching it. Start or Launch sets
// pid_, FindMainWindow sets main_, and Geometry, Screen, Pixel and Click all work relative to
// main_, so a window must have been found before they are used. Each test gets a fresh current
// folder, with the program's output and settings inside it.
class BrowserProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_TRUE(display_);
    char pattern[] = "/tmp/browser-cwd.XXXXXX";
    cwd_ = mkdtemp(pattern);
  }
  void TearDown() override {
    // The guard matters because kill with -1 would signal every process this user may signal. Code
    // that reaps the child itself must put pid_ back to -1.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      // Reaping waits until the process is really gone, so it can't write into the folder while
      // that is being removed.
      waitpid(pid_, nullptr, 0);
    }
    if (display_) XCloseDisplay(display_);
    std::error_code ec;
    fs::remove_all(cwd_, ec);
  }

  // Starts the program with these arguments (no shell between), in its own
  // current folder and settings folder.
  void Start(const std::vector<std::string>& arguments, const char* showCommand = nullptr) {
    // InstallDir may build the folder and the server on first use, so it runs here in the parent,
    // before the fork.
    std::string exe = (InstallDir() / "browser").string();
    fs::create_directories(ConfigDir());
    pid_ = fork();
    if (pid_ == 0) {
      // The child leaves through _exit so that it doesn't run the test process's exit handlers or
      // flush its copied stdio buffers. Code 120 means the folder change failed, and 121 below
      // means execv returned.
      if (chdir(cwd_.c_str()) != 0) _exit(120);
      int out = open((cwd_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // The descriptor survives execv, so what the program prints ends up in the file that Stdout
      // reads.
      dup2(out, 1);
      // Points the program at this test's own settings folder, so saved settings don't carry over
      // from one test to the next.
      setenv("XDG_CONFIG_HOME", ConfigDir().c_str(), 1);
      if (showCommand) setenv("BROWSER_SHOW_COMMAND", showCommand, 1);
      std::vector<char*> argv{const_cast<char*>(exe.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(121);
    }
    ASSERT_GT(pid_, 0);
  }

  // Returns once the window is viewable, which says nothing about the page. Tests go on to wait
  // for a page colour, a size or a request.
  void Launch(const std::string& argument, const char* showCommand = nullptr) {
    Start({argument}, showCommand);
    ASSERT_TRUE(WaitFor([&] { return FindMainWindow() != 0; })) << "the main window appears";
  }

  fs::path ConfigDir() const { return cwd_ / "config"; }
  fs::path VarSettings() const { return ConfigDir() / "RORovadavI2" / "varsettings.ini"; }

  // Returns the exit code, -1000 on a timeout or -2000 when a signal ended the process. Both lie
  // outside the 0 to 255 range of real exit codes. After a timeout pid_ is kept, so TearDown still
  // kills the process.
  int WaitForExit(int timeout_ms = 20000) {
    int status = -1;
    if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms)) return -1000;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
  }

  // The attributes give a position relative to the parent window, so x and y are overwritten with
  // the window's origin in root coordinates. Width and height stay as reported.
  XWindowAttributes Geometry() {
    XWindowAttributes attrs{};
    XGetWindowAttributes(display_, main_, &attrs);
    Window child;
    XTranslateCoordinates(display_, main_, DefaultRootWindow(display_), 0, 0, &attrs.x, &attrs.y, &child);
    return attrs;
  }

  // Polls every 50 ms and tests the condition before the clock, so it is checked at least once,
  // and once more after the last sleep. A slow condition can run past the timeout, as it is not
  // interrupted.
  static bool WaitFor(const std::function<bool()>& done, int timeout_ms = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  // Looks only at direct children of the root, for a viewable window with exactly this title.
  // main_ is overwritten on every call, with 0 when nothing matches, so the same function serves
  // to wait for the window to appear and to disappear.
  Window FindMainWindow() {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes attrs;
      if (XFetchName(display_, children[i], &name) && name && std::string(name) == "qrMiddlewareApp" &&
          XGetWindowAttributes(display_, children[i], &attrs) && attrs.map_state == IsViewable)
        found = children[i];
      if (name) XFree(name);
    }
    if (children) XFree(children);
    main_ = found;
    return found;
  }

  // A point of the main window in root coordinates.
  POINT Screen(int x, int y) {
    Window child;
    int rx = 0, ry = 0;
    XTranslateCoordinates(display_, main_, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
    return POINT{rx, ry};
  }

  // Reads the root window, so the result is what the screen shows at that point, including
  // anything the window's shape leaves uncovered. The shifts expect a 0xRRGGBB pixel: 0x2050c0
  // gives (32,80,192), which is kBlue. A failed read gives -1 in each channel, which is not near
  // any of the page colours.
  Rgb Pixel(int x, int y) {
    POINT p = Screen(x, y);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return Rgb{-1, -1, -1};
    unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Rgb{int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
  }

  bool WaitForPixel(int x, int y, const Rgb& color, int timeout_ms = 20000) {
    return WaitFor([&] { return Pixel(x, y).Near(color); }, timeout_ms);
  }

  // Sends real input through XTest in root coordinates. The pauses let the program handle the move
  // before the press and the press before the release; each flush is needed because Xlib otherwise
  // holds requests in its buffer.
  void Click(int x, int y) {
    POINT p = Screen(x, y);
    XTestFakeMotionEvent(display_, -1, p.x, p.y, CurrentTime);
    XFlush(display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    testsupport::SpaceSingleClick(p.x, p.y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XFlush(display_);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
    // Out of the way again, so no hover look stays on a button.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    POINT away = Screen(600, 400);
    XTestFakeMotionEvent(display_, -1, away.x, away.y, CurrentTime);
    XFlush(display_);
  }

  std::string Stdout() {
    std::ifstream in(cwd_ / "stdout.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  Display* display_ = nullptr;
  Window main_ = 0;
  // Is -1 while there is no child to kill or reap.
  pid_t pid_ = -1;
  fs::path cwd_;
};

// Window geometry from the skin: the tab strip is the top 41 pixels (3 of
// frame padding), the toolbar the next 40, the page starts below 82.
const int kFirstTabX = 110, kSecondTabX = 310, kTabY = 26;
// The buttons sit 34 pixels apart, and 61 is the middle of the toolbar: 41 pixels of strip plus
// half of 40.
const int kBackX = 25, kForwardX = 59, kRefreshX = 93, kHomeX = 127, kToolY = 61;
// Click parks the pointer at this same point, written there as plain numbers.
const int kPageX = 600, kPageY = 400;

TEST_F(BrowserProcessTest, ShowsTheSkinnedWindowWithThePage) {
  Launch(Server().Url("/page"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << Pixel(kPageX, kPageY);
  // The strip is read to the right of both tab places, the tab 40 pixels to the right of its click
  // point, and the toolbar just below its top edge, above the buttons.
  Rgb strip = Pixel(700, 20), tab = Pixel(kFirstTabX + 40, kTabY), toolbar = Pixel(700, 43);
  EXPECT_TRUE(strip.Near(Rgb{222, 225, 230}, 12)) << "tab strip " << strip;
  EXPECT_TRUE(toolbar.Near(Rgb{255, 255, 255}, 12)) << "toolbar " << toolbar;
  EXPECT_FALSE(tab.Near(strip, 4)) << "the selected tab stands out of the strip " << tab;
  EXPECT_TRUE(Pixel(kSecondTabX + 40, kTabY).Near(strip, 8)) << "one tab only";
  // Round corners: the window's region leaves out its very corner.
  EXPECT_FALSE(Pixel(0, 0).Near(strip, 30)) << "corner " << Pixel(0, 0);
  EXPECT_TRUE(Pixel(8, 8).Near(strip, 30)) << "inside the corner " << Pixel(8, 8);

  // Other processes find the browser in the shared block: a native window
  // inside the main window.
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, u"LastestBrowserHWND");
  ASSERT_TRUE(mapping);
  const DWORD* block = static_cast<const DWORD*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4));
  ASSERT_TRUE(block);
  // The mapping can exist before the browser has stored its window in it, so a zero is waited out.
  ASSERT_TRUE(WaitFor([&] { return *block != 0; }));
  Window w = *block, root, parent = 0, *children = nullptr;
  unsigned count = 0;
  bool inside = false;
  // Climbs from the stored window through its parents until one is the main window. The root has
  // parent 0, which ends the loop, and eight levels is the upper limit.
  for (int depth = 0; depth < 8 && w && !inside; ++depth) {
    if (!XQueryTree(display_, w, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    inside = parent == main_;
    w = parent;
  }
  EXPECT_TRUE(inside) << "block holds 0x" << std::hex << *block;
  UnmapViewOfFile(block);
  CloseHandle(mapping);
}

// A shared block of that name made first by another user, open to everyone,
// is neither used nor changed: the browser starts and shows its page.
TEST_F(BrowserProcessTest, ABlockOfAnotherUserIsLeftAloneAndTheBrowserStarts) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
  std::string shm = win32::MappingObjectName(u"LastestBrowserHWND");
  ASSERT_FALSE(shm.empty());
  shm_unlink(shm.c_str());  // what a killed run of this suite left
  passwd* nobody = getpwnam("nobody");
  uid_t other = nobody ? nobody->pw_uid : 65534;
  // A separate process makes the block because giving up root with setuid can't be undone, and the
  // test needs root again afterwards.
  pid_t maker = fork();
  if (maker == 0) {
    if (setuid(other) != 0) _exit(1);
    int fd = shm_open(shm.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    // The umask can strip bits from the mode given to shm_open, for example 0666 to 0644 under
    // umask 022, so fchmod sets it exactly. The four bytes are a known pattern the size of one
    // DWORD.
    if (fd < 0 || fchmod(fd, 0666) != 0 || write(fd, "\x11\x22\x33\x44", 4) != 4) _exit(2);
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(maker, &status, 0), maker);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  Launch(Server().Url("/page"));
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << Pixel(kPageX, kPageY);

  // Owner, mode, size and bytes are all checked, because a block that was removed and made again
  // would differ in owner even if its content matched.
  int fd = shm_open(shm.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0) << "the block is still there";
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_uid, other);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_EQ(st.st_size, 4);
  char bytes[4] = {};
  EXPECT_EQ(pread(fd, bytes, 4, 0), 4);
  EXPECT_EQ(memcmp(bytes, "\x11\x22\x33\x44", 4), 0) << "the browser wrote its window into it";
  close(fd);
  // Removed so that later tests don't meet a block owned by another user.
  shm_unlink(shm.c_str());
}

// Follows one popup through its life by colour: blue is the opener, orange the popup. The strip
// colour is taken while only one tab exists and then shows whether the second tab's place is
// filled or empty.
TEST_F(BrowserProcessTest, PopupTabOpensIsSelectableAndClosesItself) {
  Launch(Server().Url("/page"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  Rgb strip = Pixel(700, 20);
  Click(kPageX, kPageY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange)) << "the popup's tab is selected";
  // The exact count relies on no earlier test in this process having opened /popup.
  EXPECT_EQ(1, Server().CountRequests("/popup"));
  EXPECT_FALSE(Pixel(kSecondTabX + 40, kTabY).Near(strip, 4)) << "a second tab";

  Click(kFirstTabX, kTabY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << "the first tab again";
  Click(kSecondTabX, kTabY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange)) << "and the popup";

  Click(kPageX, kPageY);  // the popup calls window.closeme()
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << "the tab before it is selected";
  EXPECT_TRUE(WaitFor([&] { return Pixel(kSecondTabX + 40, kTabY).Near(strip, 8); })) << "the popup's tab is gone";
}

// A page's script opens a page from a timer or a fetch callback, with no
// click: either way a selected tab; only one opened with window features is
// a page popup, which may close its own tab.
TEST_F(BrowserProcessTest, PagesOpenedByScriptBecomeSelectedTabs) {
  // Each path gets its own browser run, so tabs from one case can't affect the next.
  for (const char* path : {"/open-timer", "/open-timer-features", "/open-fetch", "/open-fetch-features"}) {
    bool popup = std::string(path).find("features") != std::string::npos;
    Launch(Server().Url(path));
    ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange)) << path << ": the opened page's tab is selected";
    Rgb strip = Pixel(700, 20);
    EXPECT_FALSE(Pixel(kSecondTabX + 40, kTabY).Near(strip, 4)) << path << ": a second tab";
    Click(kPageX, kPageY);  // window.closeme(), then the page turns red
    if (popup) {
      EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << path << ": the popup's tab closed, the opener's selected";
      EXPECT_TRUE(WaitFor([&] { return Pixel(kSecondTabX + 40, kTabY).Near(strip, 8); })) << path << ": one tab";
    } else {
      ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kRed)) << path << ": an ordinary tab stays";
      Click(kFirstTabX, kTabY);
      EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << path;
      Click(kSecondTabX, kTabY);
      EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kRed)) << path << ": its tab is still there";
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // The next Launch finds its window by title, so the killed browser's window must be gone first
    // or it could be taken for the new one.
    WaitFor([&] { return FindMainWindow() == 0; }, 5000);
  }
}

TEST_F(BrowserProcessTest, ToolbarActsOnTheCurrentTab) {
  Launch(Server().Url("/nav1"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  Click(kPageX, kPageY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kRed));

  Click(kBackX, kToolY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << "back";
  Click(kForwardX, kToolY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kRed)) << "forward";

  // A refresh shows the same red page again, so no pixel can prove it. A further request to the
  // server does.
  int before = Server().CountRequests("/nav2");
  Click(kRefreshX, kToolY);
  EXPECT_TRUE(WaitFor([&] { return Server().CountRequests("/nav2") > before; })) << "refresh";

  Click(kHomeX, kToolY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kGreen)) << "home";
  EXPECT_GE(Server().CountRequests("/home"), 1);
}

TEST_F(BrowserProcessTest, BackButtonFollowsTheSelectedTab) {
  // The back arrow is dark when enabled, light grey when not.
  auto backEnabled = [&] {
    // Takes the brightest channel of each pixel in a 13 by 13 square around the button and keeps
    // the lowest result. A white background gives 255, so one arrow pixel such as (60,60,60) is
    // enough to report the button as enabled.
    int darkest = 255;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        Rgb c = Pixel(kBackX + dx, kToolY + dy);
        darkest = std::min(darkest, std::max({c.r, c.g, c.b}));
      }
    return darkest < 110;
  };
  Launch(Server().Url("/hist1"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  Click(kPageX, kPageY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kRed));
  ASSERT_TRUE(WaitFor([&] { return backEnabled(); })) << "a page to go back to";

  Click(kPageX, kPageY);  // a new tab with no history
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange));
  EXPECT_TRUE(WaitFor([&] { return !backEnabled(); })) << "nothing to go back to in the new tab";

  Click(kFirstTabX, kTabY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kRed));
  // The page is already shown at this point, but the button may be repainted a little later, hence
  // a short wait instead of one look.
  EXPECT_TRUE(WaitFor([&] { return backEnabled(); }, 3000)) << "the first tab's history again";
  Click(kBackX, kToolY);
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << "back in the first tab";

  Click(kSecondTabX, kTabY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange));
  EXPECT_TRUE(WaitFor([&] { return !backEnabled(); }, 3000)) << "and none in the second";
}

TEST_F(BrowserProcessTest, RemovingTheFirstTabOpensAHomeTab) {
  Launch(Server().Url("/page"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  int before = Server().CountRequests("/home");
  // Another process takes the first tab away. Its identifier is the
  // engine's; ids that name no tab change nothing, so try them in turn.
  bool removed = false;
  // The request for the home page is the sign that an id matched. The loop stops there, so that
  // later ids don't hit the newly opened tab. With 250 ms for each id, 40 misses take about ten
  // seconds.
  for (int id = 1; id <= 40 && !removed; ++id) {
    ASSERT_TRUE(PostMessageW(reinterpret_cast<HWND>(main_), WM_USER + 110, id, 0));
    removed = WaitFor([&] { return Server().CountRequests("/home") > before; }, 250);
  }
  EXPECT_TRUE(removed || WaitFor([&] { return Server().CountRequests("/home") > before; })) << "a home-page tab";
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kGreen));
}

TEST_F(BrowserProcessTest, CrashLeavesAMinidumpNamedByAGuid) {
  Launch(Server().Url("/page"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  kill(pid_, SIGSEGV);
  int status = 0;
  // Waiting for the process to end comes before the folder is searched, so the dump and the
  // printed line are final when they are read.
  ASSERT_EQ(pid_, waitpid(pid_, &status, 0));
  pid_ = -1;
  // The process must still die of the signal itself; writing the dump doesn't turn the crash into
  // a normal exit.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);

  const std::regex guid("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
  std::string dump;
  for (const auto& entry : fs::directory_iterator(cwd_)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".dmp") dump = name;
  }
  ASSERT_FALSE(dump.empty()) << "a dump in the current directory";
  // Drops the four characters of ".dmp", leaving the id that must also appear in the printed path.
  std::string id = dump.substr(0, dump.size() - 4);
  EXPECT_TRUE(std::regex_match(id, guid)) << dump;
  char magic[4] = {};
  std::ifstream(cwd_ / dump, std::ios::binary).read(magic, 4);
  EXPECT_EQ(std::string("MDMP"), std::string(magic, 4));
  EXPECT_NE(std::string::npos, Stdout().find("dump path: .\\" + id + ".dmp\n")) << Stdout();
}

TEST_F(BrowserProcessTest, CloseButtonEndsTheProgramAndSavesItsSettings) {
  Launch(Server().Url("/page"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  // The caption buttons are found from the right edge, so the x position follows the window's
  // width.
  Click(Geometry().width - 20, 15);
  EXPECT_EQ(0, WaitForExit()) << "exit code of a normal run";
  // Read only after the exit, and from a settings folder that was empty at the start, so the
  // values found were written by this run.
  std::ifstream in(VarSettings());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(std::string::npos, text.str().find("Left=30")) << text.str();
  EXPECT_NE(std::string::npos, text.str().find("Skin=skin.zip")) << text.str();
}

// The start address, the saved rectangle and the show command.
TEST_F(BrowserProcessTest, StartAddressRules) {
  struct Case {
    std::vector<std::string> arguments;
    const char* path;  // requested from the server, or null: the shipped start page
  } cases[] = {
      {{Server().Url("/nav1")}, "/nav1"},
      {{"RadEzOdOv://start/" + Server().Url("/nav2") + "$cookie=a=b$x=1"}, "/nav2"},
      {{"-t", Server().Url("/home")}, nullptr},
      {{}, nullptr},
  };
  // The cases run one after another on the shared server, so counts are taken before each start.
  // For a null path the home page must not be requested either, which shows that the shipped start
  // page is not the configured Home.
  for (const Case& c : cases) {
    std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
    int before = c.path ? Server().CountRequests(c.path) : 0;
    int homeBefore = Server().CountRequests("/home");
    Start(c.arguments);
    ASSERT_TRUE(WaitFor([&] { return FindMainWindow() != 0; })) << what;
    if (c.path) {
      EXPECT_TRUE(WaitFor([&] { return Server().CountRequests(c.path) > before; })) << what;
    } else {
      // The offline start page: its light background, no request here.
      EXPECT_TRUE(WaitForPixel(kPageX, 700, Rgb{248, 249, 250})) << what << " " << Pixel(kPageX, 700);
      EXPECT_EQ(homeBefore, Server().CountRequests("/home")) << what;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    WaitFor([&] { return FindMainWindow() == 0; }, 5000);
  }
}

TEST_F(BrowserProcessTest, WindowTakesTheSavedRectangle) {
  // Start creates only the config folder itself, so the program's subfolder has to be made here
  // before the file can be written.
  fs::create_directories(VarSettings().parent_path());
  std::ofstream(VarSettings()) << "[MainWindow]\nLeft=-50\nTop=40\nWidth=900\nHeight=600\n";
  Launch(Server().Url("/page"));
  // The window can be visible before it has its final size, so the width is waited for and the
  // rest is then read from one snapshot.
  ASSERT_TRUE(WaitFor([&] { return Geometry().width == 900; }));
  XWindowAttributes g = Geometry();
  EXPECT_EQ(0, g.x) << "a negative left is clamped";
  EXPECT_EQ(40, g.y);
  EXPECT_EQ(600, g.height);
}

TEST_F(BrowserProcessTest, StartedMaximisedFillsTheScreen) {
  // The value 3 is SW_SHOWMAXIMIZED, handed over through the environment because the program is
  // started without a shell.
  Launch(Server().Url("/page"), "3");
  ::Screen* screen = DefaultScreenOfDisplay(display_);
  ASSERT_TRUE(WaitFor([&] { return Geometry().width == WidthOfScreen(screen); })) << Geometry().width;
  EXPECT_EQ(0, Geometry().x);
  EXPECT_EQ(HeightOfScreen(screen), Geometry().height);
}

TEST_F(BrowserProcessTest, CaptionButtonsMaximiseAndRestore) {
  Launch(Server().Url("/page"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  ::Screen* screen = DefaultScreenOfDisplay(display_);
  int width = Geometry().width;
  // If the window already filled the screen, the check for maximising would pass without the
  // button doing anything.
  ASSERT_LT(width, WidthOfScreen(screen));
  Click(width - 60, 15);  // "maxbtn"
  ASSERT_TRUE(WaitFor([&] { return Geometry().width == WidthOfScreen(screen); })) << "maximised";
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << "the page follows";
  Click(WidthOfScreen(screen) - 60, 15);  // "restorebtn" in its place
  EXPECT_TRUE(WaitFor([&] { return Geometry().width == width; })) << "restored";
}

TEST_F(BrowserProcessTest, RendererRoleEndsWithoutAWindow) {
  // Uses Start and not Launch, because Launch would wait for a main window that this role must not
  // create.
  Start({"--type=renderer"});
  EXPECT_EQ(0, WaitForExit());
  EXPECT_EQ(0u, FindMainWindow());
  EXPECT_FALSE(fs::exists(VarSettings())) << "a child process reads and writes no settings";
}

}  // namespace

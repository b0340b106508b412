/*
 * Runs the browser as a child process in throwaway folders and drives it from outside through X:
 * windows are found by title, colours are read from the root window and input is faked with XTest.
 * Install has to come before Start or Launch, which run the copy it makes. The member pid_ holds
 * the living child and drops to -1 as soon as WaitForExit, Running or TearDown has reaped it.
 * FindMainWindow refreshes main_, on which OtherWindows and Screen depend. Waiting for a state
 * goes through WaitFor, which polls.
 */
#include "program_fixture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include "click_spacing.h"

namespace fs = std::filesystem;

namespace programtest {

// Each channel is compared on its own: with a tolerance of 10, a red of 42 matches 32 and 43 does
// not.
bool Rgb::Near(const Rgb& o, int tolerance) const {
  return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

// Title and script go in unescaped, so a script must not contain a closing script tag. Html and
// body both fill the height, so the colour shows at any point of the page.
std::string ColorPage(const char* title, const Rgb& c, const std::string& script) {
  std::ostringstream html;
  html << "<html><head><title>" << title << "</title><style>html,body{margin:0;height:100%;background:rgb(" << c.r
       << "," << c.g << "," << c.b << ")}</style><script>" << script << "</script></head><body></body></html>";
  return html.str();
}

void ProgramTest::SetUp() {
  display_ = XOpenDisplay(nullptr);
  ASSERT_TRUE(display_);
  // mkdtemp writes the final name over the X characters, so it needs a writable array and not a
  // literal.
  char pattern[] = "/tmp/browser-cwd.XXXXXX";
  cwd_ = mkdtemp(pattern);
}

void ProgramTest::TearDown() {
  // The guard matters: kill with -1 would signal every process the user may signal. Waiting after
  // the kill reaps the child before its folders are removed.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  main_ = 0;
  // With an error code remove_all reports a failure instead of throwing. It removes the links made
  // by Install without following them, so the build folder keeps its files.
  std::error_code ec;
  if (!cwd_.empty()) fs::remove_all(cwd_, ec);
  if (!installRoot_.empty()) fs::remove_all(installRoot_, ec);
  cwd_.clear();
  install_.clear();
  installRoot_.clear();
}

void ProgramTest::Install(const std::string& settingsIni, const std::string& folderName) {
  char pattern[] = "/tmp/browser-install.XXXXXX";
  installRoot_ = mkdtemp(pattern);
  // With a folder name the program lies one level deeper, while installRoot_ still names the
  // folder that TearDown removes.
  install_ = folderName.empty() ? installRoot_ : installRoot_ / folderName;
  fs::create_directories(install_);
  // The program is a real copy while its data folders are links, so each test gets its own
  // settings.ini beside the program without copying the rest.
  fs::copy_file(fs::path(BROWSER_BIN_DIR) / "browser", install_ / "browser");
  for (const char* sub : {"Skin", "pages", "webext"})
    if (fs::exists(fs::path(BROWSER_BIN_DIR) / sub)) fs::create_directory_symlink(fs::path(BROWSER_BIN_DIR) / sub, install_ / sub);
  std::ofstream(install_ / "settings.ini") << settingsIni;
}

void ProgramTest::Start(const std::vector<std::string>& arguments) {
  ASSERT_FALSE(install_.empty()) << "Install() first";
  std::string exe = (install_ / "browser").string();
  fs::create_directories(ConfigDir());
  pid_ = fork();
  if (pid_ == 0) {
    // The child leaves through _exit on failure, so it never runs on into the tests or their exit
    // handlers. WaitForExit then returns 120 for a missing working folder and 121 when the program
    // could not be started.
    if (chdir(cwd_.c_str()) != 0) _exit(120);
    int out = open((cwd_ / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    setenv("XDG_CONFIG_HOME", ConfigDir().c_str(), 1);
    // The pointers lead into exe and arguments, which stay alive until execv replaces the process.
    // The null entry added last ends the list.
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(121);
  }
  ASSERT_GT(pid_, 0);
}

void ProgramTest::Launch(const std::string& argument) {
  Start({argument});
  ASSERT_TRUE(WaitFor([&] { return FindMainWindow() != 0; })) << "the main window appears";
}

// Returns the exit code, -1000 when the time runs out, or -2000 when the program was ended by a
// signal, so a crash is never mistaken for an exit code.
int ProgramTest::WaitForExit(int timeout_ms) {
  int status = -1;
  if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, timeout_ms)) return -1000;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2000;
}

// A child found to have ended is reaped here, and its exit code is dropped with it.
bool ProgramTest::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

std::string ProgramTest::ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ProgramTest::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so it is tried at least once even with a timeout of
  // zero. The call can overrun by one 50 ms sleep and the time the condition takes.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

namespace {
template <typename F>
void ForEachViewableTopLevel(Display* display, F f) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return;
  // Only direct children of the root are visited, from the bottom of the stack to the top. Hidden
  // windows and those one pixel wide are skipped.
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    if (XGetWindowAttributes(display, children[i], &attrs) && attrs.map_state == IsViewable && attrs.width > 1)
      f(children[i]);
  }
  if (children) XFree(children);
}

std::string NameOf(Display* display, Window w) {
  XTextProperty prop;
  std::string name;
  // _NET_WM_NAME is tried first because it is UTF-8, which lets a title such as 提示 be compared
  // byte for byte; the older name is the fallback.
  if (XGetTextProperty(display, w, &prop, XInternAtom(display, "_NET_WM_NAME", False)) && prop.value) {
    name.assign(reinterpret_cast<char*>(prop.value), prop.nitems);
    XFree(prop.value);
  } else if (XGetWMName(display, w, &prop) && prop.value) {
    name.assign(reinterpret_cast<char*>(prop.value), prop.nitems);
    XFree(prop.value);
  }
  return name;
}
}  // namespace

Window ProgramTest::FindWindowNamed(const std::string& title) {
  Window found = 0;
  ForEachViewableTopLevel(display_, [&](Window w) {
    if (!found && NameOf(display_, w) == title) found = w;
  });
  return found;
}

Window ProgramTest::FindMainWindow() {
  // Stored even when nothing is found, so main_ becomes 0 once the window is gone.
  main_ = FindWindowNamed("qrMiddlewareApp");
  return main_;
}

std::vector<Window> ProgramTest::OtherWindows() {
  std::vector<Window> windows;
  ForEachViewableTopLevel(display_, [&](Window w) {
    if (w != main_) windows.push_back(w);
  });
  return windows;
}

XWindowAttributes ProgramTest::Geometry(Window w) {
  XWindowAttributes attrs{};
  XGetWindowAttributes(display_, w, &attrs);
  Window child;
  // The attributes give a position relative to the parent window; it is overwritten with the
  // position on the screen, which callers add offsets to.
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &attrs.x, &attrs.y, &child);
  return attrs;
}

POINT ProgramTest::Screen(int x, int y) {
  Window child;
  int rx = 0, ry = 0;
  XTranslateCoordinates(display_, main_, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
  return POINT{rx, ry};
}

Rgb ProgramTest::ScreenPixel(int x, int y) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return Rgb{-1, -1, -1};
  unsigned long v = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  // Takes red from the highest of three bytes: 0x2050C0 gives 32, 80, 192. This holds for displays
  // with eight bits a channel in that order.
  return Rgb{int((v >> 16) & 0xff), int((v >> 8) & 0xff), int(v & 0xff)};
}

bool ProgramTest::WaitForPixel(int x, int y, const Rgb& color, int timeout_ms) {
  return WaitFor([&] { return Pixel(x, y).Near(color); }, timeout_ms);
}

// Returns 0 when no window beyond those in the list turns up in time.
Window ProgramTest::WaitForNewWindow(const std::vector<Window>& before, int timeout_ms) {
  Window found = 0;
  WaitFor([&] {
    for (Window w : OtherWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
    return found != 0;
  }, timeout_ms);
  return found;
}

void ProgramTest::MoveTo(int rootX, int rootY) {
  XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
}

void ProgramTest::ClickAt(int rootX, int rootY) {
  MoveTo(rootX, rootY);
  testsupport::SpaceSingleClick(rootX, rootY);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XFlush(display_);
  // Press and release are sent 40 ms apart, and the longer pause at the end gives the program time
  // to react before the next step.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void ProgramTest::PressKey(Window target, unsigned long keysym, bool alt) {
  XWindowAttributes g = Geometry(target);
  MoveTo(g.x + g.width / 2, g.y + g.height / 2);
  // Faked keys go to whichever window has the focus, so the target gets it first, with a pause for
  // the change to take effect.
  XSetInputFocus(display_, target, RevertToParent, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  KeyCode altCode = XKeysymToKeycode(display_, XK_Alt_L);
  KeyCode code = XKeysymToKeycode(display_, keysym);
  // Alt goes down before the key and up after it, so that the key arrives as a shortcut.
  if (alt) XTestFakeKeyEvent(display_, altCode, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  if (alt) XTestFakeKeyEvent(display_, altCode, False, CurrentTime);
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void ProgramTest::Snapshot(const std::string& name) {
  const char* display = getenv("DISPLAY");
  if (!display) return;
  // The name is placed between single quotes in a shell command, so it must not contain one. A
  // failed snapshot does not fail the test.
  std::string command = "import -display '" + std::string(display) + "' -window root '/tmp/" + name + ".png' 2>/dev/null";
  if (system(command.c_str()) != 0) return;
}

}  // namespace programtest

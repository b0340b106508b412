// Two processes: the postmsg tool posts to a window of this test from
// outside; only the external messages get through, and an event handed over
// with DuplicateHandle wakes the tool when this side signals it.
#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include "gui_support.h"

using namespace guitest;

namespace {

const UINT kComponentUpdate = WM_USER + 5;
const UINT kFocusAddress = WM_USER + 104;
const UINT kDockDevtools = WM_USER + 106;
const UINT kRemoveTab = WM_USER + 110;

std::vector<Seen>* seen = nullptr;
BOOL signalled = FALSE;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (seen && msg >= WM_USER) seen->push_back({hwnd, msg, wParam, lParam});
  if (msg == kComponentUpdate) signalled = SetEvent((HANDLE)wParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Runs postmsg with the arguments; returns its exit status (-1: no exit).
int RunTool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string tool = POSTMSG_PATH;
  argv.push_back(tool.data());
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid;
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return -1;
  }
  int status = -1;
  bool done = false;
  auto onExit = +[](GPid p, gint st, gpointer data) {
    auto* out = static_cast<std::pair<int*, bool*>*>(data);
    *out->first = WIFEXITED(st) ? WEXITSTATUS(st) : -2;
    *out->second = true;
    g_spawn_close_pid(p);
  };
  std::pair<int*, bool*> out{&status, &done};
  g_child_watch_add(pid, onExit, &out);
  PumpUntil([&] { return done; }, 10000);
  return status;
}

class CrossProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32Initialize());
    ASSERT_TRUE(RegisterTestClass(u"CrossProcessTest", Proc));
    seen = &log;
    signalled = FALSE;
    hwnd = CreateWindowExW(0, u"CrossProcessTest", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    id = std::to_string((uintptr_t)hwnd);
  }
  void TearDown() override {
    DestroyWindow(hwnd);
    seen = nullptr;
  }
  const Seen* Find(UINT msg) {
    for (auto& s : log)
      if (s.msg == msg) return &s;
    return nullptr;
  }
  std::vector<Seen> log;
  HWND hwnd = nullptr;
  std::string id;
};

TEST_F(CrossProcessTest, ExternalMessagesArriveAndOthersAreDropped) {
  struct Case {
    std::string message;
    UINT msg;
    bool arrives;
    LPARAM lParam;  // as it arrives
  } cases[] = {
      {"WM_FOCUS_ADDRESS", kFocusAddress, true, 6},
      {std::to_string(WM_USER + 1), WM_USER + 1, false, 0},
      {"WM_REMOVE_TAB", kRemoveTab, true, 0},  // the sender's address is forced to 0
      {std::to_string(kDockDevtools), kDockDevtools, true, 6},
      {std::to_string(WM_CLOSE), WM_CLOSE, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    log.clear();
    ASSERT_EQ(RunTool({id, c.message, "5", "6"}), 0);
    // A marker behind it: once the marker is in, the case's message is too.
    ASSERT_EQ(RunTool({id, "WM_FOCUS_ADDRESS", "99", "0"}), 0);
    ASSERT_TRUE(PumpUntil([&] {
      for (auto& s : log)
        if (s.msg == kFocusAddress && s.wParam == 99) return true;
      return false;
    }));
    const Seen* s = c.msg == kFocusAddress ? &log.front() : Find(c.msg);
    if (!c.arrives) {
      EXPECT_EQ(s, nullptr);
      EXPECT_TRUE(IsWindow(hwnd));
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->hwnd, hwnd);
    EXPECT_EQ(s->wParam, 5u);
    EXPECT_EQ(s->lParam, c.lParam);
  }
}

TEST_F(CrossProcessTest, HandedOverEventWakesTheSender) {
  ASSERT_EQ(RunTool({"--timeout", "5000", id, "WM_COMPONENT_UPDATE"}), 0);
  const Seen* s = Find(kComponentUpdate);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(signalled) << "wParam is an event handle valid in this process";
  EXPECT_NE(s->wParam, 0u);
  EXPECT_TRUE(CloseHandle((HANDLE)s->wParam));
}

TEST_F(CrossProcessTest, ToolFailsForAWindowThatIsGone) {
  HWND gone = CreateWindowExW(0, u"CrossProcessTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::string goneId = std::to_string((uintptr_t)gone);
  DestroyWindow(gone);
  PumpFor(30);
  EXPECT_EQ(RunTool({goneId, "WM_FOCUS_ADDRESS"}), 2);
  EXPECT_EQ(RunTool({"nonsense", "1"}), 1);
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(gone, kFocusAddress, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(CrossProcessTest, DuplicateHandleIntoAProcessWithoutTheLayerFails) {
  // A plain child of ours never listens for handles.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE p = OpenProcess(PROCESS_DUP_HANDLE, FALSE, (DWORD)child);
  EXPECT_NE(p, nullptr);
  HANDLE out = nullptr;
  EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), e, p, &out, 0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(out, nullptr);
  CloseHandle(p);
  CloseHandle(e);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Appends the decimal digits of v (no allocation: used after fork).
char* AppendNumber(char* out, unsigned long v) {
  char digits[24];
  int n = 0;
  do digits[n++] = char('0' + v % 10); while (v /= 10);
  while (n) *out++ = digits[--n];
  return out;
}

// The local socket on which the layer of process pid takes handles.
sockaddr_un HandleAddress(pid_t pid, uid_t uid, socklen_t* len) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  char* p = a.sun_path + 1;  // abstract
  const char prefix[] = "win32-handles-";
  memcpy(p, prefix, sizeof prefix - 1);
  p = AppendNumber(p + sizeof prefix - 1, uid);
  *p++ = '-';
  p = AppendNumber(p, (unsigned long)pid);
  *len = socklen_t(p - (char*)&a);
  return a;
}

// A process that listens on the handle socket of target (its own pid when
// target is 0) as user uid and answers like the layer; it writes 'F' to the
// pipe when it was handed a descriptor, 'N' when not.
pid_t StartSquatter(pid_t target, uid_t uid, int report) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  uid_t self = getuid();  // the name the sender looks for holds its user
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (uid != geteuid() && setuid(uid) != 0) _exit(1);
    socklen_t len;
    sockaddr_un a = HandleAddress(target ? target : getpid(), self, &len);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0 || bind(s, (sockaddr*)&a, len) != 0 || listen(s, 1) != 0) _exit(2);
    (void)!write(ready[1], "r", 1);
    timeval tv{10, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int c = accept(s, nullptr, nullptr);
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint32_t msg[2];
    iovec iov{msg, sizeof msg};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = sizeof control;
    bool got = false;
    if (c >= 0 && recvmsg(c, &mh, 0) > 0)
      for (cmsghdr* m = CMSG_FIRSTHDR(&mh); m; m = CMSG_NXTHDR(&mh, m)) got |= m->cmsg_type == SCM_RIGHTS;
    uint32_t fake = 0x1234;  // as a listener that took it would answer
    if (c >= 0) (void)!write(c, &fake, sizeof fake);
    (void)!write(report, got ? "F" : "N", 1);
    _exit(0);
  }
  close(ready[1]);
  char r = 0;
  bool ok = pid > 0 && read(ready[0], &r, 1) == 1;
  close(ready[0]);
  if (!ok && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// DuplicateHandle hands an event only to the target process itself, run by
// the same user: whoever else listens on the name it expects gets nothing.
TEST_F(CrossProcessTest, DuplicateHandleGivesNothingToAListenerThatIsNotTheTarget) {
  passwd* nobody = getpwnam("nobody");
  struct Case {
    const char* what;
    bool otherUser;  // else our user in a process that is not the target
  } cases[] = {
      {"another user's listener on the target's name", true},
      {"another process of ours on the target's name", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherUser && geteuid() != 0) continue;  // only root can act as another user
    pid_t target = 0, bystander = -1;
    if (!c.otherUser) {
      bystander = fork();  // the target: runs no layer
      if (bystander == 0) {
        pause();
        _exit(0);
      }
      ASSERT_GT(bystander, 0);
      target = bystander;
    }
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t squatter = StartSquatter(target, c.otherUser ? (nobody ? nobody->pw_uid : 65534) : geteuid(), report[1]);
    close(report[1]);
    ASSERT_GT(squatter, 0);
    if (!target) target = squatter;  // another user's process under the target's own pid

    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE p = OpenProcess(PROCESS_DUP_HANDLE, FALSE, DWORD(target));
    ASSERT_NE(p, nullptr);
    HANDLE out = nullptr;
    SetLastError(0);
    EXPECT_FALSE(DuplicateHandle(GetCurrentProcess(), e, p, &out, 0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    char got = 0;
    pollfd wait{report[0], POLLIN, 0};
    EXPECT_EQ(poll(&wait, 1, 20000), 1);
    EXPECT_EQ(read(report[0], &got, 1), 1);
    EXPECT_EQ(got, 'N') << "the listener was handed the event";
    close(report[0]);
    waitpid(squatter, nullptr, 0);
    if (bystander > 0) {
      kill(bystander, SIGKILL);
      waitpid(bystander, nullptr, 0);
    }
    CloseHandle(p);
    CloseHandle(e);
  }
}

// Run as a second process by the test below: its handle name is taken
// before the layer starts.
TEST(HandleListenerChild, StartsAfterItsNameWasTaken) {
  if (!getenv("CROSSPROC_TEST_TAKE_NAME")) GTEST_SKIP() << "a helper of ANameThatCannotBeBoundIsReported";
  socklen_t len;
  sockaddr_un a = HandleAddress(getpid(), getuid(), &len);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(s, (sockaddr*)&a, len), 0);
  ASSERT_EQ(listen(s, 1), 0);
  ASSERT_TRUE(Win32Initialize());
  close(s);
}

TEST(HandleListener, ANameThatCannotBeBoundIsReported) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  char filter[] = "--gtest_filter=HandleListenerChild.*";
  char* argv[] = {self, filter, nullptr};
  gchar** env = g_environ_setenv(g_get_environ(), "CROSSPROC_TEST_TAKE_NAME", "1", TRUE);
  gchar* err = nullptr;
  gint status = -1;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, env, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr, &err, &status,
                           &error));
  g_strfreev(env);
  std::string text = err ? err : "";
  g_free(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  EXPECT_NE(text.find("cannot listen for handles from other processes"), std::string::npos) << text;
}

TEST_F(CrossProcessTest, WindowsOfOtherClientsCanBePlacedByHandle) {
  // A window the layer did not make, as another process's window would be.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 50, 40, 0, 0, 0);
  XSync(d, False);
  HWND h = (HWND)(uintptr_t)other;
  EXPECT_TRUE(IsWindow(h));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  ASSERT_TRUE(MoveWindow(h, 120, 130, 200, 150, TRUE));
  ASSERT_TRUE(PumpUntil([&] {
    RECT r;
    return GetWindowRect(h, &r) && r.left == 120 && r.top == 130 && r.right == 320 && r.bottom == 280;
  }));
  EXPECT_TRUE(IsWindowVisible(h));
  RECT c;
  ASSERT_TRUE(GetClientRect(h, &c));
  EXPECT_EQ(c.right, 200);
  // A child of it leads up to it, as a host window leads to the main window.
  Window kid = XCreateSimpleWindow(d, other, 5, 5, 20, 20, 0, 0, 0);
  long pidValue = 12345;
  XChangeProperty(d, other, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pidValue), 1);
  XSync(d, False);
  EXPECT_EQ(GetParent((HWND)(uintptr_t)kid), h);
  EXPECT_EQ(GetAncestor((HWND)(uintptr_t)kid, GA_ROOT), h);
  EXPECT_EQ(GetParent(h), nullptr) << "a top-level has none";
  DWORD pid = 0;
  GetWindowThreadProcessId((HWND)(uintptr_t)kid, &pid);
  EXPECT_EQ(pid, 12345u);
  XDestroyWindow(d, other);
  XCloseDisplay(d);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(MoveWindow(h, 0, 0, 10, 10, TRUE));
}

}  // namespace

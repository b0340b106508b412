// Two processes: the postmsg tool posts to a window of this test from
// outside; only the external messages get through, and an event handed over
// with DuplicateHandle wakes the tool when this side signals it.
#include <gtest/gtest.h>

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

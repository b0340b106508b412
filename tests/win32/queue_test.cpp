// Queues, sends across threads, destruction and subclassing, without a display.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <glib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include <windows.h>

namespace {

// Records what a message-only window receives.
struct Log {
  std::vector<UINT> msgs;
  // Kept apart from msgs and paired with the window, so the order of destruction can be compared
  // across several windows.
  std::vector<std::pair<HWND, UINT>> destroys;
};
// Each thread has its own pointer, null at first, so RecordProc logs only on a thread that set it.
// Tests aim it at a local Log and must set it back to null before that Log goes out of scope.
thread_local Log* log_sink = nullptr;

// WM_USER + 7 gets a computed answer, wParam * 2 + lParam, so a caller can tell that its message
// really ran here: 20 and 2 give 42.
LRESULT CALLBACK RecordProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (log_sink) {
    log_sink->msgs.push_back(msg);
    if (msg == WM_DESTROY || msg == WM_NCDESTROY) log_sink->destroys.push_back({hwnd, msg});
  }
  if (msg == WM_USER + 7) return (LRESULT)(wParam * 2 + lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The static initialiser registers the class on the first call and later calls reuse its result.
// The function returns void because ASSERT_TRUE leaves with a plain return.
void RegisterOnce() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordProc;
    // Room for two 8-byte values, at offsets 0 and 8. The window long test uses offset 8, the last
    // that fits, and 40, which lies outside.
    wc.cbWndExtra = 16;
    wc.lpszClassName = u"QueueTestWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

// With the default parent the window is message-only and takes no style. Given a real window it
// becomes a WS_CHILD of it, which the destroy order test uses to build a chain.
HWND MessageWindow(HWND parent = HWND_MESSAGE) {
  RegisterOnce();
  return CreateWindowExW(0, u"QueueTestWindow", u"", parent == HWND_MESSAGE ? 0 : WS_CHILD, 0, 0, 0, 0, parent,
                         nullptr, nullptr, nullptr);
}

TEST(Queue, PostedMessagesComeInOrderThenQuitWithItsCode) {
  HWND h = MessageWindow();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE((uintptr_t)h & 0x80000000u) << "in-process handles have the top bit set";
  EXPECT_LE((uintptr_t)h, 0xffffffffu);
  for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(PostMessageW(h, WM_USER + i, i, 10 * i));
  // The quit request is not queued behind the posts: WM_QUIT is handed out only once no posted
  // message is left.
  PostQuitMessage(42);
  ASSERT_TRUE(PostMessageW(h, WM_USER + 5, 5, 50));  // posted after the quit request: still comes first
  MSG m;
  for (UINT i = 0; i <= 5; ++i) {
    ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
    EXPECT_EQ(m.message, WM_USER + i);
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.wParam, i);
    EXPECT_EQ(m.lParam, (LPARAM)(10 * i));
  }
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, (UINT)WM_QUIT);
  EXPECT_EQ(m.wParam, 42u);
  // WM_QUIT is delivered once. A quit left pending would end the GetMessageW loops of later tests
  // on this thread.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(h);
}

TEST(Queue, PeekFiltersByRangeAndWindowAndCanLeaveTheMessage) {
  HWND a = MessageWindow(), b = MessageWindow();
  PostMessageW(a, WM_USER + 1, 0, 0);
  PostMessageW(b, WM_USER + 2, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  MSG m;
  // The window filter skips the older message for a. PM_NOREMOVE leaves b's message queued, so it
  // turns up again in the last successful peek.
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, (UINT)WM_USER + 2);
  // The range filter reaches past both window messages to the thread message, which has no window.
  // The other two then come in the order they were posted.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(Queue, MessageOnlyWindowGetsPostsAndDispatchCallsItsProcedure) {
  Log log;
  log_sink = &log;
  HWND h = MessageWindow();
  ASSERT_TRUE(PostMessageW(h, WM_USER + 7, 20, 2));
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // DispatchMessageW passes on the procedure's own result, 20 * 2 + 2 = 42.
  EXPECT_EQ(DispatchMessageW(&m), 42);
  EXPECT_EQ(log.msgs.back(), (UINT)WM_USER + 7);
  EXPECT_EQ(SendMessageW(h, WM_USER + 7, 1, 1), 3);
  DestroyWindow(h);
  log_sink = nullptr;
}

TEST(Queue, DestroyedWindowRejectsPostsAndItsQueuedMessagesGo) {
  HWND h = MessageWindow();
  PostMessageW(h, WM_USER, 0, 0);
  ASSERT_TRUE(DestroyWindow(h));
  // Cleared first, so that the code read below can only come from the failed post.
  SetLastError(0);
  EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(IsWindow(h));
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) << "the message posted before the destroy is gone";
  HWND next = MessageWindow();
  EXPECT_NE(next, h) << "handles are not reused at once";
  DestroyWindow(next);
}

TEST(Queue, DestroyOrderIsParentFirstThenChildrenUpAgain) {
  Log log;
  log_sink = &log;
  HWND parent = MessageWindow();
  HWND child = MessageWindow(parent);
  HWND grandchild = MessageWindow(child);
  ASSERT_NE(grandchild, nullptr);
  EXPECT_EQ(GetParent(grandchild), child);
  EXPECT_TRUE(IsChild(parent, grandchild));
  log.destroys.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  // A window gets WM_DESTROY while its children still exist and WM_NCDESTROY only after they are
  // gone, so the first runs down the chain and the second back up.
  std::vector<std::pair<HWND, UINT>> want = {{parent, WM_DESTROY},       {child, WM_DESTROY},
                                             {grandchild, WM_DESTROY},   {grandchild, WM_NCDESTROY},
                                             {child, WM_NCDESTROY},      {parent, WM_NCDESTROY}};
  EXPECT_EQ(log.destroys, want);
  for (HWND h : {parent, child, grandchild}) EXPECT_FALSE(IsWindow(h));
  log_sink = nullptr;
}

WNDPROC original_proc = nullptr;
// Changes wParam for every message it forwards, which makes its presence measurable: a sent 1
// reaches RecordProc as 101 and returns 101 * 2 + 0 = 202. With the old procedure back in place
// the same send returns 2.
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 7 && wParam == 0) return -5;  // swallowed
  return CallWindowProcW(original_proc, hwnd, msg, wParam + 100, lParam);
}

TEST(Queue, SubclassingThroughTheWindowProcedureLong) {
  HWND h = MessageWindow();
  original_proc = (WNDPROC)SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)Subclass);
  EXPECT_EQ(original_proc, RecordProc);
  EXPECT_EQ((WNDPROC)GetWindowLongPtrW(h, GWLP_WNDPROC), Subclass);
  EXPECT_EQ(SendMessageW(h, WM_USER + 7, 0, 0), -5);
  EXPECT_EQ(SendMessageW(h, WM_USER + 7, 1, 0), 202);
  SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)original_proc);
  EXPECT_EQ(SendMessageW(h, WM_USER + 7, 1, 0), 2);
  DestroyWindow(h);
}

TEST(Queue, WindowLongsAndTheirErrors) {
  HWND h = MessageWindow();
  // The value needs more than 32 bits, so a slot that kept only the low half would fail the
  // comparison.
  SetWindowLongPtrW(h, GWLP_USERDATA, (LONG_PTR)0x123456789aLL);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), (LONG_PTR)0x123456789aLL);
  // The call returns the previous value, which is 0 because extra bytes start out zeroed.
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 77), 0);  // extra bytes
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 77);
  // Zero is also a legal stored value, so only the last error tells a failed read from a
  // successful one. It has to be cleared beforehand.
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 40), 0);  // past the extra bytes
  EXPECT_EQ(GetLastError(), 1413u);
  DestroyWindow(h);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Queue, BadInputFailsAsWindowsDoes) {
  struct Case {
    const char* what;
    bool ok;
    DWORD error;
  };
  // Has the top bit set, as real in-process handles do, so its form alone does not give it away as
  // invalid.
  HWND bogus = (HWND)(uintptr_t)0x80fffff0u;
  MSG m;
  WCHAR buf[8];
  // The calls run while this table is being built, so each may overwrite the last error of the one
  // before. The loop therefore checks only that they failed, and the error codes are checked call
  // by call further down.
  Case cases[] = {
      {"post to bogus handle", PostMessageW(bogus, WM_USER, 0, 0) != 0, ERROR_INVALID_WINDOW_HANDLE},
      {"send to bogus handle", SendMessageW(bogus, WM_USER, 0, 0) != 0, ERROR_INVALID_WINDOW_HANDLE},
      {"unknown class",
       CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr) != nullptr,
       ERROR_CANNOT_FIND_WND_CLASS},
      {"child of nothing",
       CreateWindowExW(0, u"QueueTestWindow", u"", WS_CHILD, 0, 0, 0, 0, bogus, nullptr, nullptr, nullptr) != nullptr,
       ERROR_INVALID_WINDOW_HANDLE},
      {"peek into null", PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE) != 0, ERROR_INVALID_PARAMETER},
      {"text of bogus handle", GetWindowTextW(bogus, buf, 8) != 0, ERROR_INVALID_WINDOW_HANDLE},
      {"destroy bogus handle", DestroyWindow(bogus) != 0, ERROR_INVALID_WINDOW_HANDLE},
      {"register null class", RegisterClassW(nullptr) != 0, ERROR_INVALID_PARAMETER},
      {"thread message to no thread", PostThreadMessageW(0x7ffffff, WM_USER, 0, 0) != 0, ERROR_INVALID_THREAD_ID},
      {"dispatch null", DispatchMessageW(nullptr) != 0, ERROR_INVALID_PARAMETER},
  };
  RegisterOnce();
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.ok);
  }
  // Errors are per call: check each again, one at a time.
  SetLastError(0);
  PostMessageW(bogus, WM_USER, 0, 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0);
  CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
  SetLastError(0);
  PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  SetLastError(0);
  PostThreadMessageW(0x7ffffff, WM_USER, 0, 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
  // None of the failed calls may have left a message in this thread's queue.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

// ---- across threads ----

struct Ping {
  HWND main = nullptr;    // a window of the test's thread
  HWND worker = nullptr;  // a window of the worker thread
  // Set by the worker after it has stored its window and thread id. The test waits for it before
  // it reads p.worker.
  HANDLE ready = nullptr;
  std::atomic<LRESULT> result{0};
  std::atomic<DWORD> workerTid{0};
  std::atomic<bool> workerHandled{false};
};
// The window procedures and the thread routine reach the test's local Ping through this pointer,
// so it must be set before the thread starts and stay valid until the thread has ended.
Ping* ping = nullptr;

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) {
    // Runs on the main thread while the worker waits in SendMessageW: sending
    // back to the worker's window must be handled by the waiting worker.
    LRESULT back = SendMessageW(ping->worker, WM_USER + 2, wParam, 0);
    return back + (LRESULT)GetCurrentThreadId() * 0 + 1000;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Records whether the nested send ran on the thread that owns the window, and not on the main
// thread that sent it.
LRESULT CALLBACK WorkerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 2) {
    ping->workerHandled = GetCurrentThreadId() == ping->workerTid;
    return (LRESULT)wParam * 3;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The window is created here because a window's messages are handled by the thread that created
// it. The event is set before the send: the main thread waits for it without pumping, so a send
// made first would leave both threads waiting.
DWORD WINAPI Worker(LPVOID) {
  ping->workerTid = GetCurrentThreadId();
  WNDCLASSW wc{};
  wc.lpfnWndProc = WorkerProc;
  wc.lpszClassName = u"QueueTestWorker";
  RegisterClassW(&wc);
  ping->worker = CreateWindowExW(0, u"QueueTestWorker", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  SetEvent(ping->ready);
  ping->result = SendMessageW(ping->main, WM_USER + 1, 7, 0);
  DestroyWindow(ping->worker);
  return 5;
}

TEST(Queue, SendFromWorkerReturnsTheResultAndServesNestedSends) {
  Ping p;
  ping = &p;
  WNDCLASSW wc{};
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = u"QueueTestMain";
  RegisterClassW(&wc);
  p.main = CreateWindowExW(0, u"QueueTestMain", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  p.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD tid = 0;
  HANDLE t = CreateThread(nullptr, 0, Worker, nullptr, 0, &tid);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(p.ready, 5000), (DWORD)WAIT_OBJECT_0);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(p.worker, &pid), tid);
  EXPECT_EQ(pid, GetCurrentProcessId());
  // Pump until the worker is done; its send arrives as a call on this thread.
  MSG m;
  // The zero timeout only polls, so the loop keeps coming back to PeekMessageW, which serves sends
  // from other threads even when it returns no message. A blocking wait here would deadlock with
  // the worker's SendMessageW.
  while (WaitForSingleObject(t, 0) == WAIT_TIMEOUT) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    Sleep(1);
  }
  // The worker sends 7, MainProc sends it back, WorkerProc returns 7 * 3 = 21 and MainProc adds
  // 1000.
  EXPECT_EQ(p.result.load(), 21 + 1000);
  EXPECT_TRUE(p.workerHandled);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 5u);
  CloseHandle(t);
  CloseHandle(p.ready);
  DestroyWindow(p.main);
  ping = nullptr;
}

// Hands the result of the send back as the wParam of a post: 4 * 2 + 1 = 9. As the post follows
// the send, its arrival also shows that the send has returned.
DWORD WINAPI SendAndQuit(LPVOID param) {
  HWND target = (HWND)param;
  LRESULT r = SendMessageW(target, WM_USER + 7, 4, 1);
  PostMessageW(target, WM_USER + 9, (WPARAM)r, 0);
  return 0;
}

TEST(Queue, GetMessageServesSendsFromOtherThreadsWhileWaiting) {
  HWND h = MessageWindow();
  HANDLE t = CreateThread(nullptr, 0, SendAndQuit, h, 0, nullptr);
  MSG m;
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);  // the send is served inside, then the post arrives
  EXPECT_EQ(m.message, (UINT)WM_USER + 9);
  EXPECT_EQ(m.wParam, 9u);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  DestroyWindow(h);
}

struct PlainLoop {
  HWND target;
  GMainLoop* loop;
  std::atomic<LRESULT> result{0};
};

// Quits the loop only after the send has returned, so g_main_loop_run ends only if the loop itself
// served the send. The result is 10 * 2 + 1 = 21.
DWORD WINAPI SendIntoPlainLoop(LPVOID p) {
  auto* l = static_cast<PlainLoop*>(p);
  l->result = SendMessageW(l->target, WM_USER + 7, 10, 1);
  g_main_loop_quit(l->loop);
  g_main_context_wakeup(nullptr);
  return 0;
}

TEST(Queue, SendsAreServedInsideAPlainGlibLoopOfTheMainThread) {
  HWND h = MessageWindow();
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the loop runs
  PlainLoop l{h, g_main_loop_new(nullptr, FALSE)};
  HANDLE t = CreateThread(nullptr, 0, SendIntoPlainLoop, &l, 0, nullptr);
  g_main_loop_run(l.loop);  // as a GTK dialog or a nested engine loop would
  EXPECT_EQ(l.result.load(), 21);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  g_main_loop_unref(l.loop);
  DestroyWindow(h);
}

// Whether the thread is blocked (in poll, say) rather than running.
bool ThreadIsAsleep(pid_t tid) {
  std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  gchar* text = nullptr;
  // A failed read counts as not asleep, so the caller simply polls again.
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return false;
  // Searching from the end matters because the name may itself contain a parenthesis. In "12 (a)
  // b) S 1" the last one is followed by a space and the state letter, where S means an
  // interruptible sleep.
  const char* close = strrchr(text, ')');  // the name may hold spaces
  bool asleep = close && close[1] == ' ' && close[2] == 'S';
  g_free(text);
  return asleep;
}

struct Nested {
  HWND target;
  GMainLoop* loop;
  // The kernel's thread id, because that is what names the directory under /proc/self/task.
  pid_t mainTid;
  std::atomic<bool> looping{false};
  // Empty while the nested loop still waits. A plain string is enough, as only the main thread
  // touches it.
  std::string first;  // what ended the nested loop
};
Nested* nested = nullptr;

// The order of the two waits matters: the main thread may already have slept in the outer GLib
// loop, so its sleep counts only after looping is set.
DWORD WINAPI PostWhenMainSleeps(LPVOID) {
  while (!nested->looping) Sleep(1);
  // Posted once the nested loop waits, so only its wake can bring it in.
  while (!ThreadIsAsleep(nested->mainTid)) Sleep(1);
  PostMessageW(nested->target, WM_APP + 2, 0, 0);
  return 0;
}

// Runs on the main thread inside a send from another thread and opens its own GetMessageW loop
// there. The sender stays blocked until this returns, and the outer GLib loop cannot quit before
// that.
LRESULT CALLBACK NestedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_APP + 1) return DefWindowProcW(hwnd, msg, wParam, lParam);
  bool guardFired = false;
  // Wakes the loop after 5 seconds if the post has not. A post noticed only then is recorded with
  // a different text, so the test fails instead of hanging or passing late.
  guint guard = g_timeout_add(5000, [](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
  }, &guardFired);
  HANDLE poster = CreateThread(nullptr, 0, PostWhenMainSleeps, nullptr, 0, nullptr);
  nested->looping = true;
  MSG m;
  while (nested->first.empty() && GetMessageW(&m, nullptr, 0, 0) > 0)
    if (m.message == WM_APP + 2) nested->first = guardFired ? "post after the guard" : "post";
  // A guard that fired has already removed itself. One still pending must go, since it points at
  // the local guardFired.
  if (!guardFired) g_source_remove(guard);
  WaitForSingleObject(poster, 10000);
  CloseHandle(poster);
  return 1;
}

DWORD WINAPI SendIntoNestedLoop(LPVOID) {
  SendMessageW(nested->target, WM_APP + 1, 0, 0);
  g_main_loop_quit(nested->loop);
  g_main_context_wakeup(nullptr);
  return 0;
}

// A loop opened inside the handler of a send from another thread (a modal
// dialog, a nested GetMessageW) hears the posts of other threads at once.
TEST(Queue, ANestedLoopInsideASentMessageGetsPostsFromOtherThreads) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = NestedProc;
  wc.lpszClassName = u"QueueTestNested";
  RegisterClassW(&wc);
  Nested n{CreateWindowExW(0, u"QueueTestNested", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr),
           g_main_loop_new(nullptr, FALSE), (pid_t)syscall(SYS_gettid)};
  ASSERT_NE(n.target, nullptr);
  // Set before the sender starts, because NestedProc and both helper threads read it.
  nested = &n;
  MSG m;
  PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
  HANDLE sender = CreateThread(nullptr, 0, SendIntoNestedLoop, nullptr, 0, nullptr);
  g_main_loop_run(n.loop);  // the send is served from the queue's GLib source
  WaitForSingleObject(sender, 10000);
  CloseHandle(sender);
  EXPECT_EQ(n.first, "post") << "the nested loop waited for the guard timer";
  g_main_loop_unref(n.loop);
  DestroyWindow(n.target);
  nested = nullptr;
}

TEST(Queue, AFloodOfPostsDoesNotStarveGlib) {
  HWND h = MessageWindow();
  bool ran = false;
  // This timer can run only if GetMessageW also gives GLib a turn while posted messages are
  // waiting.
  g_timeout_add(20, [](gpointer p) -> gboolean {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
  }, &ran);
  // Seeds the flood: each message taken out is replaced by a new one, so the loop stops only when
  // the timer has run or 2 seconds have passed.
  PostMessageW(h, WM_USER, 0, 0);
  MSG m;
  DWORD start = GetTickCount();
  // Every message posts the next one: the queue is never empty.
  while (!ran && GetTickCount() - start < 2000 && GetMessageW(&m, nullptr, 0, 0) > 0)
    PostMessageW(h, WM_USER, 0, 0);
  EXPECT_TRUE(ran);
  // Takes out what the flood left behind, so that the next test starts with an empty queue.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  DestroyWindow(h);
}

TEST(Queue, TimersArriveAsTimerMessagesUntilKilled) {
  HWND h = MessageWindow();
  ASSERT_EQ(SetTimer(h, 3, 20, nullptr), 3u);
  DWORD start = GetTickCount();
  MSG m;
  int ticks = 0;
  while (ticks < 2 && GetMessageW(&m, nullptr, 0, 0) > 0)
    if (m.message == WM_TIMER && m.hwnd == h && m.wParam == 3) ++ticks;
  // Two ticks of 20 ms take about 40 ms; the lower bound of 30 leaves room for coarse clocks.
  EXPECT_GE(GetTickCount() - start, 30u);
  EXPECT_TRUE(KillTimer(h, 3));
  EXPECT_FALSE(KillTimer(h, 3));
  // Two timer periods pass, so a timer that was still alive would have left a message for the peek
  // below.
  Sleep(40);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DestroyWindow(h);
}

// Leaves its window undestroyed, so the end of the thread has to clean it up. The handle is stored
// before the routine returns, and the test reads it only after waiting for the thread.
DWORD WINAPI OwnWindowThenEnd(LPVOID out) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RecordProc;
  wc.lpszClassName = u"QueueTestEnding";
  RegisterClassW(&wc);
  *(HWND*)out = CreateWindowExW(0, u"QueueTestEnding", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return 0;
}

TEST(Queue, WindowsOfAThreadThatEndsAreDestroyedAndSendsToThemReturn) {
  HWND h = nullptr;
  HANDLE t = CreateThread(nullptr, 0, OwnWindowThenEnd, &h, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), (DWORD)WAIT_OBJECT_0);
  CloseHandle(t);
  // The thread-local clean-up runs just after the routine returns.
  for (int i = 0; i < 200 && IsWindow(h); ++i) Sleep(5);
  EXPECT_FALSE(IsWindow(h));
  // A living window would answer 1 * 2 + 1 = 3. The 0 shows that the send gave up and did not wait
  // for a thread that is gone.
  EXPECT_EQ(SendMessageW(h, WM_USER + 7, 1, 1), 0);
  EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
}

struct Blocked {
  HWND target;
  HANDLE started;
  std::atomic<bool> returned{false};
};

DWORD WINAPI SendToBusyWindow(LPVOID p) {
  auto* b = static_cast<Blocked*>(p);
  // Signalled before the send, since the send blocks. The event therefore proves only that the
  // thread is about to send, and the test sleeps a little longer.
  SetEvent(b->started);
  SendMessageW(b->target, WM_USER + 7, 1, 1);
  b->returned = true;
  return 0;
}

TEST(Queue, DestroyingTheTargetReleasesAWaitingSender) {
  HWND h = MessageWindow();
  Blocked b{h, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE t = CreateThread(nullptr, 0, SendToBusyWindow, &b, 0, nullptr);
  WaitForSingleObject(b.started, 5000);
  Sleep(30);  // the send is queued here and nobody serves it
  EXPECT_FALSE(b.returned);
  // The main thread has not pumped since the send, so it is the destroy that must release the
  // sender.
  DestroyWindow(h);
  EXPECT_EQ(WaitForSingleObject(t, 5000), (DWORD)WAIT_OBJECT_0);
  EXPECT_TRUE(b.returned);
  CloseHandle(t);
  CloseHandle(b.started);
}

int timer_proc_calls = 0;
void CALLBACK CountTimer(HWND, UINT msg, UINT_PTR, DWORD) {
  if (msg == WM_TIMER) ++timer_proc_calls;
}

TEST(Queue, TimerProcedureAndMessageWait) {
  // Without a window the id passed in is ignored and a new one is returned, which KillTimer needs.
  // The ticks reach CountTimer through DispatchMessageW, so the loop has to dispatch them.
  UINT_PTR id = SetTimer(nullptr, 0, 15, CountTimer);
  ASSERT_NE(id, 0u);
  MSG m;
  while (timer_proc_calls < 2 && GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
  EXPECT_TRUE(KillTimer(nullptr, id));
  HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Works only with the timer killed, as a tick would count as input and end the wait early.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 20, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
  // A result equal to the number of handles, here 1, means that a message arrived and no handle
  // was signalled.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 1000, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0 + 1);
  SetEvent(e);
  // The WM_APP message still lies unread in the queue, yet the answer is index 0, the signalled
  // event.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &e, FALSE, 1000, QS_ALLINPUT), (DWORD)WAIT_OBJECT_0);
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  CloseHandle(e);
}

TEST(Queue, RegisteredMessagesAreSharedByName) {
  UINT a = RegisterWindowMessageW(u"Some.Message");
  EXPECT_GE(a, 0xC000u);
  // Names are compared without regard to case, so this spelling yields the same number.
  EXPECT_EQ(RegisterWindowMessageW(u"some.message"), a);
  EXPECT_NE(RegisterWindowMessageW(u"Other"), a);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

}  // namespace

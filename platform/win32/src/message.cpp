// Message queues: one per thread. Posted messages queue; a send to a window
// of another thread queues the call and waits, handling the calls sent to
// the waiting thread meanwhile. The loop thread (the one running GTK) runs
// the GLib default main context while its queue is empty.
#include <glib-unix.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <unordered_map>

#include "kernel_internal.h"
#include "user_internal.h"
#include "win32/strings.h"
#include "win32/thread.h"

namespace win32 {
namespace {

// Moves messages between window code and threads through a ThreadQueue that each thread gets on
// first use and other threads reach by thread id. Work added by PostToThread, SendImpl or SetTimer
// goes in under the queue's lock, and an eventfd then wakes the owner. GetOrPeek drains that
// eventfd, runs the calls sent by other threads, then lets TakeMessage pick a posted message, a
// pending quit or a due timer. A cross-thread send keeps a shared SentMessage until the receiver
// answers through Reply. On the loop thread, blocking goes through GLib, so GTK events and queue
// wakes are served together.
struct ThreadQueue;

// One call from another thread, shared by both sides so that a late Reply still has a valid record
// after the sender timed out.
struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  // Written after result and read before it, so a sender that sees true also sees the finished
  // result.
  std::atomic<bool> done{false};
  // Touched only by whoever took the call off the sent queue, so it needs no lock.
  bool replied = false;
  std::shared_ptr<ThreadQueue> sender;  // nullptr: nobody waits (notify)
};

// WM_TIMER is not stored anywhere: TakeMessage makes it up from this record once due, on the NowMs
// clock, has passed.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  uint64_t due;
};

// The lock guards posted, sent, timers, quit, quitCode and alive. The fields receiving and last
// belong to the owning thread and are used without it.
struct ThreadQueue {
  ThreadQueue() { wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~ThreadQueue() {
    // The source goes before the descriptor is closed, so GLib does not poll a closed one.
    if (source) g_source_remove(source);
    close(wakeFd);
  }
  // The eventfd counts up until it is read, so a wake sent before the owner starts to wait is not
  // lost. Three wakes in a row are cleared by a single Drain.
  void Wake() {
    uint64_t one = 1;
    (void)!write(wakeFd, &one, sizeof one);
  }
  // The descriptor is non-blocking, so this returns at once when no wake is pending.
  void Drain() {
    uint64_t v;
    (void)!read(wakeFd, &v, sizeof v);
  }
  DWORD tid = 0;
  std::mutex lock;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  int wakeFd;
  guint source = 0;
  // Works as a stack: a window procedure can send in turn and serve further calls while it waits,
  // so back() is the innermost call.
  std::vector<std::shared_ptr<SentMessage>> receiving;  // calls being handled
  MSG last{};
};

std::mutex registry_lock;
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& Registry() {
  // Allocated and not freed, so that a thread ending late in the process can still take its queue
  // out.
  static auto* r = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>();
  return *r;
}
std::atomic<DWORD> loop_thread{0};
std::atomic<long> cursor_x{0}, cursor_y{0};
std::atomic<UINT_PTR> next_timer_id{0x7000};

// The first answer wins: after ReplyMessage, the Reply that ProcessSent makes when the procedure
// returns does nothing. The result must be stored before done, and done before the wake, or the
// sender could read an unset result or go back to sleep.
void Reply(const std::shared_ptr<SentMessage>& s, LRESULT result) {
  if (s->replied) return;
  s->replied = true;
  s->result = result;
  s->done = true;
  if (s->sender) s->sender->Wake();
}

// Ends a thread's queue: its windows are destroyed, as Windows does when a
// thread ends, and the calls still waiting for it get 0.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> q;
  ~QueueHolder() {
    if (!q) return;
    // Runs while the queue is still registered and alive, since window procedures called during
    // destruction may post or send. Only parentless windows are destroyed directly here.
    for (auto& w : AllWindows())
      if (w->tid == q->tid && !w->parent && !w->destroying) DestroyWindow(w->hwnd);
    {
      std::lock_guard<std::mutex> g(registry_lock);
      Registry().erase(q->tid);
    }
    std::deque<std::shared_ptr<SentMessage>> pending;
    {
      std::lock_guard<std::mutex> g(q->lock);
      // A thread that fetched this queue before it left the registry may still hold it. It checks
      // alive under the same lock, so it fails instead of adding work that nobody will read.
      q->alive = false;
      pending.swap(q->sent);
    }
    for (auto& s : pending) Reply(s, 0);
  }
};
thread_local QueueHolder current_queue;

void ProcessSent(const std::shared_ptr<ThreadQueue>& q);

// The loop thread hears its queue from inside any GLib loop, and serves the
// calls other threads make to it there too (GTK dialogs, nested loops), as
// Windows serves sent messages in every modal loop.
gboolean OnWake(gint, GIOCondition, gpointer) {
  if (!current_queue.q) return G_SOURCE_REMOVE;
  // Drained before the calls are served: a wake that arrives meanwhile makes the descriptor
  // readable again. Without draining, the source would fire on every iteration.
  current_queue.q->Drain();
  ProcessSent(current_queue.q);
  return G_SOURCE_CONTINUE;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!current_queue.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->tid = GetCurrentThreadId();
    {
      std::lock_guard<std::mutex> g(registry_lock);
      Registry()[q->tid] = q;
    }
    current_queue.q = q;
  }
  auto& q = current_queue.q;
  // Checked on each call and not just at creation, because a queue can be made before
  // SetLoopThread names its thread as the loop thread.
  if (!q->source && IsLoopThread()) {
    // A loop opened inside a call served here (a dialog, a nested
    // GetMessageW) must still hear the queue, so the source may recurse.
    GSource* source = g_unix_fd_source_new(q->wakeFd, G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(OnWake), nullptr, nullptr);
    g_source_set_can_recurse(source, TRUE);
    q->source = g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  return q;
}

std::shared_ptr<ThreadQueue> QueueOf(DWORD tid) {
  // Must come before registry_lock is taken, as CurrentQueue locks it too. Only the calling thread
  // gets a queue made here; another thread without one yields nullptr.
  if (tid == GetCurrentThreadId()) return CurrentQueue();
  std::lock_guard<std::mutex> g(registry_lock);
  auto it = Registry().find(tid);
  return it == Registry().end() ? nullptr : it->second;
}

MSG MakeMsg(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  m.pt = LastCursorPos();
  return m;
}

// Handles every call queued for this thread by other threads.
void ProcessSent(const std::shared_ptr<ThreadQueue>& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      // The lock is held just to take one call off. The window procedure runs without it, because
      // it may post, send or set timers on this same queue.
      std::lock_guard<std::mutex> g(q->lock);
      if (q->sent.empty()) return;
      s = q->sent.front();
      q->sent.pop_front();
    }
    q->receiving.push_back(s);
    LRESULT r = 0;
    auto w = GetWnd(s->hwnd);
    // A window that has gone meanwhile leaves the answer at 0, so the sender is still released.
    if (w) r = CallProc(w, s->msg, s->wParam, s->lParam);
    q->receiving.pop_back();
    Reply(s, r);
  }
}

bool Matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
  // Both bounds at 0 mean no range. With 0x100 to 0x108, message 0x102 passes and 0x200 does not.
  if (lo || hi) {
    if (m.message < lo || m.message > hi) return false;
  }
  // The filter value -1 selects messages that were posted to the thread, without a window.
  if (filter == (HWND)(LONG_PTR)-1) return m.hwnd == nullptr;
  if (filter) return m.hwnd == filter || IsChild(filter, m.hwnd);
  return true;
}

uint64_t NextTimerDue(const std::shared_ptr<ThreadQueue>& q) {
  std::lock_guard<std::mutex> g(q->lock);
  uint64_t best = UINT64_MAX;
  for (auto& t : q->timers) best = t.due < best ? t.due : best;
  return best;
}

// Order matters: posted messages come first, then quit, then timers, so WM_QUIT is held back while
// a matching posted message remains. Without remove nothing changes, and the next call finds the
// same message again.
bool TakeMessage(const std::shared_ptr<ThreadQueue>& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  std::lock_guard<std::mutex> g(q->lock);
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!Matches(*it, filter, lo, hi)) continue;
    *out = *it;
    if (remove) q->posted.erase(it);
    return true;
  }
  // The window filter does not hold back WM_QUIT, but a message range that excludes it does.
  if (q->quit && (!(lo || hi) || (WM_QUIT >= lo && WM_QUIT <= hi))) {
    *out = MakeMsg(nullptr, WM_QUIT, (WPARAM)q->quitCode, 0);
    if (remove) q->quit = false;
    return true;
  }
  uint64_t now = NowMs();
  for (auto& t : q->timers) {
    if (t.due > now) continue;
    MSG m = MakeMsg(t.hwnd, WM_TIMER, t.id, (LPARAM)t.proc);
    if (!Matches(m, filter, lo, hi)) continue;
    *out = m;
    // Counted from now and not from the old due time, so missed ticks do not pile up. A 10 ms
    // timer due at 1000 but read at 1055 is next due at 1065, with one message for the whole gap.
    if (remove) t.due = now + t.elapse;
    return true;
  }
  return false;
}


// Does nothing itself: its firing ends the blocking iteration in WaitForWork.
gboolean OnTimeout(gpointer) { return G_SOURCE_REMOVE; }

// Blocks until something may have arrived for q (or its next timer is due).
// The loop thread runs its main context meanwhile; GTK events turn into
// messages there.
void PumpPending();

// Waits once and may return with nothing to read, so callers look at the queue again. The earlier
// of the next timer and deadline bounds the wait; UINT64_MAX means no bound.
void WaitForWork(const std::shared_ptr<ThreadQueue>& q, bool runLoop, uint64_t deadline) {
  uint64_t due = NextTimerDue(q);
  if (deadline < due) due = deadline;
  uint64_t now = NowMs();
  if (due <= now) return;
  if (runLoop) {
    guint timeout = 0;
    if (due != UINT64_MAX) timeout = g_timeout_add((guint)(due - now), OnTimeout, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    if (timeout) {
      // If the timeout fired, it has already removed itself, so it is looked up before being
      // removed.
      GSource* s = g_main_context_find_source_by_id(nullptr, timeout);
      if (s && !g_source_is_destroyed(s)) g_source_remove(timeout);
    }
    return;
  }
  pollfd p{q->wakeFd, POLLIN, 0};
  int timeout = due == UINT64_MAX ? -1 : (int)(due - now);
  if (poll(&p, 1, timeout) > 0) q->Drain();
}

// Runs the ready GLib events of the loop thread, so that PeekMessage sees
// the input GTK has for us.
void PumpPending() {
  // The cap lets the caller get back to its queue even if GLib sources stay ready all the time.
  for (int i = 0; i < 64 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
}

// With wait set, false means only a bad argument; without it, false can also mean that the queue
// is empty.
bool GetOrPeek(MSG* msg, HWND filter, UINT lo, UINT hi, UINT remove, bool wait) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (filter && filter != (HWND)(LONG_PTR)-1 && !GetWnd(filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  auto q = CurrentQueue();
  bool runLoop = IsLoopThread();
  bool pumped = false;
  // A queue that never runs dry must not starve GTK: its events (input,
  // drawing) get a turn at least every few milliseconds.
  static thread_local uint64_t last_pump = 0;
  if (runLoop && NowMs() - last_pump >= 8) {
    last_pump = NowMs();
    PumpPending();
  }
  for (;;) {
    // Drained before the queue is looked at. Work added after this point leaves the descriptor
    // readable, so the wait below returns at once instead of missing it.
    q->Drain();
    ProcessSent(q);
    if (TakeMessage(q, msg, filter, lo, hi, (remove & PM_REMOVE) != 0)) {
      q->last = *msg;
      return true;
    }
    if (!wait) {
      // An empty peek pumps GLib once and looks again; pumped keeps this from repeating.
      if (runLoop && !pumped) {
        pumped = true;
        PumpPending();
        continue;
      }
      return false;
    }
    WaitForWork(q, runLoop, UINT64_MAX);
  }
}

}  // namespace

void EnsureThreadQueue() { CurrentQueue(); }

bool IsLoopThread() {
  DWORD t = loop_thread;
  // Until SetLoopThread has run, the thread whose id equals the process id counts as the loop
  // thread.
  if (t == 0) return GetCurrentThreadId() == GetCurrentProcessId();
  return t == GetCurrentThreadId();
}
void SetLoopThread() {
  DWORD expected = 0;
  // The exchange succeeds only while the value is 0, so the first caller stays the loop thread.
  loop_thread.compare_exchange_strong(expected, GetCurrentThreadId());
}
POINT LastCursorPos() { return POINT{(LONG)cursor_x.load(), (LONG)cursor_y.load()}; }
void SetLastCursorPos(int x, int y) {
  cursor_x = x;
  cursor_y = y;
}

// Runs the procedure on the calling thread, so callers must first make sure that it is the
// window's own.
LRESULT CallProc(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w || w->destroyed) return 0;
  WNDPROC proc = w->proc;
  if (!proc) return DefWindowProcW(w->hwnd, msg, wParam, lParam);
  return proc(w->hwnd, msg, wParam, lParam);
}

bool PostToThread(DWORD tid, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto q = QueueOf(tid);
  if (!q) return false;
  {
    std::lock_guard<std::mutex> g(q->lock);
    if (!q->alive) return false;
    q->posted.push_back(MakeMsg(hwnd, msg, wParam, lParam));
  }
  // Woken after the lock is released, so the owner does not wake up just to wait for it.
  q->Wake();
  return true;
}

void PostInputMessage(const std::shared_ptr<Wnd>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w || w->destroyed) return;
  if (msg == WM_MOUSEMOVE || msg == WM_NCMOUSEMOVE) {
    // Moves not yet read fold into the newest one, as on Windows.
    if (auto q = QueueOf(w->tid)) {
      std::lock_guard<std::mutex> g(q->lock);
      // Only the last entry is replaced, which keeps the order around clicks: move, button down,
      // move stays three messages, while two moves in a row become one. No wake is needed, as the
      // replaced message already sent one.
      if (!q->posted.empty() && q->posted.back().message == msg && q->posted.back().hwnd == w->hwnd) {
        q->posted.back() = MakeMsg(w->hwnd, msg, wParam, lParam);
        return;
      }
    }
  }
  PostToThread(w->tid, w->hwnd, msg, wParam, lParam);
}

void ForgetWindowMessages(HWND hwnd, DWORD tid) {
  auto q = QueueOf(tid);
  if (!q) return;
  // Collected under the lock and answered after it, so their senders get 0 without waiting for the
  // queue to be read.
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard<std::mutex> g(q->lock);
    for (auto it = q->posted.begin(); it != q->posted.end();)
      it = it->hwnd == hwnd ? q->posted.erase(it) : it + 1;
    for (auto it = q->timers.begin(); it != q->timers.end();)
      it = it->hwnd == hwnd ? q->timers.erase(it) : it + 1;
    for (auto it = q->sent.begin(); it != q->sent.end();) {
      if ((*it)->hwnd == hwnd) {
        orphans.push_back(*it);
        it = q->sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : orphans) Reply(s, 0);
}

}  // namespace win32

using namespace win32;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    for (auto& w : AllWindows())
      if (w->kind == WndKind::TopLevel) PostToThread(w->tid, w->hwnd, msg, wParam, lParam);
    return TRUE;
  }
  if (auto w = GetWnd(hwnd)) {
    if (PostToThread(w->tid, hwnd, msg, wParam, lParam)) return TRUE;
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  uintptr_t v = (uintptr_t)hwnd;
  // WasDestroyed keeps a stale handle of this process from being taken for a window elsewhere.
  if (!IsLocalHandle(hwnd) && v <= 0xffffffffu && !WasDestroyed(hwnd) && PostToForeignWindow(v, msg, wParam, lParam))
    return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (PostToThread(threadId, nullptr, msg, wParam, lParam)) return TRUE;
  SetLastError(ERROR_INVALID_THREAD_ID);
  return FALSE;
}

namespace {
// Sets *ok to false on failure, with the reason in the last error. A window of the calling thread
// is called directly; one of another thread gets a queued call. A timeoutMs of UINT64_MAX waits
// without limit.
LRESULT SendImpl(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, uint64_t timeoutMs, bool* ok, bool notify) {
  *ok = false;
  if (hwnd == HWND_BROADCAST) {
    for (auto& w : AllWindows())
      if (w->kind == WndKind::TopLevel) {
        if (w->tid == GetCurrentThreadId()) CallProc(w, msg, wParam, lParam);
        else PostToThread(w->tid, w->hwnd, msg, wParam, lParam);
      }
    *ok = true;
    return 0;
  }
  auto w = GetWnd(hwnd);
  if (!w) {
    uintptr_t v = (uintptr_t)hwnd;
    // A window of another process: the channel only carries posts.
    if (hwnd && !IsLocalHandle(hwnd) && v <= 0xffffffffu && !WasDestroyed(hwnd) &&
        PostToForeignWindow(v, msg, wParam, lParam)) {
      *ok = true;
      return 0;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->tid == GetCurrentThreadId()) {
    *ok = true;
    return CallProc(w, msg, wParam, lParam);
  }
  auto target = QueueOf(w->tid);
  auto self = CurrentQueue();
  auto s = std::make_shared<SentMessage>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->wParam = wParam;
  s->lParam = lParam;
  // Without a sender, Reply wakes nobody and InSendMessage reports false for this call.
  if (!notify) s->sender = self;
  {
    if (!target) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return 0;
    }
    std::lock_guard<std::mutex> g(target->lock);
    if (!target->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return 0;
    }
    target->sent.push_back(s);
  }
  target->Wake();
  if (notify) {
    *ok = true;
    return 0;
  }
  uint64_t deadline = timeoutMs == UINT64_MAX ? UINT64_MAX : NowMs() + timeoutMs;
  for (;;) {
    // Drain must come before the check of done. Reply sets done and then wakes, so draining after
    // the check could swallow that wake and leave poll asleep.
    self->Drain();
    if (s->done) break;
    // Serving incoming calls here lets two threads send to each other without both waiting
    // forever.
    ProcessSent(self);
    if (s->done) break;
    uint64_t now = NowMs();
    if (now >= deadline) {
      SetLastError(ERROR_TIMEOUT);
      // The call is not withdrawn: it stays in the target's queue and may still run later.
      return 0;
    }
    pollfd p{self->wakeFd, POLLIN, 0};
    poll(&p, 1, deadline == UINT64_MAX ? -1 : (int)(deadline - now));
  }
  *ok = true;
  return s->result;
}
}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool ok;
  return SendImpl(hwnd, msg, wParam, lParam, UINT64_MAX, &ok, false);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout,
                            DWORD_PTR* result) {
  bool ok;
  LRESULT r = SendImpl(hwnd, msg, wParam, lParam, timeout, &ok, false);
  if (result) *result = ok ? (DWORD_PTR)r : 0;
  return ok ? 1 : 0;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool ok;
  SendImpl(hwnd, msg, wParam, lParam, 0, &ok, true);
  return ok;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  return GetOrPeek(msg, hwnd, filterMin, filterMax, remove, false);
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  // Since this call waits, false can only mean a bad argument, hence -1. Callers must test for a
  // result above 0, as -1 also counts as true.
  if (!GetOrPeek(msg, hwnd, filterMin, filterMax, PM_REMOVE, true)) return -1;
  return msg->message != WM_QUIT;
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> g(q->lock);
    if (!q->posted.empty() || !q->sent.empty() || q->quit) return TRUE;
  }
  WaitForWork(q, IsLoopThread(), UINT64_MAX);
  return TRUE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
  auto q = CurrentQueue();
  uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : NowMs() + milliseconds;
  for (;;) {
    if (count) {
      // Handles are tested with no wait, before the queue, so a ready handle wins over a message.
      // A message gives WAIT_OBJECT_0 + count, which is index 2 for two handles.
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    {
      std::lock_guard<std::mutex> g(q->lock);
      if (!q->posted.empty() || !q->sent.empty() || q->quit) return WAIT_OBJECT_0 + count;
    }
    if (NowMs() >= deadline) return WAIT_TIMEOUT;
    // Objects have no GLib source: look again every few milliseconds.
    uint64_t step = NowMs() + (count ? 5 : 1000);
    // With handles and 12 ms left, the waits are about 5, 5 and 2 ms, unless something wakes the
    // queue earlier.
    WaitForWork(q, IsLoopThread(), step < deadline ? step : deadline);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  std::u16string text = TextForKey((UINT)msg->wParam, msg->lParam);
  if (text.empty()) return FALSE;
  auto q = CurrentQueue();
  MSG m = *msg;
  m.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  {
    std::lock_guard<std::mutex> g(q->lock);
    // The very next messages, as on Windows.
    for (auto c = text.rbegin(); c != text.rend(); ++c) {
      m.wParam = *c;
      q->posted.push_front(m);
    }
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // TakeMessage puts the timer's procedure in lParam, so it is called here in place of the
  // window's, even with no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  auto w = GetWndOrFail(msg->hwnd);
  if (!w) return 0;
  if (w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> g(q->lock);
    // A flag and not a queue entry, so messages already posted are read first. A second call
    // before it is read just replaces the exit code.
    q->quit = true;
    q->quitCode = exitCode;
  }
  q->Wake();
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex lock;
  static std::map<std::u16string, UINT> names;
  std::u16string key(name);
  for (auto& c : key) c = towlower(c);
  std::lock_guard<std::mutex> g(lock);
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  // Names are not removed, so the map size gives the next free id: 0xC000, then 0xC001, up to
  // 0xFFFF, which leaves room for 16384 names.
  UINT id = 0xC000 + (UINT)names.size();
  if (id > 0xFFFF) return 0;
  names[key] = id;
  return id;
}

BOOL InSendMessage() {
  auto q = CurrentQueue();
  return !q->receiving.empty() && q->receiving.back()->sender != nullptr;
}

BOOL ReplyMessage(LRESULT result) {
  auto q = CurrentQueue();
  if (q->receiving.empty()) return FALSE;
  // Frees the sender while the procedure goes on running; the value it returns later is then
  // ignored.
  Reply(q->receiving.back(), result);
  return TRUE;
}

// Refers to the last message that GetOrPeek handed out, including one that was only peeked at.
DWORD GetMessageTime() { return CurrentQueue()->last.time; }
DWORD GetMessagePos() {
  POINT p = CurrentQueue()->last.pt;
  // Keeps 16 bits per coordinate: x = -5, y = 10 gives 0x000AFFFB, so callers must read the halves
  // as signed.
  return (DWORD)MAKELONG(p.x, p.y);
}
LONG GetMessageExtraInfo() { return 0; }
BOOL IsDialogMessageW(HWND, LPMSG) { return FALSE; }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  DWORD tid = GetCurrentThreadId();
  if (hwnd) {
    auto w = GetWndOrFail(hwnd);
    if (!w) return 0;
    tid = w->tid;
  } else {
    // The id passed in is ignored without a window; KillTimer needs the returned one.
    id = next_timer_id++;
  }
  if (elapse < 10) elapse = 10;
  // The cap keeps the time until the timer is due within the int that WaitForWork passes to poll.
  if (elapse > 0x7fffffff) elapse = 0x7fffffff;
  auto q = QueueOf(tid);
  if (!q) return 0;
  {
    std::lock_guard<std::mutex> g(q->lock);
    Timer t{hwnd, id, elapse, proc, NowMs() + elapse};
    bool replaced = false;
    for (auto& old : q->timers)
      if (old.hwnd == hwnd && old.id == id) {
        // Setting the same window and id again restarts the timer with the new interval and
        // procedure.
        old = t;
        replaced = true;
      }
    if (!replaced) q->timers.push_back(t);
  }
  // A thread already waiting worked out its timeout without this timer and must do so again.
  q->Wake();
  // 0 means failure, so a window timer with id 0 reports 1, though it is stored and killed under
  // 0.
  return hwnd && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  DWORD tid = GetCurrentThreadId();
  if (hwnd) {
    auto w = GetWnd(hwnd);
    // If the window is gone, the calling thread's own queue is searched instead.
    if (w) tid = w->tid;
  }
  auto q = QueueOf(tid);
  if (!q) return FALSE;
  std::lock_guard<std::mutex> g(q->lock);
  bool found = false;
  for (auto it = q->timers.begin(); it != q->timers.end();) {
    if (it->hwnd == hwnd && it->id == id) {
      it = q->timers.erase(it);
      found = true;
    } else {
      ++it;
    }
  }
  if (!found) SetLastError(ERROR_INVALID_PARAMETER);
  return found;
}

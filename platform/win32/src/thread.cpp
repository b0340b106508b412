// Threads: CreateThread/_beginthreadex over pthreads; a thread handle is
// signalled when the thread's routine has returned.
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>

#include "kernel_internal.h"
#include "win32/thread.h"

namespace {

// Runs Win32-style threads on detached pthreads and exposes them as waitable handles. CreateThread
// builds a shared thread object, starts a pthread and waits until that thread has recorded its
// kernel id; ThreadMain then holds back a suspended thread, runs the routine and calls Finish.
// Finish stores the exit code and makes the eventfd readable, which is what a waiter on the handle
// sees. A thread-local pointer gives running code its own object, so the pseudo handle -2 and
// ExitThread need no handle look-up.
struct ThreadObject : Win32Object {
  ThreadObject() { fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
  ~ThreadObject() override {
    if (fd >= 0) close(fd);
  }
  int WaitFd() const override { return fd; }
  // The exit code is stored before the eventfd is written, so a waiter woken by fd already finds
  // the final value instead of STILL_ACTIVE.
  void Finish(DWORD code) {
    exitCode = code;
    uint64_t one = 1;
    (void)!write(fd, &one, sizeof one);
  }
  int fd;
  std::atomic<DWORD> exitCode{STILL_ACTIVE};
  std::atomic<DWORD> tid{0};
  std::mutex lock;
  std::condition_variable resumed;
  bool suspended = false;
};

// Holds a reference of its own, so the eventfd stays open until the thread is through with Finish,
// even if the creator has dropped its references by then.
thread_local std::shared_ptr<ThreadObject> current_thread;

struct StartInfo {
  std::shared_ptr<ThreadObject> self;
  LPTHREAD_START_ROUTINE start;
  LPVOID param;
};

void* ThreadMain(void* p) {
  StartInfo* info = static_cast<StartInfo*>(p);
  current_thread = info->self;
  auto start = info->start;
  auto param = info->param;
  {
    // The predicate is checked under the lock, so a ResumeThread that comes before this wait is
    // not lost: suspended is already false and the wait returns at once.
    std::unique_lock<std::mutex> g(current_thread->lock);
    current_thread->resumed.wait(g, [&] { return !current_thread->suspended; });
  }
  delete info;
  DWORD code = start(param);
  current_thread->Finish(code);
  return nullptr;
}

}  // namespace

namespace win32 {
// A thread that CreateThread did not start has no object yet; it gets one on its first call, and
// later calls on that thread return the same one.
std::shared_ptr<Win32Object> CurrentThreadObject() {
  if (!current_thread) {
    current_thread = std::make_shared<ThreadObject>();
    current_thread->tid = GetCurrentThreadId();
  }
  return current_thread;
}
}  // namespace win32

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto self = std::make_shared<ThreadObject>();
  self->suspended = (flags & CREATE_SUSPENDED) != 0;
  auto* info = new StartInfo{self, start, param};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Zero keeps the pthread default; small requests are raised to 64 KiB, so 4096 becomes 65536.
  if (stackSize) pthread_attr_setstacksize(&attr, stackSize < 65536 ? 65536 : stackSize);
  // The thread id is the kernel's; the new thread reports it before it runs.
  struct Boot {
    StartInfo* info;
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
  };
  auto* boot = new Boot{info};
  auto trampoline = [](void* p) -> void* {
    Boot* b = static_cast<Boot*>(p);
    StartInfo* i = b->info;
    // Stored before ready is set, because the creator reads self->tid as soon as its wait ends.
    i->self->tid = GetCurrentThreadId();
    {
      std::lock_guard<std::mutex> g(b->m);
      b->ready = true;
    }
    b->cv.notify_one();
    return ThreadMain(i);
  };
  pthread_t t;
  if (pthread_create(&t, &attr, trampoline, boot) != 0) {
    pthread_attr_destroy(&attr);
    delete info;
    delete boot;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  pthread_attr_destroy(&attr);
  {
    std::unique_lock<std::mutex> g(boot->m);
    boot->cv.wait(g, [&] { return boot->ready; });
  }
  delete boot;
  if (threadId) *threadId = self->tid;
  return Win32AllocHandle(self);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned flags, unsigned* threadId) {
  DWORD tid = 0;
  HANDLE h = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize,
                          reinterpret_cast<LPTHREAD_START_ROUTINE>(start), arg, flags, &tid);
  if (threadId) *threadId = tid;
  return (uintptr_t)h;
}

// Suspension is a flag, not a count: the first call on a suspended thread returns 1 and a second
// returns 0.
DWORD ResumeThread(HANDLE h) {
  auto t = Win32LookupHandleAs<ThreadObject>(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return (DWORD)-1;
  }
  std::lock_guard<std::mutex> g(t->lock);
  DWORD was = t->suspended ? 1 : 0;
  t->suspended = false;
  t->resumed.notify_all();
  return was;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
  // The cast holds because current_thread is declared to hold a ThreadObject.
  auto t = (uintptr_t)h == (uintptr_t)-2 ? std::static_pointer_cast<ThreadObject>(win32::CurrentThreadObject())
                                         : Win32LookupHandleAs<ThreadObject>(h);
  if (!t || !exitCode) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->exitCode;
  return TRUE;
}

void ExitThread(DWORD exitCode) {
  std::static_pointer_cast<ThreadObject>(win32::CurrentThreadObject())->Finish(exitCode);
  pthread_exit(nullptr);
}

DWORD GetThreadId(HANDLE h) {
  if ((uintptr_t)h == (uintptr_t)-2) return GetCurrentThreadId();
  auto t = Win32LookupHandleAs<ThreadObject>(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->tid;
}

BOOL SetThreadPriority(HANDLE, int) { return TRUE; }

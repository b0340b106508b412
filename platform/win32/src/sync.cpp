// Events, mutexes, semaphores, waits, critical sections and time.
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "kernel_internal.h"
#include "win32/strings.h"
#include "win32/thread.h"

namespace win32 {

// Backs Win32 synchronization calls with Linux primitives. Events, mutexes and semaphores each own
// an eventfd that is readable while the object is signalled, so a wait of any kind comes down to
// polling descriptors and then calling ConsumeSignal to claim the signal. Poll alone grants
// nothing, since another thread may read the eventfd first. Critical sections bypass this and wrap
// a recursive_mutex, while timeouts and tick counts share the monotonic clock.
uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

namespace {
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// Counting semaphore over an EFD_SEMAPHORE eventfd; a mutex is one of
// these with an owner and a recursion count.
struct SemaphoreObject : Win32Object {
  SemaphoreObject(LONG initial, LONG max) : maximum(max) {
    // EFD_SEMAPHORE makes each read take one unit: with an initial count of 3, three reads succeed
    // and a fourth fails. EFD_NONBLOCK makes that fourth read return an error instead of hanging.
    fd = eventfd((unsigned)initial, EFD_NONBLOCK | EFD_CLOEXEC | EFD_SEMAPHORE);
  }
  ~SemaphoreObject() override {
    if (fd >= 0) close(fd);
  }
  int WaitFd() const override { return fd; }
  bool ConsumeSignal() override {
    uint64_t v;
    return read(fd, &v, sizeof v) == (ssize_t)sizeof v;
  }
  int fd;
  LONG maximum;
};

struct MutexObject : SemaphoreObject {
  MutexObject() : SemaphoreObject(1, 1) {}
  // Only the thread whose read wins the single token records itself as owner. A recursive acquire
  // must not come here, because the token is already gone; the wait loop raises depth instead.
  bool ConsumeSignal() override {
    if (!SemaphoreObject::ConsumeSignal()) return false;
    owner = GetCurrentThreadId();
    depth = 1;
    return true;
  }
  // Atomic because threads that do not hold the mutex compare it with their own id; 0 means
  // unowned.
  std::atomic<DWORD> owner{0};
  // Plain int, since only the owning thread changes it.
  int depth = 0;
};
}  // namespace

EventObject::EventObject(int f, bool m) : fd(f), manual(m) {}
EventObject::~EventObject() {
  if (fd >= 0) close(fd);
}
// A manual-reset event is left readable, so every waiter passes until Reset. An auto-reset event
// is drained by the read, so one waiter wins and the others get false.
bool EventObject::ConsumeSignal() {
  if (manual) return true;
  uint64_t v;
  return read(fd, &v, sizeof v) == (ssize_t)sizeof v;
}
void EventObject::Set() {
  // Setting a signalled event again changes nothing, so signals do not add up.
  if (Readable(fd)) return;
  uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);
}
// Reading drops the counter to zero; on an unsignalled event the nonblocking read just fails.
void EventObject::Reset() {
  uint64_t v;
  (void)!read(fd, &v, sizeof v);
}

}  // namespace win32

using win32::EventObject;

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR) {
  // Without EFD_SEMAPHORE, a single read clears the whole counter, as auto-reset needs.
  int fd = eventfd(initialState ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return Win32AllocHandle(std::make_shared<EventObject>(fd, manualReset != FALSE));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR) {
  // The name can be dropped without conversion because CreateEventW ignores it.
  return CreateEventW(sa, manualReset, initialState, nullptr);
}

BOOL SetEvent(HANDLE h) {
  auto e = Win32LookupHandleAs<EventObject>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  auto e = Win32LookupHandleAs<EventObject>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Reset();
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR) {
  auto m = std::make_shared<win32::MutexObject>();
  // Nobody else has the handle yet, so the token is free and the caller becomes owner with depth
  // 1.
  if (initialOwner) m->ConsumeSignal();
  return Win32AllocHandle(m);
}

BOOL ReleaseMutex(HANDLE h) {
  auto m = Win32LookupHandleAs<win32::MutexObject>(h);
  if (!m || m->owner != GetCurrentThreadId()) {
    SetLastError(m ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Three acquires need three releases; only the last, taking depth from 1 to 0, frees the mutex.
  if (--m->depth == 0) {
    // Cleared before the token is written back: a waiter may take the token at once, and a later
    // clear would wipe out its ownership.
    m->owner = 0;
    uint64_t one = 1;
    (void)!write(m->fd, &one, sizeof one);
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial, LONG maximum, LPCWSTR) {
  if (initial < 0 || maximum <= 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Win32AllocHandle(std::make_shared<win32::SemaphoreObject>(initial, maximum));
}

BOOL ReleaseSemaphore(HANDLE h, LONG count, LPLONG previous) {
  auto s = Win32LookupHandleAs<win32::SemaphoreObject>(h);
  if (!s || count <= 0) {
    SetLastError(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (previous) *previous = 0;  // not tracked: the eventfd keeps the count
  uint64_t v = (uint64_t)count;
  (void)!write(s->fd, &v, sizeof v);
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Holding shared pointers keeps the objects, and so their descriptors, alive for the whole wait.
  std::vector<std::shared_ptr<Win32Object>> objs(count);
  std::vector<pollfd> fds(count);
  for (DWORD i = 0; i < count; ++i) {
    objs[i] = (uintptr_t)handles[i] == (uintptr_t)-2 ? win32::CurrentThreadObject() : Win32LookupHandle(handles[i]);
    if (!objs[i] || objs[i]->WaitFd() < 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    fds[i] = pollfd{objs[i]->WaitFd(), POLLIN, 0};
  }
  // An absolute deadline keeps retries from restarting the full timeout. The 0 for INFINITE is
  // never compared.
  uint64_t deadline = milliseconds == INFINITE ? 0 : win32::NowMs() + milliseconds;
  for (;;) {
    // A mutex the caller already owns is taken again at once.
    std::vector<bool> ready(count, false);
    // An owned mutex has an empty eventfd, so poll would not report it.
    for (DWORD i = 0; i < count; ++i) {
      auto m = std::dynamic_pointer_cast<win32::MutexObject>(objs[i]);
      if (m && m->owner == GetCurrentThreadId()) ready[i] = true;
    }
    int timeout = -1;
    if (milliseconds != INFINITE) {
      uint64_t now = win32::NowMs();
      timeout = now >= deadline ? 0 : (int)(deadline - now);
    }
    bool anyReady = false;
    for (DWORD i = 0; i < count; ++i) anyReady = anyReady || ready[i];
    // With something already ready, poll only samples the other objects and does not block.
    int n = poll(fds.data(), count, anyReady ? 0 : timeout);
    if (n < 0 && errno == EINTR) continue;
    for (DWORD i = 0; i < count; ++i)
      if (fds[i].revents & (POLLIN | POLLHUP)) ready[i] = true;
    if (!waitAll) {
      // The lowest ready index wins. If another thread took its signal first, ConsumeSignal fails
      // and the scan moves on.
      for (DWORD i = 0; i < count; ++i) {
        if (!ready[i]) continue;
        auto m = std::dynamic_pointer_cast<win32::MutexObject>(objs[i]);
        if (m && m->owner == GetCurrentThreadId()) {
          ++m->depth;
          return WAIT_OBJECT_0 + i;
        }
        if (objs[i]->ConsumeSignal()) return WAIT_OBJECT_0 + i;
      }
    } else {
      // No signal is consumed until all objects are seen ready in the same pass.
      bool all = true;
      for (DWORD i = 0; i < count; ++i) all = all && ready[i];
      if (all) {
        for (DWORD i = 0; i < count; ++i) {
          auto m = std::dynamic_pointer_cast<win32::MutexObject>(objs[i]);
          if (m && m->owner == GetCurrentThreadId()) ++m->depth;
          else objs[i]->ConsumeSignal();
        }
        return WAIT_OBJECT_0;
      }
    }
    // Tested after the poll, so a timeout of 0 still checks the objects once.
    if (milliseconds != INFINITE && win32::NowMs() >= deadline) return WAIT_TIMEOUT;
    if (waitAll && n > 0) {
      // Some but not all are signalled: poll would return at once, so wait a bit.
      struct timespec ts = {0, 1000000};
      nanosleep(&ts, nullptr);
    }
  }
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs) cs->impl = new std::recursive_mutex();
}
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
  InitializeCriticalSection(cs);
  return cs != nullptr;
}
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  delete cs->impl;
  // Enter and Leave do nothing while impl is null, and a repeated delete has nothing to free.
  cs->impl = nullptr;
}
void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->impl) cs->impl->lock();
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return cs && cs->impl && cs->impl->try_lock(); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs && cs->impl) cs->impl->unlock();
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // 1500 ms becomes 1 s and 500000000 ns, keeping tv_nsec below one second.
  timespec ts{(time_t)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the remaining time in ts, so the retry sleeps only for what is
  // left.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days.
DWORD GetTickCount() { return (DWORD)win32::NowMs(); }
ULONGLONG GetTickCount64() { return win32::NowMs(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Ticks are nanoseconds, which must match the 1000000000 per second reported by
  // QueryPerformanceFrequency.
  count->QuadPart = (LONGLONG)ts.tv_sec * 1000000000LL + ts.tv_nsec;
  return TRUE;
}
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

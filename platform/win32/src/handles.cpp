// The per-process handle table, processes, and handle duplication.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "kernel_internal.h"
#include "win32/thread.h"

namespace {

// Maps handle values to shared objects for the whole process, and builds process lookup and handle
// duplication on that table. Win32AllocHandle adds an entry, Win32LookupHandle returns a shared
// reference, and CloseHandle removes the entry. An object therefore lives until its last handle
// and its last user are gone. The table and the next value to hand out are guarded by table_lock.
std::mutex table_lock;
std::map<uint32_t, std::shared_ptr<Win32Object>>& Table() {
  // Allocated once and never deleted, so it remains usable by code that runs while statics are
  // being destroyed.
  static auto* table = new std::map<uint32_t, std::shared_ptr<Win32Object>>();
  return *table;
}
uint32_t next_handle = 0x100;

// Pseudo-handles are plain constants with no table entry, so the functions that accept them must
// test for them before a lookup.
constexpr uintptr_t kCurrentProcess = (uintptr_t)-1;
constexpr uintptr_t kCurrentThread = (uintptr_t)-2;

struct ProcessObject : Win32Object {
  explicit ProcessObject(DWORD p) : pid(p) {
#ifdef SYS_pidfd_open
    // A pidfd becomes readable when the process exits, which lets WaitFd be polled. If the call
    // fails or is not available at build time, fd is negative.
    fd = (int)syscall(SYS_pidfd_open, (pid_t)pid, 0);
#endif
  }
  ~ProcessObject() override {
    if (fd >= 0) close(fd);
  }
  int WaitFd() const override { return fd; }
  DWORD pid;
  int fd = -1;
};

}  // namespace

HANDLE Win32AllocHandle(std::shared_ptr<Win32Object> obj) {
  if (!obj) return nullptr;
  std::lock_guard<std::mutex> g(table_lock);
  auto& t = Table();
  // Values step by 4 as on Windows and wrap far below the pseudo-handles.
  for (;;) {
    uint32_t h = next_handle;
    next_handle += 4;
    // After 0x7fffffec the next value would be 0x7ffffff0, so counting restarts at 0x100; the
    // search below then skips values still in use.
    if (next_handle >= 0x7ffffff0u) next_handle = 0x100;
    if (t.find(h) == t.end()) {
      t[h] = std::move(obj);
      return (HANDLE)(uintptr_t)h;
    }
  }
}

std::shared_ptr<Win32Object> Win32LookupHandle(HANDLE h) {
  uintptr_t v = (uintptr_t)h;
  // Larger values are refused before the cast, which would otherwise cut them down to some other
  // handle's number.
  if (v == 0 || v > 0xffffffffu) return nullptr;
  std::lock_guard<std::mutex> g(table_lock);
  auto& t = Table();
  auto it = t.find((uint32_t)v);
  return it == t.end() ? nullptr : it->second;
}

BOOL CloseHandle(HANDLE h) {
  uintptr_t v = (uintptr_t)h;
  if (v == kCurrentProcess || v == kCurrentThread) return TRUE;
  // Destroying the object may run arbitrary destructor code, which could deadlock if it used the
  // table while the lock was held.
  std::shared_ptr<Win32Object> victim;  // released outside the lock
  {
    std::lock_guard<std::mutex> g(table_lock);
    auto& t = Table();
    auto it = v <= 0xffffffffu ? t.find((uint32_t)v) : t.end();
    if (v == 0 || it == t.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    victim = std::move(it->second);
    t.erase(it);
  }
  return TRUE;
}

HANDLE GetCurrentProcess() { return (HANDLE)kCurrentProcess; }
HANDLE GetCurrentThread() { return (HANDLE)kCurrentThread; }
DWORD GetCurrentProcessId() { return (DWORD)getpid(); }
DWORD GetCurrentThreadId() {
  static thread_local DWORD tid = (DWORD)syscall(SYS_gettid);
  return tid;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  // Signal 0 only tests whether the process exists; EPERM means it does but belongs to another
  // user.
  if (processId == 0 || (kill((pid_t)processId, 0) != 0 && errno != EPERM)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Win32AllocHandle(std::make_shared<ProcessObject>(processId));
}

DWORD GetProcessId(HANDLE process) {
  if ((uintptr_t)process == kCurrentProcess) return GetCurrentProcessId();
  auto p = Win32LookupHandleAs<ProcessObject>(process);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return p->pid;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD, BOOL,
                     DWORD options) {
  DWORD sourcePid = GetProcessId(sourceProcess);
  DWORD targetPid = GetProcessId(targetProcess);
  // GetProcessId gives 0 for a bad process handle, which is how an invalid handle is told apart
  // from a foreign source process.
  if (sourcePid != GetCurrentProcessId() || targetPid == 0) {
    // Only handles of this process can be duplicated (into any process).
    SetLastError(sourcePid == 0 || targetPid == 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::shared_ptr<Win32Object> obj;
  uintptr_t v = (uintptr_t)source;
  // A pseudo-handle means whoever uses it, so it is turned into a real object for this thread or
  // process before being passed on.
  if (v == kCurrentThread) obj = win32::CurrentThreadObject();
  else if (v == kCurrentProcess) obj = std::make_shared<ProcessObject>(GetCurrentProcessId());
  else obj = Win32LookupHandle(source);
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  HANDLE result = nullptr;
  if (targetPid == GetCurrentProcessId()) {
    result = Win32AllocHandle(obj);
  } else {
    uint32_t remote = 0;
    DWORD err = win32::SendObjectToProcess(targetPid, obj, &remote);
    if (err != ERROR_SUCCESS) {
      SetLastError(err);
      return FALSE;
    }
    result = (HANDLE)(uintptr_t)remote;
  }
  // Reached only on success; after any earlier failure the source handle is still open.
  if (options & DUPLICATE_CLOSE_SOURCE) CloseHandle(source);
  if (target) *target = result;
  return TRUE;
}

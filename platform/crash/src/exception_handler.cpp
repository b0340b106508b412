// The handler hands a crash over to a thread of its own, started when the
// handler is installed: the signal handler only copies the crashed thread's
// context into memory set aside for it, wakes that thread through a pipe and
// waits; the thread writes the dump with plain system calls and calls the
// callback. Then the previous handlers come back and the signal takes its
// course.
#include "crash/exception_handler.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "minidump_writer.h"

namespace crash {

namespace {
// Bounds three kinds of wait: for the busy flag, for another thread's crash dump and for the dump
// thread's answer. A dump that hangs therefore holds a crashing process up for a limited time.
constexpr int kDumpTimeoutMs = 30000;
constexpr int kMaxHandlers = 8;
constexpr size_t kAltStackSize = 64 * 1024;
// The same list drives installing, masking, restoring and removing the handlers, and the signals
// left unblocked on the dump thread, so a signal added here takes part in all of them.
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

pid_t CurrentTid() { return (pid_t)syscall(SYS_gettid); }

long long MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Takes less than 1000 ms: nanosleep rejects a tv_nsec of a full second or more.
void SleepMs(int ms) {
  struct timespec ts = {0, ms * 1000000L};
  nanosleep(&ts, nullptr);
}

// Builds the folder name ahead of a crash, since it allocates. A surrogate pair is joined first:
// d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 = U+1F600, written as f0 9f 98 80. A lone
// surrogate becomes U+FFFD, so the result stays valid UTF-8.
std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000)
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[++i] - 0xdc00);
    else if (cp >= 0xd800 && cp < 0xe000)
      cp = 0xfffd;
    if (cp < 0x80) {
      out += (char)cp;
    } else if (cp < 0x800) {
      out += (char)(0xc0 | (cp >> 6));
      out += (char)(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += (char)(0xe0 | (cp >> 12));
      out += (char)(0x80 | ((cp >> 6) & 0x3f));
      out += (char)(0x80 | (cp & 0x3f));
    } else {
      out += (char)(0xf0 | (cp >> 18));
      out += (char)(0x80 | ((cp >> 12) & 0x3f));
      out += (char)(0x80 | ((cp >> 6) & 0x3f));
      out += (char)(0x80 | (cp & 0x3f));
    }
  }
  return out;
}
}  // namespace

struct HandlerState {
  typedef google_breakpad::ExceptionHandler Handler;

  std::u16string dumpPath;
  // dumpPath in UTF-8, converted by set_dump_path so that the dump thread only has to copy bytes.
  char folder[PATH_MAX] = {};
  Handler::FilterCallback filter = nullptr;
  Handler::MinidumpCallback callback = nullptr;
  void* context = nullptr;
  int types = 0;
  pid_t pid = 0;
  // 0 until the thread runs. The constructor waits for it, and PickHandler uses it to keep a crash
  // on the dump thread from waiting for itself.
  std::atomic<pid_t> dumperTid{0};
  // Carries 'd' (dump) or 'q' (quit) to the thread; donePipe brings back the sequence number of
  // the finished request.
  int requestPipe[2] = {-1, -1};
  int donePipe[2] = {-1, -1};
  pthread_t thread{};
  bool threadStarted = false;
  WriterArena arena;
  SystemFacts facts;

  // One dump at a time: 0 idle, 1 a dump under way.
  std::atomic<int> busy{0};
  // Filled by the requester while it holds busy and read by the dump thread after the pipe byte
  // arrives, so it has no lock of its own.
  DumpRequest request;
  uint8_t sequence = 0;
  bool result = false;
  // This context, the record and the pointers are what the filter and the callback see; the next
  // crash request overwrites them.
  _CONTEXT crashContext;
  EXCEPTION_RECORD record{};
  EXCEPTION_POINTERS pointers{};
  char16_t id[40] = {};
  // The 64 extra bytes cover a slash, the 36 GUID characters, ".dmp" and the terminator, 42 in
  // all.
  char path[PATH_MAX + 64] = {};

  // Set only when the constructor installed a signal stack. The owning thread is kept beside it
  // because sigaltstack acts on the calling thread alone.
  void* altStack = nullptr;
  pthread_t altStackThread{};

  bool Acquire(int timeoutMs);
  void Release() { busy.store(0); }
  bool RunDump();  // the requester's side
  void DumpOnThread();
  static void* ThreadMain(void* arg);
};

namespace {
std::mutex g_installLock;
// Slots 0 to count - 1 are filled. Writers hold g_installLock; the signal handler reads the
// atomics without it, as locking a mutex is not allowed there.
std::atomic<HandlerState*> g_handlers[kMaxHandlers];
std::atomic<int> g_handlerCount{0};
// One crash dump per process: 0 none yet, 1 being written, 2 written.
std::atomic<int> g_crashState{0};
struct sigaction g_previous[NSIG];
bool g_signalsInstalled = false;
std::terminate_handler g_previousTerminate = nullptr;
bool g_terminateInstalled = false;

void OnSignal(int sig, siginfo_t* info, void* uc);
void OnTerminate();

// Searches from the newest handler to the oldest and returns the first that wants the event; the
// others are not told. With an older HANDLER_EXCEPTION handler and a newer HANDLER_PURECALL one, a
// SIGSEGV passes over the newer and goes to the older.
HandlerState* PickHandler(bool (*wants)(int types, int sig), int sig) {
  pid_t tid = CurrentTid();
  for (int i = g_handlerCount.load() - 1; i >= 0; --i) {
    HandlerState* h = g_handlers[i].load();
    if (!h || !wants(h->types, sig)) continue;
    // A forked child, or the dumping thread itself: nothing to do here.
    if (h->pid != getpid() || tid == h->dumperTid.load()) return nullptr;
    return h;
  }
  return nullptr;
}

// A handler with HANDLER_PURECALL alone gets no signal at all; it is reached through OnTerminate.
bool WantsSignal(int types, int sig) {
  if (types & google_breakpad::ExceptionHandler::HANDLER_EXCEPTION) return true;
  return sig == SIGABRT && (types & google_breakpad::ExceptionHandler::HANDLER_INVALID_PARAMETER);
}

// The unused second parameter keeps the signature PickHandler expects.
bool WantsTerminate(int types, int) {
  return types & (google_breakpad::ExceptionHandler::HANDLER_EXCEPTION | google_breakpad::ExceptionHandler::HANDLER_PURECALL);
}

void RestorePreviousSignalHandlers() {
  for (int sig : kSignals) sigaction(sig, &g_previous[sig], nullptr);
}

void InstallGlobalHooks() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  // While OnSignal runs, another of these signals sent to the same thread stays pending until it
  // returns.
  for (int sig : kSignals) sigaddset(&action.sa_mask, sig);
  action.sa_sigaction = OnSignal;
  // SA_ONSTACK lets the handler run after a stack overflow, when the normal stack has no room,
  // provided the thread has a signal stack.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int sig : kSignals) sigaction(sig, &action, &g_previous[sig]);
  g_signalsInstalled = true;
  g_previousTerminate = std::set_terminate(OnTerminate);
  g_terminateInstalled = true;
}

void RemoveGlobalHooks() {
  if (g_signalsInstalled) {
    for (int sig : kSignals) {
      struct sigaction current;
      // Leave a handler that someone installed after us in place.
      if (sigaction(sig, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == OnSignal)
        sigaction(sig, &g_previous[sig], nullptr);
    }
    g_signalsInstalled = false;
  }
  if (g_terminateInstalled) {
    if (std::get_terminate() == OnTerminate) std::set_terminate(g_previousTerminate);
    g_terminateInstalled = false;
  }
}

// Must run on the thread being described, because it records the caller's tid. The floating-point
// state is copied separately: uc holds just a pointer to it, which would not outlive the frame it
// points into.
void FillContextRequest(DumpRequest& r, const ucontext_t& uc) {
  r.uc = uc;
  r.haveFp = uc.uc_mcontext.fpregs != nullptr;
  if (r.haveFp) r.fp = *uc.uc_mcontext.fpregs;
  r.tid = CurrentTid();
}

// The first crashing thread writes the dump; any other one waits for it, so
// that the process does not die while the dump is half written.
bool BeginCrashDump(HandlerState* h) {
  // The state goes from 0 to 1 once and does not return to 0, so a later crash finds 2 and writes
  // no second dump.
  int expected = 0;
  if (g_crashState.compare_exchange_strong(expected, 1)) {
    // The flag may be held by a WriteMinidump under way. If it does not come free in time, state 2
    // releases the threads waiting below.
    if (h->Acquire(kDumpTimeoutMs)) return true;
    g_crashState.store(2);
    return false;
  }
  long long until = MonotonicMs() + kDumpTimeoutMs;
  while (g_crashState.load() == 1 && MonotonicMs() < until) SleepMs(1);
  return false;
}

// State 2 lets the waiting threads go on and end the process, so it must not be set before the
// dump is finished.
void EndCrashDump(HandlerState* h) {
  h->Release();
  g_crashState.store(2);
}

// Runs in the signal handler: async-signal-safe calls only.
void OnSignal(int sig, siginfo_t* info, void* ucv) {
  // The handler may return into the interrupted code, which must find its errno unchanged.
  int savedErrno = errno;
  HandlerState* h = PickHandler(WantsSignal, sig);
  if (h && BeginCrashDump(h)) {
    DumpRequest& r = h->request;
    r.exception = true;
    r.signo = sig;
    memcpy(&r.info, info, sizeof r.info);
    FillContextRequest(r, *(const ucontext_t*)ucv);
    // The result is not looked at: with or without a dump, the signal takes its course.
    h->RunDump();
    EndCrashDump(h);
  }
  // Hand the signal on: a fault comes back when the instruction runs again;
  // a sent signal (abort, kill) and a trap are raised once more.
  RestorePreviousSignalHandlers();
  // A null dereference has a positive si_code, so nothing is sent and the returning thread faults
  // again under the old handler. A code of 0 or less marks a sent signal, which would not recur by
  // itself. The signal raised here is blocked by the handler's mask and arrives once OnSignal
  // returns.
  if (info->si_code <= 0 || sig == SIGTRAP || sig == SIGABRT) syscall(SYS_tgkill, getpid(), CurrentTid(), sig);
  errno = savedErrno;
}

// An uncaught exception or a pure virtual call: dump from here, where the
// failing frames are still on the stack, then let the old hook abort.
void OnTerminate() {
  HandlerState* h = PickHandler(WantsTerminate, SIGABRT);
  if (h && BeginCrashDump(h)) {
    DumpRequest& r = h->request;
    r.exception = true;
    r.signo = SIGABRT;
    // There is no real signal yet, so one is made up. SI_USER is 0, which makes the writer take
    // the exception address from Rip instead of si_addr.
    memset(&r.info, 0, sizeof r.info);
    r.info.si_signo = SIGABRT;
    r.info.si_code = SI_USER;
    ucontext_t uc;
    getcontext(&uc);
    FillContextRequest(r, uc);
    h->RunDump();
    EndCrashDump(h);
  }
  // The old hook usually ends in abort, which enters OnSignal; after a dump made here g_crashState
  // is 2, so no second one follows. The abort below covers a missing hook or one that returns.
  if (g_previousTerminate && g_previousTerminate != OnTerminate) g_previousTerminate();
  abort();
}
}  // namespace

// Polls an atomic because it also runs inside the signal handler, where blocking locks are not
// allowed. The flag has no owner: a thread that already holds it and asks again waits out the
// whole time.
bool HandlerState::Acquire(int timeoutMs) {
  long long until = MonotonicMs() + timeoutMs;
  for (;;) {
    int expected = 0;
    if (busy.compare_exchange_strong(expected, 1)) return true;
    if (MonotonicMs() > until) return false;
    SleepMs(1);
  }
}

// The caller must hold busy and have filled request.
bool HandlerState::RunDump() {
  // Raised before the command is sent, since the thread echoes it. If dump 5 times out and its
  // answer comes late, request 6 reads 5, skips it and waits for 6. Wrapping at 256 does no harm,
  // as only equality counts.
  uint8_t want = ++sequence;
  char command = 'd';
  if (write(requestPipe[1], &command, 1) != 1) return false;
  long long until = MonotonicMs() + kDumpTimeoutMs;
  for (;;) {
    // Worked out anew on each pass, so interruptions and stale answers do not stretch the limit.
    long long left = until - MonotonicMs();
    if (left <= 0) return false;
    struct pollfd p = {donePipe[0], POLLIN, 0};
    int n = poll(&p, 1, (int)left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    uint8_t got = 0;
    if (read(donePipe[0], &got, 1) != 1) return false;
    if (got == want) return result;  // an older answer (after a time-out) is skipped
  }
}

void HandlerState::DumpOnThread() {
  // Stays false when the filter refuses, so RunDump then reports that no dump was written.
  result = false;
  EXCEPTION_POINTERS* exinfo = nullptr;
  if (request.exception) {
    ContextFromUcontext(request.uc, request.haveFp ? &request.fp : nullptr, &crashContext);
    memset(&record, 0, sizeof record);
    record.ExceptionCode = (DWORD)request.signo;
    record.ExceptionFlags = (DWORD)request.info.si_code;
    record.ExceptionAddress = (PVOID)crashContext.Rip;
    pointers.ExceptionRecord = &record;
    pointers.ContextRecord = &crashContext;
    exinfo = &pointers;
  }
  // A refusal skips the callback as well as the file. exinfo is null here for a dump asked for
  // through WriteMinidump.
  if (filter && !filter(context, exinfo, nullptr)) return;

  // The dump's name: a random (version 4) GUID.
  uint8_t bytes[16];
  // Without kernel randomness the name comes from a simple generator seeded with clock, pid and
  // sequence, enough to keep names apart. The top byte is taken because the low bits of such a
  // generator repeat soonest.
  if (syscall(SYS_getrandom, bytes, sizeof bytes, 0) != (long)sizeof bytes) {
    uint64_t seed = (uint64_t)MonotonicMs() * 6364136223846793005ull ^ (uint64_t)getpid() << 32 ^ sequence;
    for (uint8_t& b : bytes) {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      b = (uint8_t)(seed >> 56);
    }
  }
  // Puts 4 in the high half of byte 6 (0xab becomes 0x4b) and binary 10 in the top bits of byte 8
  // (0xff becomes 0xbf).
  bytes[6] = (uint8_t)((bytes[6] & 0x0f) | 0x40);
  bytes[8] = (uint8_t)((bytes[8] & 0x3f) | 0x80);
  static const char kHex[] = "0123456789abcdef";
  char text[37];
  int t = 0;
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 36 characters, which
    // with the terminator fill text exactly.
    if (i == 4 || i == 6 || i == 8 || i == 10) text[t++] = '-';
    text[t++] = kHex[bytes[i] >> 4];
    text[t++] = kHex[bytes[i] & 15];
  }
  text[t] = 0;
  for (int i = 0; i <= t; ++i) id[i] = (char16_t)text[i];

  size_t folderLength = strlen(folder);
  memcpy(path, folder, folderLength);
  size_t at = folderLength;
  // "/tmp/d" and "/tmp/d/" lead to the same file. An empty folder gets no slash, so the file lands
  // in the working directory.
  if (at && path[at - 1] != '/') path[at++] = '/';
  memcpy(path + at, text, (size_t)t);
  memcpy(path + at + t, ".dmp", 5);

  // O_EXCL refuses a name that already exists, and 0600 keeps the process memory in the dump
  // readable by its owner alone.
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool ok = fd >= 0 && WriteMinidumpFile(fd, request, CurrentTid(), arena, facts, nullptr);
  if (fd >= 0) close(fd);
  result = ok;
  if (callback) callback(dumpPath.c_str(), id, context, exinfo, nullptr, ok);
  // The callback may print; the process may die before stdio would flush.
  fflush(stdout);
}

void* HandlerState::ThreadMain(void* arg) {
  HandlerState* self = (HandlerState*)arg;
  sigset_t all;
  sigfillset(&all);
  // Blocking the other signals keeps the program's ordinary handlers off this thread. The fatal
  // ones stay open so that a crash here reaches OnSignal, which finds no handler for this thread
  // and lets the process die.
  for (int sig : kSignals) sigdelset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  self->dumperTid.store(CurrentTid());
  for (;;) {
    char command = 0;
    ssize_t n = read(self->requestPipe[0], &command, 1);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 means the write end is closed, which ends the thread like 'q'.
    if (n <= 0 || command == 'q') break;
    self->DumpOnThread();
    uint8_t done = self->sequence;
    while (write(self->donePipe[1], &done, 1) < 0 && errno == EINTR) {
    }
  }
  return nullptr;
}

}  // namespace crash

namespace google_breakpad {

using crash::HandlerState;

ExceptionHandler::ExceptionHandler(const std::u16string& dump_path, FilterCallback filter, MinidumpCallback callback,
                                   void* callback_context, int handler_types)
    : state_(new HandlerState) {
  HandlerState* s = state_;
  s->filter = filter;
  s->callback = callback;
  s->context = callback_context;
  s->types = handler_types;
  // A forked child has no dump thread; PickHandler recognises it by its different pid.
  s->pid = getpid();
  set_dump_path(dump_path);
  s->facts.Collect();
  // The chain stops at the first failure. Pipe ends not opened stay -1, which the destructor
  // skips.
  bool ready = s->arena.Allocate() && pipe2(s->requestPipe, O_CLOEXEC) == 0 && pipe2(s->donePipe, O_CLOEXEC) == 0;
  if (ready) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    s->threadStarted = pthread_create(&s->thread, &attr, HandlerState::ThreadMain, s) == 0;
    pthread_attr_destroy(&attr);
  }
  if (!s->threadStarted) return;  // nothing installed: the process crashes as before
  pthread_setname_np(s->thread, "crash-handler");
  while (s->dumperTid.load() == 0) crash::SleepMs(1);

  // The installing thread gets a signal stack, so a stack overflow can be
  // handled there.
  stack_t current;
  // A signal stack the thread already has is left alone.
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    void* mem = mmap(nullptr, crash::kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem != MAP_FAILED) {
      stack_t ss{};
      ss.ss_sp = mem;
      ss.ss_size = crash::kAltStackSize;
      if (sigaltstack(&ss, nullptr) == 0) {
        s->altStack = mem;
        s->altStackThread = pthread_self();
      } else {
        munmap(mem, crash::kAltStackSize);
      }
    }
  }

  // Registration comes last, when the thread, pipes and arena are ready to serve a crash.
  std::lock_guard<std::mutex> lock(crash::g_installLock);
  int count = crash::g_handlerCount.load();
  // A handler beyond the eighth gets no crashes, but its thread runs and WriteMinidump still
  // works.
  if (count >= crash::kMaxHandlers) return;
  // The slot is filled before the count grows, so a signal arriving in between does not look at an
  // empty slot.
  crash::g_handlers[count].store(s);
  crash::g_handlerCount.store(count + 1);
  if (count == 0) crash::InstallGlobalHooks();
}

// The order matters: unregister so that no new crash picks this handler, then stop the thread,
// then free what the thread used.
ExceptionHandler::~ExceptionHandler() {
  HandlerState* s = state_;
  {
    std::lock_guard<std::mutex> lock(crash::g_installLock);
    int count = crash::g_handlerCount.load();
    for (int i = 0; i < count; ++i) {
      if (crash::g_handlers[i].load() != s) continue;
      // Closes the gap and keeps the order of age: removing A from A, B, C gives B, C, C, and the
      // last slot is then cleared.
      for (int j = i; j + 1 < count; ++j) crash::g_handlers[j].store(crash::g_handlers[j + 1].load());
      crash::g_handlers[count - 1].store(nullptr);
      crash::g_handlerCount.store(count - 1);
      if (count == 1) crash::RemoveGlobalHooks();
      break;
    }
  }
  if (s->threadStarted) {
    char quit = 'q';
    // Commands are read in order, so a dump requested earlier finishes before the thread quits.
    while (write(s->requestPipe[1], &quit, 1) < 0 && errno == EINTR) {
    }
    pthread_join(s->thread, nullptr);
  }
  for (int fd : {s->requestPipe[0], s->requestPipe[1], s->donePipe[0], s->donePipe[1]})
    if (fd >= 0) close(fd);
  // The stack is unmapped only on its own thread, while it is still the installed one and not in
  // use; otherwise it stays mapped.
  if (s->altStack && pthread_equal(s->altStackThread, pthread_self())) {
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == s->altStack && !(current.ss_flags & SS_ONSTACK)) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
      munmap(s->altStack, crash::kAltStackSize);
    }
  }
  s->arena.Release();
  delete s;
}

std::u16string ExceptionHandler::dump_path() const { return state_->dumpPath; }

void ExceptionHandler::set_dump_path(const std::u16string& dump_path) {
  HandlerState* s = state_;
  // Keeps a dump under way from seeing a half-changed folder.
  bool held = s->Acquire(crash::kDumpTimeoutMs);
  s->dumpPath = dump_path;
  std::string folder = crash::ToUtf8(dump_path);
  if (folder.size() >= sizeof s->folder) folder.resize(sizeof s->folder - 1);
  memcpy(s->folder, folder.c_str(), folder.size() + 1);
  if (held) s->Release();
}

// Leaves g_crashState alone, so it can be called repeatedly and a later crash still gets its dump.
// A refusal by the filter also returns false.
bool ExceptionHandler::WriteMinidump() {
  HandlerState* s = state_;
  if (!s->threadStarted || !s->Acquire(crash::kDumpTimeoutMs)) return false;
  crash::DumpRequest& r = s->request;
  r.exception = false;
  r.signo = 0;
  memset(&r.info, 0, sizeof r.info);
  ucontext_t uc;
  getcontext(&uc);
  crash::FillContextRequest(r, uc);
  bool ok = s->RunDump();
  s->Release();
  return ok;
}

pid_t ExceptionHandler::handler_thread_id() const { return state_->dumperTid.load(); }

}  // namespace google_breakpad

// The crash handler against real crashes: each case runs this binary again
// as a child that installs the handler and crashes in a chosen way.
#include <dirent.h>
#include <elf.h>
#include <link.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crash/exception_handler.h"
#include "minidump_reader.h"

using google_breakpad::ExceptionHandler;
namespace md = crash::md;

namespace {

// CrashWithMarker, RecurseForever and AskForDump put this value on their stacks, and HoldsMarker
// searches the dumped stack for it. Finding it shows that the saved bytes really cover the frames
// around the crash.
constexpr uint64_t kMarker = 0x5eed1e55c0ffee42ull;
// Volatile makes the compiler load the pointer at run time. If it could see the null, it might
// drop the store or replace it with something other than a plain fault.
int* volatile g_null = nullptr;

// Keeps ASCII and turns every other UTF-16 unit into '?', so a surrogate pair becomes two. A null
// pointer gives an empty string.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out.push_back(*s < 0x80 ? (char)*s : '?');
  return out;
}

pid_t Tid() { return (pid_t)syscall(SYS_gettid); }

// Runs in the child. The parent reads these two lines back from the pipe, so their wording and the
// backslash before the id must match the strings and the regular expression in the tests.
bool PrintDumpPath(const WCHAR* dump_path, const WCHAR* id, void*, EXCEPTION_POINTERS*, MDRawAssertionInfo*,
                   bool succeeded) {
  printf("dump path: %s\\%s.dmp\n", Narrow(dump_path).c_str(), Narrow(id).c_str());
  printf("dump written: %d\n", succeeded ? 1 : 0);
  return succeeded;
}

bool RefuseDump(void*, EXCEPTION_POINTERS*, MDRawAssertionInfo*) { return false; }

// The constructor reaches Run while the object is still only a PureBase, so the virtual call lands
// on the pure slot and the runtime aborts. Keeping Call out of line leaves a real virtual call in
// place.
struct PureBase {
  PureBase() { Call(); }
  virtual ~PureBase() = default;
  [[gnu::noinline]] void Call() { Run(); }
  virtual void Run() = 0;
};
struct PureDerived : PureBase {
  void Run() override {}
};
struct PureOther : PureBase {
  void Run() override { _exit(7); }
};
volatile bool g_other = false;

// Where the C library's buffer checks go when one fails.
extern "C" [[noreturn]] void __chk_fail(void);

// Every frame holds the marker, so whichever part of the huge stack the dump keeps can contain it.
// Reading the volatile frame after the call leaves work to do on return, which stops the compiler
// from turning the recursion into a loop that uses no stack.
[[gnu::noinline]] int RecurseForever(int depth) {
  volatile uint64_t frame[4] = {kMarker, (uint64_t)depth, 0, 0};
  return RecurseForever(depth + 1) + (int)frame[1];
}

[[gnu::noinline]] void CrashWithMarker(const std::string& how) {
  // Volatile forces the store to the stack even though nothing reads the value.
  volatile uint64_t marker = kMarker;
  (void)marker;
  if (how == "segv") {
    *g_null = 1;
  } else if (how == "abort") {
    abort();
  } else if (how == "terminate") {
    // Nothing catches this, so it goes to std::terminate and ends in SIGABRT. The test also
    // expects the message in the child's output.
    throw std::runtime_error("nobody catches this");
  } else if (how == "purecall") {
    // Two implementations, so the call cannot be bound at compile time.
    if (g_other) PureOther o;
    else PureDerived d;
  } else if (how == "fpe") {
    // Volatile operands keep the division from being folded at compile time. On x86-64 an integer
    // division by zero traps and arrives as SIGFPE.
    volatile int seven = 7, zero = 0;
    volatile int r = seven / zero;
    (void)r;
  } else if (how == "ill") {
    __builtin_trap();
  } else if (how == "trap") {
    // The breakpoint instruction raises SIGTRAP. It exists only on x86, which fits the Amd64
    // architecture that ExpectSoundDump demands.
    __asm__ volatile("int3");
  } else if (how == "chk") {
    __chk_fail();
  } else if (how == "overflow") {
    RecurseForever(0);
  } else if (how == "bus") {
    int fd = open("bus.tmp", O_RDWR | O_CREAT, 0600);
    if (ftruncate(fd, 4096) != 0) _exit(3);
    volatile char* p = (volatile char*)mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Cutting the file to nothing after mapping it leaves the page mapped with no file contents
    // behind it. The write below then raises SIGBUS rather than SIGSEGV.
    if (ftruncate(fd, 0) != 0) _exit(3);
    p[0] = 1;
  }
  // An unknown mode or a crash that did not happen ends here as a normal exit, which the parent's
  // WIFSIGNALED check reports as a failure.
  _exit(2);  // should not get here
}

// Uses write because printf is not allowed in a signal handler. Resetting SIGSEGV to its default
// means that the faulting instruction, run again on return, kills the process with that signal
// instead of coming back here.
void PreviousSegvHandler(int, siginfo_t*, void*) {
  const char text[] = "previous handler ran\n";
  if (write(1, text, sizeof text - 1) < 0) _exit(4);
  signal(SIGSEGV, SIG_DFL);
}

// The child's side: install, crash.
int RunChild(const std::string& mode) {
  // This must come before the ExceptionHandler is built, so that the handler finds it as the
  // previous action to pass the crash on to.
  if (mode == "segv-chained") {
    struct sigaction sa {};
    sa.sa_sigaction = PreviousSegvHandler;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &sa, nullptr);
  }
  // Both folders are relative to the child's own directory, which the parent entered before exec.
  // Nobody creates missing-folder, so writing a dump there has to fail.
  std::u16string folder = mode == "segv-nofolder" ? u"missing-folder" : u".";
  ExceptionHandler::FilterCallback filter = mode == "segv-filtered" ? RefuseDump : nullptr;
  bool onlyChecks = mode.find("-checksonly") != std::string::npos;
  ExceptionHandler handler(folder, filter, PrintDumpPath, nullptr,
                           onlyChecks ? ExceptionHandler::HANDLER_INVALID_PARAMETER : ExceptionHandler::HANDLER_ALL);
  printf("handler thread: %d\n", (int)handler.handler_thread_id());
  // Standard output is a pipe here and therefore fully buffered, and a process killed by a signal
  // does not flush it. Without this the parent could lose the thread id.
  fflush(stdout);
  // The part before the first dash names the crash: "segv-thread" gives "segv". Without a dash
  // find returns npos and substr keeps the whole string, as for "abort".
  std::string how = mode.substr(0, mode.find('-'));
  if (mode == "segv-forked") {
    // A forked child has no handler thread: it must die at once, dumping nothing.
    pid_t child = fork();
    if (child == 0) CrashWithMarker("segv");
    int status = 0;
    waitpid(child, &status, 0);
    printf("grandchild signal %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    fflush(stdout);
    // Leaves without running the handler's destructor, and _exit does not flush, hence the fflush
    // just before.
    _exit(0);
  }
  if (mode == "segv-race") {
    // Several threads fault at once: one dump, one death.
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
      workers.emplace_back([&ready] {
        ready.fetch_add(1);
        // Each thread spins until all four have counted themselves in, so that the faults come as
        // close together as possible.
        while (ready.load() < 4) {
        }
        CrashWithMarker("segv");
      });
    for (std::thread& w : workers) w.join();
  }
  if (mode == "segv-thread") {
    std::thread worker([] { CrashWithMarker("segv"); });
    // The crash should end the process while this waits. If join did return, the main thread would
    // crash below, and the test would notice because the crashed thread's id would equal the
    // process id.
    worker.join();
  }
  CrashWithMarker(how);
  return 2;
}

struct ChildRun {
  pid_t pid = 0;
  int status = 0;
  std::string out;
  std::string dir;
  std::vector<std::string> dumps;  // .dmp names in the child's folder
  // Holds no object, only a deleter that removes the folder when the last copy of this ChildRun
  // goes away. The dumps can be read only as long as one copy lives.
  std::shared_ptr<void> removeFolder;
};

// Deletes entries one level deep only. A subfolder would survive unlink and then make rmdir fail.
void RemoveFolder(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

// Makes a fresh folder, runs this binary in it with the given mode, collects its output until the
// pipe closes, then takes the exit status and lists the dumps left behind.
ChildRun RunCrashingChild(const std::string& mode) {
  ChildRun run;
  char pattern[] = "crash-child.XXXXXX";
  char* made = mkdtemp(pattern);
  EXPECT_NE(made, nullptr);
  char cwd[4096];
  EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Made absolute because the child changes directory, and because the tests open the dumps
  // through it.
  run.dir = std::string(cwd) + "/" + (made ? made : "");
  std::string dir = run.dir;
  // A shared_ptr built with a deleter calls it even for a null pointer. The path is captured by
  // value because run itself may be moved or copied on return.
  run.removeFolder = std::shared_ptr<void>(nullptr, [dir](void*) { RemoveFolder(dir); });
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    // Standard error joins the same pipe, so messages from the C and C++ runtimes can be matched
    // too.
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    // These crashes are intended, so no core file should be written for them.
    struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (chdir(run.dir.c_str()) != 0) _exit(5);
    // Exec gives the child a fresh process image instead of a copy of the test runner's state. The
    // three arguments are what main looks for to enter RunChild.
    execl("/proc/self/exe", "crash_handler_tests", "--crash-child", mode.c_str(), (char*)nullptr);
    _exit(6);
  }
  // The parent must drop its own write end, or read would never report the end of the output.
  close(out[1]);
  // Reading comes before waitpid, since a child that filled the pipe would block and never exit.
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, (size_t)n);
  close(out[0]);
  waitpid(pid, &run.status, 0);
  run.pid = pid;
  if (DIR* d = opendir(run.dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0) run.dumps.push_back(name);
    }
    closedir(d);
  }
  return run;
}

// Tries every byte offset, so the stack copy needs no particular alignment. Writing the bound as i
// + 8 keeps a vector shorter than eight bytes from wrapping the unsigned subtraction.
bool HoldsMarker(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
    uint64_t v;
    memcpy(&v, bytes.data() + i, 8);
    if (v == kMarker) return true;
  }
  return false;
}

std::string OwnExecutable() {
  char path[4096];
  // readlink does not terminate the string, so the length comes from its result. A failure gives
  // an empty string.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, (size_t)n) : std::string();
}

// The build id of this executable, read through the loader's view of it.
std::vector<uint8_t> OwnBuildId() {
  std::vector<uint8_t> id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && info->dlpi_name[0]) return 0;  // the executable comes with no name
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          // Program headers hold link-time addresses. Adding the load base gives the place in
          // memory, which matters for a position-independent executable.
          const uint8_t* p = (const uint8_t*)(info->dlpi_addr + ph.p_vaddr);
          const uint8_t* end = p + ph.p_memsz;
          while (p + sizeof(ElfW(Nhdr)) <= end) {
            const ElfW(Nhdr)* n = (const ElfW(Nhdr)*)p;
            // Name and description are each padded to four bytes. With the 12-byte header and the
            // four-byte name "GNU" plus its terminator, the description starts 16 bytes into the
            // note.
            const uint8_t* desc = p + sizeof *n + ((n->n_namesz + 3) & ~3u);
            if (n->n_type == NT_GNU_BUILD_ID) {
              ((std::vector<uint8_t>*)data)->assign(desc, desc + n->n_descsz);
              // A non-zero result ends dl_iterate_phdr; returning 0 goes on to the next object.
              return 1;
            }
            p = desc + ((n->n_descsz + 3) & ~3u);
          }
        }
        return 0;
      },
      &id);
  return id;
}

// A random UUID in lower case: the third group starts with the version digit 4 and the fourth with
// 8, 9, a or b.
const std::regex kDumpName("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp");

// Checks the streams every dump of this process carries, and the crashing
// (or asking) thread's stack.
// An overflowed stack pointer lies at or just below the start of the stack kept.
void ExpectSoundDump(const crashtest::ParsedDump& dump, uint32_t threadId, uint32_t pid, bool overflowed = false) {
  for (uint32_t type : {md::kSystemInfoStream, md::kThreadListStream, md::kModuleListStream, md::kMemoryListStream,
                        md::kMiscInfoStream})
    EXPECT_TRUE(dump.streams.count(type)) << "stream " << type;
  EXPECT_EQ(dump.system.processorArchitecture, md::kArchitectureAmd64);
  EXPECT_EQ(dump.system.platformId, md::kPlatformLinux);
  EXPECT_GE(dump.system.numberOfProcessors, 1);
  EXPECT_EQ(dump.systemText.rfind("Linux ", 0), 0u) << dump.systemText;
  EXPECT_EQ(dump.misc.processId, pid);

  const crashtest::ThreadDump* thread = dump.FindThread(threadId);
  // A failed ASSERT returns from this helper only, and the calling test carries on.
  ASSERT_NE(thread, nullptr) << "thread " << threadId << " missing";
  EXPECT_EQ(thread->context.ContextFlags & md::kContextFull, md::kContextFull);
  uint64_t sp = thread->context.Rsp;
  ASSERT_FALSE(thread->stack.empty());
  if (overflowed) {
    // With a stack start of 0x100000, stack pointers from 0xf0000 up to 0x100fff pass: at most 64
    // KiB below the start, or within the first 4096 bytes above it.
    EXPECT_LE(thread->stackStart, sp + 64 * 1024);
    EXPECT_LT(sp, thread->stackStart + 4096);
  } else {
    EXPECT_LE(thread->stackStart, sp);
    EXPECT_LT(sp, thread->stackStart + thread->stack.size());
  }
  EXPECT_TRUE(HoldsMarker(thread->stack)) << "marker not on the stack";
  EXPECT_NE(dump.ModuleAt(thread->context.Rip), nullptr) << "pc outside every module";

  // The thread's stack must also appear in the memory list, with the same start address and the
  // same size.
  bool stackInMemoryList = false;
  for (const md::MemoryDescriptor& m : dump.memory)
    stackInMemoryList |= m.startOfMemoryRange == thread->stackStart && m.memory.dataSize == thread->stack.size();
  EXPECT_TRUE(stackInMemoryList);

  const crashtest::ModuleDump* own = nullptr;
  for (const crashtest::ModuleDump& m : dump.modules)
    if (m.name == OwnExecutable()) own = &m;
  ASSERT_NE(own, nullptr) << "no module for " << OwnExecutable();
  // Its code-view record names the build.
  std::vector<uint8_t> id = OwnBuildId();
  ASSERT_GE(id.size(), 16u);
  // Four bytes of "RSDS", sixteen of id and four that are not checked put the file name at offset
  // 24, so 25 bytes is the least that can hold any of it.
  ASSERT_GE(own->codeView.size(), 25u);
  EXPECT_EQ(memcmp(own->codeView.data(), "RSDS", 4), 0);
  // Only the first sixteen bytes of the build id fit the record, so a longer id is compared by its
  // beginning.
  EXPECT_EQ(memcmp(own->codeView.data() + 4, id.data(), 16), 0);
  std::string file = OwnExecutable().substr(OwnExecutable().rfind('/') + 1);
  EXPECT_EQ(std::string((const char*)own->codeView.data() + 24), file);
}

// Tells which thread must be named as crashed. kOverflow is the main thread as well, but with
// looser checks on the stack pointer and the fault address.
enum Where { kMain, kWorker, kOverflow };

// The mode is both the child's argument and the source of the test's name. A null alsoPrinted
// means that no extra output is checked.
struct CrashCase {
  const char* mode;
  int signal;
  bool dump;
  Where where;
  const char* alsoPrinted;
};

// GoogleTest finds this by argument-dependent lookup and shows the mode in messages instead of the
// struct's raw bytes.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.mode; }

class CrashingChild : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashingChild, LeavesOneDumpAndDiesWithTheSignal) {
  const CrashCase& c = GetParam();
  ChildRun run = RunCrashingChild(c.mode);
  SCOPED_TRACE(run.out);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
  EXPECT_EQ(WTERMSIG(run.status), c.signal);
  if (c.alsoPrinted) {
    EXPECT_NE(run.out.find(c.alsoPrinted), std::string::npos);
  }
  if (!c.dump) {
    EXPECT_TRUE(run.dumps.empty());
    return;
  }
  ASSERT_EQ(run.dumps.size(), 1u);
  const std::string& name = run.dumps[0];
  EXPECT_TRUE(std::regex_match(name, kDumpName)) << name;
  // The folder was given as ".", so the printed path is a dot, a backslash and the name found on
  // disk.
  EXPECT_NE(run.out.find("dump path: .\\" + name + "\n"), std::string::npos);
  EXPECT_NE(run.out.find("dump written: 1\n"), std::string::npos);

  struct stat st;
  ASSERT_EQ(stat((run.dir + "/" + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  crashtest::ParsedDump dump;
  ASSERT_EQ(crashtest::ParseMinidump(run.dir + "/" + name, &dump), "");
  ASSERT_TRUE(dump.hasException);
  EXPECT_EQ(dump.exception.exception.exceptionCode, (uint32_t)c.signal);
  uint32_t crashed = dump.exception.threadId;
  if (c.where == kWorker) {
    EXPECT_NE(crashed, (uint32_t)run.pid);
    // The main thread waits in join: it is listed with its own stack.
    const crashtest::ThreadDump* main = dump.FindThread((uint32_t)run.pid);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->stack.empty());
    EXPECT_LE(main->stackStart, main->context.Rsp);
  } else {
    EXPECT_EQ(crashed, (uint32_t)run.pid);
  }
  const crashtest::ThreadDump* thread = dump.FindThread(crashed);
  ASSERT_NE(thread, nullptr);
  // The exception stream must point at the very context record of the crashed thread, not at a
  // second copy.
  EXPECT_EQ(dump.exception.threadContext.rva, thread->contextRva);
  uint64_t address = dump.exception.exception.exceptionAddress;
  if (c.where == kOverflow) {
    // One unsigned comparison covers both directions. An address 8 below the stack pointer gives
    // 4088 and passes, while one 5000 below wraps to a huge number and fails.
    EXPECT_LT(address - thread->context.Rsp + 4096, 8192u);  // at the stack pointer
  } else if (c.signal == SIGSEGV) {
    EXPECT_EQ(address, 0u);  // a null pointer
  } else if (c.signal == SIGBUS) {
    EXPECT_EQ(dump.ModuleAt(address), nullptr);  // the mapped file's page
    EXPECT_NE(address, 0u);
  } else {
    EXPECT_NE(dump.ModuleAt(address), nullptr);  // in the code
  }
  ExpectSoundDump(dump, crashed, (uint32_t)run.pid, c.where == kOverflow);

  // The handler's own thread is not in the dump.
  size_t at = run.out.find("handler thread: ");
  ASSERT_NE(at, std::string::npos);
  // The label "handler thread: " is 16 characters long, so this lands on the number, and atoi
  // stops at the line's end.
  EXPECT_EQ(dump.FindThread((uint32_t)atoi(run.out.c_str() + at + 16)), nullptr);
}

// The expected text for segv-chained spans two lines, which also proves the order: the dump is
// finished before the previous handler runs.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashingChild,
    testing::Values(CrashCase{"segv", SIGSEGV, true, kMain, nullptr},
                    CrashCase{"abort", SIGABRT, true, kMain, nullptr},
                    CrashCase{"terminate", SIGABRT, true, kMain, "nobody catches this"},
                    CrashCase{"purecall", SIGABRT, true, kMain, "pure virtual"},
                    CrashCase{"fpe", SIGFPE, true, kMain, nullptr},
                    CrashCase{"ill", SIGILL, true, kMain, nullptr},
                    CrashCase{"trap", SIGTRAP, true, kMain, nullptr},
                    CrashCase{"bus", SIGBUS, true, kMain, nullptr},
                    CrashCase{"overflow", SIGSEGV, true, kOverflow, nullptr},
                    CrashCase{"segv-thread", SIGSEGV, true, kWorker, nullptr},
                    CrashCase{"segv-race", SIGSEGV, true, kWorker, nullptr},
                    CrashCase{"segv-chained", SIGSEGV, true, kMain, "dump written: 1\nprevious handler ran\n"},
                    CrashCase{"segv-filtered", SIGSEGV, false, kMain, "handler thread"},
                    CrashCase{"segv-nofolder", SIGSEGV, false, kMain, "dump written: 0\n"},
                    // The C library's checks: on their own, only what ends in abort is dumped.
                    CrashCase{"chk", SIGABRT, true, kMain, "buffer overflow detected"},
                    CrashCase{"chk-checksonly", SIGABRT, true, kMain, nullptr},
                    CrashCase{"segv-checksonly", SIGSEGV, false, kMain, nullptr},
                    CrashCase{"terminate-checksonly", SIGABRT, true, kMain, "nobody catches this"}),
    [](const testing::TestParamInfo<CrashCase>& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "segv-race"
      // becomes "segv_race".
      std::string name = info.param.mode;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

TEST(CrashingChildOutput, FilteredAndFailedDumpsPrintAsExpected) {
  ChildRun filtered = RunCrashingChild("segv-filtered");
  EXPECT_EQ(filtered.out.find("dump path:"), std::string::npos) << filtered.out;
  ChildRun failed = RunCrashingChild("segv-nofolder");
  std::smatch m;
  // The four backslashes reach the regular expression as two and match one. The id is 36
  // characters: 32 hex digits and four dashes. The path is expected even though the write failed.
  std::regex line("dump path: missing-folder\\\\([-0-9a-f]{36})\\.dmp\n");
  EXPECT_TRUE(std::regex_search(failed.out, m, line)) << failed.out;
}

TEST(CrashingChildOutput, ForkedChildDiesWithoutDumpOrWait) {
  auto started = std::chrono::steady_clock::now();
  ChildRun run = RunCrashingChild("segv-forked");
  auto took = std::chrono::steady_clock::now() - started;
  // The child itself exits normally here. Only its forked grandchild dies by a signal, which the
  // child reports in its output.
  ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
  EXPECT_NE(run.out.find("grandchild signal 11\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("dump path:"), std::string::npos) << run.out;
  EXPECT_TRUE(run.dumps.empty());
  EXPECT_LT(took, std::chrono::seconds(10));  // no wait for a handler thread that is not there
}

struct SavedHooks {
  struct sigaction actions[6];
  std::terminate_handler terminate;
};
// The position here is the index into SavedHooks::actions, and the loops count to six, so the
// array, this list and the loops must change together.
const int kHookedSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

SavedHooks CurrentHooks() {
  SavedHooks h;
  // A null new action makes sigaction report the current one without changing it.
  for (int i = 0; i < 6; ++i) sigaction(kHookedSignals[i], nullptr, &h.actions[i]);
  h.terminate = std::get_terminate();
  return h;
}

// Both handler fields share storage on Linux, and SA_SIGINFO tells which one is in use.
void* HandlerOf(const struct sigaction& a) {
  return (a.sa_flags & SA_SIGINFO) ? (void*)a.sa_sigaction : (void*)a.sa_handler;
}

TEST(CrashHandlerInstall, RemovingTheLastHandlerRestoresThePreviousHooks) {
  SavedHooks before = CurrentHooks();
  {
    auto outer = std::make_unique<ExceptionHandler>(u".", nullptr, nullptr, nullptr, ExceptionHandler::HANDLER_ALL);
    SavedHooks installed = CurrentHooks();
    for (int i = 0; i < 6; ++i) EXPECT_NE(HandlerOf(installed.actions[i]), HandlerOf(before.actions[i])) << i;
    EXPECT_NE(installed.terminate, before.terminate);
    EXPECT_NE(outer->handler_thread_id(), 0);
    EXPECT_NE(outer->handler_thread_id(), Tid());
    {
      // A second handler comes and goes while the first still lives. The hooks must stay installed
      // until the last one is gone.
      ExceptionHandler inner(u"/tmp", nullptr, nullptr, nullptr, ExceptionHandler::HANDLER_ALL);
    }
    SavedHooks afterInner = CurrentHooks();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(HandlerOf(afterInner.actions[i]), HandlerOf(installed.actions[i])) << i;
  }
  SavedHooks after = CurrentHooks();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(HandlerOf(after.actions[i]), HandlerOf(before.actions[i])) << i;
    const int kRestorer = 0x04000000;  // the C library adds its own
    EXPECT_EQ(after.actions[i].sa_flags & ~kRestorer, before.actions[i].sa_flags & ~kRestorer) << i;
  }
  EXPECT_EQ(after.terminate, before.terminate);
}

struct CallbackRecord {
  int calls = 0;
  pid_t thread = 0;
  std::string folder, id;
  bool succeeded = false;
  // Starts as true so that a callback that never ran cannot pass the check for false.
  bool hadException = true;
};

// The test reads the record without a lock as soon as WriteMinidump returns, so the callback,
// which runs on the handler's thread, must be finished by then.
bool RecordCallback(const WCHAR* dump_path, const WCHAR* id, void* context, EXCEPTION_POINTERS* exinfo,
                    MDRawAssertionInfo* assertion, bool succeeded) {
  CallbackRecord* r = (CallbackRecord*)context;
  ++r->calls;
  r->thread = Tid();
  r->folder = Narrow(dump_path);
  r->id = Narrow(id);
  r->succeeded = succeeded;
  r->hadException = exinfo != nullptr || assertion != nullptr;
  return succeeded;
}

// Plants the marker on the asking thread's stack, where ExpectSoundDump looks for it.
[[gnu::noinline]] bool AskForDump(ExceptionHandler& handler) {
  volatile uint64_t marker = kMarker;
  (void)marker;
  return handler.WriteMinidump();
}

TEST(CrashHandlerRequest, WriteMinidumpDumpsTheRunningProcess) {
  char pattern[] = "/tmp/crash-request.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;
  CallbackRecord record;
  // Copying char by char into UTF-16 is correct here because the path is plain ASCII.
  ExceptionHandler handler(std::u16string(folder.begin(), folder.end()), nullptr, RecordCallback, &record,
                           ExceptionHandler::HANDLER_ALL);
  ASSERT_TRUE(AskForDump(handler));
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.thread, handler.handler_thread_id());
  EXPECT_EQ(record.folder, folder);
  EXPECT_TRUE(record.succeeded);
  EXPECT_FALSE(record.hadException);
  std::string first = record.id + ".dmp";
  EXPECT_TRUE(std::regex_match(first, kDumpName)) << first;

  crashtest::ParsedDump dump;
  ASSERT_EQ(crashtest::ParseMinidump(folder + "/" + first, &dump), "");
  EXPECT_FALSE(dump.hasException);
  ExpectSoundDump(dump, (uint32_t)Tid(), (uint32_t)getpid());
  EXPECT_EQ(dump.FindThread((uint32_t)handler.handler_thread_id()), nullptr);

  // A second request on the same handler must work and get a new id, so that it does not overwrite
  // the first dump.
  ASSERT_TRUE(handler.WriteMinidump());
  EXPECT_EQ(record.calls, 2);
  EXPECT_NE(record.id + ".dmp", first);
  RemoveFolder(folder);
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before GoogleTest starts, so that the child only installs the handler and crashes
  // instead of running the tests.
  if (argc == 3 && strcmp(argv[1], "--crash-child") == 0) return RunChild(argv[2]);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// Writes a minidump of this process from another thread of it, with no
// allocation and only plain system calls: the crashed thread may hold any
// lock of the C library.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/ucontext.h>

#include <cstddef>
#include <cstdint>

#include "crash/minidump_format.h"

namespace crash {

// What the thread that crashed (or asked for a dump) hands over.
struct DumpRequest {
  bool exception = false;  // false: a requested dump, no exception stream
  int signo = 0;
  siginfo_t info{};
  ucontext_t uc{};
  struct _libc_fpstate fp {};
  bool haveFp = false;
  pid_t tid = 0;
};

struct Mapping {
  uint64_t start, end, offset;
  bool readable, executable;
  const char* path;  // into the maps buffer, not terminated
  uint32_t pathLength;
};

// Memory set aside when the handler is installed.
class WriterArena {
 public:
  bool Allocate();
  void Release();

  char* maps = nullptr;
  size_t mapsCapacity = 0;
  Mapping* mappings = nullptr;
  int mappingsCapacity = 0;
  pid_t* threads = nullptr;
  int threadsCapacity = 0;
  char* scratch = nullptr;  // directory listings, small files, names
  size_t scratchCapacity = 0;
  md::Thread* threadRecords = nullptr;
  md::MemoryDescriptor* memoryRecords = nullptr;  // threads + 1
  _CONTEXT* contexts = nullptr;  // one per thread, filled while writing

 private:
  void* block_ = nullptr;
  size_t blockSize_ = 0;
};

struct SystemFacts {
  uint8_t processors = 1;
  md::CpuInformationX86 cpu{};
  uint16_t level = 0, revision = 0;
  void Collect();  // at install time
};

// The dump's view of a thread's registers from a signal context.
void ContextFromUcontext(const ucontext_t& uc, const struct _libc_fpstate* fp, _CONTEXT* out);

// Writes the whole dump to fd (a new, empty file). skipTid is the writing
// thread itself, left out of the thread list. The crashing thread's context
// ends up in crashContext too.
bool WriteMinidumpFile(int fd, const DumpRequest& request, pid_t skipTid, WriterArena& arena,
                       const SystemFacts& facts, _CONTEXT* crashContext);

}  // namespace crash

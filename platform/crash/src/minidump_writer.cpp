/*
 * Writes a minidump of the running process from inside it, using memory mapped in advance instead
 * of the heap. WriterArena::Allocate and SystemFacts::Collect must run beforehand;
 * WriteMinidumpFile then reads /proc/self/maps into a table of mappings and emits the streams one
 * after another. That table decides which stack bytes are kept, where modules begin and end, and
 * which addresses may be read directly. Emitter hands out file offsets separately from writing, so
 * a list can be reserved first and filled in once its records are known. The arena's buffers are
 * reused between steps, so an arena serves one dump at a time.
 */
#include "minidump_writer.h"

#include <cpuid.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace crash {
namespace {

// What exceeds these capacities is left out of the dump: maps text past 2 MB, mappings past 16384,
// threads past 2048. Pages of the arena that are not touched cost no physical memory.
constexpr size_t kMapsCapacity = 2 << 20;
constexpr int kMappingsCapacity = 16384;
constexpr int kThreadsCapacity = 2048;
constexpr size_t kScratchCapacity = 64 * 1024;
constexpr uint64_t kStackAbove = 256 * 1024;  // kept above a stack pointer
constexpr uint64_t kRedZone = 128;            // below it, where leaf frames live
constexpr uint64_t kStackSearch = 64 * 1024;  // an overflowed stack: look this far up
constexpr uint64_t kCodeAround = 128;         // bytes kept either side of the crash address

// ContextFromUcontext copies this structure whole into FltSave, so the two sizes must agree.
static_assert(sizeof(struct _libc_fpstate) == 512, "FXSAVE area");

// Works for powers of two only: AlignUp(13, 4) is 16 & ~3 = 16.
constexpr size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Moves the caller's pointer past the digits and stops at the first other character: "7f-" gives 7
// * 16 + 15 = 127 and leaves p on the dash. Without digits the result is 0. Setting bit 0x20 folds
// capitals to small letters.
uint64_t ParseHex(const char*& p, const char* end) {
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint64_t v = 0;
  while (p < end && IsHex(*p)) {
    char c = *p++;
    v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

uint32_t ParseDecimal(const char*& p, const char* end) {
  uint32_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') v = v * 10 + (uint32_t)(*p++ - '0');
  return v;
}

void SkipSpaces(const char*& p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
}

void SkipToken(const char*& p, const char* end) {
  while (p < end && *p != ' ' && *p != '\t' && *p != '\n') ++p;
}

// Writes no terminator; a caller that needs one passes an end that leaves a byte free.
char* AppendText(char* out, char* end, const char* s) {
  while (*s && out < end) *out++ = *s++;
  return out;
}

// Digits come out lowest first and are copied back in reverse. The do loop makes 0 print as "0",
// and 24 places hold the 20 digits of the largest value.
char* AppendNumber(char* out, char* end, uint64_t v) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  while (n && out < end) *out++ = digits[--n];
  return out;
}

// Loops because /proc hands out long files in pieces. The text gets no terminator and is cut at
// capacity; a read error after opening returns what was read so far.
ssize_t ReadWholeFile(const char* path, char* buffer, size_t capacity) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t n = 0;
  while (n < capacity) {
    ssize_t r = read(fd, buffer + n, capacity - n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    n += (size_t)r;
  }
  close(fd);
  return (ssize_t)n;
}

// UTF-8 to UTF-16 into a fixed buffer; returns the units written. A broken
// sequence becomes U+FFFD.
size_t Utf8ToUtf16(const char* s, size_t n, char16_t* out, size_t capacity) {
  size_t o = 0;
  size_t i = 0;
  // Leaves room for a surrogate pair and for the terminator that AppendString adds.
  while (i < n && o + 3 < capacity) {
    unsigned char c = (unsigned char)s[i];
    uint32_t cp = c;
    size_t length = 1;
    bool good = true;
    if (c >= 0x80) {
      if ((c >> 5) == 6) cp = c & 0x1f, length = 2;
      else if ((c >> 4) == 14) cp = c & 0x0f, length = 3;
      else if ((c >> 3) == 30) cp = c & 0x07, length = 4;
      else good = false;
      if (i + length > n) good = false;
      for (size_t k = 1; good && k < length; ++k) {
        unsigned char d = (unsigned char)s[i + k];
        if ((d >> 6) != 2) good = false;
        cp = (cp << 6) | (d & 0x3f);
      }
      // A broken sequence uses up one byte and decoding resumes at the next: c3 41 becomes U+FFFD
      // followed by "A".
      if (!good || cp > 0x10ffff) cp = 0xfffd, length = 1;
    }
    i += length;
    // U+1F600 minus 0x10000 is 0xf600; its top bits 0x3d give d83d and its low ten bits 0x200 give
    // de00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[o++] = (char16_t)(0xd800 + (cp >> 10));
      out[o++] = (char16_t)(0xdc00 + (cp & 0x3ff));
    } else {
      out[o++] = (char16_t)cp;
    }
  }
  return o;
}

// As large as the biggest chunk AppendMemory handles, so one write from it replaces an unreadable
// page.
const char kZeros[4096] = {};

// Writes at chosen offsets; the first failure sticks.
class Emitter {
 public:
  explicit Emitter(int fd) : fd_(fd) {}
  bool ok() const { return ok_; }
  // Claims space without writing. A part not filled in later reads as zeros once the file extends
  // past it.
  uint32_t Reserve(size_t size) {
    uint32_t rva = (uint32_t)pos_;
    pos_ += size;
    return rva;
  }
  void Align(size_t a) { pos_ = AlignUp(pos_, a); }
  // pwrite takes its own offset, so reserved blocks can be filled in any order. After a failure
  // later writes are still tried, but ok() stays false.
  void WriteAt(uint32_t rva, const void* data, size_t size) {
    const char* p = (const char*)data;
    off_t off = rva;
    while (size) {
      ssize_t w = pwrite(fd_, p, size, off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok_ = false;
        return;
      }
      p += w;
      off += w;
      size -= (size_t)w;
    }
  }
  uint32_t Append(const void* data, size_t size) {
    uint32_t rva = Reserve(size);
    WriteAt(rva, data, size);
    return rva;
  }
  // Copies memory of this process straight from its address; a page the
  // kernel cannot read is written as zeros.
  md::Location AppendMemory(uint64_t address, uint64_t size) {
    Align(16);
    md::Location loc{(uint32_t)size, Reserve(size)};
    off_t off = loc.rva;
    uint64_t at = address;
    uint64_t left = size;
    while (left) {
      // Chunks end at page boundaries, so an unreadable page costs no more than its own bytes. For
      // 0x200 bytes at 0x1f80 the first chunk is 0x80 and the second 0x180.
      size_t chunk = (size_t)(4096 - (at & 4095));
      if (chunk > left) chunk = (size_t)left;
      // The raw call: a checking build's pwrite would look at the bytes.
      ssize_t w = syscall(SYS_pwrite64, fd_, (const void*)at, chunk, off);
      if (w < 0 && errno == EINTR) continue;
      // The kernel does the reading, so a bad address comes back as an error instead of a fault in
      // this thread.
      if (w < 0 && errno == EFAULT) {
        WriteAt((uint32_t)off, kZeros, chunk);
        w = (ssize_t)chunk;
      } else if (w <= 0) {
        ok_ = false;
        return loc;
      }
      at += (uint64_t)w;
      off += w;
      left -= (uint64_t)w;
    }
    return loc;
  }
  // The length counts bytes without the terminator: "ab" is stored as the number 4 followed by 6
  // bytes.
  uint32_t AppendString(const char* utf8, size_t n, char16_t* scratch, size_t capacity) {
    size_t units = Utf8ToUtf16(utf8, n, scratch, capacity);
    scratch[units] = 0;
    uint32_t bytes = (uint32_t)(units * 2);
    Align(4);
    uint32_t rva = Append(&bytes, 4);
    Append(scratch, units * 2 + 2);
    return rva;
  }

 private:
  int fd_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The record layout getdents64 fills in. Records vary in length: name runs on past its declared
// size, and reclen leads to the next one.
struct DirEntry64 {
  uint64_t ino;
  int64_t off;
  uint16_t reclen;
  uint8_t type;
  char name[1];
};

// Uses the raw call because opendir allocates memory. Returns 0 when the directory cannot be
// opened; the writer then adds the requesting thread by itself.
int ListThreads(WriterArena& a, pid_t skip) {
  int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int count = 0;
  for (;;) {
    long n = syscall(SYS_getdents64, fd, a.scratch, a.scratchCapacity);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const DirEntry64* d = (const DirEntry64*)(a.scratch + at);
      at += d->reclen;
      const char* p = d->name;
      const char* end = p + strnlen(p, 32);
      // Passes over "." and "..".
      if (p == end || *p < '0' || *p > '9') continue;
      pid_t tid = (pid_t)ParseDecimal(p, end);
      if (tid != skip && count < a.threadsCapacity) a.threads[count++] = tid;
    }
  }
  close(fd);
  return count;
}

// A thread blocked in the kernel shows its stack and instruction pointers.
bool ReadThreadPointers(WriterArena& a, pid_t tid, uint64_t* sp, uint64_t* pc) {
  char path[64];
  char* p = AppendText(path, path + sizeof path - 1, "/proc/self/task/");
  p = AppendNumber(p, path + sizeof path - 1, (uint64_t)tid);
  p = AppendText(p, path + sizeof path - 1, "/syscall");
  *p = 0;
  ssize_t n = ReadWholeFile(path, a.scratch, 256);
  if (n <= 0 || a.scratch[0] == 'r') return false;  // "running": no registers to see
  const char* q = a.scratch;
  const char* end = a.scratch + n;
  uint64_t values[16];
  int count = 0;
  while (q < end && count < 16) {
    SkipSpaces(q, end);
    if (q >= end || *q == '\n') break;
    if (*q == '-') {
      ++q;
      values[count++] = ParseDecimal(q, end);
    } else if (q + 1 < end && q[0] == '0' && q[1] == 'x') {
      values[count++] = ParseHex(q, end);
    } else {
      values[count++] = ParseDecimal(q, end);
    }
    SkipToken(q, end);
  }
  // The stack and instruction pointers are the last two fields, whether the line also lists a
  // call's arguments or not. "-1 0x7ffe10 0x401000" gives three values, sp 0x7ffe10 and pc
  // 0x401000. Fewer than three fields cannot hold both pointers.
  if (count < 3) return false;
  *sp = values[count - 2];
  *pc = values[count - 1];
  return *sp != 0;
}

// "00400000-00452000 r-xp 00001000 08:02 17 /bin/x" gives start 0x400000, end 0x452000, readable,
// executable, offset 0x1000 and the path. Paths are not copied but point into a.maps, so that
// buffer must stay unchanged while the mappings are in use.
int ParseMaps(WriterArena& a, size_t length) {
  const char* p = a.maps;
  const char* end = a.maps + length;
  int n = 0;
  while (p < end && n < a.mappingsCapacity) {
    const char* eol = (const char*)memchr(p, '\n', (size_t)(end - p));
    if (!eol) eol = end;
    Mapping m{};
    const char* q = p;
    m.start = ParseHex(q, eol);
    if (q < eol && *q == '-') ++q;
    m.end = ParseHex(q, eol);
    SkipSpaces(q, eol);
    if (eol - q >= 4) {
      m.readable = q[0] == 'r';
      m.executable = q[2] == 'x';
    }
    SkipToken(q, eol);
    SkipSpaces(q, eol);
    m.offset = ParseHex(q, eol);
    SkipSpaces(q, eol);
    SkipToken(q, eol);  // device
    SkipSpaces(q, eol);
    SkipToken(q, eol);  // inode
    SkipSpaces(q, eol);
    // Empty for anonymous memory, which leaves pathLength at 0.
    m.path = q;
    m.pathLength = (uint32_t)(eol - q);
    if (m.end > m.start) a.mappings[n++] = m;
    p = eol + 1;
  }
  return n;
}

// The end address is exclusive, so an address on the border belongs to the upper of two touching
// mappings.
const Mapping* FindMapping(const WriterArena& a, int count, uint64_t address) {
  for (int i = 0; i < count; ++i) {
    if (address >= a.mappings[i].start && address < a.mappings[i].end) return &a.mappings[i];
  }
  return nullptr;
}

// Picks the part of a stack worth saving, limited to one mapping. For sp 0x70001000 in a mapping
// 0x70000000-0x70100000 it starts 128 bytes lower at 0x70000f80 and ends 256 KB above sp at
// 0x70041000.
bool StackRange(const WriterArena& a, int count, uint64_t sp, uint64_t* start, uint64_t* size) {
  const Mapping* m = FindMapping(a, count, sp);
  uint64_t from = sp;
  if (!m || !m->readable) {
    // The pointer ran off the stack's end (an overflow): take the stack above.
    m = nullptr;
    // Takes the lowest readable mapping that starts within 64 KB above sp. With sp 0x6ffff000 and
    // a stack beginning at 0x70000000 the distance is 0x1000, and the copy starts at 0x70000000.
    for (int i = 0; i < count; ++i) {
      const Mapping& c = a.mappings[i];
      if (c.readable && c.start > sp && c.start - sp <= kStackSearch && (!m || c.start < m->start)) m = &c;
    }
    if (!m) return false;
    from = m->start;
  } else {
    from = sp - m->start > kRedZone ? sp - kRedZone : m->start;
  }
  // After an overflow sp lies below from, so the larger of the two is the base; otherwise part of
  // the 256 KB would be lost.
  uint64_t to = (sp > from ? sp : from) + kStackAbove;
  if (to > m->end) to = m->end;
  *start = from;
  *size = to - from;
  return to > from;
}

// Comparing with end - address avoids the overflow that address + size could have. A range that
// runs across two mappings is refused, even if both are readable.
bool Readable(const WriterArena& a, int count, uint64_t address, uint64_t size) {
  const Mapping* m = FindMapping(a, count, address);
  return m && m->readable && size <= m->end - address;
}

// A module's build id, from the ELF notes of its image in memory.
size_t ReadBuildId(const WriterArena& a, int count, uint64_t base, uint8_t* out, size_t capacity) {
  // The image is read through plain pointers, so the header, the program headers and the notes are
  // each checked against the mapping table before use. Returns 0 when no build id is found.
  if (!Readable(a, count, base, sizeof(Elf64_Ehdr))) return 0;
  const Elf64_Ehdr* eh = (const Elf64_Ehdr*)base;
  if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      eh->e_phentsize != sizeof(Elf64_Phdr) || eh->e_phnum == 0)
    return 0;
  uint64_t headers = base + eh->e_phoff;
  if (eh->e_phoff > 1 << 20 || !Readable(a, count, headers, sizeof(Elf64_Phdr) * eh->e_phnum)) return 0;
  const Elf64_Phdr* ph = (const Elf64_Phdr*)headers;
  uint64_t lowest = ~0ull;
  for (int i = 0; i < eh->e_phnum; ++i)
    if (ph[i].p_type == PT_LOAD && (ph[i].p_vaddr & ~0xfffull) < lowest) lowest = ph[i].p_vaddr & ~0xfffull;
  if (lowest == ~0ull) return 0;
  // Turns addresses in the file into addresses in memory. A program linked at 0x400000 and loaded
  // there has bias 0; a library whose lowest segment is 0 has its base as the bias.
  uint64_t bias = base - lowest;
  for (int i = 0; i < eh->e_phnum; ++i) {
    if (ph[i].p_type != PT_NOTE) continue;
    uint64_t at = bias + ph[i].p_vaddr;
    uint64_t end = at + ph[i].p_memsz;
    if (ph[i].p_memsz > 1 << 16 || !Readable(a, count, at, ph[i].p_memsz)) continue;
    // Name and descriptor are each padded to 4 bytes, so a note with a 4-byte name and a 20-byte
    // id takes 12 + 4 + 20 = 36 bytes. A note whose lengths run past the segment ends the walk.
    while (at + sizeof(Elf64_Nhdr) <= end) {
      const Elf64_Nhdr* note = (const Elf64_Nhdr*)at;
      uint64_t name = at + sizeof(Elf64_Nhdr);
      uint64_t desc = name + AlignUp(note->n_namesz, 4);
      uint64_t next = desc + AlignUp(note->n_descsz, 4);
      if (next > end) break;
      if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && memcmp((const void*)name, "GNU", 4) == 0) {
        size_t n = note->n_descsz < capacity ? note->n_descsz : capacity;
        memcpy(out, (const void*)desc, n);
        return n;
      }
      at = next;
    }
  }
  return 0;
}

// Two anonymous mappings compare equal, as both paths are empty, so the module loops step over a
// run of them together.
bool SamePath(const Mapping& a, const Mapping& b) {
  return a.pathLength == b.pathLength && memcmp(a.path, b.path, a.pathLength) == 0;
}

// "6.5.0-14-generic" gives 6, 5, 0. Parsing stops at the first part not followed by a dot, and the
// rest of out keeps the caller's values: "6.5-rc1" leaves out[2] untouched.
void ParseRelease(const char* release, uint32_t out[3]) {
  const char* p = release;
  const char* end = release + strnlen(release, sizeof(utsname::release));
  for (int i = 0; i < 3; ++i) {
    out[i] = ParseDecimal(p, end);
    if (p < end && *p == '.') ++p;
    else break;
  }
}

}  // namespace

// Carves all tables out of a single mapping, so a dump needs no allocation and Release is one
// munmap. The memory table has one entry more than there are threads, for the code around the
// crash address.
bool WriterArena::Allocate() {
  size_t mappingsAt = AlignUp(kMapsCapacity, 64);
  size_t threadsAt = mappingsAt + AlignUp(sizeof(Mapping) * kMappingsCapacity, 64);
  size_t scratchAt = threadsAt + AlignUp(sizeof(pid_t) * kThreadsCapacity, 64);
  size_t recordsAt = scratchAt + AlignUp(kScratchCapacity, 64);
  size_t memoryAt = recordsAt + AlignUp(sizeof(md::Thread) * kThreadsCapacity, 64);
  size_t total = memoryAt + sizeof(md::MemoryDescriptor) * (kThreadsCapacity + 1);
  void* block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return false;
  block_ = block;
  blockSize_ = total;
  char* base = (char*)block;
  maps = base;
  mapsCapacity = kMapsCapacity;
  mappings = (Mapping*)(base + mappingsAt);
  mappingsCapacity = kMappingsCapacity;
  threads = (pid_t*)(base + threadsAt);
  threadsCapacity = kThreadsCapacity;
  scratch = base + scratchAt;
  scratchCapacity = kScratchCapacity;
  threadRecords = (md::Thread*)(base + recordsAt);
  memoryRecords = (md::MemoryDescriptor*)(base + memoryAt);
  return true;
}

// Clearing block_ makes a second call do nothing. The table pointers must not be used afterwards.
void WriterArena::Release() {
  if (block_) munmap(block_, blockSize_);
  block_ = nullptr;
}

void SystemFacts::Collect() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // The field is one byte: 300 processors are stored as 255, and a failed query (-1) as 1.
  processors = (uint8_t)(n < 1 ? 1 : n > 255 ? 255 : n);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    // The vendor's twelve letters read in the order ebx, edx, ecx.
    cpu.vendorId[0] = ebx;
    cpu.vendorId[1] = edx;
    cpu.vendorId[2] = ecx;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    cpu.versionInformation = eax;
    cpu.featureInformation = edx;
    // For eax 0x000906ea the family is 6, the model 0xe + (9 << 4) = 0x9e and the stepping 0xa, so
    // revision becomes 0x9e0a.
    unsigned family = (eax >> 8) & 0xf;
    unsigned model = (eax >> 4) & 0xf;
    if (family == 0xf) family += (eax >> 20) & 0xff;
    if (family >= 6) model += ((eax >> 16) & 0xf) << 4;
    level = (uint16_t)family;
    revision = (uint16_t)((model << 8) | (eax & 0xf));
  }
}

void ContextFromUcontext(const ucontext_t& uc, const struct _libc_fpstate* fp, _CONTEXT* c) {
  // Registers that uc does not supply, such as the debug registers, stay 0; ContextFlags says
  // which groups are valid.
  memset(c, 0, sizeof *c);
  const greg_t* g = uc.uc_mcontext.gregs;
  c->ContextFlags = md::kContextControl | md::kContextInteger | md::kContextSegments;
  c->Rax = (DWORD64)g[REG_RAX];
  c->Rcx = (DWORD64)g[REG_RCX];
  c->Rdx = (DWORD64)g[REG_RDX];
  c->Rbx = (DWORD64)g[REG_RBX];
  c->Rsp = (DWORD64)g[REG_RSP];
  c->Rbp = (DWORD64)g[REG_RBP];
  c->Rsi = (DWORD64)g[REG_RSI];
  c->Rdi = (DWORD64)g[REG_RDI];
  c->R8 = (DWORD64)g[REG_R8];
  c->R9 = (DWORD64)g[REG_R9];
  c->R10 = (DWORD64)g[REG_R10];
  c->R11 = (DWORD64)g[REG_R11];
  c->R12 = (DWORD64)g[REG_R12];
  c->R13 = (DWORD64)g[REG_R13];
  c->R14 = (DWORD64)g[REG_R14];
  c->R15 = (DWORD64)g[REG_R15];
  c->Rip = (DWORD64)g[REG_RIP];
  c->EFlags = (DWORD)g[REG_EFL];
  // Four 16-bit selectors packed in one register slot: 0x002b000000000033 gives SegCs 0x33, SegGs
  // 0, SegFs 0 and SegSs 0x2b.
  uint64_t segments = (uint64_t)g[REG_CSGSFS];
  c->SegCs = (WORD)(segments & 0xffff);
  c->SegGs = (WORD)((segments >> 16) & 0xffff);
  c->SegFs = (WORD)((segments >> 32) & 0xffff);
  c->SegSs = (WORD)((segments >> 48) & 0xffff);
  if (fp) {
    c->ContextFlags |= md::kContextFloatingPoint;
    memcpy(c->FltSave, fp, sizeof c->FltSave);
    c->MxCsr = fp->mxcsr;
  }
}

bool WriteMinidumpFile(int fd, const DumpRequest& request, pid_t skipTid, WriterArena& a, const SystemFacts& facts,
                       _CONTEXT* crashContext) {
  Emitter e(fd);
  // Must match the number of directory entries added below, because the space for them is reserved
  // here: 32 + 6 * 12 = 104 bytes with an exception, 92 without.
  const int streamCount = request.exception ? 6 : 5;
  md::Directory directory[6] = {};
  int stream = 0;
  e.Reserve(sizeof(md::Header) + sizeof(md::Directory) * (size_t)streamCount);
  // Shares the scratch buffer with ListThreads and ReadThreadPointers, so a string must be written
  // out before either of them runs again.
  char16_t* wide = (char16_t*)a.scratch;
  const size_t wideCapacity = a.scratchCapacity / sizeof(char16_t);

  // Comes first because stacks, modules and code bytes all depend on it. If it fails the table is
  // empty and the dump goes on without them.
  ssize_t mapsLength = ReadWholeFile("/proc/self/maps", a.maps, a.mapsCapacity);
  int mappingCount = mapsLength > 0 ? ParseMaps(a, (size_t)mapsLength) : 0;

  // System information.
  {
    struct utsname u {};
    uname(&u);
    md::SystemInfo si{};
    si.processorArchitecture = md::kArchitectureAmd64;
    si.processorLevel = facts.level;
    si.processorRevision = facts.revision;
    si.numberOfProcessors = facts.processors;
    si.productType = 1;
    uint32_t version[3] = {};
    ParseRelease(u.release, version);
    si.majorVersion = version[0];
    si.minorVersion = version[1];
    si.buildNumber = version[2];
    si.platformId = md::kPlatformLinux;
    si.cpu = facts.cpu;
    // Appended once to claim its place and written again below, when the offset of the text is
    // known.
    uint32_t rva = e.Append(&si, sizeof si);
    char text[sizeof u.sysname + sizeof u.release + sizeof u.version + sizeof u.machine + 4];
    char* end = text + sizeof text - 1;
    char* p = AppendText(text, end, u.sysname);
    p = AppendText(p, end, " ");
    p = AppendText(p, end, u.release);
    p = AppendText(p, end, " ");
    p = AppendText(p, end, u.version);
    p = AppendText(p, end, " ");
    p = AppendText(p, end, u.machine);
    si.csdVersionRva = e.AppendString(text, (size_t)(p - text), wide, wideCapacity);
    e.WriteAt(rva, &si, sizeof si);
    directory[stream++] = {md::kSystemInfoStream, {sizeof si, rva}};
  }

  // Threads: their registers and stacks.
  md::Location crashContextLocation{};
  int memoryCount = 0;
  {
    int threadCount = ListThreads(a, skipTid);
    bool haveCrashing = false;
    for (int i = 0; i < threadCount; ++i) haveCrashing |= a.threads[i] == request.tid;
    // Keeps the requesting thread in the dump even when the task directory could not be read.
    if (!haveCrashing && threadCount < a.threadsCapacity) a.threads[threadCount++] = request.tid;
    e.Align(8);
    size_t listSize = 4 + sizeof(md::Thread) * (size_t)threadCount;
    // Reserved ahead of the loop, because contexts and stacks are appended while the records are
    // still being filled in memory.
    uint32_t listRva = e.Reserve(listSize);
    _CONTEXT context;
    for (int i = 0; i < threadCount; ++i) {
      pid_t tid = a.threads[i];
      md::Thread& t = a.threadRecords[i];
      memset(&t, 0, sizeof t);
      t.threadId = (uint32_t)tid;
      uint64_t sp = 0, pc = 0;
      if (tid == request.tid) {
        // This thread is now waiting for the dump, so its registers come from the request and not
        // from its present state in the kernel.
        ContextFromUcontext(request.uc, request.haveFp ? &request.fp : nullptr, &context);
        sp = context.Rsp;
        if (crashContext) *crashContext = context;
      } else {
        memset(&context, 0, sizeof context);
        context.ContextFlags = md::kContextAmd64;
        // A running thread shows nothing; it may soon wait in the kernel.
        bool seen = ReadThreadPointers(a, tid, &sp, &pc);
        // Retries up to five times, 1 ms apart. A thread that keeps running ends up with zero
        // registers and no stack.
        for (int attempt = 0; !seen && attempt < 5; ++attempt) {
          struct timespec pause = {0, 1000000};
          nanosleep(&pause, nullptr);
          seen = ReadThreadPointers(a, tid, &sp, &pc);
        }
        if (seen) {
          context.ContextFlags = md::kContextControl;
          context.Rsp = sp;
          context.Rip = pc;
        }
      }
      e.Align(16);
      t.threadContext = {sizeof context, e.Append(&context, sizeof context)};
      if (tid == request.tid) crashContextLocation = t.threadContext;
      uint64_t start = 0, size = 0;
      if (sp && StackRange(a, mappingCount, sp, &start, &size)) {
        t.stack.startOfMemoryRange = start;
        t.stack.memory = e.AppendMemory(start, size);
        // The memory list points at the same bytes as the thread record, so the stack is stored
        // once.
        a.memoryRecords[memoryCount++] = t.stack;
      }
    }
    uint32_t count = (uint32_t)threadCount;
    e.WriteAt(listRva, &count, 4);
    e.WriteAt(listRva + 4, a.threadRecords, sizeof(md::Thread) * (size_t)threadCount);
    directory[stream++] = {md::kThreadListStream, {(uint32_t)listSize, listRva}};
  }

  // Modules: every mapped file with code in it.
  {
    uint32_t moduleCount = 0;
    // Counts first, because the list's size must be known before names and records are appended
    // behind it; the second loop must apply the same test. A module is a run of neighbouring
    // mappings with one path, so a library mapped in four parts counts once. Names like "[heap]"
    // do not start with a slash and drop out.
    for (int i = 0; i < mappingCount;) {
      int j = i;
      bool code = false;
      while (j < mappingCount && SamePath(a.mappings[j], a.mappings[i])) code |= a.mappings[j++].executable;
      if (a.mappings[i].pathLength && a.mappings[i].path[0] == '/' && code) ++moduleCount;
      i = j;
    }
    e.Align(8);
    size_t listSize = 4 + sizeof(md::Module) * moduleCount;
    uint32_t listRva = e.Reserve(listSize);
    e.WriteAt(listRva, &moduleCount, 4);
    uint32_t written = 0;
    for (int i = 0; i < mappingCount && written < moduleCount;) {
      int j = i;
      bool code = false;
      while (j < mappingCount && SamePath(a.mappings[j], a.mappings[i])) code |= a.mappings[j++].executable;
      const Mapping& first = a.mappings[i];
      if (first.pathLength && first.path[0] == '/' && code) {
        md::Module m{};
        m.baseOfImage = first.start;
        // Spans from the start of the run to the end of its last mapping, gaps included.
        m.sizeOfImage = (uint32_t)(a.mappings[j - 1].end - first.start);
        m.moduleNameRva = e.AppendString(first.path, first.pathLength, wide, wideCapacity);
        // A CodeView (PDB 7.0 layout) record: the build id's first 16 bytes as the
        // GUID, age 0, the file's name.
        uint8_t id[64];
        // The ELF header lies at the start of the file, so it can be found at first.start only if
        // that mapping begins at offset 0.
        size_t idLength = first.offset == 0 ? ReadBuildId(a, mappingCount, first.start, id, sizeof id) : 0;
        if (idLength > 0) {
          // Holds 4 + 16 + 4 bytes, up to 255 of name and a terminator. For "/usr/lib/libm.so.6"
          // the name is "libm.so.6" and dataSize is 24 + 9 + 1 = 34. An id shorter than 16 bytes
          // is followed by zeros.
          uint8_t record[4 + 16 + 4 + 256] = {'R', 'S', 'D', 'S'};
          memcpy(record + 4, id, idLength < 16 ? idLength : 16);
          const char* name = first.path + first.pathLength;
          while (name > first.path && name[-1] != '/') --name;
          size_t nameLength = (size_t)(first.path + first.pathLength - name);
          if (nameLength > 255) nameLength = 255;
          memcpy(record + 24, name, nameLength);
          record[24 + nameLength] = 0;
          e.Align(4);
          m.cvRecord.dataSize = (uint32_t)(24 + nameLength + 1);
          m.cvRecord.rva = e.Append(record, m.cvRecord.dataSize);
        }
        e.WriteAt(listRva + 4 + (uint32_t)(sizeof m * written), &m, sizeof m);
        ++written;
      }
      i = j;
    }
    directory[stream++] = {md::kModuleListStream, {(uint32_t)listSize, listRva}};
  }

  // Memory: the stacks again, and the code around the crash address.
  {
    if (request.exception) {
      uint64_t pc = (uint64_t)request.uc.uc_mcontext.gregs[REG_RIP];
      const Mapping* m = FindMapping(a, mappingCount, pc);
      if (m && m->readable) {
        // Clamped to the mapping: pc 0x401050 in 0x401000-0x402000 keeps 0x401000 to 0x4010d0. A
        // jump to an unmapped address adds no record.
        uint64_t from = pc - m->start > kCodeAround ? pc - kCodeAround : m->start;
        uint64_t to = m->end - pc > kCodeAround ? pc + kCodeAround : m->end;
        md::MemoryDescriptor& d = a.memoryRecords[memoryCount++];
        d.startOfMemoryRange = from;
        d.memory = e.AppendMemory(from, to - from);
      }
    }
    e.Align(8);
    uint32_t count = (uint32_t)memoryCount;
    size_t listSize = 4 + sizeof(md::MemoryDescriptor) * count;
    // Nothing may be appended or aligned between the count and the descriptors, which must follow
    // it directly.
    uint32_t listRva = e.Append(&count, 4);
    e.Append(a.memoryRecords, sizeof(md::MemoryDescriptor) * count);
    directory[stream++] = {md::kMemoryListStream, {(uint32_t)listSize, listRva}};
  }

  if (request.exception) {
    md::ExceptionStream x{};
    x.threadId = (uint32_t)request.tid;
    x.exception.exceptionCode = (uint32_t)request.signo;
    x.exception.exceptionFlags = (uint32_t)request.info.si_code;
    // si_addr means an address only for faults the kernel reports with one; for a sent signal the
    // same bytes hold other data. A write through null thus records address 0, while the record
    // handed to the callback holds Rip.
    bool fault = request.info.si_code > 0 && request.info.si_code != SI_KERNEL && request.signo != SIGABRT;
    x.exception.exceptionAddress = fault ? (uint64_t)request.info.si_addr : (uint64_t)request.uc.uc_mcontext.gregs[REG_RIP];
    // Refers to the context already stored with the thread instead of writing another copy.
    x.threadContext = crashContextLocation;
    e.Align(8);
    directory[stream++] = {md::kExceptionStream, {sizeof x, e.Append(&x, sizeof x)}};
  }

  {
    md::MiscInfo misc{};
    misc.sizeOfInfo = sizeof misc;
    misc.flags1 = md::kMiscProcessId;
    misc.processId = (uint32_t)getpid();
    directory[stream++] = {md::kMiscInfoStream, {sizeof misc, e.Append(&misc, sizeof misc)}};
  }

  md::Header header{};
  header.signature = md::kSignature;
  header.version = md::kVersion;
  header.streamCount = (uint32_t)stream;
  header.streamDirectoryRva = sizeof header;
  header.timeDateStamp = (uint32_t)time(nullptr);
  // Written near the end, so a dump cut short before this point has no signature at its start.
  e.WriteAt(0, &header, sizeof header);
  e.WriteAt(sizeof header, directory, sizeof(md::Directory) * (size_t)stream);
  // Reports a write failure from any earlier step, since Emitter remembers it.
  return e.ok();
}

}  // namespace crash

/*
 * Reads a whole minidump file into memory and unpacks the streams the tests look at, checking
 * every position against the file size before using it. ParseMinidump takes the header first, then
 * the directory, and then each known stream through the directory's map, with Reader doing the
 * bounds checks and copies. The first problem ends the parse with a short message, and an empty
 * string means success. A missing stream is no error here: its fields stay as they were, and
 * callers look in the streams map to see what was present.
 */
#include "minidump_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace crashtest {
namespace md = crash::md;

namespace {

class Reader {
 public:
  explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  size_t size() const { return bytes_.size(); }
  // Compares n with what is left after rva instead of adding the two, so huge values cannot wrap.
  // In a file of 100 bytes, rva 96 with 4 bytes fits and with 5 does not.
  bool Fits(uint64_t rva, uint64_t n) const { return rva <= bytes_.size() && n <= bytes_.size() - rva; }
  template <class T>
  bool Read(uint64_t rva, T* out) const {
    if (!Fits(rva, sizeof(T))) return false;
    // Copying avoids unaligned access, since a record may start at any offset.
    memcpy(out, bytes_.data() + rva, sizeof(T));
    return true;
  }
  bool Bytes(md::Location loc, std::vector<uint8_t>* out) const {
    if (!Fits(loc.rva, loc.dataSize)) return false;
    out->assign(bytes_.begin() + loc.rva, bytes_.begin() + loc.rva + loc.dataSize);
    return true;
  }
  // A string is a 32-bit length in bytes, UTF-16 units, and a zero unit the length does not count.
  // For "Hi" the length is 4, so 6 bytes must fit after it. On a missing terminator the text is
  // already in out, although the result is false.
  bool String(uint32_t rva, std::string* out) const {
    uint32_t length = 0;
    if (!Read(rva, &length) || length % 2 || !Fits(rva + 4ull, length + 2ull)) return false;
    out->clear();
    for (uint32_t i = 0; i < length; i += 2) {
      uint16_t unit;
      memcpy(&unit, bytes_.data() + rva + 4 + i, 2);
      out->push_back(unit < 0x80 ? (char)unit : '?');
    }
    uint16_t terminator;
    memcpy(&terminator, bytes_.data() + rva + 4 + length, 2);
    return terminator == 0;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

// The pointer leads into the threads vector and is good only until that vector changes or the dump
// goes away.
const ThreadDump* ParsedDump::FindThread(uint32_t id) const {
  for (const ThreadDump& t : threads)
    if (t.id == id) return &t;
  return nullptr;
}

const ModuleDump* ParsedDump::ModuleAt(uint64_t address) const {
  // Subtracting the base avoids overflow in base plus size. The end is exclusive: with base 0x1000
  // and size 0x200, 0x11ff is inside and 0x1200 is not.
  for (const ModuleDump& m : modules)
    if (address >= m.base && address - m.base < m.size) return &m;
  return nullptr;
}

// Expects a fresh ParsedDump, because streams left from an earlier parse would be reported as
// duplicates. After an error, out may be partly filled.
std::string ParseMinidump(const std::string& path, ParsedDump* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  Reader r(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));

  md::Header& h = out->header;
  if (!r.Read(0, &h)) return "no header";
  if (h.signature != md::kSignature) return "bad signature";
  // Only the low 16 bits of the version have to agree.
  if ((h.version & 0xffff) != (md::kVersion & 0xffff)) return "bad version";
  for (uint32_t i = 0; i < h.streamCount; ++i) {
    md::Directory d;
    // Directory entries are 12 bytes each, and the 64-bit factor keeps the offset from wrapping.
    if (!r.Read(h.streamDirectoryRva + 12ull * i, &d)) return "directory out of the file";
    if (!r.Fits(d.location.rva, d.location.dataSize)) return "stream out of the file";
    if (out->streams.count(d.streamType)) return "stream twice: " + std::to_string(d.streamType);
    out->streams[d.streamType] = d.location;
  }

  if (out->streams.count(md::kSystemInfoStream)) {
    md::Location loc = out->streams[md::kSystemInfoStream];
    if (loc.dataSize < sizeof(md::SystemInfo) || !r.Read(loc.rva, &out->system)) return "short system info";
    if (!r.String(out->system.csdVersionRva, &out->systemText)) return "bad system text";
  }

  if (out->streams.count(md::kThreadListStream)) {
    md::Location loc = out->streams[md::kThreadListStream];
    uint32_t count = 0;
    // Two threads need 4 + 2 * 48 = 100 bytes. The sum is done in 64 bits, so a wild count cannot
    // wrap and pass.
    if (!r.Read(loc.rva, &count) || 4ull + 48ull * count > loc.dataSize) return "bad thread list";
    for (uint32_t i = 0; i < count; ++i) {
      md::Thread t;
      // The result can be ignored: the entry lies within the stream, and the stream was checked
      // against the file above.
      r.Read(loc.rva + 4ull + 48ull * i, &t);
      ThreadDump d;
      d.id = t.threadId;
      if (t.threadContext.dataSize != sizeof(_CONTEXT) || !r.Read(t.threadContext.rva, &d.context))
        return "bad thread context";
      // Kept so that a caller can tell whether the exception stream points at this same record.
      d.contextRva = t.threadContext.rva;
      d.stackStart = t.stack.startOfMemoryRange;
      if (!r.Bytes(t.stack.memory, &d.stack)) return "stack out of the file";
      out->threads.push_back(std::move(d));
    }
  }

  if (out->streams.count(md::kModuleListStream)) {
    md::Location loc = out->streams[md::kModuleListStream];
    uint32_t count = 0;
    if (!r.Read(loc.rva, &count) || 4ull + 108ull * count > loc.dataSize) return "bad module list";
    for (uint32_t i = 0; i < count; ++i) {
      md::Module m;
      r.Read(loc.rva + 4ull + 108ull * i, &m);
      ModuleDump d;
      d.base = m.baseOfImage;
      d.size = m.sizeOfImage;
      if (!r.String(m.moduleNameRva, &d.name)) return "bad module name";
      // A module without a code-view record is accepted and leaves codeView empty.
      if (m.cvRecord.dataSize && !r.Bytes(m.cvRecord, &d.codeView)) return "code view record out of the file";
      out->modules.push_back(d);
    }
  }

  if (out->streams.count(md::kMemoryListStream)) {
    md::Location loc = out->streams[md::kMemoryListStream];
    uint32_t count = 0;
    if (!r.Read(loc.rva, &count) || 4ull + 16ull * count > loc.dataSize) return "bad memory list";
    for (uint32_t i = 0; i < count; ++i) {
      md::MemoryDescriptor d;
      r.Read(loc.rva + 4ull + 16ull * i, &d);
      // The ranges are only checked and listed; their bytes are not copied.
      if (!r.Fits(d.memory.rva, d.memory.dataSize)) return "memory out of the file";
      out->memory.push_back(d);
    }
  }

  if (out->streams.count(md::kExceptionStream)) {
    md::Location loc = out->streams[md::kExceptionStream];
    if (loc.dataSize < sizeof(md::ExceptionStream) || !r.Read(loc.rva, &out->exception)) return "short exception";
    if (!r.Fits(out->exception.threadContext.rva, out->exception.threadContext.dataSize))
      return "exception context out of the file";
    // Set only after the record and its context have passed their checks.
    out->hasException = true;
  }

  if (out->streams.count(md::kMiscInfoStream)) {
    md::Location loc = out->streams[md::kMiscInfoStream];
    if (loc.dataSize < sizeof(md::MiscInfo) || !r.Read(loc.rva, &out->misc)) return "short misc info";
  }
  return "";
}

}  // namespace crashtest

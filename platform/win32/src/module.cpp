// The program file, its module handle and its command line.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "win32/file.h"
#include "win32/module.h"
#include "win32/strings.h"

namespace {

// The program's module handle: any stable non-null value.
HMODULE const kProgramModule = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x00400000));

// readlink adds no terminator and cuts a long path short without an error, so a buffer filled to
// the last byte may hold only part of the path. A result of 4095 bytes is accepted; one of 4096
// makes the loop try again with 8192. An empty string means the link could not be read.
std::string ExePosixPath() {
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (size_t(n) < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD bufferChars) {
  // Null and the program's own handle both mean the program file; no other module is known here.
  if (module && module != kProgramModule) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::string exe = ExePosixPath();
  if (exe.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::u16string path = win32::ToWindowsPath(exe);
  if (!buffer || bufferChars == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The size leaves out the terminator, so an equal size does not fit either. With a path of 10
  // characters and bufferChars 10, 9 are copied, the terminator goes to index 9 and 10 is
  // returned. A complete copy returns less than bufferChars, which is how a caller tells the two
  // apart.
  if (path.size() >= bufferChars) {
    path.copy(buffer, bufferChars - 1);
    buffer[bufferChars - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return bufferChars;
  }
  path.copy(buffer, path.size());
  buffer[path.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return DWORD(path.size());
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return kProgramModule;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

namespace win32 {

// Writes an argument so that CommandLineToArgvW reads back the same text. Backslashes are counted
// and held until the next character shows whether they need doubling, as they are special only
// before a quote.
std::u16string QuoteArgument(const std::u16string& arg) {
  // An empty argument has to be quoted, or it would vanish between two blanks.
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) return arg;
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Each held backslash is doubled and one more escapes the quote: one backslash and a quote
      // become three backslashes and a quote, which the parser halves back to one and a literal
      // quote.
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  // The closing quote comes next, so trailing backslashes are doubled to keep them from escaping
  // it.
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

}  // namespace win32

// Builds the line once, under call_once, and keeps it for the life of the process. Callers all get
// the same writable buffer and must not free it.
LPWSTR GetCommandLineW() {
  static std::once_flag once;
  static std::u16string* line = nullptr;
  std::call_once(once, [] {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string out;
    size_t start = 0;
    bool first = true;
    while (start < raw.size()) {
      // The kernel ends each argument with a NUL, so two in a row stand for an empty argument,
      // which still gets its place in the line.
      size_t end = raw.find('\0', start);
      if (end == std::string::npos) end = raw.size();
      std::u16string arg = win32::Utf8ToUtf16(raw.substr(start, end - start));
      if (!first) out += u' ';
      if (first) {
        // The program name is read without escapes: quote it whole.
        out += arg.find_first_of(u" \t") == std::u16string::npos && !arg.empty() ? arg : u"\"" + arg + u"\"";
      } else {
        out += win32::QuoteArgument(arg);
      }
      first = false;
      start = end + 1;
    }
    line = new std::u16string(std::move(out));
  });
  return line->data();
}

// Splits a line into one block holding both the pointers and the strings, so the caller releases
// everything with a single LocalFree of the result.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argCount) {
  if (!argCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  const char16_t* p = commandLine;
  if (!p || !*p) {
    // An empty line gives the program's path.
    char16_t path[4096];
    GetModuleFileNameW(nullptr, path, 4096);
    args.emplace_back(path);
  } else {
    // The program name: up to the next blank, or between quotes, no escapes.
    std::u16string name;
    if (*p == u'"') {
      ++p;
      while (*p && *p != u'"') name += *p++;
      if (*p == u'"') ++p;
    } else {
      while (*p && *p != u' ' && *p != u'\t') name += *p++;
    }
    args.push_back(name);
    for (;;) {
      while (*p == u' ' || *p == u'\t') ++p;
      if (!*p) break;
      std::u16string arg;
      bool quoted = false;
      while (*p && (quoted || (*p != u' ' && *p != u'\t'))) {
        if (*p == u'\\') {
          size_t n = 0;
          while (*p == u'\\') {
            ++n;
            ++p;
          }
          // Backslashes before a quote count in pairs. Three give one backslash and a literal
          // quote; two give one backslash and leave the quote for the next pass, where it opens or
          // closes quoting.
          if (*p == u'"') {
            arg.append(n / 2, u'\\');
            if (n % 2) {
              arg += u'"';
              ++p;
            }
          } else {
            arg.append(n, u'\\');
          }
        } else if (*p == u'"') {
          ++p;
          if (quoted && *p == u'"') {
            arg += u'"';  // "" inside quotes is a literal quote
            ++p;
          } else {
            quoted = !quoted;
          }
        } else {
          arg += *p++;
        }
      }
      args.push_back(arg);
    }
  }
  // Pointers first, with one more for the closing null, then the strings. For "a" and "bc" with
  // 8-byte pointers that is 24 + 4 + 6 = 34 bytes.
  size_t bytes = sizeof(LPWSTR) * (args.size() + 1);
  for (auto& a : args) bytes += (a.size() + 1) * sizeof(char16_t);
  auto* block = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto** argv = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<char16_t*>(block + sizeof(LPWSTR) * (args.size() + 1));
  for (size_t i = 0; i < args.size(); ++i) {
    argv[i] = text;
    args[i].copy(text, args[i].size());
    text[args[i].size()] = 0;
    text += args[i].size() + 1;
  }
  argv[args.size()] = nullptr;
  *argCount = int(args.size());
  return argv;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  // A request for zero bytes still takes one, so a null result means failure and nothing else.
  void* p = (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
  if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return p;
}

HLOCAL LocalFree(HLOCAL memory) {
  free(memory);
  return nullptr;
}

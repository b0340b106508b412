// Profile files: read whole, edited line by line, written to a new file that
// then replaces the old one.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win32/file.h"
#include "win32/profile.h"
#include "win32/strings.h"

namespace {

// Reads and edits INI-style text for the profile API. A read call has ReadProfile split the file
// into lines, which Lookup, SectionNames or KeyNames then scan; nothing is cached, so a call sees
// the file as it is at that moment. A write call goes through Write, which changes the line list
// and lets WriteWhole replace the file by rename. write_mutex is held from that read to the
// rename, so two threads cannot both edit the same old content and lose a change. The W functions
// convert to UTF-8 and share this core with the A functions.
std::mutex write_mutex;

const char* kBlanks = " \t\r\n\v\f";

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b) {
  // The lengths are compared first because strncasecmp over a.size() characters would also accept
  // a longer b that starts with a.
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

struct Line {
  std::string text;  // as in the file, without the line end
};

// The section name of a "[name]" line.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  size_t close = t.find(']');
  // Text behind the "]" is ignored, and a line without one gives the rest as its name: "[a" is
  // section "a".
  return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The key of a "key=value" line (or of a line without "=").
bool KeyOf(const std::string& line, std::string* key, std::string* value) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  // The first "=" splits the line, so "a=b=c" has the value "b=c".
  size_t eq = t.find('=');
  if (eq == std::string::npos) {
    *key = t;
    value->clear();
    return true;
  }
  *key = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return true;
}

std::string Unquote(const std::string& v) {
  // The size test keeps a lone quote mark from counting as both the opening and the closing one.
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

struct Profile {
  std::vector<std::string> lines;
  bool crlf = false;
  bool exists = false;
  std::string bytes;  // the file as read
};

std::string Serialize(const Profile& p) {
  std::string eol = p.crlf ? "\r\n" : "\n";
  std::string data;
  // The last line gets a line end too, even if the file had none there.
  for (auto& l : p.lines) data += l + eol;
  return data;
}

Profile ReadProfile(const std::string& path) {
  Profile p;
  std::ifstream in(path, std::ios::binary);
  if (!in) return p;
  p.exists = true;
  p.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::string data = p.bytes;
  // A byte order mark in front would hide the "[" of a first-line header from SectionOf. It is
  // taken off the lines only; bytes still has it.
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
  // One CRLF anywhere makes the whole file CRLF when it is written again.
  p.crlf = data.find("\r\n") != std::string::npos;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    // A last line without a line end is taken as well, while a final line end adds no empty line.
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p.lines.push_back(line);
    start = end + 1;
  }
  return p;
}

// [first, last) of the section's lines after its header; first == npos when missing.
void FindSection(const Profile& p, const std::string& section, size_t* header, size_t* end) {
  *header = std::string::npos;
  *end = p.lines.size();
  // The first section of that name wins; a later one with the same name is not joined to it.
  for (size_t i = 0; i < p.lines.size(); ++i) {
    auto name = SectionOf(p.lines[i]);
    if (!name) continue;
    if (*header != std::string::npos) {
      *end = i;
      return;
    }
    if (SameName(*name, section)) *header = i;
  }
}

// The value, or nothing when section or key is missing.
std::optional<std::string> Lookup(const Profile& p, const std::string& section, const std::string& key) {
  size_t header, end;
  FindSection(p, section, &header, &end);
  if (header == std::string::npos) return std::nullopt;
  for (size_t i = header + 1; i < end; ++i) {
    std::string k, v;
    // The first matching key wins. Quotes come off here and not in KeyOf, so only looked-up values
    // lose them.
    if (KeyOf(p.lines[i], &k, &v) && SameName(k, key)) return Unquote(v);
  }
  return std::nullopt;
}

std::vector<std::string> SectionNames(const Profile& p) {
  std::vector<std::string> names;
  for (auto& l : p.lines)
    if (auto n = SectionOf(l)) names.push_back(*n);
  return names;
}

std::vector<std::string> KeyNames(const Profile& p, const std::string& section) {
  std::vector<std::string> keys;
  size_t header, end;
  FindSection(p, section, &header, &end);
  if (header == std::string::npos) return keys;
  for (size_t i = header + 1; i < end; ++i) {
    std::string k, v;
    if (KeyOf(p.lines[i], &k, &v)) keys.push_back(k);
  }
  return keys;
}

// A lookup result in UTF-8, or a list of names; the callers cut it to their units.
struct Result {
  bool list = false;
  std::string value;
  std::vector<std::string> names;
};

Result Query(const char* section, const char* key, const char* defaultValue, const std::string& path) {
  Result r;
  // No file name, or a file that cannot be opened, acts as an empty profile, so the caller gets
  // the default or an empty list.
  Profile p = path.empty() ? Profile() : ReadProfile(path);
  if (!section) {
    r.list = true;
    r.names = SectionNames(p);
    return r;
  }
  if (!key) {
    r.list = true;
    r.names = KeyNames(p, section);
    return r;
  }
  if (auto v = Lookup(p, section, key)) {
    r.value = *v;
  } else {
    r.value = defaultValue ? defaultValue : "";
    // Only spaces are cut from the end of the default; values from the file were already trimmed
    // of other blanks by KeyOf.
    size_t e = r.value.find_last_not_of(' ');
    r.value.resize(e == std::string::npos ? 0 : e + 1);
  }
  return r;
}

template <typename Char>
DWORD CopyResult(const std::vector<std::basic_string<Char>>& names, bool list, DWORD size, Char* buffer) {
  if (!buffer || size == 0) return 0;
  if (!list) {
    // A single value must come as a list of exactly that one element, as both callers pass it.
    const auto& v = names[0];
    // Leaves room for the terminator: "hello" with size 4 gives "hel" and returns 3.
    size_t n = v.size() < size ? v.size() : size - 1;
    std::copy(v.begin(), v.begin() + n, buffer);
    buffer[n] = 0;
    return DWORD(n);
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  size_t pos = 0;
  for (const auto& name : names) {
    // The last unit is kept for the zero that ends the list. With size 10, "abc" and its zero fill
    // 0 to 3; "defgh" needs 6 units but 5 are left, so "defg" and a zero go in and 8 is returned.
    if (pos + name.size() + 1 > size - 1) {
      // Cut the name that does not fit, end the list, report size - 2.
      size_t room = size - 1 - pos;
      if (room > 0) {
        std::copy(name.begin(), name.begin() + (room - 1), buffer + pos);
        buffer[pos + room - 1] = 0;
      }
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::copy(name.begin(), name.end(), buffer + pos);
    pos += name.size();
    buffer[pos++] = 0;
  }
  buffer[pos] = 0;
  return DWORD(pos ? pos : 0);
}

// Null and empty both become an empty string, so callers test the original pointer where null has
// a meaning of its own.
std::string ToUtf8(LPCWSTR s) { return s ? win32::Utf16ToUtf8(s, wcslen(s)) : std::string(); }

bool WriteWhole(const std::string& path, const Profile& p) {
  std::string data = Serialize(p);
  // A file that already holds exactly this is left alone.
  if (p.exists && data == p.bytes) return true;
  // Placed beside the target because rename cannot cross file systems. The pid keeps processes
  // apart, and write_mutex the threads.
  std::string tmp = path + ".new" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    // With O_CREAT a missing file is no error, so ENOENT points to a missing folder.
    if (errno == ENOENT)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      win32::SetLastErrorFromErrno(errno);
    return false;
  }
  struct stat st;
  // The rename puts a new file in the old one's place, so the old mode bits are carried over
  // first.
  if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that makes no progress ends the loop instead of spinning; the length test below then
    // reports failure.
    if (n <= 0) break;
    done += n;
  }
  // The data is flushed before the rename, so the old file is given up only for a complete new
  // one.
  bool ok = done == data.size() && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    win32::SetLastErrorFromErrno(errno ? errno : EIO);
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

BOOL Write(const char* section, const char* key, const char* value, const std::string& path) {
  if (!section) {
    // All NULL only flushes a cache, which there is not.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(write_mutex);
  Profile p = ReadProfile(path);
  size_t header, end;
  FindSection(p, section, &header, &end);
  // A null key removes the section with its header, and further down a null value removes one key.
  // When there is nothing to remove, the call succeeds without touching the file.
  if (!key) {
    if (header == std::string::npos) return TRUE;
    p.lines.erase(p.lines.begin() + header, p.lines.begin() + end);
    return WriteWhole(path, p);
  }
  std::string line = std::string(key) + "=" + (value ? value : "");
  if (header == std::string::npos) {
    if (!value) return TRUE;
    p.lines.push_back(std::string("[") + section + "]");
    p.lines.push_back(line);
    return WriteWhole(path, p);
  }
  // A new key goes right behind this line, so blank lines before the next header stay below it.
  size_t last = header;  // the section's last non-empty line
  for (size_t i = header + 1; i < end; ++i) {
    std::string k, v;
    if (KeyOf(p.lines[i], &k, &v) && SameName(k, key)) {
      if (value)
        p.lines[i] = line;
      else
        p.lines.erase(p.lines.begin() + i);
      // Returning at once also means that i and end are not used after the erase has shifted the
      // lines.
      return WriteWhole(path, p);
    }
    if (!Trim(p.lines[i]).empty()) last = i;
  }
  if (!value) return TRUE;
  p.lines.insert(p.lines.begin() + last + 1, line);
  return WriteWhole(path, p);
}

// Reads as far as the digits go: "12px" gives 12, "0x1F" gives 1 * 16 + 15 = 31, and "abc" gives
// 0.
long long LeadingInteger(const std::string& s) {
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  long long v = 0;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if (base == 16 && *p >= 'a' && *p <= 'f')
      d = *p - 'a' + 10;
    else if (base == 16 && *p >= 'A' && *p <= 'F')
      d = *p - 'A' + 10;
    else
      break;
    // Digits past 2^40 are read but no longer added: v is then already above UINT_MAX, and it
    // cannot overflow.
    if (v < (1LL << 40)) v = v * base + d;
  }
  return neg ? -v : v;
}

UINT IntResult(const std::optional<std::string>& v, INT defaultValue) {
  // A missing value gives the default's bit pattern, so -1 becomes 4294967295. A value without
  // digits gives 0, not the default.
  if (!v) return UINT(defaultValue);
  long long n = LeadingInteger(*v);
  if (n < 0) return 0;
  return n > UINT_MAX ? UINT_MAX : UINT(n);
}

std::optional<std::string> LookupFile(const char* section, const char* key, const std::string& path) {
  // Unlike in Query, a null section or key asks for no list here and leads to the default.
  if (!section || !key || path.empty()) return std::nullopt;
  return Lookup(ReadProfile(path), section, key);
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  std::string path = fileName ? win32::ToPosixPath(win32::Utf8ToUtf16(fileName, strlen(fileName))) : std::string();
  Result r = Query(section, key, defaultValue, path);
  if (!r.list) return CopyResult<char>({r.value}, false, size, buffer);
  return CopyResult<char>(r.names, true, size, buffer);
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
  std::string path = fileName ? win32::ToPosixPath(fileName) : std::string();
  std::string s = ToUtf8(section), k = ToUtf8(key), d = ToUtf8(defaultValue);
  // Null has to stay null on the way to Query, where it asks for a list of names.
  Result r = Query(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, defaultValue ? d.c_str() : nullptr, path);
  std::vector<std::u16string> names;
  if (!r.list)
    names.push_back(win32::Utf8ToUtf16(r.value));
  else
    for (auto& n : r.names) names.push_back(win32::Utf8ToUtf16(n));
  return CopyResult<char16_t>(names, r.list, size, buffer);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
  std::string path = fileName ? win32::ToPosixPath(win32::Utf8ToUtf16(fileName, strlen(fileName))) : std::string();
  return IntResult(LookupFile(section, key, path), defaultValue);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  std::string path = fileName ? win32::ToPosixPath(fileName) : std::string();
  std::string s = ToUtf8(section), k = ToUtf8(key);
  return IntResult(LookupFile(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, path), defaultValue);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  std::string path = fileName ? win32::ToPosixPath(win32::Utf8ToUtf16(fileName, strlen(fileName))) : std::string();
  return Write(section, key, value, path);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  std::string path = fileName ? win32::ToPosixPath(fileName) : std::string();
  std::string s = ToUtf8(section), k = ToUtf8(key), v = ToUtf8(value);
  // A null key or value must arrive as null, since Write takes it as a removal and an empty string
  // as text.
  return Write(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, value ? v.c_str() : nullptr, path);
}

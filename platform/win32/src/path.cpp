// Windows-form paths <-> POSIX paths: the only place that translates them.
#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "win32/file.h"
#include "win32/strings.h"

namespace win32 {
namespace {

// Maps drive letters to host folders and uses that map to turn Windows paths into POSIX ones and
// back; it also finds the home folder and turns errno values into last-error codes. ToPosixPath
// replaces "X:" with DriveRoot of that letter, while ToWindowsPath looks for the longest root that
// contains the path and puts its letter back. Roots given to SetDriveRoot live in one process-wide
// map guarded by drive_mutex, which is not recursive, so code that holds it must not call
// SetDriveRoot or DriveRoot.
std::mutex drive_mutex;
std::map<char16_t, std::string>& DriveRoots() {
  // The map is never deleted, so lookups made while static objects are being destroyed still find
  // it.
  static auto* roots = new std::map<char16_t, std::string>;
  return *roots;
}

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t UpperLetter(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// "a//b/" -> "a/b", keeping a leading "/" or "//".
std::string CollapseSeparators(const std::string& p) {
  std::string out;
  out.reserve(p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    // The i > 1 test lets the second character through, so "//a" keeps both slashes while "///a"
    // becomes "//a".
    if (p[i] == '/' && !out.empty() && out.back() == '/' && i > 1) continue;
    out += p[i];
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string TrimTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string HomeFolder() {
  const char* home = getenv("HOME");
  if (home && *home) return TrimTrailingSlash(home);
  struct passwd pw, *result = nullptr;
  char buf[4096];
  // pw_dir points into buf, so it is copied into a string before returning. A user without an
  // entry leaves result null and yields "/".
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir)
    return TrimTrailingSlash(result->pw_dir);
  return "/";
}

void SetDriveRoot(char16_t letter, const std::string& root) {
  std::lock_guard<std::mutex> lock(drive_mutex);
  letter = UpperLetter(letter);
  // An empty root drops the override, and DriveRoot goes back to the environment and its defaults.
  if (root.empty())
    DriveRoots().erase(letter);
  else
    DriveRoots()[letter] = TrimTrailingSlash(root);
}

std::string DriveRoot(char16_t letter) {
  letter = UpperLetter(letter);
  {
    std::lock_guard<std::mutex> lock(drive_mutex);
    auto it = DriveRoots().find(letter);
    if (it != DriveRoots().end()) return it->second;
  }
  char name[] = "BROWSER_DRIVE_X";
  // sizeof counts the terminator, 16 here, so index 14 is the X that the letter replaces.
  name[sizeof name - 2] = char(letter);
  if (const char* env = getenv(name); env && *env) return TrimTrailingSlash(env);
  if (letter == u'C') return HomeFolder();
  return std::string("/mnt/") + char(letter - u'A' + 'a');
}

std::string ToPosixPath(const std::u16string& path) {
  std::u16string p = path;
  // Long-path and device prefixes carry no meaning here.
  if (p.size() >= 4 && IsSep(p[0]) && IsSep(p[1]) && (p[2] == u'?' || p[2] == u'.') && IsSep(p[3])) p.erase(0, 4);
  std::string out;
  if (p.size() >= 2 && IsDriveLetter(p[0]) && p[1] == u':') {
    out = DriveRoot(p[0]);
    std::u16string rest = p.substr(2);
    // "C:a" is read like "C:\a"; the added slash keeps root and name apart.
    if (!rest.empty() && !IsSep(rest[0])) rest.insert(rest.begin(), u'/');
    p = rest;
  }
  for (char16_t& c : p)
    if (c == u'\\') c = u'/';
  out += Utf16ToUtf8(p);
  if (out.empty()) return out;
  return CollapseSeparators(out);
}

std::string ToPosixPath(const char16_t* path) {
  return path ? ToPosixPath(std::u16string(path)) : std::string();
}

std::u16string ToWindowsPath(const std::string& posixPath) {
  std::string p = CollapseSeparators(posixPath);
  std::u16string prefix;
  if (!p.empty() && p[0] == '/') {
    // The longest drive root that holds the path names its drive.
    std::string best;
    char16_t bestLetter = 0;
    auto consider = [&](char16_t letter, const std::string& root) {
      if (root.empty() || root == "/") return;
      // The root must end at a separator or at the path's end: "/home/u" holds "/home/u/a" but not
      // "/home/user".
      if (p.compare(0, root.size(), root) == 0 && (p.size() == root.size() || p[root.size()] == '/') &&
          root.size() > best.size()) {
        best = root;
        bestLetter = letter;
      }
    };
    // Asked for before the lock is taken, because DriveRoot locks drive_mutex itself.
    consider(u'C', DriveRoot(u'C'));
    {
      std::lock_guard<std::mutex> lock(drive_mutex);
      for (auto& [letter, root] : DriveRoots())
        if (letter != u'C') consider(letter, root);
    }
    if (bestLetter) {
      prefix = std::u16string(1, bestLetter) + u":";
      p = p.substr(best.size());
      // A path equal to the root becomes "C:\" rather than a bare "C:".
      if (p.empty()) p = "/";
    }
  }
  std::u16string out = prefix + Utf8ToUtf16(p);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

void SetLastErrorFromErrno(int err) {
  switch (err) {
    case 0: SetLastError(ERROR_SUCCESS); break;
    case ENOENT: SetLastError(ERROR_FILE_NOT_FOUND); break;
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case EACCES:
    case EPERM:
    case EROFS: SetLastError(ERROR_ACCESS_DENIED); break;
    case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
    case ENAMETOOLONG: SetLastError(ERROR_INVALID_NAME); break;
    case ENOMEM: SetLastError(ERROR_NOT_ENOUGH_MEMORY); break;
    case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); break;
    case ENOSPC: SetLastError(ERROR_DISK_FULL); break;
    case EBADF: SetLastError(ERROR_INVALID_HANDLE); break;
    default: SetLastError(ERROR_INVALID_PARAMETER); break;
  }
}

}  // namespace win32

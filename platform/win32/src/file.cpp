// File functions over POSIX; every path goes through ToPosixPath.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "win32/file.h"
#include "win32/strings.h"

using win32::SetLastErrorFromErrno;
using win32::ToPosixPath;

namespace {

bool ParentExists(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // A bare name lies in the current directory, which is taken to exist.
  if (slash == std::string::npos) return true;
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows reports a missing folder on the way as "path not found".
void SetMissingError(const std::string& path) {
  // For a missing /a/b/c, the result is "file not found" if /a/b is a folder and "path not found"
  // otherwise.
  SetLastError(ParentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
}

bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  struct stat st;
  fstat(in, &st);
  // O_EXCL makes the existence check and the creation one step, so a file that appears in between
  // is not overwritten. The source's permission bits are passed on, less the umask.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), st.st_mode & 0777);
  if (out < 0) {
    // Saved because close may change errno before it is examined.
    int err = errno;
    close(in);
    if (err == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else
      SetLastErrorFromErrno(err);
    return false;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the file, a negative result a real error; interrupted reads were
      // already retried above.
      ok = n == 0;
      break;
    }
    // write may accept only part of the buffer, so the rest is offered again from where it
    // stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buf + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  int err = errno;
  close(in);
  if (close(out) != 0) ok = false;
  if (!ok) {
    // A failed copy must not leave a partial file that looks complete.
    unlink(to.c_str());
    SetLastErrorFromErrno(err ? err : EIO);
  }
  return ok;
}

}  // namespace

DWORD GetFileAttributesW(LPCWSTR path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string p = ToPosixPath(path);
  struct stat st;
  // stat follows links, so a link whose target is gone is reported as missing.
  if (stat(p.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      SetMissingError(p);
    else
      SetLastErrorFromErrno(errno);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = 0;
  if (S_ISDIR(st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  // Other reasons for access to fail, such as a read-only file system, do not set the attribute.
  if (access(p.c_str(), W_OK) != 0 && errno == EACCES) attrs |= FILE_ATTRIBUTE_READONLY;
  size_t slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // Dot files count as hidden. The size test leaves out "." and the comparison leaves out "..".
  if (name.size() > 1 && name[0] == '.' && name != "..") attrs |= FILE_ATTRIBUTE_HIDDEN;
  // Only a non-folder with no other attribute gets this one, so the result for an existing file is
  // not 0.
  if (!S_ISDIR(st.st_mode) && attrs == 0) attrs = FILE_ATTRIBUTE_ARCHIVE;
  return attrs;
}

// Inherits the error code that GetFileAttributesW sets when the lookup fails.
BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string p = ToPosixPath(path);
  if (mkdir(p.c_str(), 0777) != 0) {
    // For mkdir, ENOENT means that a folder above the new one is missing.
    if (errno == ENOENT)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string p = ToPosixPath(path);
  // An empty path is caught before rmdir runs; errno would then hold an older value, so ENOENT is
  // given explicitly.
  if (p.empty() || rmdir(p.c_str()) != 0) {
    SetLastErrorFromErrno(p.empty() ? ENOENT : errno);
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
  std::string p = ToPosixPath(path);
  struct stat st;
  // lstat looks at the link itself, so a dangling link can be deleted, and a link to a folder is
  // unlinked without touching the folder.
  if (p.empty() || lstat(p.c_str(), &st) != 0) {
    SetMissingError(p);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (unlink(p.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  std::string src = ToPosixPath(from);
  struct stat st;
  if (src.empty() || lstat(src.c_str(), &st) != 0) {
    SetMissingError(src);
    return FALSE;
  }
  if (!to) {
    SetLastError(ERROR_INVALID_PARAMETER);  // delayed delete is not carried
    return FALSE;
  }
  std::string dst = ToPosixPath(to);
  struct stat dst_st;
  bool exists = lstat(dst.c_str(), &dst_st) == 0;
  // rename replaces an existing target silently, so the flag has to be checked beforehand.
  if (exists && !(flags & MOVEFILE_REPLACE_EXISTING)) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (exists && S_ISDIR(dst_st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (rename(src.c_str(), dst.c_str()) == 0) {
    // sync flushes all file systems, not just this file, so the flag can be slow.
    if (flags & MOVEFILE_WRITE_THROUGH) sync();
    return TRUE;
  }
  // rename cannot cross file systems. Files fall back to copy and delete if the caller allows it;
  // folders fail with the rename error.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
    // The source is removed only after the copy has succeeded; on failure CopyContents has already
    // set the error.
    if (!CopyContents(src, dst, false)) return FALSE;
    unlink(src.c_str());
    return TRUE;
  }
  // The source was found above, so ENOENT here is taken to mean the target's folder is missing.
  if (errno == ENOENT)
    SetLastError(ERROR_PATH_NOT_FOUND);
  else
    SetLastErrorFromErrno(errno);
  return FALSE;
}

// Without MOVEFILE_REPLACE_EXISTING, an existing target makes the move fail.
BOOL MoveFileW(LPCWSTR from, LPCWSTR to) { return MoveFileExW(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  std::string src = ToPosixPath(from), dst = ToPosixPath(to);
  if (src.empty() || dst.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return CopyContents(src, dst, failIfExists) ? TRUE : FALSE;
}

// Copies text plus terminator when it fits; otherwise returns the size needed.
static DWORD CopyOut(const std::u16string& text, DWORD bufferChars, LPWSTR buffer) {
  // For a text of 4 characters, a buffer of 4 is too small and the result is 5; a buffer of 5 gets
  // the text and the result is 4. A result below the buffer size therefore means success.
  if (!buffer || bufferChars <= text.size()) return DWORD(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return DWORD(text.size());
}

DWORD GetCurrentDirectoryW(DWORD bufferChars, LPWSTR buffer) {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  return CopyOut(win32::ToWindowsPath(cwd), bufferChars, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  std::string p = ToPosixPath(path);
  if (p.empty() || chdir(p.c_str()) != 0) {
    SetLastErrorFromErrno(p.empty() ? ENOENT : errno);
    return FALSE;
  }
  return TRUE;
}

DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer) {
  const char* tmp = getenv("TMPDIR");
  std::u16string p = win32::ToWindowsPath(tmp && *tmp ? tmp : "/tmp");
  // Callers append a file name directly, so the path must end in a backslash.
  if (p.empty() || p.back() != u'\\') p += u'\\';
  return CopyOut(p, bufferChars, buffer);
}

FILE* _wfopen(const char16_t* path, const char16_t* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string m = win32::Utf16ToUtf8(mode, wcslen(mode));
  // "ccs=" and the text/binary letters have no meaning here.
  std::string clean;
  // "rt, ccs=UTF-8" is cut at the comma and loses its t, which leaves "r"; with the letter added
  // below, fopen receives "re".
  for (char c : m) {
    if (c == ',') break;
    if (c != 't' && c != 'b' && c != ' ') clean += c;
  }
  clean += 'e';  // close on exec
  return fopen(ToPosixPath(path).c_str(), clean.c_str());
}

// Like the other C runtime functions here, this reports failure through errno and leaves the last
// error alone.
int _wremove(const char16_t* path) { return remove(ToPosixPath(path).c_str()); }

int _wrename(const char16_t* from, const char16_t* to) {
  return rename(ToPosixPath(from).c_str(), ToPosixPath(to).c_str());
}

int _wmkdir(const char16_t* path) { return mkdir(ToPosixPath(path).c_str(), 0777); }

// Path strings, special folders, folder trees and the desktop launcher.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "win32/file.h"
#include "win32/module.h"
#include "win32/shell.h"
#include "win32/strings.h"

#include <gio/gio.h>

namespace {

// Works on Windows-form path strings, resolves special folders, creates folder trees and opens
// files, URIs or programs through the desktop. Path functions that lengthen text take MAX_PATH as
// the buffer size, and RootLength tells them which leading part must survive. Folder calls convert
// between path forms around the host's file functions. Both ShellExecute forms share Execute,
// which picks LaunchDefault or LaunchElevated by verb and returns a Win32 error; the entry points
// store it as the last error and translate it with ToShellCode.
bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

// Length of the root part: "C:\" 3, "C:" 2, "\" 1, "\\server\share\" in full.
size_t RootLength(const char16_t* p) {
  size_t n = wcslen(p);
  // Setting bit 0x20 turns an ASCII capital into its small letter, so one range test covers both.
  if (n >= 2 && p[1] == u':' && ((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z'))
    return (n >= 3 && IsSep(p[2])) ? 3 : 2;
  if (n >= 2 && IsSep(p[0]) && IsSep(p[1])) {
    // Counts separators behind the leading pair, one after the server and one after the share. For
    // "\\srv\data\x" the loop stops at 11; a name that ends earlier is root as a whole.
    size_t i = 2, parts = 0;
    while (i < n && parts < 2) {
      if (IsSep(p[i])) ++parts;
      ++i;
    }
    return i;
  }
  if (n >= 1 && IsSep(p[0])) return 1;
  return 0;
}

}  // namespace

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path || !*path) return FALSE;
  size_t root = RootLength(path);
  size_t n = wcslen(path);
  // Searched from the end down to the root, so "C:\a\b" is cut at index 4 and becomes "C:\a".
  size_t cut = std::u16string::npos;
  for (size_t i = n; i > root; --i)
    if (IsSep(path[i - 1])) {
      cut = i - 1;
      break;
    }
  if (cut == std::u16string::npos) {
    if (n > root) {
      path[root] = 0;  // "C:\file" -> "C:\", "file" -> ""
      return TRUE;
    }
    return FALSE;
  }
  // Keep the root's separator ("C:\a" -> "C:\", "\a" -> "\").
  path[cut < root ? root : cut] = 0;
  if (cut == 0 && root == 1) path[1] = 0;
  return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  const char16_t* name = path;
  // A separator or colon starts a new name only if something follows it, so "C:\dir\" gives "dir\"
  // and not an empty name.
  for (const char16_t* p = path; *p; ++p)
    if ((IsSep(*p) || *p == u':') && p[1]) name = p + 1;
  return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  const char16_t* dot = nullptr;
  const char16_t* p = path;
  for (; *p; ++p) {
    // A separator or a space discards an earlier dot: neither "a.b\c" nor "a.b c" has an
    // extension.
    if (IsSep(*p) || *p == u' ')
      dot = nullptr;
    else if (*p == u'.')
      dot = p;
  }
  // Without a dot this is the terminator and not null, so callers can write at the result:
  // PathRenameExtensionW then appends.
  return const_cast<LPWSTR>(dot ? dot : p);
}

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t n = wcslen(path);
  if (n && IsSep(path[n - 1])) return path + n;
  // The text, the new separator and the terminator must fit in MAX_PATH units.
  if (n + 1 >= MAX_PATH) return nullptr;
  path[n] = u'\\';
  path[n + 1] = 0;
  return path + n + 1;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t n = wcslen(path);
  // A separator that belongs to the root stays, because "C:" is not the same path as "C:\".
  if (n && IsSep(path[n - 1]) && n > RootLength(path)) {
    path[n - 1] = 0;
    return path + n - 1;
  }
  return path + n;
}

void PathRemoveExtensionW(LPWSTR path) {
  if (!path) return;
  LPWSTR ext = PathFindExtensionW(path);
  if (ext) *ext = 0;
}

BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) {
  if (!path || !extension) return FALSE;
  LPWSTR ext = PathFindExtensionW(path);
  // Measured with the old extension taken off. The new one is copied as given, so it has to bring
  // its own dot.
  if (size_t(ext - path) + wcslen(extension) >= MAX_PATH) return FALSE;
  wcscpy(ext, extension);
  return TRUE;
}

void PathStripPathW(LPWSTR path) {
  if (!path) return;
  LPWSTR name = PathFindFileNameW(path);
  // Source and target overlap in one buffer, hence memmove; the + 1 takes the terminator along.
  if (name != path) memmove(path, name, (wcslen(name) + 1) * sizeof(char16_t));
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  // Built in a separate string, so path is unchanged when the result is too long, and more may
  // point into path.
  std::u16string out = path;
  while (IsSep(*more)) ++more;
  if (!out.empty() && !IsSep(out.back()) && *more) out += u'\\';
  out += more;
  if (out.size() >= MAX_PATH) return FALSE;
  wcscpy(path, out.c_str());
  return TRUE;
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest || (!dir && !file)) return nullptr;
  std::u16string out;
  // A file with a root of its own, such as "D:\x", replaces dir altogether.
  if (file && (RootLength(file) > 0 || !dir))
    out = file;
  else {
    out = dir ? dir : u"";
    if (file && *file) {
      if (!out.empty() && !IsSep(out.back())) out += u'\\';
      out += file;
    }
  }
  if (out.size() >= MAX_PATH) {
    dest[0] = 0;
    return nullptr;
  }
  // dest is written after both inputs have been read, so it may be the same buffer as dir or file.
  wcscpy(dest, out.c_str());
  return dest;
}

BOOL PathIsRelativeW(LPCWSTR path) { return !path || RootLength(path) == 0; }

BOOL PathIsDirectoryW(LPCWSTR path) {
  DWORD attrs = GetFileAttributesW(path);
  // The invalid value has the directory bit set as well, so it is ruled out first. A directory
  // yields the attribute bit rather than 1; compare the result with zero, not TRUE.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? FILE_ATTRIBUTE_DIRECTORY : FALSE;
}

// ---- folders --------------------------------------------------------------------

namespace {

std::string EnvFolder(const char* name, const char* fallbackUnderHome) {
  const char* v = getenv(name);
  // A relative value is passed over, as the XDG rules ask, and so is an empty one.
  if (v && *v == '/') return v;
  return win32::HomeFolder() + "/" + fallbackUnderHome;
}

bool MakeTree(const std::string& p) {
  // Succeeds when the folder already exists. On failure errno holds the reason, which
  // SHCreateDirectoryExW reads.
  return g_mkdir_with_parents(p.c_str(), 0700) == 0;
}

}  // namespace

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path) return FALSE;
  std::string folder;
  // The create flag travels in the same integer as the folder id, so it is masked off before ids
  // are compared.
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_APPDATA: folder = EnvFolder("XDG_CONFIG_HOME", ".config"); break;
    case CSIDL_LOCAL_APPDATA: folder = EnvFolder("XDG_DATA_HOME", ".local/share"); break;
    case CSIDL_PERSONAL:
    case CSIDL_PROFILE: folder = win32::HomeFolder(); break;
    case CSIDL_DESKTOP: {
      // GLib owns this string, so it is not freed; it is null when no desktop folder is known.
      const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
      folder = desktop ? desktop : win32::HomeFolder() + "/Desktop";
      break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (create || (csidl & CSIDL_FLAG_CREATE)) MakeTree(folder);
  std::u16string out = win32::ToWindowsPath(folder);
  // The caller's buffer must hold MAX_PATH units, terminator included.
  if (out.size() >= MAX_PATH) {
    path[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  wcscpy(path, out.c_str());
  return TRUE;
}

HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE, DWORD, LPWSTR path) {
  return SHGetSpecialFolderPathW(owner, path, csidl, (csidl & CSIDL_FLAG_CREATE) != 0) ? S_OK : E_FAIL;
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  if (!path || !*path) return ERROR_BAD_PATHNAME;
  if (PathIsRelativeW(path)) return ERROR_BAD_PATHNAME;
  std::string p = win32::ToPosixPath(path);
  struct stat st;
  // Checked first because MakeTree also succeeds on an existing folder, which the caller must be
  // told apart from a new one.
  if (stat(p.c_str(), &st) == 0) {
    int r = S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    SetLastError(r);
    return r;
  }
  if (!MakeTree(p)) {
    // errno is read before another call can change it.
    int r = errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
    SetLastError(r);
    return r;
  }
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

// ---- launching ------------------------------------------------------------------

namespace win32 {
std::vector<std::u16string> SplitParameters(const std::u16string& parameters) {
  std::vector<std::u16string> out;
  if (parameters.find_first_not_of(u" \t") == std::u16string::npos) return out;
  // CommandLineToArgvW reads its first element without escapes; give it one.
  std::u16string line = u"x " + parameters;
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
  if (!argv) return out;
  // Starts at 1 to leave out the added "x". The elements are copied before LocalFree releases
  // them.
  for (int i = 1; i < n; ++i) out.emplace_back(argv[i]);
  LocalFree(argv);
  return out;
}
}  // namespace win32

namespace {

bool HasScheme(const std::u16string& s) {
  // "x:" with one letter is a drive, not a scheme.
  size_t colon = s.find(u':');
  if (colon == std::u16string::npos || colon < 2) return false;
  // Digits, "+", "-" and "." are accepted after the first letter: "mailto:a" passes, while "a\b:c"
  // fails at the backslash.
  for (size_t i = 0; i < colon; ++i) {
    char16_t c = s[i];
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
              (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) return false;
  }
  return true;
}

DWORD LaunchDefault(const std::u16string& target, const std::u16string& directory) {
  std::string uri;
  if (HasScheme(target)) {
    uri = win32::Utf16ToUtf8(target);
  } else {
    std::string p = win32::ToPosixPath(target);
    // A relative target belongs to directory; without one, stat reads it against the current
    // folder.
    if (!p.empty() && p[0] != '/' && !directory.empty()) p = win32::ToPosixPath(directory) + "/" + p;
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
    // GFile makes the path absolute and escapes characters, such as spaces, that a URI cannot hold
    // as they are.
    GFile* file = g_file_new_for_path(p.c_str());
    char* u = g_file_get_uri(file);
    uri = u;
    g_free(u);
    g_object_unref(file);
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    DWORD r = (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NOT_FOUND) ? ERROR_FILE_NOT_FOUND
                                                                                               : ERROR_NO_ASSOCIATION;
    if (error) g_error_free(error);
    return r;
  }
  return ERROR_SUCCESS;
}

bool FindInPath(const char* name, std::string* out) {
  char* found = g_find_program_in_path(name);
  if (!found) return false;
  *out = found;
  g_free(found);
  return true;
}

DWORD LaunchElevated(const std::u16string& file, const std::u16string& parameters, const std::u16string& directory) {
  std::string program = win32::ToPosixPath(file);
  // Made absolute here because the child starts in directory, and g_spawn_async with the default
  // flags does not search PATH.
  if (!program.empty() && program[0] != '/') {
    std::string base = directory.empty() ? std::string() : win32::ToPosixPath(directory);
    if (base.empty()) {
      char cwd[4096];
      base = getcwd(cwd, sizeof cwd) ? cwd : "/";
    }
    program = base + "/" + program;
  }
  struct stat st;
  if (program.empty() || stat(program.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
  if (!S_ISREG(st.st_mode) || access(program.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;

  std::vector<std::string> args;
  // A process that already runs as root starts the program directly; others go through pkexec,
  // given by full path.
  if (geteuid() != 0) {
    std::string tool;
    if (!FindInPath("pkexec", &tool)) return ERROR_NOT_SUPPORTED;
    args.push_back(tool);
  }
  args.push_back(program);
  for (auto& p : win32::SplitParameters(parameters)) args.push_back(win32::Utf16ToUtf8(p));

  // argv points into the strings of args, so args must be complete by now: another push_back could
  // move them.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string cwd = directory.empty() ? std::string() : win32::ToPosixPath(directory);
  GError* error = nullptr;
  // Success means the program was started; its exit is not waited for.
  if (!g_spawn_async(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                     nullptr, &error)) {
    if (error) g_error_free(error);
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

DWORD Execute(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory) {
  if (!file || !*file) return ERROR_FILE_NOT_FOUND;
  std::u16string v = verb ? verb : u"";
  std::u16string dir = directory ? directory : u"";
  // A missing or empty verb means open.
  if (v.empty() || _wcsicmp(v.c_str(), u"open") == 0 || _wcsicmp(v.c_str(), u"explore") == 0)
    return LaunchDefault(file, dir);
  if (_wcsicmp(v.c_str(), u"runas") == 0) return LaunchElevated(file, parameters ? parameters : u"", dir);
  return ERROR_NO_ASSOCIATION;
}

int ToShellCode(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT) {
  DWORD error = Execute(verb, file, parameters, directory);
  SetLastError(error);
  // The API shows success by a value above 32 and failure by a code up to 32.
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(error == ERROR_SUCCESS ? 42 : ToShellCode(error)));
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  // Checked before other fields are used, since the size tells which layout the caller filled in.
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;  // process handles are not carried
  DWORD error = Execute(info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory);
  info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(error == ERROR_SUCCESS ? 42 : ToShellCode(error)));
  // Set after the work is done, so that calls made on the way cannot overwrite it.
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

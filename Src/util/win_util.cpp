/*
 * Wraps Windows calls for paths and launching, and builds file addresses from paths. The path
 * getters return an empty text on failure, which StartPageUrl turns into a blank page.
 */
#include "util/win_util.h"

#include <cstdio>
#include <string>
#include <vector>

#include "win32/file.h"

namespace {

// Long enough for any real path: a path over MAX_PATH no longer cuts every
// path derived from it.
CStringW ModulePath() {
  std::vector<WCHAR> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return CStringW();
    // A result that fills the buffer may be cut, so the last error decides whether it is complete.
    if (n < buffer.size() - 1 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return CStringW(buffer.data(), int(n));
    // The size grows from 260 through 1040, 4160 and 16640 to 66560, where the search gives up.
    if (buffer.size() >= 65536) return CStringW();
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

CStringW GetExePath() { return ModulePath(); }

CStringW GetExeDirectory() {
  CStringW path = ModulePath();
  if (path.IsEmpty()) return path;
  // PathRemoveFileSpecW edits in place, so it gets a writable copy including the terminator.
  std::vector<WCHAR> buffer(path.GetString(), path.GetString() + path.GetLength() + 1);
  PathRemoveFileSpecW(buffer.data());
  return CStringW(buffer.data());
}

CStringW GetAppDataFolder() {
  WCHAR path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE)) return CStringW();
  return CStringW(path);
}

CStringW FileUrlFromPath(const CStringW& path) {
  std::string posix = win32::ToPosixPath(path.str());
  std::string url = "file://";
  // Unsigned bytes keep values above 127 positive, so the two bytes of "é" become "%C3%A9" and
  // each escape fits its four-character buffer.
  for (unsigned char c : posix) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      url += char(c);
    } else {
      char escaped[4];
      snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return CStringW(url);
}

CStringW StartPageUrl(const CStringW& exeDirectory) {
  if (exeDirectory.IsEmpty()) return CStringW(u"about:blank");
  return FileUrlFromPath(exeDirectory + u"\\pages\\start.html");
}

void RunElevated(const CStringW& path, int option) {
  WCHAR parameters[64];
  swprintf(parameters, 64, u"/adminoption %d", option);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NO_CONSOLE;
  info.hwnd = nullptr;
  info.lpVerb = u"runas";
  info.lpFile = path.GetString();
  info.lpParameters = parameters;
  info.lpDirectory = nullptr;
  info.nShow = SW_SHOWDEFAULT;
  ShellExecuteExW(&info);
}

#include "util/win_util.h"

#include <vector>

namespace {

// Long enough for any real path: a path over MAX_PATH no longer cuts every
// path derived from it.
CStringW ModulePath() {
  std::vector<WCHAR> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return CStringW();
    if (n < buffer.size() - 1 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return CStringW(buffer.data(), int(n));
    if (buffer.size() >= 65536) return CStringW();
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace

CStringW GetExePath() { return ModulePath(); }

CStringW GetExeDirectory() {
  CStringW path = ModulePath();
  if (path.IsEmpty()) return path;
  std::vector<WCHAR> buffer(path.GetString(), path.GetString() + path.GetLength() + 1);
  PathRemoveFileSpecW(buffer.data());
  return CStringW(buffer.data());
}

CStringW GetAppDataFolder() {
  WCHAR path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE)) return CStringW();
  return CStringW(path);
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

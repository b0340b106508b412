// Shell services: path strings (shlwapi), special folders, folder trees and
// handing files, folders and addresses to the desktop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32/base.h"

// ---- path strings; they work on Windows-form text and touch no file ----------

// Cuts the last element and its separator; a root ("C:\", "\") is kept.
// TRUE when something was removed.
BOOL PathRemoveFileSpecW(LPWSTR path);
LPWSTR PathFindFileNameW(LPCWSTR path);
LPWSTR PathFindExtensionW(LPCWSTR path);
// Appends a separator unless there is one; the buffer holds MAX_PATH units.
LPWSTR PathAddBackslashW(LPWSTR path);
LPWSTR PathRemoveBackslashW(LPWSTR path);
void PathRemoveExtensionW(LPWSTR path);
BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension);
void PathStripPathW(LPWSTR path);
// path + "\" + more within MAX_PATH; FALSE when it would not fit.
BOOL PathAppendW(LPWSTR path, LPCWSTR more);
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file);
BOOL PathIsRelativeW(LPCWSTR path);
// Looks at the file system.
BOOL PathIsDirectoryW(LPCWSTR path);

// ---- folders ------------------------------------------------------------------

// CSIDL_APPDATA: $XDG_CONFIG_HOME or ~/.config; CSIDL_LOCAL_APPDATA:
// $XDG_DATA_HOME or ~/.local/share; CSIDL_PERSONAL and CSIDL_PROFILE: the home
// folder; CSIDL_DESKTOP: ~/Desktop. The buffer holds MAX_PATH units; a longer
// path is an error, never cut.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
// Creates the folder and every missing parent. ERROR_SUCCESS, or
// ERROR_ALREADY_EXISTS for a folder that exists, ERROR_FILE_EXISTS when a file
// is in the way, ERROR_BAD_PATHNAME for a relative path.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* security);

// ---- launching ----------------------------------------------------------------

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_SHARE 26
#define SE_ERR_NOASSOC 31

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_DDEWAIT 0x00000100
#define SEE_MASK_NOASYNC 0x00000100
#define SEE_MASK_FLAG_NO_UI 0x00000400
#define SEE_MASK_NO_CONSOLE 0x00008000
#define SEE_MASK_UNICODE 0x00004000

typedef struct _SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;

// "open" (or no verb): a folder, a file or an address (http, https, mailto,
// file, ...) goes to the desktop's default handler, never through a shell.
// "runas": the program is started with the parameters through pkexec, or
// directly when the process already runs as root; without an elevation tool
// it fails with ERROR_NOT_SUPPORTED. The result is above 32 on success.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
#define ShellExecute ShellExecuteW
#define ShellExecuteEx ShellExecuteExW

namespace win32 {
// Splits a parameter string with the command-line rules.
std::vector<std::u16string> SplitParameters(const std::u16string& parameters);
}  // namespace win32

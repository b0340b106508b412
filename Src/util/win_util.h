// Small Windows services shared across the browser: the program's folder and
// path, the per-user application-data folder, the file version reader, the
// shared block that names the newest browser window, the elevated launch.
#pragma once

#include <windows.h>

#include <vector>

// The folder of the program file, without a trailing backslash (a drive root
// keeps its own, as PathRemoveFileSpecW leaves it).
CStringW GetExeDirectory();
// The full path of the program file.
CStringW GetExePath();
// The user's roaming application-data folder (not created), or an empty text
// when it cannot be determined.
CStringW GetAppDataFolder();

// A file:// address of a local path (either path form): every byte of the
// path's UTF-8 form but letters, digits, "-", ".", "_", "~" and "/" is
// percent-encoded, so "#", "?", "%", spaces and non-ASCII names stay part of
// the path.
CStringW FileUrlFromPath(const CStringW& path);
// The start page shipped with the program (pages\start.html in its folder) as
// a file:// address; "about:blank" when the folder is not known.
CStringW StartPageUrl(const CStringW& exeDirectory);

// Writes the window's handle into the 4-byte shared block
// "LastestBrowserHWND" (creating it on first use; the process holds it from
// then on). True when the block was written: it was new or held another
// handle. A null window writes nothing.
bool PublishLatestBrowserWindow(HWND window);

// Starts the program with "/adminoption <option>" through the elevation
// prompt; the outcome is not reported.
void RunElevated(const CStringW& path, int option);

// Reads the version information of a file.
class CNyxFileVersion {
 public:
  CNyxFileVersion() = default;
  virtual ~CNyxFileVersion() = default;

  // True when the file's version information and its first translation were read.
  bool Open(LPCWSTR path);
  // The "FileVersion" text of the opened file, or an empty text.
  CStringW GetFileVersion() const;

 private:
  std::vector<BYTE> info_;
  DWORD translation_ = 0;  // language << 16 | code page
};

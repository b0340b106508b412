// Paths and files. Every file function takes Windows-form paths: "\" and "/"
// both separate, and a drive letter names a root folder (C: is the user's
// home unless configured). Paths handed back to callers are in that form too.
#pragma once

#include <cstdio>
#include <string>

#include "win32/base.h"

namespace win32 {

// The one translation between the two forms. A path without a drive is taken
// as it stands ("\tmp\x" is /tmp/x, "a\b" is relative).
std::string ToPosixPath(const char16_t* path);
std::string ToPosixPath(const std::u16string& path);
// A POSIX path in Windows form: under a drive's root folder it gets that
// drive ("C:\..."), elsewhere it keeps its root ("\usr\bin"); "\" separates.
std::u16string ToWindowsPath(const std::string& posixPath);

// The folder a drive letter stands for. An empty root restores the default:
// C: the home folder, any other letter /mnt/<letter>. BROWSER_DRIVE_<X> in the
// environment sets a root too.
void SetDriveRoot(char16_t letter, const std::string& root);
std::string DriveRoot(char16_t letter);

// The user's home folder ($HOME, else the password database).
std::string HomeFolder();

// Sets the last error from errno.
void SetLastErrorFromErrno(int err);

}  // namespace win32

DWORD GetFileAttributesW(LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
DWORD GetCurrentDirectoryW(DWORD bufferChars, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer);

// The C runtime's wide file functions.
FILE* _wfopen(const char16_t* path, const char16_t* mode);
int _wremove(const char16_t* path);
int _wrename(const char16_t* from, const char16_t* to);
int _wmkdir(const char16_t* path);

// Profile (INI) files with the Windows rules: sections and keys match without
// regard to case, blanks around keys and values are trimmed, one pair of
// quotes around a value is removed, results are cut to the buffer. Files are
// UTF-8 (the ANSI code page); the W functions convert at the boundary.
#pragma once

#include "win32/base.h"

// A NULL section lists the section names, a NULL key the keys of the section,
// each terminated, the list ending with a second terminator. The result is the
// number of units copied, without the final terminator; a cut value gives
// size - 1, a cut list size - 2.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
// The leading integer of the value; a missing key gives the default, a
// negative value 0.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// Sets key=value in the section, creating the file and appending a missing
// section; other lines stay as they were. A NULL value removes the key, a
// NULL key the whole section. The folder must exist.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

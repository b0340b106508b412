// The program's module and command line.
#pragma once

#include <string>

#include "win32/base.h"

// The full path of the program file in Windows form. A buffer that is too
// small gets the path cut and terminated, the result is the buffer size and
// the last error ERROR_INSUFFICIENT_BUFFER, as on Windows. Only the program's
// own module (NULL or GetModuleHandleW(NULL)) is known.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD bufferChars);
// NULL gives the program's module; any other name is not found.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// The process's real argument vector, joined with the Windows quoting rules so
// that CommandLineToArgvW gives the same arguments back.
LPWSTR GetCommandLineW();
// One block holding the pointer array and the strings; free it with LocalFree.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* argCount);

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

namespace win32 {
// Quotes one argument so that CommandLineToArgvW reads it back unchanged.
std::u16string QuoteArgument(const std::u16string& arg);
}  // namespace win32

// Named file mappings over POSIX shared memory. Names live in a per-user,
// per-session namespace ("Local\" and "Global\" prefixes are accepted and
// mean the same). As on Windows a name goes away when the last handle to it
// in any process is closed or its process ends; a block left behind by a
// process that crashed is taken over (zero-filled) by the next creator.
// An existing object that another user owns, or that others may read or
// write, is not used: opening or creating that name fails with
// ERROR_ACCESS_DENIED.
#pragma once

#include <string>

#include "win32/base.h"

namespace win32 {
// The POSIX shared-memory object a named mapping uses ("" for a bad name).
std::string MappingObjectName(LPCWSTR name);
}  // namespace win32

// Only the paging file (INVALID_HANDLE_VALUE) backs a mapping here. When the
// name exists the existing block is opened and the last error is
// ERROR_ALREADY_EXISTS. Close the handle with CloseHandle.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// A view of bytes (0: to the end of the block) from offset, which must be a
// multiple of 65536.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID address);
BOOL FlushViewOfFile(LPCVOID address, SIZE_T bytes);

// The process entry of every process of the browser.
#pragma once

#include <windows.h>

struct MDRawAssertionInfo;

int wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand);

// The start address used when the command line gives none: the offline
// start page shipped beside the program.
CStringW DefaultStartUrl();

// Prints the dump's path; the crash handler calls it after writing a dump.
bool DumpCallback(const WCHAR* dumpPath, const WCHAR* minidumpId, void* context, EXCEPTION_POINTERS* exinfo,
                  MDRawAssertionInfo* assertion, bool succeeded);

// Start-up timing for the benchmark: when BROWSER_STARTUP_TRACE names a
// file, each mark appends "<CLOCK_MONOTONIC microseconds> <step>" to it.
// Without the variable a mark costs one test of a flag.
#pragma once

void StartupMark(const char* step);

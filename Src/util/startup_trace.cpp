/*
 * Appends timed step lines to a file chosen once, at the first mark, flushing each so that it
 * outlives a crash.
 */
#include "util/startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void StartupMark(const char* step) {
  static FILE* out = [] {
    const char* path = getenv("BROWSER_STARTUP_TRACE");
    return path && *path ? fopen(path, "a") : nullptr;
  }();
  if (!out) return;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(out, "%lld %s\n", now.tv_sec * 1000000LL + now.tv_nsec / 1000, step);
  fflush(out);
}

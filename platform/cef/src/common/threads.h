// The layer's threads: the main thread (GLib's default main context) and
// worker threads with ordered, optionally delayed, task queues.
#pragma once

#include <functional>

#include "include/cef_task.h"

namespace cef_internal {

// The calling thread runs the default main context and takes role (TID_UI
// in the browser process, TID_RENDERER in a web process).
void StartMainThread(CefThreadId role);
// Starts TID_IO and TID_FILE.
void StartWorkerThreads();
// Runs what is queued on the workers, then ends them; drops delayed tasks.
void StopWorkerThreads();
void StopMainThread();

// Runs fn on the main thread from its loop (later, also from the main
// thread itself).
void PostToMain(std::function<void()> fn, int64 delay_ms = 0);
bool IsMainThread();

}  // namespace cef_internal

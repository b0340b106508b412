// Tasks and the engine's threads. TID_UI is the thread that called
// CefInitialize (it runs GTK; its tasks run from the GLib main loop);
// TID_IO and TID_FILE are worker threads of the layer. The other
// browser-process ids run on TID_FILE.
#pragma once

#include "include/cef_base.h"

class CefTask : public virtual CefBase {
 public:
  virtual void Execute() = 0;
};

class CefTaskRunner : public virtual CefBase {
 public:
  // The runner of the current thread, or null when the thread is not one of
  // the engine's.
  static CefRefPtr<CefTaskRunner> GetForCurrentThread();
  static CefRefPtr<CefTaskRunner> GetForThread(CefThreadId threadId);

  virtual bool IsSame(CefRefPtr<CefTaskRunner> that) = 0;
  virtual bool BelongsToCurrentThread() = 0;
  virtual bool BelongsToThread(CefThreadId threadId) = 0;
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool PostDelayedTask(CefRefPtr<CefTask> task, int64 delay_ms) = 0;
};

bool CefCurrentlyOn(CefThreadId threadId);
// Queues the task; it runs later even when posted from its own thread.
// False when the thread is not running (before CefInitialize, after
// CefShutdown).
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms);

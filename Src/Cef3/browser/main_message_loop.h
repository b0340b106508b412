// The main thread's message loop: a Windows message loop shared with the
// toolkit that also runs tasks other threads post to the main thread,
// through a hidden message-only window.
#pragma once

#include <windows.h>

#include <deque>
#include <mutex>

#include "include/cef_task.h"

class CMainMessageLoopWin {
 public:
  CMainMessageLoopWin();
  ~CMainMessageLoopWin();

  // The current instance, or null when none exists.
  static CMainMessageLoopWin* GetMainMessageLoop();

  bool RunsTasksOnCurrentThread() const;
  // Callable from any thread; tasks run on the owner thread in posting order.
  void PostTask(CefRefPtr<CefTask> task);
  // Runs until WM_QUIT and returns its wParam.
  int Run();

  UINT task_message_id() const { return task_message_id_; }
  HWND task_window() const;  // null while there is none

 private:
  // Call with lock_ held and the window existing. Keeps the task pending
  // when the post fails.
  void PostTaskLocked(CefRefPtr<CefTask> task);
  static LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  mutable std::mutex lock_;
  HWND _message_hwnd_ = nullptr;
  std::deque<CefRefPtr<CefTask>> pending_tasks_;
  UINT task_message_id_ = 0;
  DWORD owner_thread_id_ = 0;

  CMainMessageLoopWin(const CMainMessageLoopWin&) = delete;
  CMainMessageLoopWin& operator=(const CMainMessageLoopWin&) = delete;
};

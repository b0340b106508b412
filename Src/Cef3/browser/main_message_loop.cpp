/*
 * Turns tasks posted from any thread into messages for a message-only window, which Run creates on
 * its calling thread. While that window does not exist, before Run and after it, PostTask stores
 * tasks in pending_tasks_; Run posts the stored ones before it starts pumping. Each task message
 * carries one raw reference, released by TaskWindowProc or by the drain at the end of Run. lock_
 * covers the window handle and the pending queue, g_instance_lock the current instance.
 */
#include "Cef3/browser/main_message_loop.h"

#if __has_include("UIlib.h")
#include "UIlib.h"
#define BROWSER_HAS_TOOLKIT 1
#endif
#include "include/base/cef_logging.h"

namespace {

const WCHAR kWindowClass[] = u"Client_MessageWindow";
const WCHAR kTaskMessageName[] = u"Client_CustomTask";

std::mutex g_instance_lock;
CMainMessageLoopWin* g_instance = nullptr;

}  // namespace

// RegisterWindowMessageW yields the same id for the same name throughout the session, so
// TaskWindowProc can look it up again without an instance. The constructing thread counts as the
// owner.
CMainMessageLoopWin::CMainMessageLoopWin()
    : task_message_id_(RegisterWindowMessageW(kTaskMessageName)), owner_thread_id_(GetCurrentThreadId()) {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  g_instance = this;
}

CMainMessageLoopWin::~CMainMessageLoopWin() {
  {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    // A newer instance may have taken the place already; it stays registered.
    if (g_instance == this) g_instance = nullptr;
  }
  // Pending tasks are released without running.
  std::lock_guard<std::mutex> guard(lock_);
  pending_tasks_.clear();
}

CMainMessageLoopWin* CMainMessageLoopWin::GetMainMessageLoop() {
  std::lock_guard<std::mutex> guard(g_instance_lock);
  return g_instance;
}

bool CMainMessageLoopWin::RunsTasksOnCurrentThread() const {
  return GetCurrentThreadId() == owner_thread_id_;
}

HWND CMainMessageLoopWin::task_window() const {
  std::lock_guard<std::mutex> guard(lock_);
  return _message_hwnd_;
}

void CMainMessageLoopWin::PostTask(CefRefPtr<CefTask> task) {
  if (!task) return;
  // Holding the lock across the test and the post keeps Run from destroying the window in between.
  std::lock_guard<std::mutex> guard(lock_);
  if (_message_hwnd_)
    PostTaskLocked(task);
  else
    pending_tasks_.push_back(task);
}

void CMainMessageLoopWin::PostTaskLocked(CefRefPtr<CefTask> task) {
  CefTask* raw = task.get();
  // The reference must exist before the post, because the owner thread may run and release the
  // task before PostMessageW returns.
  raw->AddRef();  // dropped by TaskWindowProc
  if (!PostMessageW(_message_hwnd_, task_message_id_, reinterpret_cast<WPARAM>(raw), 0)) {
    raw->Release();
    pending_tasks_.push_back(task);
  }
}

int CMainMessageLoopWin::Run() {
  {
    // The lock is held until the stored tasks are posted, so a task arriving meanwhile lands
    // behind them. TaskWindowProc takes no lock, so the messages sent during window creation
    // cannot deadlock here.
    std::lock_guard<std::mutex> guard(lock_);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = TaskWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // a class that already exists is fine
    _message_hwnd_ = CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!_message_hwnd_) {
      // Fatal: reports "Check failed: _message_hwnd_. " and ends the process.
      ::cef::logging::LogMessage("Src/Cef3/browser/main_message_loop.cpp", __LINE__, "_message_hwnd_").stream();
    }
    SetWindowLongPtrW(_message_hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    std::deque<CefRefPtr<CefTask>> tasks;
    // PostTaskLocked may push a failed task back onto pending_tasks_, so the loop walks a separate
    // deque.
    tasks.swap(pending_tasks_);
    for (auto& task : tasks) PostTaskLocked(task);
  }

  MSG msg;
  // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
#ifdef BROWSER_HAS_TOOLKIT
    if (DuiLib::CPaintManagerUI::TranslateMessage(&msg)) continue;
#endif
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }

  {
    std::lock_guard<std::mutex> guard(lock_);
    // Task messages still queued go back to the pending queue, oldest first,
    // so that the destructor releases them instead of losing their reference.
    std::deque<CefRefPtr<CefTask>> queued;
    MSG task_msg;
    while (PeekMessageW(&task_msg, _message_hwnd_, task_message_id_, task_message_id_, PM_REMOVE)) {
      CefTask* raw = reinterpret_cast<CefTask*>(task_msg.wParam);
      if (!raw) continue;
      queued.push_back(raw);
      raw->Release();  // the message's reference; the queue holds its own now
    }
    pending_tasks_.insert(pending_tasks_.begin(), queued.begin(), queued.end());
    DestroyWindow(_message_hwnd_);
    _message_hwnd_ = nullptr;
  }
  return static_cast<int>(msg.wParam);
}

LRESULT CALLBACK CMainMessageLoopWin::TaskWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until Run stores the pointer and again after WM_DESTROY clears it; the task message is
  // then recognised by its registered name.
  CMainMessageLoopWin* self = reinterpret_cast<CMainMessageLoopWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && message == self->task_message_id_) {
    CefTask* task = reinterpret_cast<CefTask*>(wParam);
    if (task) {
      task->Execute();
      task->Release();
    }
  } else if (message == WM_DESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  } else if (!self && message == RegisterWindowMessageW(kTaskMessageName) && wParam) {
    // Too late to run: drop the message's reference so the task is not leaked.
    reinterpret_cast<CefTask*>(wParam)->Release();
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

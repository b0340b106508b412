/*
 * Support for the download tests: a callback that checks whether the manager's lock is free when
 * the engine is called, and a message-only window that collects what the manager posts. Window
 * messages pass through SinkProc into one shared list, from which Take picks those of its own
 * window.
 */
#include "fakes.h"

#include <future>

#include "download/download_manager.h"

namespace downloadtest {

void RecordingCallback::Check() {
  // The engine is never called with the manager's lock held.
  if (!g_DownloadManager) return;
  // Tried from another thread because the lock is recursive: the thread that holds it would get it
  // again and notice nothing.
  bool freeNow = std::async(std::launch::async, [] {
                   bool got = g_DownloadManager->lock.try_lock();
                   if (got) g_DownloadManager->lock.unlock();
                   return got;
                 }).get();
  // Once false it stays false, so one bad call among several is still seen at the end.
  lockWasFree = lockWasFree && freeNow;
}

namespace {
// What a dispatching loop delivered to the sinks.
std::vector<std::pair<HWND, MessageSink::Posted>>& Delivered() {
  static std::vector<std::pair<HWND, MessageSink::Posted>> delivered;
  return delivered;
}
LRESULT CALLBACK SinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_USER) {
    Delivered().push_back({hwnd, {message, wParam, lParam}});
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
}  // namespace

MessageSink::MessageSink() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = SinkProc;
  wc.lpszClassName = u"DownloadTestSink";
  // From the second sink on the class already exists and this call fails; the result is ignored
  // because the window can still be created from it.
  RegisterClassW(&wc);
  hwnd_ = CreateWindowExW(0, u"DownloadTestSink", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

MessageSink::~MessageSink() {
  if (hwnd_) DestroyWindow(hwnd_);
}

std::vector<MessageSink::Posted> MessageSink::Take() {
  MSG msg;
  while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  std::vector<Posted> out;
  auto& all = Delivered();
  for (auto it = all.begin(); it != all.end();) {
    // Entries for other sinks stay in the list until their own Take.
    if (it->first == hwnd_) {
      out.push_back(it->second);
      it = all.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

}  // namespace downloadtest

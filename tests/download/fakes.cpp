#include "fakes.h"

#include <future>

#include "download/download_manager.h"

namespace downloadtest {

void RecordingCallback::Check() {
  // The engine is never called with the manager's lock held.
  if (!g_DownloadManager) return;
  bool freeNow = std::async(std::launch::async, [] {
                   bool got = g_DownloadManager->lock.try_lock();
                   if (got) g_DownloadManager->lock.unlock();
                   return got;
                 }).get();
  lockWasFree = lockWasFree && freeNow;
}

MessageSink::MessageSink() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"DownloadTestSink";
  RegisterClassW(&wc);
  hwnd_ = CreateWindowExW(0, u"DownloadTestSink", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

MessageSink::~MessageSink() {
  if (hwnd_) DestroyWindow(hwnd_);
}

std::vector<MessageSink::Posted> MessageSink::Take() {
  std::vector<Posted> out;
  MSG msg;
  while (PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE)) out.push_back({msg.message, msg.wParam, msg.lParam});
  return out;
}

}  // namespace downloadtest

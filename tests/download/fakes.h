// Engine objects a test scripts: a download whose figures the test sets, the
// callbacks recording what the code asked of them, and a message-only window
// that keeps every message posted to it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "include/cef_download_handler.h"
#include "include/cef_download_item.h"

namespace downloadtest {

class FakeDownload : public CefDownloadItem {
 public:
  bool IsValid() override { return true; }
  bool IsInProgress() override { return inProgress; }
  bool IsComplete() override { return complete; }
  bool IsCanceled() override { return canceled; }
  int64 GetCurrentSpeed() override { return speed; }
  int GetPercentComplete() override { return percent; }
  int64 GetTotalBytes() override { return total; }
  int64 GetReceivedBytes() override { return received; }
  CefTime GetStartTime() override { return CefTime(); }
  CefTime GetEndTime() override { return CefTime(); }
  CefString GetFullPath() override { return CefString(path); }
  uint32 GetId() override { return id; }
  CefString GetURL() override { return CefString(); }
  CefString GetOriginalUrl() override { return CefString(); }
  CefString GetSuggestedFileName() override { return CefString(); }
  CefString GetContentDisposition() override { return CefString(); }
  CefString GetMimeType() override { return CefString(); }

  uint32 id = 7;
  bool inProgress = true, complete = false, canceled = false;
  int percent = 10;
  int64 speed = 0, total = 0, received = 0;
  std::u16string path = u"C:\\VIZuverirUrorezid\\a.zip";
  IMPLEMENT_REFCOUNTING(FakeDownload);
};

class RecordingCallback : public CefDownloadItemCallback, public CefBeforeDownloadCallback {
 public:
  void Cancel() override { calls.push_back("Cancel"); Check(); }
  void Pause() override { calls.push_back("Pause"); Check(); }
  void Resume() override { calls.push_back("Resume"); Check(); }
  void Continue(const CefString& path, bool dialog) override {
    continuedPath = path.ToString16();
    showDialog = dialog;
  }
  void Check();

  std::vector<std::string> calls;
  std::u16string continuedPath;
  bool showDialog = false;
  bool lockWasFree = true;
  IMPLEMENT_REFCOUNTING(RecordingCallback);
};

// A message-only window; Take() drains what was posted to it, in order.
class MessageSink {
 public:
  MessageSink();
  ~MessageSink();
  HWND hwnd() const { return hwnd_; }
  struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Posted> Take();

 private:
  HWND hwnd_ = nullptr;
};

}  // namespace downloadtest

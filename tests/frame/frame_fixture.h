// A main window in the test process over the real engine and the real skin,
// with pages served on 127.0.0.1.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frame/main_frame.h"
#include "http_server.h"

namespace frametest {

class FrameTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the thread's messages and the engine until done() or the timeout.
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 15000);
  void PumpFor(int ms);

  // A tab whose host is a plain child window and whose id no browser has.
  HWND AddFakeTab(int browserId);
  TabRecord* Tab(int index) const { return frame_->GetTabs()[index]; }
  int TabCount() const { return static_cast<int>(frame_->GetTabs().size()); }
  CStringW EditText() const;
  DuiLib::CControlUI* Find(LPCWSTR name) { return frame_->GetPaintManager().FindControl(name); }
  // Raises a toolkit notification on the window as its controls do.
  void Notify(LPCWSTR type, DuiLib::CControlUI* sender, WPARAM wParam = 0, LPARAM lParam = 0);

  static testsupport::HttpServer& Server();

  CWndMainFrame* frame_ = nullptr;
  HWND hwnd_ = nullptr;
  int quitCode_ = -1000;  // the code of a WM_QUIT the pump saw
};

}  // namespace frametest

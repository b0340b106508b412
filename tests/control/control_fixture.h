// A toolkit window standing in for the main window: it builds a skin that
// holds a "Cef" control, records the control's notifications and the window
// messages the control's client sends, and is MainWindowHandle meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Cef3/control/cef_common_ui.h"
#include "UIlib.h"

namespace controltest {

// Starts the engine for the whole binary (call before RUN_ALL_TESTS).
void AddEngineEnvironment();

struct Notice {
  std::string type;
  std::u16string text;  // "openlink", "titlechange", "addresschange"
  WPARAM wParam;
  LPARAM lParam;
};

struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string text;  // the favicon address
};

class HostWindow : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  // The "Cef" tag is made by `make` (a CCefCommonUI by default).
  using Factory = std::function<DuiLib::CControlUI*(DuiLib::CPaintManagerUI*)>;
  explicit HostWindow(const std::u16string& skin, Factory make = nullptr);
  ~HostWindow();

  // Creates and shows the window at (x, y) with the skin's size.
  void Open(int x = 0, int y = 0);
  void Destroy();

  // The control named "web", or null.
  CCefCommonUI* Cef();
  std::vector<std::string> NoticeTypes() const;
  int CountNotices(const std::string& type) const;
  const Notice* LastNotice(const std::string& type) const;
  int CountPosted(UINT message) const;

  void Notify(DuiLib::TNotifyUI& msg) override;

  DuiLib::CPaintManagerUI m_pm;
  std::vector<Notice> notices;
  std::vector<Posted> posted;
  int page_close_answer = 0;  // what WM_PAGE_CLOSE writes into the flag
  int page_closes = 0;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"ControlTestHost"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::u16string skin_;
  Factory make_;
};

// Pumps the thread's messages and GLib until done() or the timeout.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 10000);
void PumpFor(int ms);

// The colour (0xRRGGBB) a person sees at a client point of the window.
uint32_t ScreenPixel(HWND hwnd, int x, int y);
// Real pointer and keyboard input through XTest, at client points.
void MoveMouse(HWND hwnd, int x, int y);
void Click(HWND hwnd, int x, int y, int button = 1);
void PressButton(int button, bool down);
void TypeKey(const char* keysym, bool shift = false);
void HoldKey(const char* keysym, bool down);

// The colour at a point of the window painted into an image by the toolkit.
uint32_t PaintedPixel(DuiLib::CPaintManagerUI& pm, int width, int height, int x, int y);

}  // namespace controltest

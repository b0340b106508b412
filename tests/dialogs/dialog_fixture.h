// The dialogs in a window of the test process under Xvfb: real X input
// through XTest, the screen read back at chosen pixels.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <thread>

#include "UIlib.h"

namespace dialogtest {

struct Rgb {
  int r, g, b;
  bool IsWhite() const { return r > 245 && g > 245 && b > 245; }
};

// Input and screen reads on a connection of their own, so that they can run
// on a thread while the test's thread sits in a modal loop.
class Screen {
 public:
  Screen();
  ~Screen();
  bool WaitViewable(HWND hwnd, int timeout_ms = 5000);
  POINT ToRoot(HWND hwnd, POINT client);
  void Click(POINT root);
  void Move(POINT root);
  void AltF4(HWND hwnd);
  Rgb Pixel(POINT root);
  XWindowAttributes Geometry(HWND hwnd);

 private:
  Display* display_;
};

// The centre of a control, in its window's client coordinates.
POINT CenterOf(DuiLib::CControlUI* control);
// Lays a window's controls out now (one synchronous paint).
void LayOut(HWND hwnd);
// Runs the thread's messages and GTK for a while, or until done() holds.
bool Pump(int ms, const std::function<bool()>& done = nullptr);

class DialogTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs steps on a thread of its own (the test's thread may be modal).
  void Later(std::function<void(Screen&)> steps);

  std::thread worker_;
};

}  // namespace dialogtest

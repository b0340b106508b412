// F12, the page's key for the developer tools, pressed as a person presses
// it in the browser program: the key goes wherever the X focus is.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <thread>

#include "http_server.h"
#include "program_fixture.h"

namespace {

using namespace programtest;

const Rgb kTeal{0, 128, 128};

testsupport::HttpServer& Server() {
  static testsupport::HttpServer* server = [] {
    auto* s = new testsupport::HttpServer();
    s->Page("/start", ColorPage("Start", kTeal));
    return s;
  }();
  return *server;
}

class DevToolsKeyTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Install("[General]\nHome=" + Server().Url("/start") + "\n");
  }
  void PressF12() {
    KeyCode code = XKeysymToKeycode(display_, XK_F12);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }
  Window Focus() {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(display_, &f, &revert);
    return f;
  }
  // The window manager's part: the input focus to another application's
  // window, then back to the browser.
  void SwitchAwayAndBack() {
    // A person switches a while after start-up: focus changes within half a
    // second of the program's own focus request count as its echoes.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Window other = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 100, 100, 0, 0, 0);
    XMapRaised(display_, other);
    XSync(display_, False);
    ASSERT_TRUE(WaitFor([&] {
      XWindowAttributes a;
      return XGetWindowAttributes(display_, other, &a) && a.map_state == IsViewable;
    }));
    XSetInputFocus(display_, other, RevertToParent, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(WaitFor([&] { return Focus() == other; }));
    XSetInputFocus(display_, main_, RevertToParent, CurrentTime);
    XSync(display_, False);
    ASSERT_TRUE(WaitFor([&] { return Focus() == main_; }));
    XDestroyWindow(display_, other);
    XSync(display_, False);
  }
};

TEST_F(DevToolsKeyTest, F12OpensTheDeveloperToolsWhileThePageHasTheFocus) {
  struct Case {
    const char* what;
    std::function<void()> before;
  } cases[] = {
      {"fresh start", [] {}},
      {"after switching to another window and back", [this] { SwitchAwayAndBack(); }},
      {"after a click on the toolbar and one in the page",
       [this] {
         Click(700, kToolY - 17);  // the toolbar's edge, no button
         Click(kPageX, kPageY);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch(Server().Url("/start"));
    ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kTeal)) << Pixel(kPageX, kPageY);
    c.before();
    PressF12();
    EXPECT_TRUE(WaitFor([&] { return FindWindowNamed("调试窗口") != 0; }, 8000)) << "developer tools open";
    TearDown();
    SetUp();
  }
}

}  // namespace

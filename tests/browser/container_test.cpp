// The container keeps every browser host window on its own rectangle.
#include <gtest/gtest.h>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/cef_container_ui.h"

namespace {

class ContainerTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"ContainerTestWindow";
    RegisterClassExW(&wc);
    main_ = CreateWindowExW(0, u"ContainerTestWindow", u"main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(main_, nullptr);
  }
  // Empties the shared list under its lock so no handle of a destroyed window stays behind.
  // Destroying the parent also destroys its child windows.
  void TearDown() override {
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    BrowserHostWindows.clear();
    DestroyWindow(main_);
  }
  // Starts as a 5 by 5 window at (x, x), away from the target rectangle, so only a real move can
  // satisfy the test.
  HWND Child(int x) {
    return CreateWindowExW(0, u"ContainerTestWindow", nullptr, WS_CHILD | WS_VISIBLE, x, x, 5, 5, main_, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }
  HWND main_ = nullptr;
};

TEST_F(ContainerTest, PaintPlacesEveryHostOnTheContainersRectangle) {
  CCefContainerUI container;
  RECT pos = {12, 34, 512, 434};
  container.SetPos(pos, false);
  RECT paint = {0, 0, 1, 1};  // the paint rectangle does not matter
  container.DoPaint(nullptr, paint);  // no host: nothing happens

  HWND hosts[] = {Child(1), Child(2), Child(3)};
  {
    // Held just for the insertion and released before painting, since a std::mutex cannot be
    // locked twice by one thread.
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    for (HWND h : hosts) BrowserHostWindows.push_back(h);
  }
  container.DoPaint(nullptr, paint);
  for (HWND h : hosts) {
    RECT rc;
    ASSERT_TRUE(GetWindowRect(h, &rc));
    // GetWindowRect answers in screen coordinates, so the parent's client origin is subtracted.
    // The hosts should sit at (12, 34) and measure 500 by 400.
    POINT origin = {0, 0};
    ClientToScreen(main_, &origin);
    EXPECT_EQ(rc.left - origin.x, pos.left);
    EXPECT_EQ(rc.top - origin.y, pos.top);
    EXPECT_EQ(rc.right - rc.left, pos.right - pos.left);
    EXPECT_EQ(rc.bottom - rc.top, pos.bottom - pos.top);
  }
}

}  // namespace

/*
 * Hosts browser controls in a real window and drives them with X input events for the control
 * tests. HostWindow builds its content from a skin while the window is being created, then records
 * the controls' notifications and some window messages in lists that the tests query. The pump
 * functions run window messages and engine work on the calling thread, so a test pumps between an
 * action and its check. Input goes through XTest in screen coordinates, and colours are read back
 * from the screen or from a painting into a memory bitmap.
 */
#include "control_fixture.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>

#include "Cef3/browser/browser_messages.h"
#include "Cef3/browser/client_app.h"
#include "include/cef_app.h"
#include "win32/gdi_bridge.h"
#include "win32/gtk_bridge.h"
#include "click_spacing.h"

using namespace DuiLib;

namespace controltest {

namespace {

// As a global environment this brings the engine up once before the first test and shuts it down
// after the last, so the tests share one engine.
class Engine : public testing::Environment {
 public:
  void SetUp() override {
    CefMainArgs args(GetModuleHandleW(nullptr));
    CefSettings settings;
    settings.multi_threaded_message_loop = 1;
    settings.windowless_rendering_enabled = 1;
    CefString(&settings.web_extension_dir) = BROWSER_WEBEXT_DIR;
    ASSERT_TRUE(CefInitialize(args, settings, new ClientAppBrowser(), nullptr));
  }
  void TearDown() override { CefShutdown(); }
};

// Supplies the control for the "Cef" tag while a skin is being built; null for other tags means
// that nothing is supplied here. A test's factory can replace the default control.
class Tags : public IDialogBuilderCallback {
 public:
  explicit Tags(const HostWindow::Factory& make) : make_(make) {}
  CControlUI* CreateControl(LPCTSTR tag, CPaintManagerUI* pm) override {
    if (std::u16string(tag) != u"Cef") return nullptr;
    return make_ ? make_(pm) : new CCefCommonUI(pm);
  }

 private:
  // A reference to the host's factory, so this object must not outlive the HostWindow. It lives on
  // the stack during WM_CREATE.
  const HostWindow::Factory& make_;
};

Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

POINT ToScreen(HWND hwnd, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(hwnd, &p);
  return p;
}

}  // namespace

// GoogleTest takes ownership of the environment and deletes it. Call this before RUN_ALL_TESTS.
void AddEngineEnvironment() { testing::AddGlobalTestEnvironment(new Engine); }

HostWindow::HostWindow(const std::u16string& skin, Factory make) : skin_(skin), make_(std::move(make)) {}

HostWindow::~HostWindow() { Destroy(); }

void HostWindow::Open(int x, int y) {
  // Created with size 0 because the real size stands in the skin, which is loaded by WM_CREATE
  // during this call. GetInitSize is therefore asked afterwards.
  Create(nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, x, y, 0, 0);
  SIZE sz = m_pm.GetInitSize();
  ::MoveWindow(GetHWND(), x, y, sz.cx, sz.cy, TRUE);
  ::ShowWindow(GetHWND(), SW_SHOWNORMAL);
  MainWindowHandle = GetHWND();
}

void HostWindow::Destroy() {
  if (GetHWND() && IsWindow(GetHWND())) DestroyWindow(GetHWND());
  if (MainWindowHandle == GetHWND()) MainWindowHandle = nullptr;
}

// Null if the skin has no control named "web" or if that control is of another class.
CCefCommonUI* HostWindow::Cef() { return dynamic_cast<CCefCommonUI*>(m_pm.FindControl(u"web")); }

std::vector<std::string> HostWindow::NoticeTypes() const {
  std::vector<std::string> types;
  for (const Notice& n : notices) types.push_back(n.type);
  return types;
}

int HostWindow::CountNotices(const std::string& type) const {
  int n = 0;
  for (const Notice& x : notices) n += x.type == type;
  return n;
}

// Searches from the end, and answers null if there is none. The pointer leads into notices, so do
// not keep it while pumping: a new notice can move the elements.
const Notice* HostWindow::LastNotice(const std::string& type) const {
  for (auto it = notices.rbegin(); it != notices.rend(); ++it)
    if (it->type == type) return &*it;
  return nullptr;
}

int HostWindow::CountPosted(UINT message) const {
  int n = 0;
  for (const Posted& p : posted) n += p.message == message;
  return n;
}

void HostWindow::Notify(TNotifyUI& msg) {
  // Only what the browser controls raise; the toolkit's own go by.
  if (!dynamic_cast<CCefBaseUI*>(msg.pSender)) return;
  Notice n;
  n.type = CefString(msg.sType.GetData()).ToString();
  n.wParam = msg.wParam;
  n.lParam = msg.lParam;
  // The text is read out during the call, so a test can look at it later without following wParam.
  // For title and address changes lParam gives the length in UTF-16 units.
  if (n.type == "openlink") n.text = reinterpret_cast<CefString*>(msg.wParam)->ToString16();
  if (n.type == "titlechange" || n.type == "addresschange")
    n.text = std::u16string(reinterpret_cast<const char16_t*>(msg.wParam), (size_t)msg.lParam);
  notices.push_back(n);
}

LRESULT HostWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      m_pm.Init(GetHWND());
      Tags tags(make_);
      CDialogBuilder builder;
      CControlUI* root = builder.Create(skin_.c_str(), nullptr, &tags, &m_pm, nullptr);
      if (root) m_pm.AttachDialog(root);
      // Registered after the dialog is attached, so notifications raised while the skin is being
      // built do not reach the lists.
      m_pm.AddNotifier(this);
      return 0;
    }
    case WM_PAGE_CLOSE:
      ++page_closes;
      // lParam may carry the address of an int for the answer; with 0 the close is counted and
      // nothing is written.
      if (lParam) *reinterpret_cast<int*>(lParam) = page_close_answer;
      return 0;
    case WM_BROWSER_LOADSTART:
    case WM_BROWSER_LOADEND:
      posted.push_back({msg, wParam, lParam, {}});
      return 0;
    case WM_BROWSER_FAVICON: {
      char* block = reinterpret_cast<char*>(wParam);
      // The receiver has to free the block, so the record is made first and holds 0 in place of
      // the pointer.
      posted.push_back({msg, 0, lParam, block});
      free(block);
      return 0;
    }
  }
  LRESULT res = 0;
  // The paint manager gets the message first, and its result is final if it handled it.
  if (m_pm.MessageHandler(msg, wParam, lParam, res)) return res;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

// done is tested before any pumping, so a condition that already holds returns true at once. Each
// round empties the message queue, lets the engine work and sleeps for a millisecond to spare the
// processor. The deadline is checked between rounds, so a slow message can overrun it.
bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // True means the paint manager consumed the message, which must then not be dispatched
      // again.
      if (!CPaintManagerUI::TranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    CefDoMessageLoopWork();
    usleep(1000);
  }
  return true;
}

void PumpFor(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The condition is the passing of time itself; the extra second keeps the timeout from ending
  // the wait first.
  PumpUntil([&] { return std::chrono::steady_clock::now() > end; }, ms + 1000);
}

uint32_t ScreenPixel(HWND hwnd, int x, int y) {
  POINT p = ToScreen(hwnd, x, y);
  Display* d = XDisplay();
  XImage* img = XGetImage(d, DefaultRootWindow(d), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
  // Colours are masked to 24 bits, so this value cannot be mistaken for one.
  if (!img) return 0xFFFFFFFF;
  unsigned long px = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return (uint32_t)(px & 0xFFFFFF);
}

void MoveMouse(HWND hwnd, int x, int y) {
  POINT p = ToScreen(hwnd, x, y);
  Display* d = XDisplay();
  XTestFakeMotionEvent(d, -1, p.x, p.y, 0);
  // No reply is awaited, so without the flush the event could stay in Xlib's buffer.
  XFlush(d);
}

void PressButton(int button, bool down) {
  Display* d = XDisplay();
  XTestFakeButtonEvent(d, button, down ? True : False, 0);
  XFlush(d);
}

// Pumps after the move and after the press so that they can be handled in turn. The release is
// sent without pumping, so the caller must pump before checking the effect of the click.
void Click(HWND hwnd, int x, int y, int button) {
  MoveMouse(hwnd, x, y);
  PumpFor(30);
  POINT p = ToScreen(hwnd, x, y);
  testsupport::SpaceSingleClick(p.x, p.y);
  PressButton(button, true);
  PumpFor(30);
  PressButton(button, false);
}

void TypeKey(const char* keysym, bool shift) {
  Display* d = XDisplay();
  KeyCode shiftCode = XKeysymToKeycode(d, XStringToKeysym("Shift_L"));
  KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym));
  // One event at a time, as a person types: each key message is handled
  // while the keyboard is still in the state it came with.
  auto send = [&](KeyCode c, bool down) {
    XTestFakeKeyEvent(d, c, down ? True : False, 0);
    XFlush(d);
    PumpFor(40);
  };
  if (shift) send(shiftCode, true);
  send(code, true);
  send(code, false);
  if (shift) send(shiftCode, false);
}

// Does not pump, and leaves the key down until a second call with down set to false.
void HoldKey(const char* keysym, bool down) {
  Display* d = XDisplay();
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(keysym)), down ? True : False, 0);
  XFlush(d);
}

uint32_t PaintedPixel(CPaintManagerUI& pm, int width, int height, int x, int y) {
  HDC mem = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  // A negative height stores the top row first, so row y starts at y times the stride. With a
  // width of 100 and a stride of 400, pixel (3, 2) is at byte 812.
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT rc = {0, 0, width, height};
  pm.PaintTo(mem, rc);
  // The bitmap must be out of the device context before it is deleted, and its pixel must be read
  // before that too.
  SelectObject(mem, old);
  cairo_surface_t* s = Win32GetBitmapSurface(bmp);
  cairo_surface_flush(s);
  uint32_t px = *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                   y * cairo_image_surface_get_stride(s) + x * 4);
  DeleteObject(bmp);
  DeleteDC(mem);
  return px & 0xFFFFFF;
}

}  // namespace controltest

// A window with two edits and a button, built from a skin string, and a
// fixture that drives it with real X input through xdotool.
#pragma once

#include <gtest/gtest.h>

#include <UIlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dui_support.h"

namespace edittest {

using namespace DuiLib;

using duitest::PumpFor;
using duitest::PumpUntil;

// Runs xdotool and then pumps for 80 ms, because the input arrives through the X server and is
// handled only while messages are pumped. A failed ASSERT here returns from this helper alone; the
// calling test goes on.
inline void Xdo(const std::string& args) {
  std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
  PumpFor(80);
}

// Keeps the sender by name instead of by pointer, so a note stays readable after its control is
// gone.
struct Note {
  std::u16string type, sender;
  WPARAM wParam;
};

class Host : public CWindowWnd, public INotifyUI {
 public:
  // factory: the skin builder's callback for the controls, or none.
  explicit Host(IDialogBuilderCallback* factory = nullptr) : factory_(factory) {}
  LPCTSTR GetWindowClassName() const override { return u"EditTestHost"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The controls are built while Create is still running, so FindControl works as soon as it
    // returns.
    if (msg == WM_CREATE) {
      pm.Init(m_hWnd);
      CDialogBuilder builder;
      pm.AttachDialog(builder.Create(
          u"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\" childpadding=\"10\">"
          u"<Edit name=\"edit\" text=\"hello\" height=\"32\" bkcolor=\"#FFFFFFFF\"/>"
          u"<Edit name=\"off\" text=\"fixed\" height=\"32\" enabled=\"false\"/>"
          u"<Button name=\"other\" text=\"Other\" height=\"32\" bkcolor=\"#FFDDDDDD\"/>"
          u"<Control/>"
          u"</VerticalLayout></Window>",
          nullptr, factory_, &pm));
      pm.AddNotifier(this);
      return 0;
    }
    LRESULT lRes = 0;
    // The paint manager sees each message first; what it leaves unhandled goes to the window's
    // default handling.
    if (pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
  void Notify(TNotifyUI& msg) override {
    notes.push_back({msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : std::u16string(), msg.wParam});
  }
  int Count(const std::u16string& type, const std::u16string& sender) const {
    int n = 0;
    for (auto& x : notes)
      if (x.type == type && x.sender == sender) ++n;
    return n;
  }

  CPaintManagerUI pm;
  std::vector<Note> notes;

 private:
  IDialogBuilderCallback* factory_;
};

class EditFixture : public ::testing::Test {
 protected:
  explicit EditFixture(IDialogBuilderCallback* factory = nullptr) : host(factory) {}
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_NE(nullptr, host.Create(nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 60, 60, 320, 200));
    PumpFor(150);
    edit = static_cast<CEditUI*>(host.pm.FindControl(u"edit"));
    ASSERT_NE(nullptr, edit);
  }
  // Runs even when SetUp skipped or failed, hence the checks for a display and a live window.
  void TearDown() override {
    if (getenv("DISPLAY")) Xdo("mousemove 1279 1023");  // the pointer rests on nothing the next test shows
    if (::IsWindow(host.GetHWND())) ::DestroyWindow(host.GetHWND());
    PumpFor(20);
  }

  POINT ScreenCentre(const char16_t* name) {
    // GetPos is relative to the window. With the window at 60,60, the first edit spans 10 to 310
    // by 10 to 42, so its centre 160,26 becomes 220,86 on the screen.
    RECT rc = host.pm.FindControl(name)->GetPos();
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::ClientToScreen(host.GetHWND(), &pt);
    return pt;
  }
  void Click(const char16_t* name) {
    POINT pt = ScreenCentre(name);
    Xdo("mousemove " + std::to_string(pt.x) + " " + std::to_string(pt.y));
    Xdo("click 1");
  }
  // Empty both for an empty edit and when no native window exists; text beyond 255 characters is
  // cut.
  std::u16string NativeText() {
    HWND h = edit->GetNativeWindow();
    WCHAR buf[256] = {};
    if (h) ::GetWindowTextW(h, buf, 256);
    return buf;
  }
  // Start and end of the selection, equal when there is only a caret. The edit must have its
  // native window open.
  std::pair<DWORD, DWORD> NativeSel() {
    DWORD s = 0, e = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
    return {s, e};
  }

  Host host;
  CEditUI* edit = nullptr;
};

}  // namespace edittest

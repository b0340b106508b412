// The browser's edit notifications, which every edit of the program raises:
// presses, the native edit's focus and keys, under real X input.
#include <gtest/gtest.h>

#include <UIlib.h>
#include <gtk/gtk.h>
#include <win32/gtk_bridge.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dui_support.h"
#include "frame/skin_factory.h"

using namespace DuiLib;

namespace {

using duitest::PumpFor;
using duitest::PumpUntil;

void Xdo(const std::string& args) {
  std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
  PumpFor(80);
}

struct Note {
  std::u16string type, sender;
  WPARAM wParam;
};

class Host : public CWindowWnd, public INotifyUI {
 public:
  LPCTSTR GetWindowClassName() const override { return u"AddressEditTestHost"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      pm.Init(m_hWnd);
      // Built as the main window's skin is, with the browser's factory.
      CDialogBuilder builder;
      CDialogBuilderCallbackEx factory;
      pm.AttachDialog(builder.Create(
          u"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\" childpadding=\"10\">"
          u"<Edit name=\"edit\" text=\"hello\" height=\"32\" bkcolor=\"#FFFFFFFF\"/>"
          u"<Edit name=\"off\" text=\"fixed\" height=\"32\" enabled=\"false\"/>"
          u"<Button name=\"other\" text=\"Other\" height=\"32\" bkcolor=\"#FFDDDDDD\"/>"
          u"<Control/>"
          u"</VerticalLayout></Window>",
          nullptr, &factory, &pm));
      pm.AddNotifier(this);
      return 0;
    }
    LRESULT lRes = 0;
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
};

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_NE(nullptr, host.Create(nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 60, 60, 320, 200));
    PumpFor(150);
    edit = static_cast<CEditUI*>(host.pm.FindControl(u"edit"));
    ASSERT_NE(nullptr, edit);
  }
  void TearDown() override {
    if (getenv("DISPLAY")) Xdo("mousemove 1279 1023");  // the pointer rests on nothing the next test shows
    if (::IsWindow(host.GetHWND())) ::DestroyWindow(host.GetHWND());
    PumpFor(20);
  }

  POINT ScreenCentre(const char16_t* name) {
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
  std::u16string NativeText() {
    HWND h = edit->GetNativeWindow();
    WCHAR buf[256] = {};
    if (h) ::GetWindowTextW(h, buf, 256);
    return buf;
  }
  std::pair<DWORD, DWORD> NativeSel() {
    DWORD s = 0, e = 0;
    ::SendMessageW(edit->GetNativeWindow(), EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
    return {s, e};
  }

  Host host;
  CEditUI* edit = nullptr;
};

}  // namespace

TEST(EditKeys, MapFollowsTheAddressBarTable) {
  struct Case {
    WPARAM vk;
    const char16_t* notify;
    WPARAM wParam;
    bool passOn;
  } cases[] = {
      {VK_RETURN, u"return", 0, false},          {VK_ESCAPE, u"HideAddressList", 0, false},
      {VK_UP, u"Select2List", 2, false},         {VK_DOWN, u"Select2List", 1, false},
      {VK_END, nullptr, 0, true},                {VK_HOME, nullptr, 0, true},
      {VK_LEFT, nullptr, 0, true},               {VK_RIGHT, nullptr, 0, true},
      {VK_DELETE, nullptr, 0, true},             {'A', u"ShowAddressList", 0, false},
      {VK_BACK, u"ShowAddressList", 0, false},   {VK_F5, u"ShowAddressList", 0, false},
      {VK_TAB, u"ShowAddressList", 0, false},    {VK_NEXT, u"ShowAddressList", 0, false},
  };
  for (const Case& c : cases) {
    TEditKeyAction a = CEditWnd::MapKey(c.vk);
    if (c.notify == nullptr)
      EXPECT_EQ(nullptr, a.pstrNotify) << c.vk;
    else
      EXPECT_EQ(std::u16string(c.notify), std::u16string(a.pstrNotify ? a.pstrNotify : u"")) << c.vk;
    EXPECT_EQ(c.wParam, a.wParam) << c.vk;
    EXPECT_EQ(c.passOn, a.bPassOn) << c.vk;
  }
}

TEST_F(EditTest, KeyDownsRaiseTheirNotificationsThroughTheNativeEdit) {
  host.pm.SetFocus(edit);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  HWND native = edit->GetNativeWindow();
  struct Case {
    WPARAM vk;
    const char16_t* notify;  // null: none
    WPARAM wParam;
  } cases[] = {
      {VK_RETURN, u"return", 0}, {VK_ESCAPE, u"HideAddressList", 0}, {VK_UP, u"Select2List", 2},
      {VK_DOWN, u"Select2List", 1}, {VK_HOME, nullptr, 0}, {VK_DELETE, nullptr, 0}, {'Q', u"ShowAddressList", 0},
  };
  for (const Case& c : cases) {
    host.notes.clear();
    ::SendMessageW(native, WM_KEYDOWN, c.vk, 0);
    std::vector<Note> fromEdit;
    for (auto& n : host.notes)
      if (n.sender == u"edit") fromEdit.push_back(n);
    if (c.notify == nullptr) {
      EXPECT_TRUE(fromEdit.empty()) << c.vk;
    } else {
      ASSERT_EQ(1u, fromEdit.size()) << c.vk;
      EXPECT_EQ(std::u16string(c.notify), fromEdit[0].type);
      EXPECT_EQ(c.wParam, fromEdit[0].wParam);
    }
  }
  EXPECT_EQ(u"hello", edit->GetText().str());
}

TEST_F(EditTest, ClickOpensNativeEditSelectsAllAndTypingReplacesIt) {
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  PumpFor(100);
  // Once for the native edit's focus, once for the press that selects.
  EXPECT_EQ(2, host.Count(u"ShowAddressList", u"edit"));
  EXPECT_EQ(1, host.Count(u"setfocus", u"edit"));
  EXPECT_EQ((std::pair<DWORD, DWORD>{0, 5}), NativeSel());

  host.notes.clear();
  Xdo("type --delay 30 ab");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"ab"; })) << win32::Utf16ToUtf8(edit->GetText().str());
  EXPECT_EQ(u"ab", NativeText());
  EXPECT_GE(host.Count(u"textchanged", u"edit"), 1);
  EXPECT_EQ(2, host.Count(u"ShowAddressList", u"edit"));

  // Home, End, Left, Right and Delete edit as usual, with Shift too.
  struct Step {
    const char* keys;
    const char16_t* text;
  } steps[] = {
      {"Home x", u"xab"},
      {"End BackSpace", u"xa"},
      {"Left Delete", u"x"},
      {"End shift+Home y", u"y"},
      {"Right z", u"yz"},
  };
  for (const Step& s : steps) {
    Xdo(std::string("key --delay 30 ") + s.keys);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == s.text; }))
        << s.keys << ": " << win32::Utf16ToUtf8(edit->GetText().str());
  }

  // Enter, Up, Down and Esc notify and leave the text alone.
  host.notes.clear();
  Xdo("key --delay 30 Return Up Down Escape");
  PumpFor(100);
  EXPECT_EQ(1, host.Count(u"return", u"edit"));
  EXPECT_EQ(2, host.Count(u"Select2List", u"edit"));
  EXPECT_EQ(1, host.Count(u"HideAddressList", u"edit"));
  EXPECT_EQ(u"yz", edit->GetText().str());
  EXPECT_NE(nullptr, edit->GetNativeWindow());
}

TEST_F(EditTest, LeavingTheEditClosesItsNativeWindowAndKeepsTheText) {
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  Xdo("type --delay 30 new");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"new"; }));
  host.notes.clear();
  Click(u"other");
  EXPECT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() == nullptr; }));
  EXPECT_EQ(1, host.Count(u"HideAddressList", u"edit"));
  EXPECT_EQ(1, host.Count(u"killfocus", u"edit"));
  EXPECT_EQ(u"new", edit->GetText().str());

  // A later press opens a fresh native window with the kept text.
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  EXPECT_EQ(u"new", NativeText());
}

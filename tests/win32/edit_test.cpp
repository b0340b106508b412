// The Edit class under Xvfb: text, selection, limits, keys through a
// subclass first, and the notifications its parent gets.
#include <gtest/gtest.h>

#include <string>

#include "gui_support.h"

using namespace guitest;

namespace {

// Drives a real Edit control with XTest key events and direct messages, then checks its text,
// selection and notifications. The fixture builds a popup parent with one edit child and puts
// EditSubclass in front of the control's own procedure. Both procedures append to the fixture's
// log through the global seen pointer, so a test clears the log, acts and reads back what arrived.
// Keys travel through the X server and must be waited for with PumpUntil, while the effect of a
// sent message can be checked at once.
std::vector<Seen>* seen = nullptr;
WNDPROC edit_proc = nullptr;
bool swallow_return = true;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (seen && msg == WM_COMMAND) seen->push_back({hwnd, msg, wParam, lParam});
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Logs before it decides to swallow, so a swallowed Return still shows up in the log, where the
// key test waits for it.
LRESULT CALLBACK EditSubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (seen && (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_SETFOCUS || msg == WM_KILLFOCUS))
    seen->push_back({hwnd, msg, wParam, lParam});
  if (swallow_return && msg == WM_KEYDOWN && wParam == VK_RETURN) return 0;
  return CallWindowProcW(edit_proc, hwnd, msg, wParam, lParam);
}

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Win32Initialize());
    ASSERT_TRUE(RegisterTestClass(u"EditTestParent", ParentProc));
    seen = &log;
    parent = CreateWindowExW(0, u"EditTestParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 400, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // For a child window the menu argument is the control id. Notified expects this 77 in the low
    // word of WM_COMMAND's wParam.
    edit = CreateWindowExW(0, u"Edit", u"start", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 20, 30, 300, 28, parent,
                           (HMENU)(uintptr_t)77, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    edit_proc = (WNDPROC)SetWindowLongPtrW(edit, GWLP_WNDPROC, (LONG_PTR)EditSubclass);
    ASSERT_NE(edit_proc, nullptr);
    PumpFor(50);
  }
  // Destroying the parent takes the edit with it. seen is cleared last because the destroy and the
  // pump can still deliver messages, and the log they go to is alive until the fixture object
  // dies.
  void TearDown() override {
    DestroyWindow(parent);
    PumpFor(20);
    seen = nullptr;
  }
  std::u16string Text() {
    WCHAR buf[256];
    int n = GetWindowTextW(edit, buf, 256);
    return std::u16string(buf, n);
  }
  bool Notified(WORD code) {
    for (auto& s : log)
      if (s.msg == WM_COMMAND && HIWORD(s.wParam) == code && LOWORD(s.wParam) == 77 && (HWND)s.lParam == edit)
        return true;
    return false;
  }
  void Type(KeySym k) {
    Key(k, true);
    Key(k, false);
  }
  std::vector<Seen> log;
  HWND parent = nullptr, edit = nullptr;
};

TEST_F(EditTest, TextRoundTripsInUtf16AndSetTextNotifies) {
  EXPECT_EQ(Text(), u"start");
  log.clear();
  const char16_t* text = u"网页 \U0001F600 ok";
  ASSERT_TRUE(SetWindowTextW(edit, text));
  EXPECT_EQ(Text(), text);
  EXPECT_EQ(GetWindowTextLengthW(edit), (int)std::u16string(text).size());
  EXPECT_TRUE(Notified(EN_CHANGE));
  EXPECT_TRUE(Notified(EN_UPDATE));
  WCHAR small[4];
  // Four units hold three of text and the terminator. The cut falls right before the emoji, so no
  // surrogate pair is split.
  EXPECT_EQ(GetWindowTextW(edit, small, 4), 3) << "truncated to the buffer, terminated";
  EXPECT_EQ(std::u16string(small), u"网页 ");
}

TEST_F(EditTest, SelectionIsInUtf16Units) {
  SetWindowTextW(edit, u"a\U0001F600bc");  // the emoji takes two units
  // The units are a=0, emoji=1 and 2, b=3, c=4, so 3 to 5 selects "bc". Counted in code points the
  // text would end at 4.
  SendMessageW(edit, EM_SETSEL, 3, 5);
  DWORD s = 0, e = 0;
  SendMessageW(edit, EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
  EXPECT_EQ(s, 3u);
  EXPECT_EQ(e, 5u);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  LRESULT r = SendMessageW(edit, EM_GETSEL, 0, 0);
  EXPECT_EQ(LOWORD(r), 0);
  EXPECT_EQ(HIWORD(r), 5);
  SendMessageW(edit, EM_REPLACESEL, TRUE, (LPARAM)u"xy");
  EXPECT_EQ(Text(), u"xy");
}

TEST_F(EditTest, KeysGoThroughTheSubclassFirstAndFocusIsNotified) {
  MoveMouse(150, 140);
  log.clear();
  SetFocus(edit);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(Notified(EN_SETFOCUS));
  // GetFocus answers at once, but the GTK widget may get its focus later; keys typed before that
  // could miss the entry.
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_has_focus(Win32GetWidget(edit)); }));
  SendMessageW(edit, EM_SETSEL, 0, -1);
  log.clear();
  Type(XK_h);
  Type(XK_i);
  ASSERT_TRUE(PumpUntil([&] { return Text() == u"hi"; })) << "typed text replaces the selection";
  EXPECT_TRUE(Notified(EN_CHANGE));
  // The subclass saw each key down before its character.
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (auto& s : log)
    if (s.hwnd == edit && (s.msg == WM_KEYDOWN || s.msg == WM_CHAR)) keys.push_back({s.msg, s.wParam});
  // WM_KEYDOWN carries the virtual key, which for a letter is its capital, while WM_CHAR carries
  // the character typed.
  std::vector<std::pair<UINT, WPARAM>> want = {{WM_KEYDOWN, 'H'}, {WM_CHAR, 'h'}, {WM_KEYDOWN, 'I'}, {WM_CHAR, 'i'}};
  EXPECT_EQ(keys, want);
  // A swallowed Return never reaches the entry: no "activate".
  bool activated = false;
  gulong id = g_signal_connect_swapped(Win32GetWidget(edit), "activate", G_CALLBACK(+[](bool* a) { *a = true; }),
                                       &activated);
  log.clear();
  Type(XK_Return);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& s : log)
      if (s.msg == WM_KEYDOWN && s.wParam == VK_RETURN) return true;
    return false;
  }));
  // Proving that something does not happen needs time: a late "activate" or WM_CHAR gets 30 ms to
  // show up.
  PumpFor(30);
  EXPECT_FALSE(activated);
  for (auto& s : log) EXPECT_NE(s.msg, (UINT)WM_CHAR) << "no character for a swallowed key";
  swallow_return = false;
  Type(XK_Return);
  ASSERT_TRUE(PumpUntil([&] { return activated; }));
  swallow_return = true;
  // The handler writes to the local variable activated, so it must be disconnected before the test
  // returns.
  g_signal_handler_disconnect(Win32GetWidget(edit), id);
  // Focus back to the parent: the edit is told, and its parent too.
  log.clear();
  SetFocus(parent);
  EXPECT_TRUE(Notified(EN_KILLFOCUS));
  bool killed = false;
  for (auto& s : log) killed = killed || (s.hwnd == edit && s.msg == WM_KILLFOCUS && (HWND)s.wParam == parent);
  EXPECT_TRUE(killed);
}

TEST_F(EditTest, LimitAndReadOnlyStopTyping) {
  MoveMouse(150, 140);
  SetWindowTextW(edit, u"");
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  SetFocus(edit);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_has_focus(Win32GetWidget(edit)); }));
  for (KeySym k : {XK_a, XK_b, XK_c, XK_d}) Type(k);
  ASSERT_TRUE(PumpUntil([&] { return Text() == u"abc"; }));
  PumpFor(30);
  EXPECT_EQ(Text(), u"abc");
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  Type(XK_BackSpace);
  PumpFor(50);
  EXPECT_EQ(Text(), u"abc");
  SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  Type(XK_BackSpace);
  ASSERT_TRUE(PumpUntil([&] { return Text() == u"ab"; }));
}

TEST_F(EditTest, SentCharactersAreTyped) {
  SetWindowTextW(edit, u"");
  for (char16_t c : std::u16string(u"ok网")) SendMessageW(edit, WM_CHAR, c, 0);
  // Character 8 is a backspace. It removes the last character typed, which leaves "ok".
  SendMessageW(edit, WM_CHAR, 8, 0);
  EXPECT_EQ(Text(), u"ok");
}

}  // namespace

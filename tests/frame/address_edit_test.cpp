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
#include "edit_fixture.h"
#include "frame/skin_factory.h"

using namespace DuiLib;

namespace {

using namespace edittest;

// Built as the main window's skin is, with the browser's factory.
class EditTest : public EditFixture {
 protected:
  // The base is constructed before factory_ and destroyed after it, so the fixture may only keep
  // this pointer in its constructor and must not use it in its destructor.
  EditTest() : EditFixture(&factory_) {}
  CDialogBuilderCallbackEx factory_;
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
    // The mapping is static and needs no window, so the whole table can be checked without a
    // display. The entries show the rule: keys that move or delete are passed on without a
    // notification, and the other keys listed notify and are not passed on.
    TEditKeyAction a = CEditWnd::MapKey(c.vk);
    // A null notification is compared as a pointer, since a string cannot be built from null. In
    // the other branch an unexpected null becomes an empty string, so it is reported as a mismatch
    // and does not crash.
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
  // The native edit exists only while the control is being edited, so its handle is fetched after
  // focus has created it.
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
    // Other controls may notify too; only what the edit itself sent is counted.
    std::vector<Note> fromEdit;
    for (auto& n : host.notes)
      if (n.sender == u"edit") fromEdit.push_back(n);
    if (c.notify == nullptr) {
      EXPECT_TRUE(fromEdit.empty()) << c.vk;
    } else {
      // An assertion, not an expectation, because the next lines index the first element.
      ASSERT_EQ(1u, fromEdit.size()) << c.vk;
      EXPECT_EQ(std::u16string(c.notify), fromEdit[0].type);
      EXPECT_EQ(c.wParam, fromEdit[0].wParam);
    }
  }
  // Only key-downs were sent. Characters arrive with WM_CHAR, so 'Q' notifies without being typed.
  EXPECT_EQ(u"hello", edit->GetText().str());
}

TEST_F(EditTest, ClickOpensNativeEditSelectsAllAndTypingReplacesIt) {
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  PumpFor(100);
  // Once for the native edit's focus, once for the press that selects.
  EXPECT_EQ(2, host.Count(u"ShowAddressList", u"edit"));
  EXPECT_EQ(1, host.Count(u"setfocus", u"edit"));
  // The selection runs from 0 to 5, all of "hello", which is why the typing below replaces it.
  EXPECT_EQ((std::pair<DWORD, DWORD>{0, 5}), NativeSel());

  host.notes.clear();
  Xdo("type --delay 30 ab");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"ab"; })) << win32::Utf16ToUtf8(edit->GetText().str());
  EXPECT_EQ(u"ab", NativeText());
  EXPECT_GE(host.Count(u"textchanged", u"edit"), 1);
  // The notes were cleared before typing, so these two are new: one for each of the keys a and b.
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
  // Each step starts from the text and caret the last one left. "ab" becomes "xab", then "xa";
  // Left puts the caret before the a, and Delete leaves "x". Shift+Home selects that x, so y
  // replaces it, and z then follows at the end.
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
  // One for Up and one for Down.
  EXPECT_EQ(2, host.Count(u"Select2List", u"edit"));
  EXPECT_EQ(1, host.Count(u"HideAddressList", u"edit"));
  EXPECT_EQ(u"yz", edit->GetText().str());
  // Neither Return nor Escape ends the editing by itself.
  EXPECT_NE(nullptr, edit->GetNativeWindow());
}

TEST_F(EditTest, LeavingTheEditClosesItsNativeWindowAndKeepsTheText) {
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  Xdo("type --delay 30 new");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"new"; }));
  // Cleared so that the counts below cover only the leaving, not the click and the typing.
  host.notes.clear();
  // Pressing another control takes the focus from the edit, and that is what closes its native
  // window.
  Click(u"other");
  EXPECT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() == nullptr; }));
  EXPECT_EQ(1, host.Count(u"HideAddressList", u"edit"));
  EXPECT_EQ(1, host.Count(u"killfocus", u"edit"));
  EXPECT_EQ(u"new", edit->GetText().str());

  // A later press opens a fresh native window with the kept text.
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  // The text lives in the control, not in the native window, so the new window is filled from
  // there.
  EXPECT_EQ(u"new", NativeText());
}

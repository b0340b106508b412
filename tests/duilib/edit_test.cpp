// The edit: its native edit window's life, the toolkit's key handling
// (Enter raises "return", every other key goes on to the native edit),
// typing through the native edit, and a disabled edit that ignores the user.
#include <gtest/gtest.h>

#include <UIlib.h>
#include <gtk/gtk.h>
#include <win32/gtk_bridge.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dui_support.h"
#include "edit_fixture.h"

using namespace DuiLib;

namespace {

using namespace edittest;
using EditTest = EditFixture;

}  // namespace

// MapKey is called without any window, so this test needs no display.
TEST(EditKeys, EnterRaisesReturnAndEveryOtherKeyGoesOn) {
  struct Case {
    WPARAM vk;
    const char16_t* notify;
    bool passOn;
  } cases[] = {
      {VK_RETURN, u"return", false}, {VK_ESCAPE, nullptr, true}, {VK_UP, nullptr, true},   {VK_DOWN, nullptr, true},
      {VK_HOME, nullptr, true},      {VK_DELETE, nullptr, true}, {'A', nullptr, true},     {VK_TAB, nullptr, true},
  };
  for (const Case& c : cases) {
    TEditKeyAction a = CEditWnd::MapKey(c.vk);
    // The null case is separate because a string cannot be built from a null pointer. The other
    // branch compares contents, since the two literals may have different addresses.
    if (c.notify == nullptr)
      EXPECT_EQ(nullptr, a.pstrNotify) << c.vk;
    else
      EXPECT_EQ(std::u16string(c.notify), std::u16string(a.pstrNotify ? a.pstrNotify : u"")) << c.vk;
    EXPECT_EQ(0u, a.wParam) << c.vk;
    EXPECT_EQ(c.passOn, a.bPassOn) << c.vk;
  }
}

TEST_F(EditTest, KeyDownsRaiseTheirNotificationsThroughTheNativeEdit) {
  // Focus alone opens the native edit, so no pointer input is needed here.
  host.pm.SetFocus(edit);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  HWND native = edit->GetNativeWindow();
  struct Case {
    WPARAM vk;
    const char16_t* notify;  // null: none
    WPARAM wParam;
  } cases[] = {
      {VK_RETURN, u"return", 0}, {VK_HOME, nullptr, 0}, {VK_END, nullptr, 0},
      {VK_LEFT, nullptr, 0},     {VK_RIGHT, nullptr, 0},
  };
  for (const Case& c : cases) {
    // SendMessageW returns only after the key is handled, so the notes that follow belong to this
    // key alone.
    host.notes.clear();
    ::SendMessageW(native, WM_KEYDOWN, c.vk, 0);
    std::vector<Note> fromEdit;
    // The window and the other controls may notify too; only what the edit itself raised counts.
    for (auto& n : host.notes)
      if (n.sender == u"edit") fromEdit.push_back(n);
    if (c.notify == nullptr) {
      EXPECT_TRUE(fromEdit.empty()) << c.vk;
    } else {
      // Stops the test before the element is read, should the list be empty.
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
  EXPECT_EQ(1, host.Count(u"setfocus", u"edit"));
  // 0 to 5 is the whole of "hello", which is why the typing below replaces it instead of adding to
  // it.
  EXPECT_EQ((std::pair<DWORD, DWORD>{0, 5}), NativeSel());

  host.notes.clear();
  Xdo("type --delay 30 ab");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"ab"; })) << win32::Utf16ToUtf8(edit->GetText().str());
  EXPECT_EQ(u"ab", NativeText());
  // Only a lower bound, since each typed character may raise its own notification.
  EXPECT_GE(host.Count(u"textchanged", u"edit"), 1);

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
  // Each step starts from the text and caret the previous one left. From "ab", Home x gives "xab",
  // End BackSpace "xa", and Left Delete removes the a. Then shift+Home selects the x and y
  // replaces it; Right finds the caret already at the end, so z follows.
  for (const Step& s : steps) {
    Xdo(std::string("key --delay 30 ") + s.keys);
    EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == s.text; }))
        << s.keys << ": " << win32::Utf16ToUtf8(edit->GetText().str());
  }

  // Enter notifies and leaves the text alone.
  host.notes.clear();
  Xdo("key --delay 30 Return");
  EXPECT_TRUE(PumpUntil([&] { return host.Count(u"return", u"edit") == 1; }));
  EXPECT_EQ(u"yz", edit->GetText().str());
  // Enter does not end the editing session; the native window closes when the focus leaves, as the
  // next test shows.
  EXPECT_NE(nullptr, edit->GetNativeWindow());
}

TEST_F(EditTest, LeavingTheEditClosesItsNativeWindowAndKeepsTheText) {
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  Xdo("type --delay 30 new");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"new"; }));
  // Cleared before the focus moves, so exactly one killfocus must come from the click on the
  // button.
  host.notes.clear();
  Click(u"other");
  EXPECT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() == nullptr; }));
  EXPECT_EQ(1, host.Count(u"killfocus", u"edit"));
  EXPECT_EQ(u"new", edit->GetText().str());

  // A later press opens a fresh native window with the kept text.
  Click(u"edit");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  // The new native window was filled from the control, which kept the text while no native window
  // existed.
  EXPECT_EQ(u"new", NativeText());
}

TEST_F(EditTest, DisabledEditIgnoresPressesAndKeys) {
  auto* off = static_cast<CEditUI*>(host.pm.FindControl(u"off"));
  ASSERT_NE(nullptr, off);
  // A single press, a double press and a right press, each followed by typing that must go
  // nowhere.
  for (const char* how : {"click 1", "click --repeat 2 1", "click 3"}) {
    POINT pt = ScreenCentre(u"off");
    Xdo("mousemove " + std::to_string(pt.x) + " " + std::to_string(pt.y));
    Xdo(how);
    Xdo("type x");
    EXPECT_EQ(nullptr, off->GetNativeWindow()) << how;
  }
  // The disabled edit must raise no notification at all, whatever its type.
  for (auto& n : host.notes) EXPECT_NE(u"off", n.sender) << win32::Utf16ToUtf8(n.type);
  EXPECT_EQ(u"fixed", off->GetText().str());
  // SetSel has no native window to act on; focusing gives it none.
  off->SetSel(0, -1);
  host.pm.SetFocus(off);
  PumpFor(50);
  EXPECT_EQ(nullptr, off->GetNativeWindow());
  // The manager itself must refuse the focus; a missing native window alone would not prove that.
  EXPECT_NE(off, host.pm.GetFocus());
}

TEST_F(EditTest, SetTextWhileEditingReachesTheNativeEditWithoutTextChanged) {
  host.pm.SetFocus(edit);
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  // Drops the notes from gaining focus, so that the later count covers SetText only.
  host.notes.clear();
  edit->SetText(u"https://example.test/");
  PumpFor(50);
  EXPECT_EQ(u"https://example.test/", NativeText());
  EXPECT_EQ(0, host.Count(u"textchanged", u"edit"));
  edit->SetSelAll();
  // The address has 21 characters: 8 for the scheme with its slashes, 12 for the host and 1 for
  // the last slash.
  EXPECT_EQ((std::pair<DWORD, DWORD>{0, 21}), NativeSel());
  // Disabling ends the editing session.
  edit->SetEnabled(false);
  EXPECT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() == nullptr; }));
}

namespace {

// Counts the pixels in a client rectangle that differ from pure white, as the X server shows them.
// Returns -1 when the window or its image is not available, which meets neither the "more than 20"
// nor the "exactly 0" check below.
int NonWhitePixels(HWND hwnd, RECT rc) {
  GtkWidget* w = Win32GetWidget(hwnd);
  GdkWindow* gw = w ? gtk_widget_get_window(w) : nullptr;
  if (!gw) return -1;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  if (!pb) return -1;
  int n = 0, stride = gdk_pixbuf_get_rowstride(pb), ch = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < rc.bottom - rc.top; ++y)
    for (int x = 0; x < rc.right - rc.left; ++x) {
      // Rows may be padded and pixels may have three or four bytes, so both steps come from the
      // pixbuf and not from the width.
      const guchar* p = px + y * stride + x * ch;
      // One channel below full is enough, so the soft edges of smoothed text count as ink.
      if (p[0] != 0xFF || p[1] != 0xFF || p[2] != 0xFF) ++n;
    }
  g_object_unref(pb);
  return n;
}

}  // namespace

TEST_F(EditTest, EditNotBeingEditedPaintsItsTextItself) {
  auto* off = static_cast<CEditUI*>(host.pm.FindControl(u"off"));
  RECT rc = off->GetPos();
  // Two pixels are left out on each side so that a frame around the edit is not taken for text.
  RECT inner{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
  struct Case {
    const char16_t* text;
    bool password;
    bool inked;
  } cases[] = {
      {u"中文地址", false, true},
      {u"", false, false},
      {u"secret", true, true},
  };
  for (const Case& c : cases) {
    off->SetPasswordMode(c.password);
    off->SetText(c.text);
    // Painting happens while messages are pumped; reading the pixels at once would still show the
    // previous case.
    PumpFor(120);
    int ink = NonWhitePixels(host.GetHWND(), inner);
    if (c.inked)
      EXPECT_GT(ink, 20) << win32::Utf16ToUtf8(c.text);
    else
      EXPECT_EQ(0, ink);
  }
  // Masked text shows no more ink than the same number of mask characters.
  off->SetPasswordMode(true);
  off->SetText(u"WWWWWW");
  PumpFor(120);
  int masked = NonWhitePixels(host.GetHWND(), inner);
  off->SetPasswordMode(false);
  PumpFor(120);
  int plain = NonWhitePixels(host.GetHWND(), inner);
  // Equal counts would suggest that the mode made no difference to the painting, as wide W glyphs
  // and mask characters cover different areas.
  EXPECT_NE(masked, plain);
}

namespace {

// A skin window as the browser's own windows are made.
class EditDialog : public WindowImplBase {
 public:
  std::vector<Note> notes;
  void Notify(TNotifyUI& msg) override {
    notes.push_back({msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : std::u16string(), msg.wParam});
  }
  int Count(const std::u16string& type) const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (auto& x : notes) n += x.type == type && x.sender == u"addr";
    return n;
  }
  CPaintManagerUI& Manager() { return m_PaintManager; }

 protected:
  CDuiString GetSkinFolder() override { return u""; }
  // Returns the XML itself instead of a file name, so the test depends on no skin file.
  CDuiString GetSkinFile() override {
    return u"<Window size=\"300,120\"><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"10,10,10,10\">"
           u"<Edit name=\"addr\" height=\"30\"/><Control/></VerticalLayout></Window>";
  }
  LPCTSTR GetWindowClassName() const override { return u"EditTestDialog"; }
  // Left empty because the dialog is a local variable of the test and must not be deleted when its
  // window goes.
  void OnFinalMessage(HWND) override {}
};

}  // namespace

// Repeats the typing in a window derived from WindowImplBase, where the base class creates the
// paint manager and builds the skin, to show that the edit's notifications reach the overridden
// Notify there as well.
TEST(EditInSkinWindow, TypingAndEnterReachTheWindowsNotify) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  EditDialog dialog;
  ASSERT_NE(nullptr, dialog.Create(nullptr, u"dialog", WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 120));
  PumpFor(150);
  auto* edit = static_cast<CEditUI*>(dialog.Manager().FindControl(u"addr"));
  ASSERT_NE(nullptr, edit);
  RECT rc = edit->GetPos();
  POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ::ClientToScreen(dialog.GetHWND(), &pt);
  Xdo("mousemove " + std::to_string(pt.x) + " " + std::to_string(pt.y));
  Xdo("click 1");
  ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() != nullptr; }));
  Xdo("type --delay 30 q.test");
  Xdo("key Return");
  EXPECT_TRUE(PumpUntil([&] { return dialog.Count(u"return") == 1; }));
  EXPECT_EQ(u"q.test", edit->GetText().str());
  EXPECT_GE(dialog.Count(u"textchanged"), 1);
  // Without the fixture's TearDown the test has to park the pointer itself, so that it does not
  // hover over the next window.
  Xdo("mousemove 1279 1023");
  ::DestroyWindow(dialog.GetHWND());
  PumpFor(30);
}

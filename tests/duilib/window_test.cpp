// Toolkit windows under Xvfb: notifications from real input, hit testing
// from the skin's caption and size box, painting read back from the screen,
// deferred deletion, notifications from other threads, skin sources.
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "dui_support.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include "click_spacing.h"

using namespace DuiLib;
using duitest::PumpFor;
using duitest::PumpUntil;
using duitest::SkinWindow;

namespace {

// Screen position at which the tests open the window they point at. MoveTo and ClickAt add it, so
// they take window coordinates: ClickAt(40, 20) lands on the screen at (160, 110). A window opened
// elsewhere is not reached through them.
constexpr int kX = 120, kY = 90;

Display* Dpy() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The screen number -1 stands for the screen the pointer is already on. The flush sends the
// request at once, since Xlib would otherwise buffer it, and the pump gives the resulting events
// time to arrive and be handled.
void MoveTo(int x, int y) {
  XTestFakeMotionEvent(Dpy(), -1, kX + x, kY + y, CurrentTime);
  XFlush(Dpy());
  PumpFor(40);
}

// Press and release are separate calls so that a test can move the pointer while the button is
// held. The button numbers are X's: 1 is left, 3 is right.
void Press(unsigned button, bool down) {
  XTestFakeButtonEvent(Dpy(), button, down, CurrentTime);
  XFlush(Dpy());
  PumpFor(40);
}

void ClickAt(int x, int y, unsigned button = 1) {
  MoveTo(x, y);
  testsupport::SpaceSingleClick(kX + x, kY + y);
  Press(button, true);
  Press(button, false);
}

// A plain substring search: "click(b1)" is also found inside "dblclick(b1)", and "selectchanged"
// without a name matches any sender. Where the difference matters the caller has to search for
// more context.
bool Has(const std::u16string& log, const char16_t* what) { return log.find(what) != std::u16string::npos; }

// Makes the UTF-16 log printable in failure messages.
std::string Str(const std::u16string& s) { return win32::Utf16ToUtf8(s); }

// The widths fix the points the tests click: b1 spans x 0 to 80, b2 80 to 160, o1 160 to 220, o2
// 220 to 280 and cb 280 to 320, all within the top 40 pixels. Changing a width here means changing
// those points. Only b1 has menu='true', and o1 and o2 share a group in which o1 starts selected.
const char16_t* kButtons =
    u"<Window><VerticalLayout bkcolor='#FFFFFFFF'>"
    u"<HorizontalLayout height='40'>"
    u"<Button name='b1' width='80' height='40' menu='true'/>"
    u"<Button name='b2' width='80' height='40'/>"
    u"<Option name='o1' group='g' width='60' height='40' selected='true'/>"
    u"<Option name='o2' group='g' width='60' height='40'/>"
    u"<CheckBox name='cb' width='40' height='40'/>"
    u"</HorizontalLayout><Control/></VerticalLayout></Window>";

class ToolkitWindow : public testing::Test {
 protected:
  // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies can rely
  // on a display and an initialised toolkit.
  void SetUp() override {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(Win32Initialize());
  }
};

TEST_F(ToolkitWindow, ClickPressReleaseAndDoubleClick) {
  SkinWindow w(kButtons);
  ASSERT_TRUE(w.Open(kX, kY, 400, 200));

  ClickAt(40, 20);
  EXPECT_TRUE(PumpUntil([&] { return Has(w.log, u"click(b1)"); })) << Str(w.log);

  // Pressed inside, released outside: no click, the button forgets the press.
  w.log.clear();
  // (120, 20) is inside b2, while (300, 150) is below the 40 pixel row and so off every button.
  MoveTo(120, 20);
  Press(1, true);
  MoveTo(300, 150);
  Press(1, false);
  PumpFor(100);
  EXPECT_FALSE(Has(w.log, u"click(b2)")) << Str(w.log);
  auto* b2 = static_cast<CButtonUI*>(w.pm.FindControl(u"b2"));
  // A button left in the pushed or captured state would not show in the log, so its state bits are
  // checked too.
  EXPECT_EQ(b2->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);

  // A double click reports "dblclick" and no second "click" (after a pause,
  // so that the first press does not pair with the earlier one).
  PumpFor(700);
  w.log.clear();
  MoveTo(120, 20);
  // Sent directly and flushed once: Press would pump for 40 ms after each event and stretch the
  // time between the two clicks.
  XTestFakeButtonEvent(Dpy(), 1, True, CurrentTime);
  XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
  XTestFakeButtonEvent(Dpy(), 1, True, CurrentTime);
  XTestFakeButtonEvent(Dpy(), 1, False, CurrentTime);
  XFlush(Dpy());
  EXPECT_TRUE(PumpUntil([&] { return Has(w.log, u"dblclick(b2)"); })) << Str(w.log);
  size_t first = w.log.find(u"click(b2)");
  EXPECT_NE(first, std::u16string::npos);
  // The leading space keeps the tail of "dblclick(b2)" from counting as a click, and starting at
  // first + 1 passes over the match already found.
  EXPECT_EQ(w.log.find(u" click(b2)", first + 1), std::u16string::npos) << Str(w.log);

}

TEST_F(ToolkitWindow, FocusSelectionAndMenuNotifications) {
  SkinWindow w(kButtons);
  ASSERT_TRUE(w.Open(kX, kY, 400, 200));
  auto* o1 = static_cast<COptionUI*>(w.pm.FindControl(u"o1"));
  auto* o2 = static_cast<COptionUI*>(w.pm.FindControl(u"o2"));
  auto* cb = static_cast<CCheckBoxUI*>(w.pm.FindControl(u"cb"));
  ASSERT_TRUE(o1 && o2 && cb);
  EXPECT_TRUE(o1->IsSelected());

  ClickAt(40, 20);
  ClickAt(120, 20);
  // The wait is for the last notification expected, so the earlier ones can then be checked
  // without waiting.
  EXPECT_TRUE(PumpUntil([&] { return Has(w.log, u"setfocus(b2)"); })) << Str(w.log);
  EXPECT_TRUE(Has(w.log, u"setfocus(b1)")) << Str(w.log);

  EXPECT_TRUE(Has(w.log, u"killfocus(b1)")) << Str(w.log);
  // Compares positions in the log: the old control must report its loss before the new one reports
  // its gain.
  EXPECT_LT(w.log.find(u"killfocus(b1)"), w.log.find(u"setfocus(b2)"));

  w.log.clear();
  // b1 and b2 take 160 pixels and o1 another 60, so 30 more is the middle of the 60 wide o2, at x
  // = 250.
  ClickAt(160 + 60 + 30, 20);  // o2
  EXPECT_TRUE(PumpUntil([&] { return Has(w.log, u"selectchanged(o2)"); })) << Str(w.log);
  EXPECT_TRUE(o2->IsSelected());
  EXPECT_FALSE(o1->IsSelected());
  // The option that loses the selection reports the change as well as the one that gains it.
  EXPECT_TRUE(Has(w.log, u"selectchanged(o1)")) << Str(w.log);
  // Clicking the selected option of a group keeps it selected.
  w.log.clear();
  ClickAt(250, 20);
  PumpFor(100);
  EXPECT_TRUE(o2->IsSelected());
  EXPECT_FALSE(Has(w.log, u"selectchanged")) << Str(w.log);

  // A check box toggles.
  ClickAt(300, 20);
  EXPECT_TRUE(PumpUntil([&] { return cb->GetCheck(); }));
  PumpFor(700);  // not a double click
  ClickAt(300, 20);
  EXPECT_TRUE(PumpUntil([&] { return !cb->GetCheck(); }));

  // The right button on a control that uses the context menu raises "menu".
  PumpFor(700);
  w.log.clear();
  ClickAt(40, 20, 3);
  EXPECT_TRUE(PumpUntil([&] { return Has(w.log, u"menu(b1)"); })) << Str(w.log);
  // b2 lacks the menu attribute. An absent notification cannot be waited for, so the test pumps
  // for a fixed time before it looks.
  ClickAt(120, 20, 3);
  PumpFor(100);
  EXPECT_FALSE(Has(w.log, u"menu(b2)")) << Str(w.log);
}

TEST_F(ToolkitWindow, KeyboardActivatesTheFocusedButton) {
  SkinWindow w(kButtons);
  ASSERT_TRUE(w.Open(kX, kY, 400, 200));
  w.pm.FindControl(u"b2")->SetFocus();
  w.log.clear();
  struct Case {
    WPARAM key;
    bool clicks;
  } cases[] = {{VK_RETURN, true}, {VK_SPACE, true}, {'A', false}};
  for (const Case& k : cases) {
    w.log.clear();
    // SendMessageW returns only after the window has handled the key, so the log can be read at
    // once without pumping.
    SendMessageW(w.GetHWND(), WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(Has(w.log, u"click(b2)"), k.clicks) << k.key;
  }
}

TEST_F(ToolkitWindow, TooltipShowsAfterTheMouseRestsAndHidesWhenItMoves) {
  SkinWindow w(
      u"<Window><HorizontalLayout bkcolor='#FFFFFFFF'><Button name='tip' width='100' height='40' tooltip='提示 Tip'/>"
      u"<Button name='plain' width='100' height='40'/><Control/></HorizontalLayout></Window>");
  ASSERT_TRUE(w.Open(kX, kY, 400, 100));
  // Starts over the plain button, x 100 to 200, so that the next move enters the one with the
  // tooltip, x 0 to 100. The small step to (42, 21) stays inside it.
  MoveTo(150, 20);
  MoveTo(40, 20);
  MoveTo(42, 21);
  // The tooltip window may not exist yet, so the handle is tested before its visibility. The
  // assertion stops the test here because the lines below use the handle.
  ASSERT_TRUE(PumpUntil([&] {
    HWND t = w.pm.GetTooltipWindow();
    return t && IsWindowVisible(t);
  }));
  TCHAR text[64] = {0};
  GetWindowTextW(w.pm.GetTooltipWindow(), text, 64);
  EXPECT_EQ(std::u16string(text), u"提示 Tip");
  RECT rc{};
  GetWindowRect(w.pm.GetTooltipWindow(), &rc);
  EXPECT_GE(rc.top, kY + 20);  // below the pointer
  // The plain button has no tooltip of its own, so reaching it must both hide the window and empty
  // the manager's tooltip text.
  MoveTo(150, 20);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(w.pm.GetTooltipWindow()); }));
  EXPECT_TRUE(w.pm.GetToolTipText().IsEmpty());
}

TEST_F(ToolkitWindow, ShowModalDisablesTheOwnerAndReturnsTheCloseCode) {
  SkinWindow owner(kButtons);
  ASSERT_TRUE(owner.Open(kX, kY, 400, 200));
  SkinWindow dialog(u"<Window><VerticalLayout bkcolor='#FF808080'/></Window>");
  ASSERT_NE(dialog.Create(owner.GetHWND(), u"modal", WS_POPUP | WS_VISIBLE, 0, kX + 50, kY + 50, 120, 80), nullptr);
  dialog.CenterWindow();
  // Starts at -1 so that a handler that never ran is told apart from an owner found disabled (0)
  // or enabled (1).
  int ownerEnabledInside = -1;
  // ShowModal does not return until the dialog closes, so the owner's state during the modal loop
  // can only be sampled from a handler. It has to be set before ShowModal, and its Close(2) is
  // also what ends the loop and supplies the code checked below.
  dialog.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == u"windowinit") {
      ownerEnabledInside = IsWindowEnabled(owner.GetHWND()) ? 1 : 0;
      dialog.Close(2);
    }
  };
  UINT code = dialog.ShowModal();
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(ownerEnabledInside, 0);
  EXPECT_TRUE(IsWindowEnabled(owner.GetHWND()));
  EXPECT_FALSE(IsWindow(dialog.GetHWND()));
}

// A control whose deletion is observed.
class Probe : public CButtonUI {
 public:
  // The flag is written from the destructor, so what it points to must outlive the control.
  explicit Probe(bool* gone) : m_gone(gone) {}
  ~Probe() override { *m_gone = true; }

 private:
  bool* m_gone;
};

class ProbeFactory : public IDialogBuilderCallback {
 public:
  // Makes a control for the class name "Probe" alone and returns null for other names. Every Probe
  // from one factory shares the same flag, so gone tells them apart only while there is a single
  // one.
  CControlUI* CreateControl(LPCTSTR cls, CPaintManagerUI*) override {
    return wcscmp(cls, u"Probe") == 0 ? new Probe(&gone) : nullptr;
  }
  bool gone = false;
};

TEST_F(ToolkitWindow, ControlRemovedInItsOwnHandlerLivesUntilItReturns) {
  // Declared before the window and so destroyed after it: a Probe that lives as long as the window
  // still finds its flag valid.
  ProbeFactory f;
  SkinWindow w(
      u"<Window><VerticalLayout name='top'><HorizontalLayout name='row' height='40'>"
      u"<Probe name='del' width='100'/></HorizontalLayout><Control/></VerticalLayout></Window>",
      &f);
  // Starts as true so that the check below also fails if the handler never ran.
  bool goneDuringHandler = true;
  w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == u"click" && msg.pSender->GetName() == u"del") {
      auto* top = static_cast<CContainerUI*>(w.pm.FindControl(u"top"));
      // Removes the sender's parent, not the sender itself, so the whole subtree has to outlast
      // the handler.
      top->Remove(w.pm.FindControl(u"row"));
      goneDuringHandler = f.gone;
      // The sender is still usable here.
      msg.pSender->SetText(u"still here");
    }
  };
  ASSERT_TRUE(w.Open(kX, kY, 300, 200));
  ClickAt(50, 20);
  // The deletion comes later, from the message loop, so it is waited for. Together with the sample
  // taken in the handler this shows that the control was put off, not leaked.
  EXPECT_TRUE(PumpUntil([&] { return f.gone; }));
  EXPECT_FALSE(goneDuringHandler);
  EXPECT_EQ(w.pm.FindControl(u"del"), nullptr);
  // The mouse over where the row was does not reach it.
  MoveTo(50, 25);
  MoveTo(60, 20);
  PumpFor(50);
}

TEST_F(ToolkitWindow, AsyncNotificationsFromAnotherThreadArriveOnTheWindowThread) {
  SkinWindow w(kButtons);
  ASSERT_TRUE(w.Open(kX, kY, 400, 200));
  DWORD mine = GetCurrentThreadId();
  // Zero means not seen yet. The handler stores the id of the thread it runs on, which the test
  // compares with its own.
  std::atomic<DWORD> seenOn{0};
  w.onNotify = [&](TNotifyUI& msg) {
    if (msg.sType == u"fromthread") seenOn = GetCurrentThreadId();
  };
  CControlUI* b1 = w.pm.FindControl(u"b1");
  std::thread t([&] {
    // The last argument asks for asynchronous delivery: the call queues the notification and does
    // not run the handler on this thread.
    for (int i = 0; i < 5; ++i) w.pm.SendNotify(b1, u"fromthread", i, 0, true);
  });
  // The window thread pumps no messages while it waits here. A SendNotify that waited for the
  // handler would therefore deadlock, and all five notifications are still pending after the join.
  t.join();
  EXPECT_TRUE(PumpUntil([&] { return seenOn != 0; }));
  EXPECT_EQ(seenOn, mine);
  PumpFor(50);
  // Counts the matches by searching again from one past the start of the last one; without that
  // step the same entry would be found for ever.
  size_t n = 0, at = 0;
  while ((at = w.log.find(u"fromthread", at)) != std::u16string::npos) ++n, ++at;
  EXPECT_EQ(n, 5u);
}

// ---- skin files --------------------------------------------------------------------------

class SkinFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char buf[] = "/tmp/duiskinXXXXXX";
    dir_ = mkdtemp(buf);
    // Resource path and archive are static settings shared by the whole process. TearDown puts
    // both back, or later tests would look for their skins in a deleted folder.
    saved_ = CPaintManagerUI::GetResourcePath();
    savedZip_ = CPaintManagerUI::GetResourceZip();
    CPaintManagerUI::SetResourcePath(std::u16string(dir_.begin(), dir_.end()).c_str());
  }
  void TearDown() override {
    CPaintManagerUI::SetResourcePath(saved_);
    CPaintManagerUI::SetResourceZip(savedZip_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }
  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete when
    // Write returns.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  void WriteZip(const std::string& zipName, const std::string& entry, const std::string& text) {
    int err = 0;
    zip_t* z = zip_open((dir_ + "/" + zipName).c_str(), ZIP_CREATE, &err);  // adds to what is there
    ASSERT_NE(z, nullptr);
    // libzip reads the source only in zip_close, so the data must stay valid until then. The final
    // 1 given to zip_source_buffer lets libzip free the copy, which therefore has to come from
    // malloc.
    void* copy = malloc(text.size());
    memcpy(copy, text.data(), text.size());
    zip_source_t* src = zip_source_buffer(z, copy, text.size(), 1);
    // With the overwrite flag an entry of the same name is replaced; without it adding a name
    // twice would fail.
    ASSERT_GE(zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  std::u16string TextOf(const char16_t* skin) {
    CPaintManagerUI pm;
    pm.Init(nullptr);
    CDialogBuilder b;
    CControlUI* root = b.Create(skin, nullptr, nullptr, &pm);
    if (!root) return u"<null>";
    pm.AttachDialog(root);
    CControlUI* c = pm.FindControl(u"from");
    return c ? c->GetText().str() : u"<none>";
  }
  std::string dir_;
  CDuiString saved_, savedZip_;
};

TEST_F(SkinFolder, ArchiveFirstThenFolder) {
  Write("skin.xml", "<Window><Label name='from' text='folder'/></Window>");
  Write("only.xml", "<Window><Label name='from' text='only in folder'/></Window>");
  // The folder holds the same skin under another spelling, so the text tells which of the two was
  // used.
  WriteZip("res.zip", "Skin.XML", "<Window><Label name='from' text='archive'/></Window>");

  CPaintManagerUI::SetResourceZip(u"");
  EXPECT_EQ(TextOf(u"skin.xml"), u"folder");
  CPaintManagerUI::SetResourceZip(u"res.zip");
  EXPECT_EQ(TextOf(u"skin.xml"), u"archive");  // entry names match without regard to case
  // An entry the archive lacks is looked up in the folder.
  EXPECT_EQ(TextOf(u"only.xml"), u"only in folder");
  CPaintManagerUI::SetResourceZip(u"res.zip", true);  // kept open
  EXPECT_EQ(TextOf(u"skin.xml"), u"archive");
  CPaintManagerUI::SetResourceZip(u"missing.zip");
  // An archive that does not exist does not block the folder either.
  EXPECT_EQ(TextOf(u"skin.xml"), u"folder");
  EXPECT_EQ(TextOf(u"nothing.xml"), u"<null>");
  // The markup breaks off inside an element, so building it must fail instead of giving half a
  // tree.
  Write("broken.xml", "<Window><Label name='from'");
  EXPECT_EQ(TextOf(u"broken.xml"), u"<null>");
}

TEST_F(SkinFolder, AnArchiveNotCachedIsReadAsItNowStands) {
  WriteZip("live.zip", "a.xml", "<Window><Label name='from' text='first'/></Window>");
  CPaintManagerUI::SetResourceZip(u"live.zip");
  EXPECT_EQ(TextOf(u"a.xml"), u"first");
  EXPECT_EQ(TextOf(u"a.xml"), u"first");
  // Rewritten in place, then replaced by another file.
  WriteZip("live.zip", "a.xml", "<Window><Label name='from' text='changed'/></Window>");
  EXPECT_EQ(TextOf(u"a.xml"), u"changed");
  std::string path = dir_ + "/live.zip";
  // With the old file moved aside, WriteZip creates a different file under the same path. A reader
  // that held on to the first file would still answer "changed".
  ASSERT_EQ(0, rename(path.c_str(), (path + ".old").c_str()));
  WriteZip("live.zip", "a.xml", "<Window><Label name='from' text='new file'/></Window>");
  EXPECT_EQ(TextOf(u"a.xml"), u"new file");
  // a.xml was never written to the folder, so no second source can hide a stale archive.
  ASSERT_EQ(0, unlink(path.c_str()));
  EXPECT_EQ(TextOf(u"a.xml"), u"<null>") << "gone from the disk, gone from the skin";
}

namespace {
// The colour is 0xRRGGBBAA, while WindowPixel gives no alpha: an image filled with 0x00C000FF is
// read back as 0x00C000. The string is built with an explicit length because PNG data contains
// zero bytes.
std::string PngBytes(guint32 rgba) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 8, 8);
  gdk_pixbuf_fill(pb, rgba);
  gchar* buf = nullptr;
  gsize len = 0;
  gdk_pixbuf_save_to_buffer(pb, &buf, &len, "png", nullptr, nullptr);
  std::string out(buf, len);
  g_free(buf);
  g_object_unref(pb);
  return out;
}
}  // namespace

TEST_F(SkinFolder, ReloadSkinRepaintsFromTheNewArchive) {
  // SkinFolder itself needs no display, so the tests in it that open a window check for one and
  // initialise the toolkit themselves.
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(Win32Initialize());
  WriteZip("a.zip", "img/c.png", PngBytes(0x00C000FF));
  WriteZip("b.zip", "img/c.png", PngBytes(0x0000C0FF));
  CPaintManagerUI::SetResourceZip(u"a.zip");
  // The skin names the image with a backslash and the archive entry has a forward slash, so the
  // lookup has to treat the two alike. Both archives use the same entry name, which leaves the
  // archive as the only difference.
  SkinWindow w(u"<Window><VerticalLayout bkcolor='#FFFFFFFF'>"
               u"<Control float='true' pos='0,0,40,40' bkimage='img\\c.png'/></VerticalLayout></Window>");
  ASSERT_TRUE(w.Open(kX, kY, 100, 60));
  EXPECT_TRUE(PumpUntil([&] { return duitest::WindowPixel(w.GetHWND(), 20, 20) == 0x00C000; }));
  CPaintManagerUI::SetResourceZip(u"b.zip");
  // Must follow the switch of the archive, since it reloads from whichever one is set.
  CPaintManagerUI::ReloadSkin();
  EXPECT_TRUE(PumpUntil([&] { return duitest::WindowPixel(w.GetHWND(), 20, 20) == 0x0000C0; }));
}

// Two skins of one layout that differ in colours, a text, a size and a
// visibility. A switch while the window is open gives the skin's controls the
// new colours; what the skin set otherwise, and what code set, stays.
TEST_F(SkinFolder, ReloadSkinAppliesTheNewSkinsColoursAndKeepsWhatCodeSet) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(Win32Initialize());
  // The arguments go into the markup in another order than they are listed: text colours title,
  // coded is the background of the label of that name, and hot is the button's hot text colour.
  auto layout = [](const char* bg, const char* text, const char* coded, const char* hot, const char* title,
                   const char* visible) {
    return std::string("<Window><Font name='Sans' size='12' default='true'/><VerticalLayout name='bg' bkcolor='") +
           bg + "'><Label name='title' height='20' text='" + title + "' textcolor='" + text +
           "'/><Label name='coded' height='20' bkcolor='" + coded + "'/><Button name='hidden' height='20' visible='" +
           visible + "' hottextcolor='" + hot + "'/><HorizontalLayout name='rows' height='20'/></VerticalLayout></Window>";
  };
  auto row = [](const char* color) { return std::string("<Control name='row' width='30' bkcolor='") + color + "'/>"; };
  WriteZip("a.zip", "look.xml", layout("#FF102030", "#FF112233", "#FF445566", "#FF010203", "skin A", "false"));
  WriteZip("a.zip", "row.xml", row("#FFA0A0A0"));
  WriteZip("b.zip", "look.xml", layout("#FF302010", "#FF332211", "#FF665544", "#FF030201", "skin B", "true"));
  WriteZip("b.zip", "row.xml", row("#FF0A0A0A"));
  CPaintManagerUI::SetResourceZip(u"a.zip");
  SkinWindow w(u"look.xml");
  ASSERT_TRUE(w.Open(kX, kY, 120, 100));
  auto* title = static_cast<CLabelUI*>(w.pm.FindControl(u"title"));
  auto* hidden = static_cast<CButtonUI*>(w.pm.FindControl(u"hidden"));
  auto* rows = static_cast<CContainerUI*>(w.pm.FindControl(u"rows"));
  CControlUI* coded = w.pm.FindControl(u"coded");
  ASSERT_TRUE(title && hidden && rows && coded);
  // Built from a skin file without a manager, as list rows and tabs are;
  // and one made in code.
  CDialogBuilder builder;
  CControlUI* built = builder.Create(u"row.xml");
  ASSERT_TRUE(built);
  rows->Add(built);
  CControlUI* made = new CControlUI;
  made->SetBkColor(0xFF123456);
  made->SetFixedWidth(30);
  rows->Add(made);
  title->SetText(u"by code");
  title->SetFixedHeight(24);
  // Differs from the colour in either skin, so a reload that touched this label would show.
  coded->SetBkColor(0xFF00FF00);
  // The window is 120 by 100. The title (24), coded (20) and rows (20) end at y = 64 and the
  // hidden button takes no room, so (100, 90) is bare background.
  EXPECT_TRUE(PumpUntil([&] { return duitest::WindowPixel(w.GetHWND(), 100, 90) == 0x102030; }));

  CPaintManagerUI::SetResourceZip(u"b.zip");
  CPaintManagerUI::ReloadSkin();
  EXPECT_TRUE(PumpUntil([&] { return duitest::WindowPixel(w.GetHWND(), 100, 90) == 0x302010; })) << "repainted";
  // The values are read while the table is built, which is after the reload.
  struct Case {
    const char* what;
    DWORD got, want;
  } cases[] = {
      {"window background", w.pm.FindControl(u"bg")->GetBkColor(), 0xFF302010},
      {"text colour", title->GetTextColor(), 0xFF332211},
      {"hidden control's colour", hidden->GetHotTextColor(), 0xFF030201},
      {"row built from its own skin file", built->GetBkColor(), 0xFF0A0A0A},
      {"colour code set", coded->GetBkColor(), 0xFF00FF00},
      {"control made in code", made->GetBkColor(), 0xFF123456},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got) << c.what;
  EXPECT_TRUE(title->GetText() == u"by code") << "texts stay";
  EXPECT_EQ(24, title->GetFixedHeight()) << "sizes stay";
  // Skin b says visible='true', so this fails if the reload applies more than colours.
  EXPECT_FALSE(hidden->IsVisible()) << "states stay";
  EXPECT_EQ(2, rows->GetCount());

  // And back: the skin's colours return, code's still stay.
  CPaintManagerUI::SetResourceZip(u"a.zip");
  CPaintManagerUI::ReloadSkin();
  // Read without pumping: the controls must have their new colours when ReloadSkin returns, even
  // though the repaint follows later.
  EXPECT_EQ(0xFF102030u, w.pm.FindControl(u"bg")->GetBkColor());
  EXPECT_EQ(0xFFA0A0A0u, built->GetBkColor());
  EXPECT_EQ(0xFF00FF00u, coded->GetBkColor());
}

TEST_F(ToolkitWindow, SetFocusGivesThePaintWindowNativeFocusEvenWhenRefused) {
  SkinWindow other(kButtons);
  // Placed at y = 340, clear of the other window, which covers y 90 to 290.
  ASSERT_TRUE(other.Open(kX, kY + 250, 400, 100));
  SkinWindow w(kButtons);
  ASSERT_TRUE(w.Open(kX, kY, 400, 200));
  CControlUI* b2 = w.pm.FindControl(u"b2");
  b2->SetEnabled(false);
  // Native focus is first moved away from w; otherwise w could already have it and the last check
  // would prove nothing.
  SetFocus(other.GetHWND());
  PumpUntil([&] { return GetFocus() == other.GetHWND(); }, 1000);
  w.pm.SetFocus(b2);
  // The disabled button is refused, so the manager has no focused control, yet the window itself
  // must still take the native focus.
  EXPECT_EQ(w.pm.GetFocus(), nullptr);
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == w.GetHWND(); }, 1000));
}

// ---- caption, size box and painting -------------------------------------------------------------

class FrameWindow : public WindowImplBase {
 public:
  explicit FrameWindow(CDuiString skin) : m_skin(std::move(skin)) {}
  // Gives the tests the protected paint manager, for its paint count and for looking up controls.
  CPaintManagerUI& Pm() { return m_PaintManager; }

 protected:
  CDuiString GetSkinFolder() override { return u""; }
  CDuiString GetSkinFile() override { return m_skin; }
  LPCTSTR GetWindowClassName() const override { return u"DuiTestFrame"; }

 private:
  CDuiString m_skin;
};

TEST_F(SkinFolder, HitTestFromCaptionAndSizeBox) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(Win32Initialize());
  Write("frame.xml",
        "<Window size='300,200' caption='0,0,0,40' sizebox='5,5,5,5'><VerticalLayout>"
        "<HorizontalLayout height='40'><Control/><Button name='close' width='40'/><Text name='t' width='40' "
        "text='x'/></HorizontalLayout><Control/></VerticalLayout></Window>");
  FrameWindow w(u"frame.xml");
  ASSERT_NE(w.Create(nullptr, u"frame", WS_POPUP | WS_VISIBLE, 0, kX, kY, 300, 200), nullptr);
  // The hit test looks at the controls' positions, so the first paint is awaited before asking.
  PumpUntil([&] { return w.Pm().GetPaintCount() > 0; });
  // The size box is 5 pixels wide on each side, so in a 300 by 200 window (298, 2) is in the top
  // right corner and (150, 197) on the bottom edge. The caption is the top 40 pixels, where the
  // filler control spans x 0 to 220: (100, 20) drags the window, but the button at 220 to 260 and
  // the text at 260 to 300 stay client area, as does (150, 100) below the caption.
  struct Case {
    int x, y;
    LRESULT want;
  } cases[] = {
      {1, 1, HTTOPLEFT},       {150, 2, HTTOP},        {298, 2, HTTOPRIGHT},   {2, 100, HTLEFT},
      {297, 100, HTRIGHT},     {1, 198, HTBOTTOMLEFT}, {150, 197, HTBOTTOM},   {298, 198, HTBOTTOMRIGHT},
      {100, 20, HTCAPTION},    {240, 20, HTCLIENT},    {280, 8, HTCLIENT},    {150, 100, HTCLIENT},
  };
  for (const Case& k : cases) {
    // WM_NCHITTEST carries screen coordinates, so the window's origin is added to each point.
    LRESULT got = SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(kX + k.x, kY + k.y));
    EXPECT_EQ(got, k.want) << k.x << "," << k.y << " " << (w.Pm().FindControl(POINT{k.x, k.y}) ? Str(w.Pm().FindControl(POINT{k.x, k.y})->GetClass()) : "-");
  }
  DestroyWindow(w.GetHWND());
}

TEST_F(SkinFolder, MissingSkinFailsTheWindowNotTheProcess) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(Win32Initialize());
  FrameWindow w(u"absent.xml");
  std::u16string shown;
  // Takes the place of the message box: it records the text and answers at once, where a real box
  // would wait for a user. It holds a reference to the local shown, so it must be removed before
  // the test ends.
  win32::SetMessageBoxHook([&](HWND, const std::u16string& text, const std::u16string&, UINT) {
    shown = text;
    return IDOK;
  });
  HWND h = w.Create(nullptr, u"frame", WS_POPUP, 0, kX, kY, 100, 100);
  win32::SetMessageBoxHook(nullptr);
  EXPECT_EQ(h, nullptr);
  EXPECT_NE(shown.find(u"absent.xml"), std::u16string::npos);
}

TEST_F(SkinFolder, PaintedWindowShowsImageColourAndCjkText) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(Win32Initialize());
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 20, 20);
  gdk_pixbuf_fill(pb, 0x00C000FF);
  ASSERT_TRUE(gdk_pixbuf_save(pb, (dir_ + "/green.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(pb);
  SkinWindow w(
      u"<Window><VerticalLayout bkcolor='#FFFF0000'>"
      u"<Button name='b' float='true' pos='10,10,50,50' normalimage='green.png'/>"
      u"<Label name='l' float='true' pos='60,10,260,50' bkcolor='#FFFFFFFF' textcolor='#FF000000' "
      u"text='中文字体' font='0'/>"
      u"</VerticalLayout><Font name='Sans' size='20'/></Window>");
  ASSERT_TRUE(w.Open(kX, kY, 300, 100));
  PumpFor(100);
  HWND h = w.GetHWND();
  EXPECT_EQ(duitest::WindowPixel(h, 30, 30), 0x00C000);  // the image, stretched over the button
  EXPECT_EQ(duitest::WindowPixel(h, 10, 10), 0x00C000);  // its edges do not fade
  EXPECT_EQ(duitest::WindowPixel(h, 49, 49), 0x00C000);
  // The right and bottom edges of pos are exclusive: the button covers 10 to 49, so (50, 50) is
  // the first pixel of the red background.
  EXPECT_EQ(duitest::WindowPixel(h, 50, 50), 0xFF0000);
  EXPECT_EQ(duitest::WindowPixel(h, 5, 80), 0xFF0000);   // the background
  // Dark ink in the label: the CJK text was drawn.
  GdkWindow* gw = gtk_widget_get_window(Win32GetWidget(h));
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 60, 10, 200, 40);
  ASSERT_NE(shot, nullptr);
  // Rows may be padded, so a pixel is addressed through the row stride and the channel count, not
  // as 200 * 3 bytes a row.
  int dark = 0, n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* px = gdk_pixbuf_get_pixels(shot);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const guchar* p = px + y * stride + x * n;
      // All three channels must be low, so neither the white label nor the red background counts,
      // while the darker pixels of smoothed glyphs do.
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
    }
  g_object_unref(shot);
  EXPECT_GT(dark, 100);

  // Hover repaints only what changed; the image stays.
  int before = w.pm.GetPaintCount();
  MoveTo(30, 30);
  // The result is ignored on purpose: the button has no hot image, so a hover need not repaint at
  // all. The wait only gives a repaint, if there is one, time to spoil the image.
  PumpUntil([&] { return w.pm.GetPaintCount() > before; }, 500);
  EXPECT_EQ(duitest::WindowPixel(h, 30, 30), 0x00C000);
}

}  // namespace

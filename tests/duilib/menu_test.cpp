// The popup menu: placement, the command record a chosen item posts, the
// check toggle, closing by a press outside, sub-menus, forwarded notifications.
#include <gtest/gtest.h>

#include <UIlib.h>
#include <gtk/gtk.h>
#include <win32/gtk_bridge.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dui_support.h"

using namespace DuiLib;

namespace {

using duitest::PumpFor;
using duitest::PumpUntil;

void Xdo(const std::string& args) {
  std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
}

void MoveTo(POINT pt) { Xdo("mousemove " + std::to_string(pt.x) + " " + std::to_string(pt.y)); }

void ClickAt(POINT pt) {
  MoveTo(pt);
  PumpFor(60);
  Xdo("click 1");
}

struct Command {
  std::u16string name, userData, text;
  int checked;
  int menusOpen;  // menus still open when the command arrived
};

// The window a menu is opened for: records its notifications and the menu
// commands it receives (and frees them, as the receiver must).
class Host : public CWindowWnd, public INotifyUI {
 public:
  LPCTSTR GetWindowClassName() const override { return u"MenuTestHost"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      pm.Init(m_hWnd);
      CDialogBuilder builder;
      pm.AttachDialog(builder.Create(u"<Window><VerticalLayout bkcolor=\"#FFEEEEEE\"/></Window>", nullptr, nullptr, &pm));
      pm.AddNotifier(this);
      return 0;
    }
    if (msg == WM_MENU_COMMAND) {
      auto* rec = reinterpret_cast<MenuCommandRecord*>(wParam);
      commands.push_back({rec->name, rec->userData, rec->text, rec->checked, CMenuObserver::GetMenuCount()});
      delete rec;
      return 0;
    }
    LRESULT lRes = 0;
    if (pm.MessageHandler(msg, wParam, lParam, lRes)) return lRes;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
  void Notify(TNotifyUI& msg) override {
    notes.push_back({msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : std::u16string()});
  }
  bool Noted(const std::u16string& type, const std::u16string& sender) const {
    for (auto& n : notes)
      if (n.first == type && n.second == sender) return true;
    return false;
  }

  CPaintManagerUI pm;
  std::vector<Command> commands;
  std::vector<std::pair<std::u16string, std::u16string>> notes;
};

const char16_t kMenuSkin[] =
    u"<Window><Menu width=\"180\" inset=\"4,4,4,4\" bkcolor=\"#FFFFFFFF\">"
    u"<MenuElement name=\"m_first\" text=\"First\" userdata=\"one\" height=\"30\" hotbkcolor=\"#FFDDEEFF\"/>"
    u"<MenuElement name=\"m_off\" text=\"Off\" height=\"30\" enabled=\"false\"/>"
    u"<MenuElement name=\"m_sub\" text=\"More\" height=\"30\">"
    u"  <MenuElement name=\"m_inner\" text=\"Inner\" userdata=\"in\" height=\"30\"/>"
    u"</MenuElement>"
    u"<MenuElement name=\"m_last\" text=\"最后\" height=\"30\"/>"
    u"</Menu></Window>";

class MenuWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    ASSERT_NE(nullptr, host.Create(nullptr, u"host", WS_POPUP | WS_VISIBLE, 0, 40, 40, 360, 260));
    PumpFor(100);
  }
  void TearDown() override {
    delete menu;
    menu = nullptr;
    if (getenv("DISPLAY")) MoveTo(POINT{1279, 1023});  // the pointer rests on nothing the next test shows
    if (::IsWindow(host.GetHWND())) ::DestroyWindow(host.GetHWND());
    PumpFor(20);
  }


 public:
  CMenuWnd* Open(POINT pt, DWORD align = eMenuAlignment_Left | eMenuAlignment_Top,
                 std::map<CDuiString, bool>* checks = nullptr) {
    delete menu;
    menu = new CMenuWnd();
    menu->Init(nullptr, kMenuSkin, pt, &host.pm, checks, align);
    PumpFor(120);
    return menu;
  }


 protected:
  // The screen centre of a control of the menu (or of one of its sub-menus).
  static POINT CentreOf(CMenuWnd* m, const char16_t* name) {
    CControlUI* c = m->GetPaintManager().FindControl(name);
    EXPECT_NE(nullptr, c) << "no control";
    if (!c) return POINT{0, 0};
    RECT rc = c->GetPos();
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ::ClientToScreen(m->GetHWND(), &pt);
    return pt;
  }

  Host host;
  CMenuWnd* menu = nullptr;
};

}  // namespace

TEST(MenuPlacement, AlignsAtThePointAndStaysOnTheScreen) {
  const RECT work{0, 0, 1280, 1024};
  struct Case {
    POINT pt;
    SIZE size;
    DWORD align;
    RECT want;
  } cases[] = {
      {{500, 500}, {200, 100}, 12, {300, 500, 500, 600}},   // right edge at the point
      {{500, 500}, {200, 100}, 6, {500, 500, 700, 600}},    // left edge at the point
      {{500, 500}, {200, 100}, 18, {500, 400, 700, 500}},   // bottom edge at the point
      {{500, 500}, {200, 100}, 24, {300, 400, 500, 500}},   // right and bottom
      {{1200, 500}, {200, 100}, 6, {1000, 500, 1200, 600}}, // no room on the right: opens left
      {{100, 500}, {200, 100}, 12, {100, 500, 300, 600}},   // no room on the left: opens right
      {{500, 1000}, {200, 100}, 6, {500, 900, 700, 1000}},  // no room below: opens up
      {{-50, -50}, {200, 100}, 6, {0, 0, 200, 100}},        // off the screen: pulled in
      {{500, 500}, {2000, 100}, 6, {0, 500, 2000, 600}},    // wider than the screen: starts at its left
  };
  for (const Case& c : cases) {
    RECT got = CalcMenuRect(c.pt, c.size, c.align, work);
    EXPECT_TRUE(::EqualRect(&got, &c.want)) << "pt " << c.pt.x << "," << c.pt.y << " align " << c.align << ": got "
                                            << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
}

TEST(MenuCommandRecordTest, CopiesCutAndZeroTerminated) {
  struct Case {
    std::u16string name, userData, text;
    bool checked;
    size_t nameLen, userLen, textLen;
  } cases[] = {
      {u"menu_about", u"", u"关于", true, 10, 0, 2},
      {std::u16string(300, u'n'), std::u16string(2000, u'u'), std::u16string(1023, u't'), false, 255, 1023, 1023},
      {std::u16string(255, u'n'), std::u16string(1024, u'u'), u"", true, 255, 1023, 0},
  };
  for (const Case& c : cases) {
    MenuCommandRecord* rec = MakeMenuCommandRecord(c.name.c_str(), c.userData.c_str(), c.text.c_str(), c.checked);
    EXPECT_EQ(c.name.substr(0, c.nameLen), std::u16string(rec->name));
    EXPECT_EQ(c.userData.substr(0, c.userLen), std::u16string(rec->userData));
    EXPECT_EQ(c.text.substr(0, c.textLen), std::u16string(rec->text));
    EXPECT_EQ(c.checked ? 1 : 0, rec->checked);
    // Everything after the text is zero.
    for (size_t i = c.nameLen; i < 256; ++i) ASSERT_EQ(0, rec->name[i]);
    for (size_t i = c.userLen; i < 1024; ++i) ASSERT_EQ(0, rec->userData[i]);
    for (size_t i = c.textLen; i < 1024; ++i) ASSERT_EQ(0, rec->text[i]);
    delete rec;
  }
}

TEST(MenuCommandRecordTest, FailedPostIsReportedAndReleasesTheRecord) {
  EXPECT_FALSE(PostMenuCommand(nullptr, MakeMenuCommandRecord(u"a", u"b", u"c", true), 0));
  EXPECT_FALSE(PostMenuCommand(reinterpret_cast<HWND>(0x7ffffff0), MakeMenuCommandRecord(u"a", u"b", u"c", true), 0));
  EXPECT_FALSE(PostMenuCommand(nullptr, nullptr, 0));
}

TEST_F(MenuWindowTest, OpensAlignedToThePointWithTheSkinsSize) {
  struct Case {
    DWORD align;
    RECT want;
  } cases[] = {
      {12, {420, 300, 600, 428}},  // 8 + 4: hangs down to the left of the point
      {6, {600, 300, 780, 428}},   // 2 + 4: hangs down to the right
  };
  for (const Case& c : cases) {
    CMenuWnd* m = Open(POINT{600, 300}, c.align);
    ASSERT_TRUE(::IsWindow(m->GetHWND()));
    RECT rc;
    ::GetWindowRect(m->GetHWND(), &rc);
    EXPECT_TRUE(::EqualRect(&rc, &c.want)) << "align " << c.align << ": " << rc.left << "," << rc.top << ","
                                           << rc.right << "," << rc.bottom;
  }
}

TEST_F(MenuWindowTest, ClickOnItemPostsItsRecordToTheOwnerAndCloses) {
  CMenuWnd* m = Open(POINT{500, 200});
  ClickAt(CentreOf(m, u"m_first"));
  ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty() && !::IsWindow(m->GetHWND()); }));
  ASSERT_EQ(1u, host.commands.size());
  EXPECT_EQ(u"m_first", host.commands[0].name);
  EXPECT_EQ(u"one", host.commands[0].userData);
  EXPECT_EQ(u"First", host.commands[0].text);
  EXPECT_EQ(1, host.commands[0].checked);
  EXPECT_EQ(0, host.commands[0].menusOpen) << "the menu is gone before its command runs";
  // The press was shown to the owner as well, with the menu's item as sender.
  EXPECT_TRUE(host.Noted(u"itemclick", u"m_first"));
  EXPECT_EQ(0, CMenuObserver::GetMenuCount());
}

TEST_F(MenuWindowTest, CheckStateTurnsOverEachTimeAndPersistsInTheMap) {
  std::map<CDuiString, bool> checks;
  for (int expected : {1, 0, 1}) {
    CMenuWnd* m = Open(POINT{500, 200}, 6, &checks);
    auto* item = static_cast<CMenuElementUI*>(m->GetPaintManager().FindControl(u"m_last"));
    ASSERT_NE(nullptr, item);
    host.commands.clear();
    ASSERT_TRUE(item->Choose());
    ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty(); }));
    EXPECT_EQ(u"m_last", host.commands[0].name);
    EXPECT_EQ(u"最后", host.commands[0].text);
    EXPECT_EQ(expected, host.commands[0].checked);
    EXPECT_EQ(expected == 1, checks[u"m_last"]);
  }
}

TEST_F(MenuWindowTest, PressOutsideClosesWithoutACommand) {
  struct Case {
    const char* what;
    POINT pt;
  } cases[] = {
      {"empty screen", {1100, 900}},
      {"the owner window", {60, 60}},
  };
  for (const Case& c : cases) {
    CMenuWnd* m = Open(POINT{500, 200});
    host.commands.clear();
    ClickAt(c.pt);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(m->GetHWND()); })) << c.what;
    EXPECT_TRUE(host.commands.empty()) << c.what;
  }
}

TEST_F(MenuWindowTest, DisabledItemDoesNothingAndSubMenuItemOpensItsItems) {
  CMenuWnd* m = Open(POINT{500, 200});
  ClickAt(CentreOf(m, u"m_off"));
  PumpFor(150);
  EXPECT_TRUE(host.commands.empty());
  EXPECT_TRUE(::IsWindow(m->GetHWND()));

  auto* sub = static_cast<CMenuElementUI*>(m->GetPaintManager().FindControl(u"m_sub"));
  ASSERT_NE(nullptr, sub);
  EXPECT_TRUE(sub->HasSubMenu());
  EXPECT_FALSE(sub->Choose());
  MoveTo(CentreOf(m, u"m_sub"));
  ASSERT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(sub) != nullptr; }));
  CMenuWnd* subMenu = CMenuWnd::FindSubMenu(sub);
  PumpFor(100);
  RECT rcMenu, rcSub;
  ::GetWindowRect(m->GetHWND(), &rcMenu);
  ::GetWindowRect(subMenu->GetHWND(), &rcSub);
  EXPECT_EQ(rcMenu.right, rcSub.left);  // beside the menu, level with its item
  EXPECT_EQ(rcMenu.top + 60, rcSub.top);
  EXPECT_TRUE(host.commands.empty());

  ClickAt(CentreOf(subMenu, u"m_inner"));
  ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty() && !::IsWindow(m->GetHWND()); }));
  EXPECT_EQ(u"m_inner", host.commands[0].name);
  EXPECT_EQ(u"in", host.commands[0].userData);
  EXPECT_EQ(0, host.commands[0].menusOpen) << "both menus are gone before the command runs";
  EXPECT_EQ(0, CMenuObserver::GetMenuCount());
}

TEST_F(MenuWindowTest, ForwardsOnlyChoiceNotificationsToTheOwner) {
  CMenuWnd* m = Open(POINT{500, 200});
  CControlUI* item = m->GetPaintManager().FindControl(u"m_first");
  ASSERT_NE(nullptr, item);
  struct Case {
    const char16_t* type;
    bool forwarded;
  } cases[] = {
      {u"click", true},        {u"valuechanged", true}, {u"itemhover", true},   {u"itemclick", true},
      {u"itemleave", false},   {u"itemselect", false},  {u"textchanged", false}, {u"setfocus", false},
  };
  for (const Case& c : cases) {
    host.notes.clear();
    m->GetPaintManager().SendNotify(item, c.type);
    EXPECT_EQ(c.forwarded, host.Noted(c.type, u"m_first")) << win32::Utf16ToUtf8(std::u16string(c.type));
  }
  // Real hover: entering an item reaches the owner as "itemhover".
  host.notes.clear();
  MoveTo(CentreOf(m, u"m_last"));
  EXPECT_TRUE(PumpUntil([&] { return host.Noted(u"itemhover", u"m_last"); }));
}

TEST_F(MenuWindowTest, ResizeMenuFollowsItsItems) {
  CMenuWnd* m = Open(POINT{500, 200});
  RECT before;
  ::GetWindowRect(m->GetHWND(), &before);
  EXPECT_EQ(128, before.bottom - before.top);
  CMenuUI* list = m->GetMenuUI();
  ASSERT_NE(nullptr, list);
  ASSERT_TRUE(list->Remove(m->GetPaintManager().FindControl(u"m_last")));
  m->ResizeMenu();
  PumpFor(50);
  RECT after;
  ::GetWindowRect(m->GetHWND(), &after);
  EXPECT_EQ(98, after.bottom - after.top);
  EXPECT_EQ(before.top, after.top);
  EXPECT_EQ(180, after.right - after.left);
}

namespace {

// The browser's own menu skins, from the source tree.
std::u16string SkinFolder() { return win32::Utf8ToUtf16(SOURCE_SKIN_DIR); }

class SkinMenuTest : public MenuWindowTest {
 protected:
  void SetUp() override {
    savedPath_ = CPaintManagerUI::GetResourcePath();
    savedZip_ = CPaintManagerUI::GetResourceZip();
    CPaintManagerUI::SetResourcePath(SkinFolder().c_str());
    CPaintManagerUI::SetResourceZip(u"");
    MenuWindowTest::SetUp();
  }
  void TearDown() override {
    MenuWindowTest::TearDown();
    CPaintManagerUI::SetResourcePath(savedPath_);
    CPaintManagerUI::SetResourceZip(savedZip_);
  }
  CDuiString savedPath_, savedZip_;
};

}  // namespace

// What the favourites menu does with the toolkit: elements built from their
// own skin and appended, the menu fitted to them, a delete button that
// removes its element from inside its own click while the menu stays open.
TEST_F(SkinMenuTest, ElementsAddedAtRunTimeAndRemovedFromTheirOwnClick) {
  delete menu;
  menu = new CMenuWnd();
  menu->Init(nullptr, u"Menu_Fav.xml", POINT{400, 150}, &host.pm, nullptr, 6);
  PumpFor(100);
  CMenuUI* list = menu->GetMenuUI();
  ASSERT_NE(nullptr, list);
  RECT rc0;
  ::GetWindowRect(menu->GetHWND(), &rc0);
  const char16_t* titles[] = {u"甲 site", u"乙 site", u"丙 site"};
  for (const char16_t* title : titles) {
    CDialogBuilder builder;
    CControlUI* element = builder.Create(u"favmenu_element.xml");
    ASSERT_NE(nullptr, element);
    ASSERT_EQ(std::u16string(u"MenuElementUI"), element->GetClass());
    element->SetFixedHeight(30);
    element->SetTag(reinterpret_cast<UINT_PTR>(title));
    ASSERT_TRUE(list->Add(element));
    CControlUI* desc = menu->GetPaintManager().FindSubControlByName(element, u"favmenu_item_desc");
    ASSERT_NE(nullptr, desc);
    desc->SetText(title);
  }
  menu->ResizeMenu();
  PumpFor(100);
  RECT rc1;
  ::GetWindowRect(menu->GetHWND(), &rc1);
  EXPECT_EQ(rc0.bottom - rc0.top + 90, rc1.bottom - rc1.top);
  EXPECT_EQ(rc0.top, rc1.top);

  // The owner removes the element whose delete button was clicked.
  host.notes.clear();
  int removed = 0;
  auto* second = static_cast<CMenuElementUI*>(list->GetItemAt(list->GetCount() - 2));
  CControlUI* del = menu->GetPaintManager().FindSubControlByName(second, u"favmenu_item_delete");
  ASSERT_NE(nullptr, del);
  del->SetVisible(true);
  PumpFor(50);
  struct Remover : INotifyUI {
    CMenuWnd* menu;
    int* removed;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType != u"click" || msg.pSender->GetName() != u"favmenu_item_delete") return;
      CControlUI* c = msg.pSender;
      while (c && wcscmp(c->GetClass(), u"MenuElementUI") != 0) c = c->GetParent();
      if (c && menu->GetMenuUI()->Remove(c)) ++*removed;
      menu->ResizeMenu();
    }
  } remover;
  remover.menu = menu;
  remover.removed = &removed;
  host.pm.AddNotifier(&remover);
  RECT dr = del->GetPos();
  POINT dpt{(dr.left + dr.right) / 2, (dr.top + dr.bottom) / 2};
  ::ClientToScreen(menu->GetHWND(), &dpt);
  // Resting on the button long enough for its tooltip keeps the menu open.
  MoveTo(dpt);
  PumpFor(900);
  ASSERT_TRUE(::IsWindow(menu->GetHWND()));
  ClickAt(dpt);
  EXPECT_TRUE(PumpUntil([&] { return removed == 1; }));
  host.pm.RemoveNotifier(&remover);
  PumpFor(100);
  EXPECT_TRUE(::IsWindow(menu->GetHWND()));
  EXPECT_TRUE(host.commands.empty());
  RECT rc2;
  ::GetWindowRect(menu->GetHWND(), &rc2);
  EXPECT_EQ(rc1.bottom - rc1.top - 30, rc2.bottom - rc2.top);

  // A press on an element's body is a choice: shown to the owner, then posted.
  host.notes.clear();
  auto* last = static_cast<CMenuElementUI*>(list->GetItemAt(list->GetCount() - 1));
  RECT lr = last->GetPos();
  POINT pt{lr.left + 60, (lr.top + lr.bottom) / 2};
  ::ClientToScreen(menu->GetHWND(), &pt);
  ClickAt(pt);
  ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty(); }));
  EXPECT_TRUE(host.Noted(u"itemclick", u"menu_fav_element"));
  EXPECT_EQ(u"menu_fav_element", host.commands[0].name);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(menu->GetHWND()); }));
}

TEST_F(MenuWindowTest, KeysMoveOverEnabledItemsOpenSubMenusAndChoose) {
  MoveTo(POINT{1200, 1000});  // the pointer hovers nothing
  CMenuWnd* m = Open(POINT{500, 200});
  auto hot = [&](CMenuWnd* w, const char16_t* name) {
    return static_cast<CMenuElementUI*>(w->GetPaintManager().FindControl(name))->IsHot();
  };
  ::SendMessageW(m->GetHWND(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(hot(m, u"m_first"));
  ::SendMessageW(m->GetHWND(), WM_KEYDOWN, VK_DOWN, 0);  // over the disabled item
  EXPECT_FALSE(hot(m, u"m_first"));
  EXPECT_FALSE(hot(m, u"m_off"));
  EXPECT_TRUE(hot(m, u"m_sub"));
  auto* sub = static_cast<CMenuElementUI*>(m->GetPaintManager().FindControl(u"m_sub"));
  EXPECT_EQ(nullptr, CMenuWnd::FindSubMenu(sub));  // lit, not opened
  ::SendMessageW(m->GetHWND(), WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(sub) != nullptr; }));
  CMenuWnd* subMenu = CMenuWnd::FindSubMenu(sub);
  EXPECT_TRUE(hot(subMenu, u"m_inner"));  // its first item lit
  ::SendMessageW(subMenu->GetHWND(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(hot(subMenu, u"m_inner"));
  ::SendMessageW(subMenu->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty() && !::IsWindow(m->GetHWND()); }));
  EXPECT_EQ(u"m_inner", host.commands[0].name);

  // Left closes a sub-menu and gives its menu back the keys.
  m = Open(POINT{500, 200});
  sub = static_cast<CMenuElementUI*>(m->GetPaintManager().FindControl(u"m_sub"));
  sub->OpenSubMenu();
  ASSERT_NE(nullptr, CMenuWnd::FindSubMenu(sub));
  ::SendMessageW(CMenuWnd::FindSubMenu(sub)->GetHWND(), WM_KEYDOWN, VK_LEFT, 0);
  ASSERT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(sub) == nullptr; }));
  EXPECT_TRUE(::IsWindow(m->GetHWND()));
  EXPECT_EQ(m->GetHWND(), ::GetForegroundWindow());
  // Its items are back in their item.
  EXPECT_TRUE(sub->HasSubMenu());

  m = Open(POINT{500, 200});
  ::SendMessageW(m->GetHWND(), WM_KEYDOWN, VK_UP, 0);  // from the bottom
  EXPECT_TRUE(hot(m, u"m_last"));
  ::SendMessageW(m->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(m->GetHWND()); }));
  EXPECT_EQ(1u, host.commands.size());
}

TEST_F(MenuWindowTest, SubMenuWithoutRoomOnTheRightOpensOnTheLeft) {
  int cx = ::GetSystemMetrics(SM_CXSCREEN);
  CMenuWnd* m = Open(POINT{cx - 200, 200});
  auto* sub = static_cast<CMenuElementUI*>(m->GetPaintManager().FindControl(u"m_sub"));
  sub->OpenSubMenu();
  CMenuWnd* subMenu = CMenuWnd::FindSubMenu(sub);
  ASSERT_NE(nullptr, subMenu);
  PumpFor(80);
  RECT rcMenu, rcSub;
  ::GetWindowRect(m->GetHWND(), &rcMenu);
  ::GetWindowRect(subMenu->GetHWND(), &rcSub);
  EXPECT_EQ(rcMenu.left, rcSub.right);
  EXPECT_EQ(180, rcSub.right - rcSub.left);
}

namespace {

// Pixels of a window's area that differ from a colour (0xRRGGBB).
int PixelsUnlike(HWND hwnd, RECT rc, long colour) {
  GtkWidget* w = Win32GetWidget(hwnd);
  GdkWindow* gw = w ? gtk_widget_get_window(w) : nullptr;
  if (!gw) return -1;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  if (!pb) return -1;
  int n = 0, stride = gdk_pixbuf_get_rowstride(pb), ch = gdk_pixbuf_get_n_channels(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < rc.bottom - rc.top; ++y)
    for (int x = 0; x < rc.right - rc.left; ++x) {
      const guchar* p = px + y * stride + x * ch;
      long c = (long(p[0]) << 16) | (long(p[1]) << 8) | p[2];
      if (c != colour) ++n;
    }
  g_object_unref(pb);
  return n;
}

}  // namespace

TEST_F(MenuWindowTest, PaintsTheHotItemTheCheckMarkAndTheText) {
  std::map<CDuiString, bool> checks{{u"m_last", true}};
  MoveTo(POINT{1200, 1000});
  CMenuWnd* m = Open(POINT{300, 200}, 6, &checks);
  RECT first = m->GetPaintManager().FindControl(u"m_first")->GetPos();
  RECT last = m->GetPaintManager().FindControl(u"m_last")->GetPos();
  RECT firstMargin{first.left + 2, first.top + 2, first.left + 20, first.bottom - 2};
  RECT lastMargin{last.left + 2, last.top + 2, last.left + 22, last.bottom - 2};
  RECT lastText{last.left + 24, last.top + 2, last.right - 12, last.bottom - 2};
  PumpFor(100);
  EXPECT_EQ(0, PixelsUnlike(m->GetHWND(), firstMargin, 0xFFFFFF));  // not hot: the menu's white
  EXPECT_GT(PixelsUnlike(m->GetHWND(), lastMargin, 0xFFFFFF), 5);   // the check mark
  EXPECT_GT(PixelsUnlike(m->GetHWND(), lastText, 0xFFFFFF), 10);    // "最后"
  MoveTo(CentreOf(m, u"m_first"));
  ASSERT_TRUE(PumpUntil([&] { return PixelsUnlike(m->GetHWND(), firstMargin, 0xDDEEFF) == 0; }));
}

// A right click on a control that uses a context menu raises "menu" with the
// screen point in lParam; a menu opened there appears at the pointer.
TEST_F(MenuWindowTest, RightClickRaisesMenuAndAMenuOpensAtThePointer) {
  struct Opener : INotifyUI {
    MenuWindowTest* test;
    POINT at{0, 0};
    int menus = 0;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType != u"menu") return;
      ++menus;
      at = POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      test->Open(at);
    }
  } opener;
  opener.test = this;
  CControlUI* root = host.pm.GetRoot();
  root->SetContextMenuUsed(true);
  host.pm.AddNotifier(&opener);
  Xdo("mousemove 150 120");
  PumpFor(50);
  Xdo("click 3");
  ASSERT_TRUE(PumpUntil([&] { return opener.menus == 1 && menu && ::IsWindow(menu->GetHWND()); }));
  host.pm.RemoveNotifier(&opener);
  EXPECT_EQ(150, opener.at.x);
  EXPECT_EQ(120, opener.at.y);
  RECT rc;
  ::GetWindowRect(menu->GetHWND(), &rc);
  EXPECT_EQ(150, rc.left);
  EXPECT_EQ(120, rc.top);
  // A control without a context menu raises none.
  root->SetContextMenuUsed(false);
  host.notes.clear();
  ClickAt(POINT{1100, 900});  // closes the menu
  PumpUntil([&] { return !::IsWindow(menu->GetHWND()); });
  Xdo("mousemove 150 120");
  Xdo("click 3");
  PumpFor(150);
  EXPECT_FALSE(host.Noted(u"menu", root->GetName().str()));
}

TEST_F(MenuWindowTest, MenuWhoseSkinCannotBeBuiltOpensNothing) {
  for (const char16_t* skin : {u"no_such_menu.xml", u"<Window><Menu>"}) {
    CMenuWnd m;
    m.Init(nullptr, skin, POINT{300, 300}, &host.pm);
    EXPECT_EQ(nullptr, m.GetHWND());
    EXPECT_EQ(nullptr, m.GetMenuUI());
    m.ResizeMenu();
    EXPECT_EQ(0, CMenuObserver::GetMenuCount());
  }
  // A menu that would delete itself with its window, and got none, is
  // still there for its creator to delete.
  auto* self = new CMenuWnd();
  self->SetAutoDelete(true);
  self->Init(nullptr, u"no_such_menu.xml", POINT{300, 300}, &host.pm);
  EXPECT_EQ(nullptr, self->GetHWND());
  EXPECT_EQ(0, CMenuObserver::GetMenuCount());
  delete self;
}

// The owner keeps a menu after its window has gone (its items stay usable
// until it is deleted) and may delete it open or closed.
TEST_F(MenuWindowTest, MenuObjectOutlivesItsWindowUntilDeleted) {
  CMenuWnd* m = Open(POINT{500, 200});
  CMenuObserver::CloseAll();
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(m->GetHWND()); }));
  ASSERT_NE(nullptr, m->GetMenuUI());
  EXPECT_EQ(4, m->GetMenuUI()->GetCount());
  CControlUI* first = m->GetPaintManager().FindSubControlByName(m->GetMenuUI()->GetItemAt(0), u"m_first");
  ASSERT_NE(nullptr, first);
  first->SetVisible(false);  // what the owner may still do with a closed menu's items
  EXPECT_FALSE(CMenuWnd::FindSubMenu(static_cast<CMenuElementUI*>(first)));

  m = Open(POINT{500, 200});  // deletes the closed one
  HWND open = m->GetHWND();
  auto* sub = static_cast<CMenuElementUI*>(m->GetPaintManager().FindControl(u"m_sub"));
  sub->OpenSubMenu();
  ASSERT_NE(nullptr, CMenuWnd::FindSubMenu(sub));
  EXPECT_EQ(2, CMenuObserver::GetMenuCount());
  delete menu;  // open, with a sub-menu: both windows go
  menu = nullptr;
  EXPECT_FALSE(::IsWindow(open));
  EXPECT_EQ(0, CMenuObserver::GetMenuCount());
  PumpFor(50);
}

namespace {

// Two items with sub-menus between plain ones; every item lights up in the
// list's hot colour.
const char16_t kTwoSubMenus[] =
    u"<Window><Menu width=\"160\" inset=\"4,4,4,4\" bkcolor=\"#FFFFFFFF\" itemhotbkcolor=\"#FFDDEEFF\">"
    u"<MenuElement name=\"t_a\" text=\"A\" height=\"30\">"
    u"  <MenuElement name=\"t_a1\" text=\"A1\" height=\"30\"/>"
    u"  <MenuElement name=\"t_a2\" text=\"A2\" height=\"30\"/>"
    u"</MenuElement>"
    u"<MenuElement name=\"t_plain\" text=\"Plain\" height=\"30\"/>"
    u"<MenuElement name=\"t_b\" text=\"B\" height=\"30\">"
    u"  <MenuElement name=\"t_b1\" text=\"B1\" height=\"30\"/>"
    u"</MenuElement>"
    u"<MenuElement name=\"t_last\" text=\"Last\" height=\"30\"/>"
    u"</Menu></Window>";

const long kHot = 0xDDEEFF;

void Key(const char* name) { Xdo(std::string("key ") + name); }

}  // namespace

class TwoSubMenusTest : public MenuWindowTest {
 protected:
  CMenuWnd* OpenTwo() {
    MoveTo(POINT{1200, 1000});
    delete menu;
    menu = new CMenuWnd();
    menu->Init(nullptr, kTwoSubMenus, POINT{300, 200}, &host.pm);
    EXPECT_TRUE(PumpUntil([&] { return menu->GetPaintManager().GetPaintCount() > 0; }));
    return menu;
  }
  CMenuElementUI* Item(CMenuWnd* m, const char16_t* name) {
    return static_cast<CMenuElementUI*>(m->GetPaintManager().FindControl(name));
  }
  // The item's left margin shows the hot colour (and only then).
  bool Lit(CMenuWnd* m, const char16_t* name) {
    RECT rc = Item(m, name)->GetPos();
    RECT margin{rc.left + 2, rc.top + 3, rc.left + 16, rc.bottom - 3};
    return PixelsUnlike(m->GetHWND(), margin, kHot) == 0;
  }
  bool Dark(CMenuWnd* m, const char16_t* name) {
    RECT rc = Item(m, name)->GetPos();
    RECT margin{rc.left + 2, rc.top + 3, rc.left + 16, rc.bottom - 3};
    return PixelsUnlike(m->GetHWND(), margin, 0xFFFFFF) == 0;
  }
};

// Pointing at another item closes the open sub-menu and opens that item's;
// the items light up under the pointer in the menu and its sub-menus, and a
// click on a plain item with a sub-menu open runs it.
TEST_F(TwoSubMenusTest, PointerMovesBetweenSubMenusAndItemsLightUp) {
  CMenuWnd* m = OpenTwo();
  auto* a = Item(m, u"t_a");
  auto* b = Item(m, u"t_b");
  MoveTo(CentreOf(m, u"t_plain"));
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_plain"); })) << "the item under the pointer";
  MoveTo(CentreOf(m, u"t_a"));
  ASSERT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(a) != nullptr; })) << "A opens its sub-menu";
  CMenuWnd* subA = CMenuWnd::FindSubMenu(a);
  ASSERT_TRUE(PumpUntil([&] { return subA->GetPaintManager().GetPaintCount() > 0; }));
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_a") && Dark(m, u"t_plain"); })) << "A lit, Plain no more";

  // Into the sub-menu: its item lights up, A stays lit while its sub-menu is open.
  MoveTo(CentreOf(subA, u"t_a2"));
  EXPECT_TRUE(PumpUntil([&] { return Lit(subA, u"t_a2"); })) << "A2 in the sub-menu";
  EXPECT_TRUE(Lit(m, u"t_a"));

  // Back in the menu, onto another item: A's sub-menu closes.
  MoveTo(CentreOf(m, u"t_plain"));
  EXPECT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(a) == nullptr; })) << "A's sub-menu closes";
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_plain") && Dark(m, u"t_a"); })) << "Plain lit, A no more";

  // Onto B: its sub-menu opens; then onto A again: B's closes, A's opens.
  MoveTo(CentreOf(m, u"t_b"));
  ASSERT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(b) != nullptr; })) << "B opens its sub-menu";
  MoveTo(CentreOf(m, u"t_a"));
  EXPECT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(b) == nullptr && CMenuWnd::FindSubMenu(a) != nullptr; }))
      << "from B to A";
  EXPECT_EQ(2, CMenuObserver::GetMenuCount());

  // A click on a plain item while a sub-menu is open runs it.
  ClickAt(CentreOf(m, u"t_last"));
  ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty() && !::IsWindow(m->GetHWND()); }));
  EXPECT_EQ(u"t_last", host.commands[0].name);
  EXPECT_EQ(0, CMenuObserver::GetMenuCount());
}

// Keys: Up and Down move the light, Right and Enter open a sub-menu (its
// first item lit), Left and Escape close one level, Enter runs an item.
TEST_F(TwoSubMenusTest, KeysMoveOpenCloseAndRun) {
  CMenuWnd* m = OpenTwo();
  auto* a = Item(m, u"t_a");
  auto* b = Item(m, u"t_b");
  Key("Down");
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_a"); }));
  Key("Down");
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_plain") && Dark(m, u"t_a"); }));
  Key("Down");
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_b"); }));
  EXPECT_EQ(nullptr, CMenuWnd::FindSubMenu(b)) << "moving over an item does not open its sub-menu";
  Key("Right");
  ASSERT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(b) != nullptr; })) << "Right opens it";
  CMenuWnd* subB = CMenuWnd::FindSubMenu(b);
  EXPECT_TRUE(PumpUntil([&] { return subB->GetPaintManager().GetPaintCount() > 0 && Lit(subB, u"t_b1"); }))
      << "with its first item lit";
  Key("Left");
  EXPECT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(b) == nullptr; })) << "Left closes it";
  EXPECT_TRUE(::IsWindow(m->GetHWND()));
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_b"); })) << "B keeps the light";
  Key("Up");
  Key("Up");
  EXPECT_TRUE(PumpUntil([&] { return Lit(m, u"t_a") && Dark(m, u"t_b"); }));
  Key("Return");
  ASSERT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(a) != nullptr; })) << "Enter opens A's";
  CMenuWnd* subA = CMenuWnd::FindSubMenu(a);
  EXPECT_TRUE(PumpUntil([&] { return subA->GetPaintManager().GetPaintCount() > 0 && Lit(subA, u"t_a1"); }));
  Key("Escape");
  EXPECT_TRUE(PumpUntil([&] { return CMenuWnd::FindSubMenu(a) == nullptr; })) << "Escape closes one level";
  PumpFor(100);
  EXPECT_TRUE(::IsWindow(m->GetHWND())) << "the menu stays";
  Key("Right");
  ASSERT_TRUE(PumpUntil([&] { return (subA = CMenuWnd::FindSubMenu(a)) != nullptr; }));
  EXPECT_TRUE(PumpUntil([&] { return subA->GetPaintManager().GetPaintCount() > 0 && Lit(subA, u"t_a1"); }));
  Key("Down");
  EXPECT_TRUE(PumpUntil([&] { return Lit(subA, u"t_a2"); }));
  Key("Return");
  ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty() && !::IsWindow(m->GetHWND()); }));
  EXPECT_EQ(u"t_a2", host.commands[0].name);
  EXPECT_EQ(0, host.commands[0].menusOpen) << "the menus are gone before the command runs";

  m = OpenTwo();
  Key("Escape");
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(m->GetHWND()); })) << "Escape closes the menu itself";
  EXPECT_EQ(1u, host.commands.size());
}

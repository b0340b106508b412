// The main menu and the favourites menu of the browser program, opened with
// real clicks on the toolbar, with pages on 127.0.0.1.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fstream>
#include <thread>

#include "http_server.h"
#include "program_fixture.h"

// After the Windows headers, whose TRUE glib then keeps.
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace fs = std::filesystem;

namespace {

using namespace programtest;

const Rgb kBlue{32, 80, 192}, kRed{192, 32, 32}, kGreen{32, 160, 64}, kOrange{224, 128, 0};
const Rgb kMagenta{230, 0, 200};

testsupport::HttpServer& Server() {
  static testsupport::HttpServer* server = [] {
    auto* s = new testsupport::HttpServer();
    s->Page("/start", ColorPage("Start", kBlue));
    s->Page("/fav1", ColorPage("Fav One", kRed));
    s->Page("/fav2", ColorPage("Fav Two", kGreen));
    s->Page("/fav3", ColorPage("Fav Three", kOrange));
    return s;
  }();
  return *server;
}

// Where things are: the toolbar's right-hand buttons, and inside a menu
// (inset 6, items 32 high; favourites 30 high after the first item).
int ToolMenuX(int width) { return width - 27; }
int ToolFavX(int width) { return width - 95; }
constexpr int kMenuInset = 6, kItem = 32, kFavItem = 30;

class MenusProcessTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Install("[General]\nHome=" + Server().Url("/start") + "\n");
  }

  // The spread of brightness over a rectangle of the main window (0 to 255).
  int Contrast(RECT r) {
    POINT origin = Screen(0, 0);
    Display* display = display_;
    XImage* image = XGetImage(display, DefaultRootWindow(display), origin.x + r.left, origin.y + r.top,
                              r.right - r.left, r.bottom - r.top, AllPlanes, ZPixmap);
    if (!image) return -1;
    int lo = 255, hi = 0;
    for (int y = 0; y < r.bottom - r.top; ++y)
      for (int x = 0; x < r.right - r.left; ++x) {
        unsigned long v = XGetPixel(image, x, y);
        int luma = (299 * int((v >> 16) & 0xff) + 587 * int((v >> 8) & 0xff) + 114 * int(v & 0xff)) / 1000;
        lo = std::min(lo, luma);
        hi = std::max(hi, luma);
      }
    XDestroyImage(image);
    return hi - lo;
  }

  // The menu a click on a toolbar button opens, once it is drawn: a new
  // window is listed as soon as it is mapped, before its first paint.
  Window OpenMenu(int x) {
    std::vector<Window> before = OtherWindows();
    Click(x, kToolY);
    Window menu = WaitForNewWindow(before);
    if (menu && !WaitFor([&] { return Drawn(menu); }, 10000)) return 0;
    return menu;
  }
  // The right end of the menu's first item shows the menu's white (or the
  // grey of a lit item), not what was on the screen under it.
  bool Drawn(Window menu) {
    XWindowAttributes g = Geometry(menu);
    int x = g.x + g.width - kMenuInset - 4, y = g.y + kMenuInset + kItem / 2;
    return ItemBare(x, y) || ItemLit(x, y);
  }
  void StartProgram() {
    Launch(Server().Url("/start"));
    ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << Pixel(kPageX, kPageY);
  }
  int Width() { return Geometry(main_).width; }

  // A menu item in the skin's hot look (a grey over the white menu), or not.
  bool ItemLit(int x, int y) {
    Rgb c = ScreenPixel(x, y);
    return c.r < 248 && c.r > 200 && c.Near(Rgb{c.r, c.r, c.r}, 4);
  }
  bool ItemBare(int x, int y) { return ScreenPixel(x, y).Near(Rgb{255, 255, 255}, 3); }
  bool Viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
  }
  // The keyboard focus is in the window (or one of its own windows).
  bool HasFocus(Window w) {
    Window focus = 0, root = 0, parent = 0, *children = nullptr;
    int revert = 0;
    unsigned n = 0;
    XGetInputFocus(display_, &focus, &revert);
    for (Window at = focus; at != 0 && at != root; at = parent) {
      if (at == w) return true;
      if (!XQueryTree(display_, at, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
    }
    return false;
  }
  // A key (an X keysym) pressed and released where the focus is.
  void Key(unsigned long keysym) {
    KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }
};

TEST_F(MenusProcessTest, MainMenuOpensAtTheButtonAndOpensDeveloperTools) {
  StartProgram();
  int width = Width();
  Window menu = OpenMenu(ToolMenuX(width));
  ASSERT_TRUE(menu) << "a click on the menu button opens the main menu";
  XWindowAttributes g = Geometry(menu);
  POINT button = Screen(ToolMenuX(width), kToolY);
  EXPECT_NEAR(button.x, g.x + g.width, 2) << "hangs to the left of the pointer";
  EXPECT_NEAR(button.y, g.y, 2) << "and down from it";
  EXPECT_EQ(6 * kItem + 2 * kMenuInset, g.height) << "six items";

  // 开发者工具, the third item.
  ClickAt(g.x + 60, g.y + kMenuInset + 2 * kItem + kItem / 2);
  EXPECT_TRUE(WaitFor([&] { return FindWindowNamed("调试窗口") != 0; })) << "developer tools";
}

TEST_F(MenusProcessTest, ItemsOpenTheirWindows) {
  struct Case {
    int item;  // position in the main menu
    const char* title;
  } cases[] = {
      {1, "DownloadDialog"},      // 下载管理
      {5, "皮肤与窗口调整"},  // 关于
  };
  StartProgram();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Window menu = OpenMenu(ToolMenuX(Width()));
    ASSERT_TRUE(menu);
    XWindowAttributes g = Geometry(menu);
    ClickAt(g.x + 60, g.y + kMenuInset + c.item * kItem + kItem / 2);
    Window opened = 0;
    EXPECT_TRUE(WaitFor([&] { return (opened = FindWindowNamed(c.title)) != 0; }, 8000));
    if (opened) PressKey(opened, 0xff1b);  // Escape
  }
}

TEST_F(MenusProcessTest, UpgradeKeepsTheComponentListWithoutAnUpgrader) {
  struct Case {
    bool upgrader;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upgrader ? "with upgrader" : "without");
    fs::create_directories(InstallDir() / "components");
    fs::path list = InstallDir() / "components" / "components_c.xml";
    fs::path ran = cwd_ / "upgrader-ran.txt";
    std::ofstream(list) << "<components/>";
    if (c.upgrader) {
      fs::path script = InstallDir() / "RERuvezavUzizado.exe";
      std::ofstream(script) << "#!/bin/sh\necho \"$@\" > '" << ran.string() << "'\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    StartProgram();
    Window menu = OpenMenu(ToolMenuX(Width()));
    ASSERT_TRUE(menu);
    XWindowAttributes g = Geometry(menu);
    ClickAt(g.x + 60, g.y + kMenuInset + 4 * kItem + kItem / 2);  // 检查更新
    if (c.upgrader) {
      EXPECT_TRUE(WaitFor([&] { return fs::exists(ran); })) << "the upgrader ran";
      EXPECT_EQ("/adminoption 1\n", ReadFile(ran));
      EXPECT_FALSE(fs::exists(list)) << "the list goes before an upgrade";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      EXPECT_TRUE(fs::exists(list)) << "nothing lost without an upgrader";
    }
    TearDown();
    SetUp();
  }
}

TEST_F(MenusProcessTest, SkinItemRecoloursTheWindowAndIsSaved) {
  StartProgram();
  Rgb before = Pixel(300, 48);
  Window menu = OpenMenu(ToolMenuX(Width()));
  ASSERT_TRUE(menu);
  XWindowAttributes g = Geometry(menu);
  std::vector<Window> open = OtherWindows();
  MoveTo(g.x + 60, g.y + kMenuInset + 3 * kItem + kItem / 2);  // 外观 opens its sub-menu
  Window sub = WaitForNewWindow(open);
  ASSERT_TRUE(sub) << "the appearance sub-menu";
  XWindowAttributes s = Geometry(sub);
  ClickAt(s.x + 60, s.y + kMenuInset + kItem + kItem / 2);  // 深色
  EXPECT_TRUE(WaitFor([&] { return !Pixel(300, 48).Near(before, 40); })) << "the address field changes " << Pixel(300, 48);
  // Readable in the new colours: the address text and the tab's title stand
  // out from what they are drawn on.
  MoveTo(Screen(600, 400).x, Screen(600, 400).y);
  struct Text {
    const char* what;
    RECT area;
  } texts[] = {{"address text", {165, 54, 290, 70}}, {"tab title", {45, 19, 90, 33}}};
  for (const Text& t : texts)
    EXPECT_TRUE(WaitFor([&] { return Contrast(t.area) >= 120; }, 5000)) << t.what << ": " << Contrast(t.area);

  Click(Width() - 20, 15);
  EXPECT_EQ(0, WaitForExit());
  EXPECT_NE(std::string::npos, ReadFile(VarSettings()).find("Skin=深色.zip")) << ReadFile(VarSettings());
}

// The pointer over the main menu: each item lights up under it; pointing at
// another item closes an open sub-menu and opens that item's; a click on a
// plain item runs it while a sub-menu is open.
TEST_F(MenusProcessTest, PointerMovesThroughTheMainMenuAndItsSubMenus) {
  StartProgram();
  Window menu = OpenMenu(ToolMenuX(Width()));
  ASSERT_TRUE(menu);
  XWindowAttributes g = Geometry(menu);
  int x = g.x + 100;
  auto y = [&](int item) { return g.y + kMenuInset + item * kItem + kItem / 2; };
  auto lit = [&](int item) { return ItemLit(g.x + kMenuInset + 4, y(item)); };
  auto bare = [&](int item) { return ItemBare(g.x + kMenuInset + 4, y(item)); };

  MoveTo(x, y(1));  // 下载管理
  EXPECT_TRUE(WaitFor([&] { return lit(1); }, 3000)) << "lit under the pointer";
  std::vector<Window> open = OtherWindows();
  MoveTo(x, y(0));  // 收藏夹
  Window fav = WaitForNewWindow(open);
  ASSERT_TRUE(fav) << "its sub-menu opens";
  EXPECT_TRUE(WaitFor([&] { return lit(0) && bare(1); }, 3000));
  XWindowAttributes f = Geometry(fav);
  MoveTo(f.x + 60, f.y + kMenuInset + kItem / 2);  // 收藏当前网页
  EXPECT_TRUE(WaitFor([&] { return ItemLit(f.x + kMenuInset + 4, f.y + kMenuInset + kItem / 2); }, 3000))
      << "the sub-menu's item lights up";
  EXPECT_TRUE(lit(0)) << "its item stays lit while it is open";

  MoveTo(x, y(2));  // 开发者工具
  EXPECT_TRUE(WaitFor([&] { return !Viewable(fav); }, 3000)) << "pointing at another item closes the sub-menu";
  EXPECT_TRUE(WaitFor([&] { return lit(2) && bare(0); }, 3000)) << "and that item lights up";
  if (!lit(2)) Snapshot("menu-pointer");

  open = OtherWindows();
  MoveTo(x, y(3));  // 外观
  Window looks = WaitForNewWindow(open);
  ASSERT_TRUE(looks) << "the next sub-menu opens";
  ClickAt(x, y(5));  // 关于, with the sub-menu open
  Window about = 0;
  EXPECT_TRUE(WaitFor([&] { return (about = FindWindowNamed("皮肤与窗口调整")) != 0; }, 8000)) << "runs";
  EXPECT_FALSE(Viewable(menu));
  EXPECT_FALSE(Viewable(looks));
  if (about) PressKey(about, 0xff1b);  // Escape
}

// Up and Down move the light, Right and Enter open a sub-menu with its first
// item lit, Left and Escape close one level, Enter runs an item.
TEST_F(MenusProcessTest, KeysMoveThroughTheMainMenuAndItsSubMenus) {
  StartProgram();
  Window menu = OpenMenu(ToolMenuX(Width()));
  ASSERT_TRUE(menu);
  XWindowAttributes g = Geometry(menu);
  MoveTo(g.x - 100, g.y + g.height + 100);  // the pointer rests outside the menu
  auto y = [&](int item) { return g.y + kMenuInset + item * kItem + kItem / 2; };
  auto lit = [&](int item) { return ItemLit(g.x + kMenuInset + 4, y(item)); };
  auto bare = [&](int item) { return ItemBare(g.x + kMenuInset + 4, y(item)); };
  ASSERT_TRUE(WaitFor([&] { return HasFocus(menu); }, 5000)) << "the menu takes the keys";

  Key(0xff54);  // Down
  EXPECT_TRUE(WaitFor([&] { return lit(0); }, 3000));
  Key(0xff54);
  EXPECT_TRUE(WaitFor([&] { return lit(1) && bare(0); }, 3000));
  Key(0xff52);  // Up
  EXPECT_TRUE(WaitFor([&] { return lit(0) && bare(1); }, 3000));
  EXPECT_EQ(1u, OtherWindows().size()) << "moving opens no sub-menu";

  std::vector<Window> open = OtherWindows();
  Key(0xff53);  // Right
  Window fav = WaitForNewWindow(open);
  ASSERT_TRUE(fav) << "Right opens the sub-menu";
  XWindowAttributes f = Geometry(fav);
  EXPECT_TRUE(WaitFor([&] { return ItemLit(f.x + kMenuInset + 4, f.y + kMenuInset + kItem / 2); }, 3000))
      << "its first item lit";
  Key(0xff51);  // Left
  EXPECT_TRUE(WaitFor([&] { return !Viewable(fav); }, 3000)) << "Left closes it";
  EXPECT_TRUE(WaitFor([&] { return lit(0) && HasFocus(menu); }, 3000));

  Key(0xff54);
  Key(0xff54);
  Key(0xff54);  // 外观
  EXPECT_TRUE(WaitFor([&] { return lit(3); }, 3000));
  open = OtherWindows();
  Key(0xff0d);  // Enter
  Window looks = WaitForNewWindow(open);
  ASSERT_TRUE(looks) << "Enter opens the sub-menu";
  Key(0xff1b);  // Escape
  EXPECT_TRUE(WaitFor([&] { return !Viewable(looks); }, 3000)) << "Escape closes one level";
  EXPECT_TRUE(WaitFor([&] { return HasFocus(menu); }, 3000));
  EXPECT_TRUE(Viewable(menu));
  Key(0xff52);
  Key(0xff52);  // 下载管理
  EXPECT_TRUE(WaitFor([&] { return lit(1); }, 3000));
  Key(0xff0d);
  EXPECT_TRUE(WaitFor([&] { return FindWindowNamed("DownloadDialog") != 0; }, 8000)) << "Enter runs the item";
  EXPECT_FALSE(Viewable(menu));
  PressKey(FindWindowNamed("DownloadDialog"), 0xff1b);

  menu = OpenMenu(ToolMenuX(Width()));
  ASSERT_TRUE(menu);
  ASSERT_TRUE(WaitFor([&] { return HasFocus(menu); }, 5000));
  Key(0xff1b);
  EXPECT_TRUE(WaitFor([&] { return !Viewable(menu); }, 3000)) << "Escape closes the menu";
}

TEST_F(MenusProcessTest, AddressBarIsOnlyADisplay) {
  StartProgram();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto strip = [&] {
    std::vector<Rgb> pixels;
    for (int x = 160; x < 600; x += 11) pixels.push_back(Pixel(x, 61));
    return pixels;
  };
  std::vector<Rgb> before = strip();
  size_t requests = Server().Requests().size();

  Click(300, 61);
  Click(300, 61);
  Click(300, 61);  // a double click and one more
  for (unsigned long key : {0x61ul, 0x62ul, 0xff08ul, 0xff0dul}) {  // a, b, BackSpace, Return
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, CurrentTime);
  }
  XFlush(display_);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));

  std::vector<Rgb> after = strip();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(after[i].Near(before[i], 4)) << "no caret, selection or text at x=" << 160 + 11 * i;
  EXPECT_EQ(requests, Server().Requests().size()) << "nothing loaded";
  EXPECT_TRUE(OtherWindows().empty()) << "no list opens";
}

// Favourites stored from an earlier run, one with a site icon.
class FavoritesMenuTest : public MenusProcessTest {
 protected:
  void SetUp() override {
    MenusProcessTest::SetUp();
    // Narrow enough for the menu to open to the right of the button.
    fs::create_directories(VarSettings().parent_path());
    std::ofstream(VarSettings()) << "[MainWindow]\nLeft=30\nTop=30\nWidth=1000\nHeight=700\nBeforeCloseConfirm=0\n";
    fs::create_directories(StoreDir());
    fs::path icon = StoreDir() / "site.png";
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
    gdk_pixbuf_fill(pixbuf, (guint32(kMagenta.r) << 24) | (guint32(kMagenta.g) << 16) | (guint32(kMagenta.b) << 8) | 0xff);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, icon.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
    std::string host = Server().Url("/");
    host.pop_back();  // scheme, "://" and host: the key of a page address
    std::ofstream(StoreDir() / "DomainIcon.xml")
        << "<?xml version=\"1.0\"?><urls><item domain=\"" << host << "\" icon=\"" << icon.string() << "\"/></urls>";
    std::ofstream(StoreDir() / "FavAddress.xml")
        << "<?xml version=\"1.0\"?><urls>"
        << "<item url=\"" << Server().Url("/fav1") << "\" title=\"Fav One\" icon=\"\"/>"
        << "<item url=\"" << Server().Url("/fav2") << "\" title=\"Fav Two\" icon=\"\"/>"
        << "<item url=\"" << Server().Url("/fav3") << "\" title=\"Fav Three\" icon=\"\"/>"
        << "</urls>";
  }
  // Centre of favourite i (0-based) in the menu, and of its parts.
  int FavY(const XWindowAttributes& g, int i) { return g.y + kMenuInset + kItem + i * kFavItem + kFavItem / 2; }
  int IconX(const XWindowAttributes& g) { return g.x + kMenuInset + 10 + 8; }
  int DeleteX(const XWindowAttributes& g) { return g.x + g.width - kMenuInset - 6 - 8; }
};

TEST_F(FavoritesMenuTest, ListsOpensAndDeletesFavourites) {
  StartProgram();
  Window menu = OpenMenu(ToolFavX(Width()));
  ASSERT_TRUE(menu) << "a click on the favourites button opens its menu";
  XWindowAttributes g = Geometry(menu);
  POINT button = Screen(ToolFavX(Width()), kToolY);
  EXPECT_NEAR(button.x, g.x, 2);
  EXPECT_NEAR(button.y + 16, g.y, 2) << "16 pixels below the pointer";
  EXPECT_EQ(kItem + 3 * kFavItem + 2 * kMenuInset, g.height) << "the add item and three favourites";
  Rgb icon = ScreenPixel(IconX(g), FavY(g, 0));
  if (!icon.Near(kMagenta, 40)) Snapshot("favmenu");
  EXPECT_TRUE(icon.Near(kMagenta, 40)) << "the site icon " << icon;

  // Hovering the second favourite shows only its delete button.
  Rgb bare = ScreenPixel(DeleteX(g), FavY(g, 1));
  MoveTo(g.x + 120, FavY(g, 1));
  EXPECT_TRUE(WaitFor([&] { return !ScreenPixel(DeleteX(g), FavY(g, 1)).Near(ScreenPixel(g.x + 200, FavY(g, 1)), 20); }, 3000))
      << "delete button of the hovered favourite";
  EXPECT_TRUE(ScreenPixel(DeleteX(g), FavY(g, 0)).Near(ScreenPixel(g.x + 200, FavY(g, 0)), 20)) << "none on the others";
  EXPECT_TRUE(WaitFor([&] { return ItemLit(g.x + kMenuInset + 4, FavY(g, 1)); }, 3000)) << "the hovered favourite lit";
  EXPECT_TRUE(ItemBare(g.x + kMenuInset + 4, FavY(g, 0)));
  MoveTo(g.x + 120, g.y + kMenuInset + kItem / 2);
  EXPECT_TRUE(WaitFor([&] { return ItemLit(g.x + kMenuInset + 4, g.y + kMenuInset + kItem / 2); }, 3000))
      << "the menu's own item lit";
  EXPECT_TRUE(WaitFor([&] { return ItemBare(g.x + kMenuInset + 4, FavY(g, 1)); }, 3000));
  MoveTo(g.x + 120, FavY(g, 1));
  (void)bare;

  // A press on its body opens it in a new tab.
  int before = Server().CountRequests("/fav2");
  ClickAt(g.x + 120, FavY(g, 1));
  EXPECT_TRUE(WaitFor([&] { return Server().CountRequests("/fav2") > before; })) << "opened";
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kGreen)) << "in a new, selected tab";
  EXPECT_EQ(0, Server().CountRequests("/fav1") + Server().CountRequests("/fav3"));

  // Its delete button removes the third favourite and opens nothing.
  menu = OpenMenu(ToolFavX(Width()));
  ASSERT_TRUE(menu);
  g = Geometry(menu);
  MoveTo(g.x + 120, FavY(g, 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ClickAt(DeleteX(g), FavY(g, 2));
  EXPECT_TRUE(WaitFor([&] { return Geometry(menu).height == kItem + 2 * kFavItem + 2 * kMenuInset; }, 3000))
      << "the menu shrinks " << Geometry(menu).height;
  EXPECT_EQ(0, Server().CountRequests("/fav3"));

  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, 0xff1b), True, CurrentTime);  // Escape
  XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, 0xff1b), False, CurrentTime);
  XFlush(display_);
  WaitFor([&] { return OtherWindows().empty(); }, 3000);
  Click(Width() - 20, 15);  // two tabs, no confirmation asked for
  EXPECT_EQ(0, WaitForExit());
  std::string saved = ReadFile(StoreDir() / "FavAddress.xml");
  EXPECT_NE(std::string::npos, saved.find("/fav1")) << saved;
  EXPECT_NE(std::string::npos, saved.find("/fav2")) << saved;
  EXPECT_EQ(std::string::npos, saved.find("/fav3")) << saved;
}

TEST_F(FavoritesMenuTest, AddsTheCurrentPageWithAConfirmation) {
  StartProgram();
  // The first time it is added; the second time a box asks to overwrite,
  // and a yes is confirmed again; the third time Return answers yes, the
  // default. Each box shows above the window.
  struct Step {
    const char* name;
    bool fromMenu;      // the menu item opens the box; else the step before
    unsigned long key;  // that closes the box, or 0: a click on "yes"
  } steps[] = {{"added", true, 0xff1b},      {"overwrite", true, 0},
               {"overwritten", false, 0xff1b}, {"overwrite by Return", true, 0xff0d},
               {"overwritten again", false, 0xff1b}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.fromMenu) {
      Window menu = OpenMenu(ToolFavX(Width()));
      ASSERT_TRUE(menu);
      XWindowAttributes g = Geometry(menu);
      ClickAt(g.x + 60, g.y + kMenuInset + kItem / 2);  // 收藏当前网页
    }
    Window box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = FindWindowNamed("添加收藏夹")) != 0; })) << "the box";
    XWindowAttributes b = Geometry(box);
    int cx = b.x + b.width / 2, cy = b.y + b.height / 4;
    EXPECT_TRUE(WaitFor([&] { return !ScreenPixel(cx, cy).Near(kBlue, 30); }, 3000))
        << "the box is on screen " << ScreenPixel(cx, cy);
    if (step.key)
      PressKey(box, step.key);
    else
      ClickAt(b.x + b.width / 4, b.y + b.height - 16);
    EXPECT_TRUE(WaitFor([&] { return FindWindowNamed("添加收藏夹") != box; }));
  }
  EXPECT_TRUE(WaitFor([&] { return FindWindowNamed("添加收藏夹") == 0; }));

  Window menu = OpenMenu(ToolFavX(Width()));
  ASSERT_TRUE(menu);
  EXPECT_EQ(kItem + 4 * kFavItem + 2 * kMenuInset, Geometry(menu).height) << "a fourth favourite";
}

}  // namespace

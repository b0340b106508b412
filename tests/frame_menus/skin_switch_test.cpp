// The appearance items of the main menu, chosen with real clicks while the
// program runs: every open toolkit window then looks as it does when the
// program is started again with that skin.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>

#include <cstdlib>
#include <thread>

#include "http_server.h"
#include "program_fixture.h"
#include "slow_server.h"

namespace {

using namespace programtest;

const Rgb kBlue{32, 80, 192};

testsupport::HttpServer& Server() {
  static testsupport::HttpServer* server = [] {
    auto* s = new testsupport::HttpServer();
    s->Page("/start", ColorPage("Start", kBlue));
    return s;
  }();
  return *server;
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const Image& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

// Menu geometry: inset 6, items 32 high; 外观 is the fourth item of the
// main menu, and its sub-menu lists 浅色 then 深色.
constexpr int kMenuInset = 6, kItem = 32;
enum SkinItem { kLight = 0, kDark = 1 };

class SkinSwitchTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    Install("[General]\nHome=" + Server().Url("/start") + "\n");
  }

  int Width() { return Geometry(main_).width; }

  void StartProgram() {
    Launch(Server().Url("/start"));
    ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << Pixel(kPageX, kPageY);
  }
  Window OpenDownloadDialog() {
    Click(Width() - 61, kToolY);  // 下载
    Window dialog = 0;
    WaitFor([&] { return (dialog = FindWindowNamed("DownloadDialog")) != 0; }, 10000);
    return dialog;
  }
  void ChooseSkin(SkinItem item) {
    std::vector<Window> before = OtherWindows();
    Click(Width() - 27, kToolY);  // 菜单
    Window menu = WaitForNewWindow(before);
    ASSERT_TRUE(menu) << "the main menu";
    XWindowAttributes g = Geometry(menu);
    std::vector<Window> open = OtherWindows();
    MoveTo(g.x + 60, g.y + kMenuInset + 3 * kItem + kItem / 2);  // 外观
    Window sub = WaitForNewWindow(open);
    ASSERT_TRUE(sub) << "the appearance sub-menu";
    XWindowAttributes s = Geometry(sub);
    ClickAt(s.x + 60, s.y + kMenuInset + item * kItem + kItem / 2);
    ASSERT_TRUE(WaitFor([&] { return OtherWindows().size() == before.size(); }, 10000)) << "the menus close";
  }
  // The notice of a component update, raised from outside as another
  // process does; returns it shown.
  Window ShowNotice(pid_t* tool) {
    std::vector<Window> before = OtherWindows();
    *tool = fork();
    if (*tool == 0) {
      std::string win = std::to_string(main_);
      execl(POSTMSG_PATH, "postmsg", "--timeout", "20000", win.c_str(), "WM_COMPONENT_UPDATE", nullptr);
      _exit(120);
    }
    return WaitForNewWindow(before);
  }
  void CloseNotice(Window notice, pid_t tool) {
    XWindowAttributes g = Geometry(notice);
    ClickAt(g.x + g.width - 16 - 40, g.y + 173);
    int status = 0;
    EXPECT_TRUE(WaitFor([&] { return waitpid(tool, &status, WNOHANG) == tool; }, 10000)) << "the notice closes";
  }
  void Quit() {
    Click(Width() - 20, 15);
    EXPECT_EQ(0, WaitForExit());
  }

  Image Grab(Window w) {
    XWindowAttributes g = Geometry(w);
    Image image;
    XImage* x = XGetImage(display_, DefaultRootWindow(display_), g.x, g.y, g.width, g.height, AllPlanes, ZPixmap);
    if (!x) return image;
    image.width = g.width;
    image.height = g.height;
    image.pixels.resize(size_t(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
      for (int i = 0; i < g.width; ++i) image.pixels[size_t(y) * g.width + i] = XGetPixel(x, i, y) & 0xFFFFFF;
    XDestroyImage(x);
    return image;
  }
  // The window as it stays once painting is done, with the pointer resting
  // over the page (no hot control, no tooltip).
  Image Settled(Window w, const std::string& name) {
    MoveTo(Screen(kPageX, kPageY).x, Screen(kPageX, kPageY).y);
    Image last = Grab(w), now;
    EXPECT_TRUE(WaitFor([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      now = Grab(w);
      bool same = now == last;
      last = now;
      return same;
    })) << name << " keeps changing";
    Save(now, name);
    return now;
  }
  static void Save(const Image& image, const std::string& name) {
    const char* dir = std::getenv("SKIN_SHOT_DIR");
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        reinterpret_cast<uint32_t*>(data + y * stride)[x] = image.pixels[size_t(y) * image.width + x];
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, ((dir ? std::string(dir) : std::string("/tmp")) + "/skin-" + name + ".png").c_str());
    cairo_surface_destroy(s);
  }
  // Pixels that differ, outside the rectangle left out (the page area) and
  // the rounded corners (where the windows behind show).
  static int Differences(const Image& a, const Image& b, RECT out = RECT{0, 0, 0, 0}) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        if (x >= out.left && x < out.right && y >= out.top && y < out.bottom) continue;
        if ((x < 4 || x >= a.width - 4) && (y < 4 || y >= a.height - 4)) continue;
        uint32_t p = a.pixels[size_t(y) * a.width + x], q = b.pixels[size_t(y) * a.width + x];
        for (int shift : {0, 8, 16})
          if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 16) {
            ++n;
            break;
          }
      }
    return n;
  }
  // The page area of the main window: below the toolbar, inside the frame.
  RECT PageArea(const Image& main) { return RECT{3, 82, main.width - 3, main.height}; }

  struct Looks {
    Image main, downloads, notice;
  };
  // The main window and the download dialog as they are, and the notice.
  Looks Take(Window downloads, const std::string& name) {
    Looks looks;
    looks.main = Settled(main_, name + "-main");
    // In front of the main window, as a window manager raises it.
    XRaiseWindow(display_, downloads);
    XSync(display_, False);
    looks.downloads = Settled(downloads, name + "-downloads");
    pid_t tool = -1;
    Window notice = ShowNotice(&tool);
    EXPECT_TRUE(notice) << "the notice shows";
    if (notice) {
      looks.notice = Settled(notice, name + "-notice");
      CloseNotice(notice, tool);
    }
    return looks;
  }
  void ExpectSame(const Looks& running, const Looks& restarted, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(0, Differences(running.main, restarted.main, PageArea(running.main))) << "main window";
    EXPECT_EQ(0, Differences(running.downloads, restarted.downloads)) << "download dialog";
    EXPECT_EQ(0, Differences(running.notice, restarted.notice)) << "notice";
  }
};

TEST_F(SkinSwitchTest, ASkinChosenWhileRunningLooksAsAfterARestart) {
  // Light from the start, dark chosen while running.
  StartProgram();
  Window downloads = OpenDownloadDialog();
  ASSERT_TRUE(downloads) << "the download dialog";
  Looks lightStart = Take(downloads, "light-start");
  ChooseSkin(kDark);
  Looks darkChosen = Take(downloads, "dark-chosen");
  EXPECT_GT(Differences(lightStart.main, darkChosen.main, PageArea(lightStart.main)), 10000) << "the look changed";
  Quit();

  // Started again with the dark skin, light chosen while running.
  StartProgram();
  downloads = OpenDownloadDialog();
  ASSERT_TRUE(downloads) << "the download dialog";
  Looks darkStart = Take(downloads, "dark-start");
  ExpectSame(darkChosen, darkStart, "dark");
  ChooseSkin(kLight);
  Looks lightChosen = Take(downloads, "light-chosen");
  ExpectSame(lightChosen, lightStart, "light");
  Quit();
}

// A page loaded after the skin has changed: its tab shows the loading
// animation of the new skin, and the program goes on running.
TEST_F(SkinSwitchTest, APageLoadAfterASkinChangeShowsTheLoadingAnimation) {
  testsupport::SlowServer slow("<html><head><title>Slow</title></head><body>first part " + std::string(2000, 'x'));
  // A click anywhere on the page opens a page that never finishes loading.
  Server().Page("/to-slow", ColorPage("To slow", kBlue, "document.onmousedown=function(){location.href='" +
                                                          slow.Url("/slow") + "';};"));
  Launch(Server().Url("/to-slow"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue)) << Pixel(kPageX, kPageY);
  ChooseSkin(kDark);
  Click(kPageX, kPageY);
  ASSERT_TRUE(WaitFor([&] { return slow.Requests("/slow") > 0; })) << "the slow page is asked for";

  // The first tab's icon place, grabbed until it has shown three different
  // frames of the animation.
  POINT icon = Screen(20, 12);
  std::vector<std::vector<uint32_t>> seen;
  bool animated = WaitFor([&] {
    if (!Running()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    XImage* x = XGetImage(display_, DefaultRootWindow(display_), icon.x, icon.y, 32, 30, AllPlanes, ZPixmap);
    if (!x) return false;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 30; ++y)
      for (int i = 0; i < 32; ++i) pixels.push_back(XGetPixel(x, i, y) & 0xFFFFFF);
    XDestroyImage(x);
    if (std::find(seen.begin(), seen.end(), pixels) == seen.end()) seen.push_back(pixels);
    return seen.size() >= 3;
  });
  if (!Running() || !animated) Snapshot("skin-load-after-change");
  ASSERT_TRUE(Running()) << "the program ended while the tab loads";
  EXPECT_TRUE(animated) << "different icons seen: " << seen.size();
  Quit();
}

}  // namespace

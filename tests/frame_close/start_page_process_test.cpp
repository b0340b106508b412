// The start page shipped with the program, started as a person starts it: as
// the default start address and as the default home page, from a program
// folder whose path holds characters that mean something in an address.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <iterator>

#include "http_server.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace programtest;

const Rgb kRed{192, 32, 32};
constexpr int kHomeX = 127;

class StartPageTest : public ProgramTest {
 protected:
  // The start page's round blue logo somewhere on the page.
  bool ShowsStartPage() {
    XImage* image = XGetImage(display_, main_, 0, 90, 1000, 400, AllPlanes, ZPixmap);
    if (!image) return false;
    int blue = 0;
    for (int y = 0; y < image->height; y += 2)
      for (int x = 0; x < image->width; x += 2) {
        unsigned long v = XGetPixel(image, x, y);
        int r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
        if (b > 180 && r < 110 && g > 70 && g < 170) ++blue;
      }
    XDestroyImage(image);
    return blue > 100;
  }

  testsupport::HttpServer server_;
};

// Spaces, "#", "?", "%", non-ASCII: each would end or change a file address
// written as the plain path.
const char* const kFolders[] = {
    "plain",
    "with space",
    "hash#and?query",
    "per%41cent",
    "\xe6\xb5\x8f\xe8\xa7\x88\xe5\x99\xa8 \xc3\xbc",
};

TEST_F(StartPageTest, NoAddressOpensTheShippedStartPageWhereverTheProgramLies) {
  for (size_t i = 0; i < std::size(kFolders); ++i) {
    SCOPED_TRACE(kFolders[i]);
    Install("", kFolders[i]);
    Start({});
    ASSERT_TRUE(WaitFor([&] { return (main_ = FindMainWindow()) != 0; })) << "the main window appears";
    EXPECT_TRUE(WaitFor([&] { return ShowsStartPage(); }, 20000)) << "the start page";
    if (HasFailure()) Snapshot("start-page-" + std::to_string(i));
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::error_code ec;
    fs::remove_all(installRoot_, ec);
  }
}

TEST_F(StartPageTest, WithoutAHomeSettingTheHomeButtonOpensTheStartPage) {
  server_.Page("/red", ColorPage("Red", kRed));
  Install("[General]\n", "home#1 ?%");
  Launch(server_.Url("/red"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kRed));
  EXPECT_FALSE(ShowsStartPage());
  Click(kHomeX, kToolY);
  EXPECT_TRUE(WaitFor([&] { return ShowsStartPage(); }, 20000)) << "the home page is the start page";
  EXPECT_TRUE(WaitFor([&] { return !Pixel(kPageX, kPageY).Near(kRed); }));
}

}  // namespace

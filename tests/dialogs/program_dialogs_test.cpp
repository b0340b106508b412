// Downloads, favicons and the dialogs in the browser program started as a
// person starts it, with pages on 127.0.0.1 and real X input.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#include "http_server.h"
#include "slow_file_server.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace programtest;

// The test pages paint themselves with two of these values written out as CSS, rgb(32,80,192) and
// rgb(230,0,200), so a change here has to be made in their HTML too.
const Rgb kBlue{32, 80, 192}, kGreen{32, 160, 64}, kMagenta{230, 0, 200};

// Bytes in the regular files of a folder, each file once however many names
// it has: the engine writes beside the target until the download is done.
uintmax_t BytesIn(const fs::path& folder) {
  uintmax_t total = 0;
  // Device and inode together identify a file, so a second hard link to it adds nothing to the
  // total.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::error_code ec;
  // With ec, a folder that does not exist yet gives an end iterator and a total of 0 instead of an
  // exception, which lets callers poll before the download has created it.
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    struct stat st;
    // A name that vanishes between the listing and stat is skipped.
    if (stat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && seen.insert({st.st_dev, st.st_ino}).second)
      total += st.st_size;
  }
  return total;
}

// A 16 x 16 icon of one colour (32-bit BMP inside an ICO).
std::string SolidIcon(const Rgb& c) {
  std::string bmp;
  // Both formats are little-endian, so the low byte goes first.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 0xff); };
  auto u16 = [&](uint16_t v) { bmp += char(v & 0xff); bmp += char(v >> 8); };
  // The bitmap header is 40 bytes. Its height is 32 for a 16-pixel icon because an ICO counts the
  // colour rows and the mask rows together; the image size is 1024 + 64 = 1088 bytes.
  u32(40); u32(16); u32(32); u16(1); u16(32); u32(0); u32(16 * 16 * 4 + 16 * 4); u32(0); u32(0); u32(0); u32(0);
  // Pixels are stored blue, green, red, alpha. Row order does not matter with a single colour.
  for (int i = 0; i < 256; ++i) { bmp += char(c.b); bmp += char(c.g); bmp += char(c.r); bmp += char(0xff); }
  bmp += std::string(16 * 4, '\0');  // the AND mask: all shown
  std::string ico;
  auto put16 = [&](uint16_t v) { ico += char(v & 0xff); ico += char(v >> 8); };
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) ico += char((v >> (8 * i)) & 0xff); };
  put16(0); put16(1); put16(1);
  ico += char(16); ico += char(16); ico += char(0); ico += char(0);
  // The size is 40 + 1024 + 64 = 1128 bytes, and the bitmap starts at offset 22, after the 6-byte
  // directory header and its one 16-byte entry. Adding an entry would move that offset.
  put16(1); put16(32); put32(uint32_t(bmp.size())); put32(22);
  return ico + bmp;
}

class ProgramDialogsTest : public ProgramTest {
 protected:
  // Two tests also call this by hand, after TearDown, to get a fresh program in mid-test, so it
  // must work a second time on the same server_.
  void SetUp() override {
    ProgramTest::SetUp();
    server_.Page("/start", ColorPage("Start", kBlue));
    server_.Page("/maker", ColorPage("Maker", kGreen));
    Install("[General]\nHome=" + server_.Url("/start") + "\nMakerSite=" + server_.Url("/maker") + "\n");
  }
  // Accepts the engine's save dialog, which proposes the download folder,
  // with Return; a key that a chooser still busy setting up missed is
  // pressed again.
  bool AcceptTheSaveDialog() {
    Window chooser = 0;
    // Zero stands for no window. The assignment inside the condition keeps the handle that the
    // last poll found.
    if (!WaitFor([&] { return (chooser = FindWindowNamed("Save File")) != 0; }, 10000)) return false;
    // Five rounds of 0.8 s plus up to 3 s bound the wait at about 19 s once the chooser has
    // appeared. The dialog's disappearance is the sign that Return was taken.
    for (int attempt = 0; attempt < 5; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      PressKey(chooser, XK_Return);
      if (WaitFor([&] { return FindWindowNamed("Save File") == 0; }, 3000)) return true;
    }
    return false;
  }
  // Accepts the save dialog; returns the download dialog once it shows.
  Window SaveAndWaitForTheDownloadDialog() {
    // Returns 0 if either dialog fails to behave in time; callers must assert on the result before
    // using it as a window.
    if (!AcceptTheSaveDialog()) return 0;
    Window dialog = 0;
    if (!WaitFor([&] { return (dialog = FindWindowNamed("DownloadDialog")) != 0; }, 10000)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    return dialog;
  }
  void StartOn(const std::string& path, const Rgb& color) {
    Launch(server_.Url(path));
    // A failed ASSERT leaves just this helper; the calling test goes on and fails at its next
    // step.
    ASSERT_TRUE(WaitForPixel(kPageX, kPageY, color)) << Pixel(kPageX, kPageY);
  }
  void ClickIn(Window w, int x, int y) {
    // The position is read afresh at every click, so a window that has moved since the last one is
    // still hit in the right place.
    XWindowAttributes g = Geometry(w);
    ClickAt(g.x + x, g.y + y);
  }
  Rgb PixelIn(Window w, int x, int y) {
    XWindowAttributes g = Geometry(w);
    return ScreenPixel(g.x + x, g.y + y);
  }
  // Closes the program; with several tabs it asks first (two buttons).
  void Quit(bool asks = false) {
    // Taken before the click, so that the confirmation can be told from windows that were already
    // open.
    std::vector<Window> before = OtherWindows();
    Click(Geometry(main_).width - 20, 15);
    if (asks) {
      Window question = WaitForNewWindow(before);
      ASSERT_TRUE(question) << "the close confirmation";
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      XWindowAttributes g = Geometry(question);
      // The centre of the left one of two 80-wide buttons: 16 of margin, the right button, a gap
      // of 10, then half a button. In a window 420 wide that is x = 274, with the right button's
      // centre at 364.
      ClickIn(question, g.width - 16 - 80 - 10 - 40, 173);
    }
    EXPECT_EQ(0, WaitForExit());
  }

  // It outlives a TearDown and SetUp in mid-test, and its request counts run on across several
  // launches of the program.
  testsupport::HttpServer server_;
};

// A child process runs the posting tool, which has to stay alive as long as the notice is open and
// exit with 0 once it is closed. The tool's lifetime is thus the test's view of the event.
TEST_F(ProgramDialogsTest, ComponentUpdateNoticeSignalsTheEventWhenClosed) {
  for (const char* way : {"button", "alt+f4"}) {
    SCOPED_TRACE(way);
    StartOn("/start", kBlue);
    std::vector<Window> before = OtherWindows();
    pid_t tool = fork();
    if (tool == 0) {
      std::string win = std::to_string(main_);
      execl(POSTMSG_PATH, "postmsg", "--timeout", "20000", win.c_str(), "WM_COMPONENT_UPDATE", nullptr);
      // Reached when execl fails. _exit ends the child without running the test program's exit
      // handlers, and 120 makes the status check below fail.
      _exit(120);
    }
    Window notice = WaitForNewWindow(before);
    ASSERT_TRUE(notice) << "the notice shows";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running, so 0 here means that the
    // tool has not been released early.
    EXPECT_EQ(0, waitpid(tool, &status, WNOHANG)) << "the event waits for the notice";
    // One button, at the right of the bottom row (skin: 420 wide, 200 high).
    XWindowAttributes g = Geometry(notice);
    EXPECT_EQ(420, g.width);
    EXPECT_EQ(200, g.height);
    Rgb button = PixelIn(notice, g.width - 16 - 40, 173);
    EXPECT_TRUE(button.b > 180 && button.r < 100) << "the confirm button " << button;
    if (std::string(way) == "button")
      ClickIn(notice, g.width - 16 - 40, 173);
    else
      PressKey(notice, XK_F4, true);
    // This call also reaps the child and fills in status, which the next check reads.
    ASSERT_TRUE(WaitFor([&] { return waitpid(tool, &status, WNOHANG) == tool; }, 10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the event was signalled";
    Quit();
    // The second way of closing needs a new program. The last round ends with SetUp as well, so
    // the framework's own TearDown finds a fixture that is set up.
    TearDown();
    SetUp();
  }
}

TEST_F(ProgramDialogsTest, AboutBoxOpensFromTheMainMenuAndClosesWithEachButton) {
  // Menu items are 32 high below an inset of 6. The entry clicked below has index 5, so its middle
  // is at 6 + 160 + 16 = 182.
  const int kMenuInset = 6, kItem = 32;
  for (const char* button : {"closebtn", "BAboutCopyRight"}) {
    SCOPED_TRACE(button);
    StartOn("/start", kBlue);
    int width = Geometry(main_).width;
    std::vector<Window> before = OtherWindows();
    Click(width - 27, kToolY);
    Window menu = WaitForNewWindow(before);
    ASSERT_TRUE(menu);
    XWindowAttributes m = Geometry(menu);
    ClickAt(m.x + 60, m.y + kMenuInset + 5 * kItem + kItem / 2);  // 关于
    Window about = 0;
    ASSERT_TRUE(WaitFor([&] { return (about = FindWindowNamed("皮肤与窗口调整")) != 0; }, 8000));
    XWindowAttributes g = Geometry(about);
    EXPECT_EQ(380, g.width);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    if (std::string(button) == "closebtn")
      ClickIn(about, 380 - 20, 20);
    else
      ClickIn(about, 190, 193);
    EXPECT_TRUE(WaitFor([&] { return FindWindowNamed("皮肤与窗口调整") == 0; }, 8000)) << "closed";
    if (std::string(button) == "BAboutCopyRight")
      EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kGreen)) << "the maker's page in a new tab " << Pixel(kPageX, kPageY);
    else
      EXPECT_TRUE(Pixel(kPageX, kPageY).Near(kBlue)) << "no new tab";
    Quit(std::string(button) == "BAboutCopyRight");
    TearDown();
    SetUp();
  }
}


// The desktop's default handler for the program: records what it was handed.
void InstallRecorder(const fs::path& home, const fs::path& record) {
  // Handlers are looked up under the home folder, so this has to run before the program is
  // started.
  fs::path apps = home / ".local/share/applications";
  fs::create_directories(apps);
  fs::path script = home / "recorder.sh";
  // Each stream is a temporary that closes at the end of its statement, so the script is complete
  // on disk before it is made executable. It appends one line per call.
  std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(apps / "recorder.desktop") << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
                                         << " %u\nMimeType=application/octet-stream;inode/directory;\n";
  // Two types are registered because the dialog opens two kinds of things: the downloaded file and
  // the folder it lies in.
  std::ofstream(apps / "mimeapps.list") << "[Default Applications]\napplication/octet-stream=recorder.desktop\n"
                                           "inode/directory=recorder.desktop\n";
}

// The row's buttons change meaning with its state: the second from the right pauses, then resumes,
// and shows the folder once the download is complete. The steps below depend on that order.
TEST_F(ProgramDialogsTest, APageDownloadIsPausedResumedOpenedAndDeletedInTheDialog) {
  const size_t kSize = 1536 * 1024;
  // The server sends slowly so that the transfer is still unfinished when the pause is clicked.
  testsupport::SlowFileServer files(kSize);
  server_.Page("/dl", "<html><body style='margin:0'><a href='" + files.Url("/big.bin") +
                          "' style='display:block;width:100%;height:2000px;background:rgb(230,0,200)'>get</a></body></html>");
  fs::path home = getenv("HOME");
  fs::path folder = home / "VIZuverirUrorezid";
  fs::path target = folder / "big.bin";
  fs::path record = home / "opened.txt";
  InstallRecorder(home, record);
  StartOn("/dl", kMagenta);
  Click(kPageX, kPageY);

  // The engine's save dialog proposes the download folder; accept it.
  Window dialog = SaveAndWaitForTheDownloadDialog();
  ASSERT_TRUE(dialog) << "the dialog opens";
  auto size = [&] { return BytesIn(folder); };
  ASSERT_TRUE(WaitFor([&] { return size() > 0; }, 5000)) << "the file grows in the download folder";
  EXPECT_LT(size(), kSize) << "still running";

  // The row (skin: list at 51, buttons 24 wide from the right, 81 down).
  const int kRowY = 81, kRight = 534, kSecond = 498, kThird = 462, kIconX = 34, kBarX = 70;
  auto white = [](const Rgb& c) { return c.r > 245 && c.g > 245 && c.b > 245; };
  EXPECT_FALSE(white(PixelIn(dialog, kIconX, kRowY))) << "a row for the download";
  // The probe lies near the bar's left end, so a small share of progress is enough to colour it.
  EXPECT_TRUE(WaitFor([&] { Rgb c = PixelIn(dialog, kBarX, kRowY + 1); return c.b > 180 && c.r < 100; }, 5000))
      << "its progress bar fills " << PixelIn(dialog, kBarX, kRowY + 1);
  auto drawn = [&](int x, int y) {  // something not white in the 16 x 16 around
    for (int dy = -8; dy <= 8; dy += 2)
      for (int dx = -8; dx <= 8; dx += 2)
        if (!white(PixelIn(dialog, x + dx, y + dy))) return true;
    return false;
  };
  EXPECT_TRUE(drawn(kSecond, kRowY)) << "the pause button";

  ClickIn(dialog, kSecond, kRowY);  // pauses
  // The engine's transfer stops and the bytes it wrote stay at the target,
  // alone: nothing of the engine's beside it.
  auto alone = [&] {
    int n = 0;
    std::error_code ec;
    // Counts names that contain big.bin. The target with a partial file named after it beside it
    // gives 2, so the wait ends once a single name is left and it is the target.
    for (const auto& e : fs::directory_iterator(folder, ec))
      n += e.path().filename().string().find("big.bin") != std::string::npos;
    return n == 1 && fs::exists(target);
  };
  ASSERT_TRUE(WaitFor(alone, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Measured after a short rest, so that bytes still being written when the pause took hold are
  // not mistaken for new ones.
  auto paused = size();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(paused, size()) << "nothing arrives while paused";
  EXPECT_LT(paused, kSize);
  ClickIn(dialog, kSecond, kRowY);  // resumes, without any report in between
  // On an error file_size returns the largest uintmax_t, which never equals kSize, so a missing
  // file just prolongs the wait.
  ASSERT_TRUE(WaitFor([&] { std::error_code ec; return fs::file_size(target, ec) == kSize; }, 40000)) << size();
  EXPECT_TRUE(WaitFor([&] { return white(PixelIn(dialog, kBarX, kRowY + 1)); }, 5000)) << "no bar once complete";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(files.body(), ReadFile(target)) << "the right bytes";
  ASSERT_EQ(2u, files.Requests().size()) << "the engine's request and one for the rest";
  // The second request starts at the first byte not yet on disk: with 500000 bytes kept it reads
  // "bytes=500000-". Together with the comparison of contents this shows that nothing was fetched
  // twice or left out.
  EXPECT_EQ("bytes=" + std::to_string(paused) + "-", files.Requests()[1].range);
  EXPECT_TRUE(drawn(kThird, kRowY)) << "the open button";

  auto opened = [&] {
    std::string got;
    WaitFor([&] { got = ReadFile(record); return !got.empty(); }, 8000);
    // Removed after reading, so the next call waits for a new entry instead of returning this one.
    fs::remove(record);
    if (got.rfind("file://", 0) == 0) got = got.substr(7);
    return got;
  };
  ClickIn(dialog, kThird, kRowY);  // open
  EXPECT_EQ(target.string() + "\n", opened());
  ClickIn(dialog, kSecond, kRowY);  // its folder
  EXPECT_EQ(folder.string() + "\n", opened());
  ClickIn(dialog, kRight, kRowY);  // delete
  EXPECT_TRUE(WaitFor([&] { return white(PixelIn(dialog, kIconX, kRowY)); }, 5000)) << "the row goes";
  // Counted over the whole folder: the full size remains, so the file is kept and nothing else was
  // left beside it.
  EXPECT_EQ(kSize, size()) << "deleting the row keeps the file";
}

// A form's reply cannot be asked for again: a pause in the dialog leaves it
// running, and its row goes on showing it running.
TEST_F(ProgramDialogsTest, APostReplyPausedInTheDialogRunsOnAndItsRowSaysSo) {
  const size_t kSize = 1024 * 1024;
  testsupport::SlowFileServer files(kSize, "reply.bin");
  // The page submits its form by itself 300 ms after loading. Its magenta background is what
  // StartOn waits for.
  server_.Page("/form", "<html><body style='margin:0;background:rgb(230,0,200)'><form id=f method=post action='" +
                            files.Url("/export") + "'><input type=hidden name=what value=all></form>"
                            "<script>onload=function(){setTimeout(function(){f.submit()},300)}</script></body></html>");
  fs::path folder = fs::path(getenv("HOME")) / "VIZuverirUrorezid";
  fs::path target = folder / "reply.bin";
  StartOn("/form", kMagenta);
  Window dialog = SaveAndWaitForTheDownloadDialog();
  ASSERT_TRUE(dialog) << "the dialog opens";

  // The row's second button from the right: two bars (it pauses) while the
  // download runs, a triangle (it resumes) while it is paused.
  const int kRowY = 81, kSecond = 498;
  // The three channels add up to at most 765, so 450 parts the button's drawing from its light
  // ground without relying on an exact colour.
  auto dark = [](const Rgb& c) { return c.r + c.g + c.b < 450; };
  auto showsRunning = [&] {
    // Between the two bars the button is light; a triangle is dark there.
    return !dark(PixelIn(dialog, kSecond - 1, kRowY)) || !dark(PixelIn(dialog, kSecond, kRowY));
  };
  auto barsDrawn = [&] { return dark(PixelIn(dialog, kSecond - 3, kRowY)) && dark(PixelIn(dialog, kSecond + 2, kRowY)); };
  // Some data has to have arrived first, so that the pause hits a transfer in progress.
  ASSERT_TRUE(WaitFor([&] { return BytesIn(folder) > 64 * 1024; }, 10000));
  ASSERT_TRUE(WaitFor([&] { return barsDrawn() && showsRunning(); }, 5000)) << "the row shows it running";
  ClickIn(dialog, kSecond, kRowY);  // asks for a pause
  XWindowAttributes g = Geometry(dialog);
  // Moves the pointer off the button, so that its later pixels are not read with the pointer over
  // them.
  MoveTo(g.x + 100, g.y + g.height - 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  uintmax_t after = BytesIn(folder);
  // Either sign will do: a download near its end may have less than 16 KiB to go, and then the
  // target appears instead.
  EXPECT_TRUE(WaitFor([&] { return BytesIn(folder) > after + 16 * 1024 || fs::exists(target); }, 10000))
      << "it runs on";
  EXPECT_TRUE(barsDrawn() && showsRunning()) << "the row says it runs";
  ASSERT_TRUE(WaitFor([&] { std::error_code ec; return fs::file_size(target, ec) == kSize; }, 40000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(files.body(), ReadFile(target)) << "the reply's bytes";
  std::vector<testsupport::SlowFileServer::Request> r = files.Requests();
  // One request in all: a resume by a second request would have asked the server for the form's
  // result again.
  ASSERT_EQ(1u, r.size()) << "asked for once";
  EXPECT_EQ("POST", r[0].method);
  EXPECT_EQ("what=all", r[0].body);
}

TEST_F(ProgramDialogsTest, AWindowOpenedOnlyForADownloadClosesWhenItCompletes) {
  server_.Route("/small.zip", [](const testsupport::HttpRequest&) {
    testsupport::HttpResponse r;
    r.content_type = "application/zip";
    // The attachment header makes the engine download the reply instead of showing it, so the new
    // tab never gets a page of its own.
    r.headers["Content-Disposition"] = "attachment; filename=\"small.zip\"";
    r.body = std::string(200000, 'z');
    return r;
  });
  server_.Page("/opener", "<html><body style='margin:0'><a target='_blank' href='/small.zip' style='display:block;"
                          "width:100%;height:2000px;background:rgb(230,0,200)'>get</a></body></html>");
  StartOn("/opener", kMagenta);
  // The bare tab strip, sampled before the click, is the reference for both later checks: the
  // second tab has appeared, and it is gone again.
  Rgb noTab = Pixel(kSecondTabX, kTabY);
  Click(kPageX, kPageY);
  // Waits for the dialog without answering it, so the tab can be examined while the download is
  // held up.
  ASSERT_TRUE(WaitFor([&] { return FindWindowNamed("Save File") != 0; }, 10000));
  EXPECT_FALSE(Pixel(kSecondTabX, kTabY).Near(noTab, 6)) << "the page opened a window (a tab) for it";
  ASSERT_TRUE(AcceptTheSaveDialog());
  fs::path target = fs::path(getenv("HOME")) / "VIZuverirUrorezid" / "small.zip";
  ASSERT_TRUE(WaitFor([&] { std::error_code ec; return fs::file_size(target, ec) == 200000; }, 15000));
  EXPECT_TRUE(WaitFor([&] { return Pixel(kSecondTabX, kTabY).Near(noTab, 6); }, 8000))
      << "the window that carried the download is gone: " << Pixel(kSecondTabX, kTabY) << " vs " << noTab;
  // Above the middle, where the download dialog opens once the download has
  // reported progress.
  EXPECT_TRUE(WaitForPixel(kPageX, 160, kMagenta)) << "the opener shows again";
}

// Adds an icon in a colour that none of these pages use, so finding it in the tab strip shows that
// the icon was drawn.
class FaviconProgramTest : public ProgramDialogsTest {
 protected:
  void SetUp() override {
    ProgramDialogsTest::SetUp();
    server_.Route("/favicon.ico", [](const testsupport::HttpRequest&) {
      testsupport::HttpResponse r;
      r.content_type = "image/x-icon";
      r.body = SolidIcon(kOrange);
      return r;
    });
    // The stores' folder, as a first save would have made it.
    fs::create_directories(StoreDir());
  }
  // The tab's icon (skin: 16 x 16 near the first tab's left end) shows the colour.
  bool TabIconIs(const Rgb& c) {
    // Samples every second pixel of an area larger than the icon, so its exact place does not
    // matter. The tolerance of 24 per comparison leaves room for scaling and blending.
    for (int y = 18; y <= 32; y += 2)
      for (int x = 20; x <= 60; x += 2)
        if (Pixel(x, y).Near(c, 24)) return true;
    return false;
  }
  static constexpr Rgb kOrange{250, 120, 0};
};

TEST_F(FaviconProgramTest, FetchedOnceCachedShownOnTheTabAndReusedNextTime) {
  server_.Page("/icon", "<html><head><title>Icon</title><link rel='icon' href='/favicon.ico'>"
                        "<style>html,body{margin:0;height:100%;background:rgb(32,80,192)}</style></head></html>");
  StartOn("/icon", kBlue);
  // The cache name is the address run together without separators: port 8080 would give
  // 127.0.0.18080favicon.ico.
  fs::path cached = StoreDir() / ("127.0.0.1" + std::to_string(server_.port()) + "favicon.ico");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(cached); }, 15000)) << "cached under its address";
  EXPECT_EQ(SolidIcon(kOrange), ReadFile(cached));
  EXPECT_TRUE(WaitFor([&] { return TabIconIs(kOrange); }, 8000)) << "shown on the tab";
  EXPECT_EQ(1, server_.CountRequests("/favicon.ico"));
  Quit();

  // No TearDown or SetUp comes between the two launches, so the second one finds the cache that
  // the first one wrote.
  StartOn("/icon", kBlue);
  EXPECT_TRUE(WaitFor([&] { return TabIconIs(kOrange); }, 15000)) << "the next visit shows it at once";
  // Leaves time for a late request, which would otherwise arrive after the count and go unnoticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(1, server_.CountRequests("/favicon.ico")) << "from the cache, not fetched again";
}

TEST_F(FaviconProgramTest, AFirstRunWithoutTheStoresFolderShowsTheIcon) {
  // Undoes the folder that SetUp has just made.
  fs::remove_all(StoreDir());  // nothing saved yet
  server_.Page("/first", "<html><head><title>First</title><link rel='icon' href='/favicon.ico'>"
                         "<style>html,body{margin:0;height:100%;background:rgb(32,80,192)}</style></head></html>");
  StartOn("/first", kBlue);
  EXPECT_TRUE(WaitFor([&] { return TabIconIs(kOrange); }, 15000)) << "shown on the tab in the first run";
  fs::path cached = StoreDir() / ("127.0.0.1" + std::to_string(server_.port()) + "favicon.ico");
  // Read without waiting: the file has to be in place by the time the icon shows.
  EXPECT_EQ(SolidIcon(kOrange), ReadFile(cached));
  Quit();
}

TEST_F(FaviconProgramTest, HostileIconAddressesCreateNothingOutsideTheCache) {
  server_.Page("/hostile", "<html><head><title>H</title>"
                           "<link rel='icon' href='/favicon.ico?x=/../../../../../escaped.ico'>"
                           "<style>html,body{margin:0;height:100%;background:rgb(32,80,192)}</style></head></html>");
  StartOn("/hostile", kBlue);
  // The folder must exist here, since is_empty throws on a missing path; SetUp created it. Waiting
  // for an entry in it makes sure that the icon has been handled before the search begins.
  ASSERT_TRUE(WaitFor([&] { return server_.CountRequests("/favicon.ico") > 0 && !fs::is_empty(StoreDir()); }, 15000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Looks just at names containing "escaped", the last part of the icon's address. Such a file may
  // lie directly in the cache folder and nowhere else in the places searched.
  auto expectInsideCache = [&](const fs::path& path) {
    if (path.filename().string().find("escaped") == std::string::npos) return;
    EXPECT_EQ(StoreDir(), path.parent_path()) << "outside the cache: " << path;
  };
  // This run's own folders throughout; the shared folders above them only at
  // their top, where other tests' caches don't lie.
  for (const fs::path& root : {cwd_, fs::path(getenv("HOME")), InstallDir()}) {
    std::error_code ec;
    // Stepping with increment(ec) keeps a folder that disappears during the walk from throwing.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      expectInsideCache(it->path());
    }
  }
  for (const fs::path& shared : {fs::path("/tmp"), fs::path("/")}) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(shared, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      expectInsideCache(it->path());
  }
  Quit();
}

}  // namespace

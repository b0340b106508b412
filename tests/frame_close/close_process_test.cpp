// Closing the browser program as a person does, with pages on 127.0.0.1
// that set their close preferences from script.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <fstream>
#include <thread>

#include "http_server.h"
#include "program_fixture.h"

namespace {

using namespace programtest;

// Pages start out blue, except /second in orange, and scripts repaint to red, green or orange, so
// one pixel tells a test which callback ran. The scripts below spell the same numbers out as rgb()
// text, so a change here has to be made there too.
const Rgb kBlue{32, 80, 192}, kRed{192, 32, 32}, kGreen{32, 160, 64}, kOrange{224, 128, 0};

// Both elements are painted because ColorPage gives html and body a background each, and the
// full-height body would go on covering a repainted html.
const char kPaint[] =
    "function paint(c){document.documentElement.style.background=c;document.body.style.background=c}";

// Built on the first call and never deleted, so one server and one port serve all the tests of the
// process.
testsupport::HttpServer& Server() {
  static testsupport::HttpServer* server = [] {
    auto* s = new testsupport::HttpServer();
    // A click anywhere on /plain opens /second with window.open. The tests notice the new tab by
    // the page turning from blue to orange.
    s->Page("/plain", ColorPage("Plain", kBlue, "onclick=function(){window.open('/second','','width=400,height=300')}"));
    s->Page("/second", ColorPage("Second", kOrange));
    s->Page("/prohibit", ColorPage("Prohibit", kBlue,
                                   "setProhibitClose(true);onclick=function(){Setting.CloseWindow()}"));
    // The answer is reported twice: as a colour on the screen and as a request the server can
    // count. An answer of 0 paints red and fetches /answer?0, an answer of 1 paints green and
    // fetches /answer?1.
    s->Page("/ask", ColorPage("Ask", kBlue,
                              std::string(kPaint) +
                                  ";setCloseTabItemAsk('确定要关闭吗？');"
                                  "function onCloseTabItemAskResult(r){paint(r?'rgb(32,160,64)':'rgb(192,32,32)');"
                                  "new Image().src='/answer?'+r}"));
    s->Page("/answer", "");
    s->Page("/tomin", ColorPage("ToMin", kBlue,
                                std::string(kPaint) +
                                    ";closeToMin(1);function onCloseBtnClicked(){paint('rgb(224,128,0)')}"));
    // The variable got records the order of the callbacks. Green needs it to be exactly 'ask1'
    // when onCloseBtnClicked runs, so a missing, repeated or late answer paints red instead.
    s->Page("/askmin", ColorPage("AskMin", kBlue,
                                 std::string(kPaint) +
                                     ";setCloseTabItemAsk('关闭？');closeToMin(0);var got='';"
                                     "function onCloseTabItemAskResult(r){got+='ask'+r}"
                                     "function onCloseBtnClicked(){paint(got=='ask1'?'rgb(32,160,64)':'rgb(192,32,32)')}"));
    // The delay leaves a test 2.5 seconds after the script runs to open something over the page
    // before the close request comes.
    s->Page("/later", ColorPage("Later", kBlue, "setTimeout(function(){Setting.CloseWindow()},2500)"));
    s->Page("/tomin2", ColorPage("ToMin2", kBlue, "closeToMin(2)"));
    // The close request follows 600 ms after minimising, so it reaches a window that is already
    // minimised.
    s->Page("/minclose", ColorPage("MinClose", kBlue,
                                   "onclick=function(){showWindow(0);setTimeout(function(){Setting.CloseWindow()},600)}"));
    // Green is painted only after showWindow(1) has been called, so a test that sees it knows the
    // page has got past its restore step.
    s->Page("/minrestore", ColorPage("MinRestore", kBlue,
                                     std::string(kPaint) +
                                         ";onclick=function(){showWindow(0);"
                                         "setTimeout(function(){showWindow(1);paint('rgb(32,160,64)')},800)}"));
    return s;
  }();
  return *server;
}

class CloseProcessTest : public ProgramTest {
 protected:
  // The base part runs first because it opens the display and makes the working folder; Install
  // then makes the program folder that Launch needs.
  void SetUp() override {
    ProgramTest::SetUp();
    Install("[General]\nHome=" + Server().Url("/plain") + "\n");
  }
  // The position is measured from the right edge and worked out anew for each click, so it holds
  // at any window width: in a 900 wide window the click lands at x 880.
  void ClickClose() { Click(Geometry(main_).width - 20, 15); }
  // The program is still there a while after the close button.
  bool StaysOpen() {
    // That something does not happen cannot be polled for, so the whole 1.5 seconds are waited out
    // before looking. A close still under way has that time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return Running() && FindMainWindow() != 0;
  }
  // The query is compared without its question mark: a request for /answer?0 counts for "0".
  int CountAnswers(const std::string& query) {
    int n = 0;
    for (const auto& r : Server().Requests())
      if (r.path == "/answer" && r.query == query) ++n;
    return n;
  }
};

// The prohibition is tried by both routes in one run, since the window that survives the button is
// the one the page then asks to close.
TEST_F(CloseProcessTest, ProhibitedPageKeepsTheWindowAgainstButtonAndScript) {
  Launch(Server().Url("/prohibit"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  ClickClose();
  EXPECT_TRUE(StaysOpen()) << "the close button";
  Click(kPageX, kPageY);  // Setting.CloseWindow()
  EXPECT_TRUE(StaysOpen()) << "the page's own close request";
}

TEST_F(CloseProcessTest, AskedPageGetsTheAnswerAndNoKeepsTheWindow) {
  Launch(Server().Url("/ask"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));

  ClickClose();
  Window box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = FindWindowNamed("提示")) != 0; })) << "the ask box";
  // Alt+N picks No in the box; the page should then hear 0 and paint red.
  PressKey(box, XK_n, true);
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kRed)) << "onCloseTabItemAskResult(0) " << Pixel(kPageX, kPageY);
  EXPECT_TRUE(WaitFor([&] { return CountAnswers("0") == 1; }));
  EXPECT_TRUE(StaysOpen());

  // The second round shows that a refusal is not remembered: the same page is asked again, and
  // this time Alt+Y lets the program end with exit code 0.
  ClickClose();
  ASSERT_TRUE(WaitFor([&] { return (box = FindWindowNamed("提示")) != 0; })) << "asked again";
  PressKey(box, XK_y, true);
  EXPECT_EQ(0, WaitForExit()) << "Yes lets the close go on";
}

// With closeToMin(1) the button only calls the page's handler, which paints orange; the window
// neither closes nor goes away by itself.
TEST_F(CloseProcessTest, CloseToMinimiseRunsThePageHandlerInstead) {
  Launch(Server().Url("/tomin"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  ClickClose();
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kOrange)) << "onCloseBtnClicked() " << Pixel(kPageX, kPageY);
  EXPECT_TRUE(StaysOpen());
}

TEST_F(CloseProcessTest, AskAnsweredYesThenCloseToMinimise) {
  Launch(Server().Url("/askmin"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  ClickClose();
  Window box = 0;
  ASSERT_TRUE(WaitFor([&] { return (box = FindWindowNamed("提示")) != 0; }));
  PressKey(box, XK_y, true);
  EXPECT_TRUE(WaitForPixel(kPageX, kPageY, kGreen)) << "the answer 1 first, then onCloseBtnClicked() "
                                                    << Pixel(kPageX, kPageY);
  EXPECT_TRUE(StaysOpen());
}

// Only the values 0 and 1 turn the button into a page callback. The 2 set here leaves the normal
// close in place.
TEST_F(CloseProcessTest, OtherCloseToMinimiseValuesClose) {
  Launch(Server().Url("/tomin2"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  ClickClose();
  EXPECT_EQ(0, WaitForExit());
}

// BeforeCloseConfirm is not written here, so this runs on the program's own default. The dialog is
// left unanswered, and TearDown kills the program with it still open.
TEST_F(CloseProcessTest, TwoTabsAskForConfirmation) {
  Launch(Server().Url("/plain"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  Click(kPageX, kPageY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange)) << "a second tab";
  ClickClose();
  EXPECT_TRUE(WaitFor([&] { return !OtherWindows().empty(); })) << "a confirmation dialog";
  EXPECT_TRUE(StaysOpen()) << "until it is answered";
}

TEST_F(CloseProcessTest, PagePopupIsWaitedForAndTheProgramEnds) {
  // The settings have to be on disk before Launch so that the program starts with them. With
  // BeforeCloseConfirm=0 the same two tabs as in the test above bring no question.
  std::filesystem::create_directories(VarSettings().parent_path());
  std::ofstream(VarSettings()) << "[MainWindow]\nBeforeCloseConfirm=0\n";
  Launch(Server().Url("/plain"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  Click(kPageX, kPageY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange)) << "a page popup's tab";
  ClickClose();
  EXPECT_EQ(0, WaitForExit(12000)) << "no confirmation, and the bounded wait ends";
}

TEST_F(CloseProcessTest, OpenMenuDoesNotOutliveTheWindow) {
  Launch(Server().Url("/later"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  // The click has to come before the page's 2.5 second timer runs out, as the point is a close
  // request that arrives while the menu is open.
  Click(Geometry(main_).width - 27, kToolY);  // the main menu, left open
  ASSERT_TRUE(WaitFor([&] { return !OtherWindows().empty(); }, 5000)) << "the menu is open";
  EXPECT_EQ(0, WaitForExit()) << "the page's close request ends the program cleanly";
}

TEST_F(CloseProcessTest, NormalCloseSavesTheRectangleAndEnds) {
  std::filesystem::create_directories(VarSettings().parent_path());
  std::ofstream(VarSettings()) << "[MainWindow]\nLeft=40\nTop=50\nWidth=900\nHeight=600\n";
  Launch(Server().Url("/plain"));
  // A width of 900 shows that the program has taken the rectangle from the file, so what is saved
  // later starts from known values.
  ASSERT_TRUE(WaitFor([&] { return Geometry(main_).width == 900; }));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  ClickClose();
  EXPECT_EQ(0, WaitForExit());
  std::string saved = ReadFile(VarSettings());
  for (const char* line : {"Left=40", "Top=50", "Width=900", "Height=600"})
    EXPECT_NE(std::string::npos, saved.find(line)) << line << " in " << saved;
}

TEST_F(CloseProcessTest, ClosingWhileMinimisedSavesTheRestoredRectangle) {
  std::filesystem::create_directories(VarSettings().parent_path());
  std::ofstream(VarSettings()) << "[MainWindow]\nLeft=60\nTop=70\nWidth=880\nHeight=620\n";
  Launch(Server().Url("/minclose"));
  ASSERT_TRUE(WaitFor([&] { return Geometry(main_).width == 880; }));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  Click(kPageX, kPageY);  // minimises, then asks to close
  EXPECT_EQ(0, WaitForExit());
  // The file is read only after the program has exited, when its saving is done. It must hold the
  // rectangle from before minimising, not one the window had while minimised.
  std::string saved = ReadFile(VarSettings());
  for (const char* line : {"Left=60", "Top=70", "Width=880", "Height=620"})
    EXPECT_NE(std::string::npos, saved.find(line)) << line << " in " << saved;
}

// Maximised, minimised and restored by the page: the window comes back at
// the place and size it had before it was maximised, as it does on Windows.
TEST_F(CloseProcessTest, RestoredFromMinimisedAfterMaximisingTheWindowTakesItsNormalRectangle) {
  std::filesystem::create_directories(VarSettings().parent_path());
  std::ofstream(VarSettings()) << "[MainWindow]\nLeft=60\nTop=70\nWidth=880\nHeight=620\n";
  Launch(Server().Url("/minrestore"));
  ASSERT_TRUE(WaitFor([&] { return Geometry(main_).width == 880; }));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  // The button lies 64 from the right edge, at x 816 here. The known width can be used because the
  // wait above has just confirmed it.
  Click(880 - 64, 15);  // maximise
  ASSERT_TRUE(WaitFor([&] { return Geometry(main_).width > 880; })) << "maximised";
  Click(kPageX, kPageY);  // minimises, then restores
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kGreen)) << "the page restored the window";
  // Geometry is read afresh on each call, and all four values must match at once, so a window with
  // the right size at the wrong place does not pass.
  auto normal = [&] {
    XWindowAttributes g = Geometry(main_);
    return g.x == 60 && g.y == 70 && g.width == 880 && g.height == 620;
  };
  // Green comes from the page and says nothing about the window's final place, so the rectangle is
  // polled for up to ten seconds.
  EXPECT_TRUE(WaitFor(normal, 10000));
  XWindowAttributes g = Geometry(main_);
  EXPECT_TRUE(normal()) << g.x << "," << g.y << " " << g.width << "x" << g.height;
  if (!normal()) Snapshot("restored-after-maximise");
}

}  // namespace

namespace {

// Closing with two tabs and cancelling the question: the close button is
// drawn neither hot nor pushed while the question has the pointer, nor after.
TEST_F(CloseProcessTest, CloseButtonLooksPlainWhileAskedAndAfterCancelling) {
  Launch(Server().Url("/plain"));
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kBlue));
  Click(kPageX, kPageY);
  ASSERT_TRUE(WaitForPixel(kPageX, kPageY, kOrange)) << "a second tab";
  int width = Geometry(main_).width;
  auto button = [&] { return Pixel(width - 6, 4); };  // beside the cross, inside the button
  // The reference colour is read while the pointer is still on the page, before it has been near
  // the button.
  Rgb plain = button();
  // Windows already there are remembered so that the question can be told apart as the one that is
  // new.
  std::vector<Window> before = OtherWindows();
  ClickClose();
  Window question = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (Window w : OtherWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) question = w;
    return question != 0;
  })) << "the close confirmation";
  // The click left the pointer over the close button, so this fails if the button keeps its hot or
  // pushed look once the question is open.
  EXPECT_TRUE(WaitFor([&] { return button().Near(plain, 10); }, 5000))
      << "plain while the question is open " << button() << " not " << plain;
  XWindowAttributes g = Geometry(question);
  // The button is reached by its offset from the dialog's right and top edges: for a dialog 400
  // wide at x 100 the click goes to x 444. A change of the dialog's layout needs new numbers here.
  ClickAt(g.x + g.width - 16 - 40, g.y + 173);  // 取消
  ASSERT_TRUE(WaitFor([&] {
    std::vector<Window> now = OtherWindows();
    return std::find(now.begin(), now.end(), question) == now.end();
  })) << "the question closes";
  EXPECT_TRUE(WaitFor([&] { return button().Near(plain, 10); }, 5000))
      << "plain after cancelling " << button() << " not " << plain;
  if (!button().Near(plain, 10)) Snapshot("close-button-after-cancel");
  EXPECT_TRUE(Running());
}

}  // namespace

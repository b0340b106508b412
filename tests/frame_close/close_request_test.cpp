// The close request in a main window of the test process: the current
// tab's close preferences, the ask box, the several-tabs confirmation, the
// saved rectangle and the shut-down.
#include <gtest/gtest.h>

#include <vector>

#include "Cef3/browser/browser_event_handler.h"
#include "frame/close_request.h"
#include "frame_fixture.h"
#include "store/app_settings.h"

namespace {

using frametest::FrameTest;

// One recorded call of the message box hook, kept so that tests can check the wording and buttons
// afterwards.
struct Box {
  std::u16string text, caption;
  UINT type;
};

// Both questions are answered by hooks instead of by a person: each call is recorded and returns
// the answer the test has set, so RequestClose runs through without a modal loop.
class CloseRequestTest : public FrameTest {
 protected:
  void SetUp() override {
    // The preferences and settings are globals shared by all the tests, so they are reset before
    // the base class makes its window.
    ClearPreferences();
    g_AppSettings.BeforeCloseConfirm = 0;
    FrameTest::SetUp();
    win32::SetMessageBoxHook([this](HWND, const std::u16string& text, const std::u16string& caption, UINT type) {
      boxes_.push_back({text, caption, type});
      // Runs after the box is recorded and before it is answered, which lets a test act while the
      // box counts as open.
      if (onBox_) onBox_();
      return boxAnswer_;
    });
    closerequest::SetConfirmHook([this](const CStringW& text) {
      confirms_.push_back(text);
      return confirmAnswer_;
    });
  }
  void TearDown() override {
    // Nothing may hold the fixture's own close back.
    ClearPreferences();
    g_AppSettings.BeforeCloseConfirm = 0;
    onBox_ = nullptr;
    FrameTest::TearDown();
    // The hooks capture this fixture, so they are replaced before it is destroyed, but only after
    // the base class has closed its window. The message box hook left behind touches no fixture.
    closerequest::SetConfirmHook(nullptr);
    win32::SetMessageBoxHook([](HWND, const std::u16string&, const std::u16string&, UINT) { return IDOK; });
  }
  // The close request reads these maps under the same lock; one lock covers all three.
  static void ClearPreferences() {
    std::lock_guard<std::mutex> lock(ClosePreferencesLock);
    CloseAskTexts.clear();
    CloseToMinModes.clear();
    ProhibitCloseFlags.clear();
  }
  // Asks to close; true when the window went.
  bool RequestAndSeeClosed() {
    frame_->RequestClose();
    // A request that stops leaves everything as it was, synchronously.
    if (!AppClosing) return false;
    // An accepted request sets AppClosing at once, but the window goes later through the message
    // loop, so messages are pumped for up to eight seconds.
    return PumpUntil([&] { return !IsWindow(hwnd_); }, 8000);
  }
  int CurrentId() const { return frame_->GetCurrentTab()->browserId; }

  std::vector<Box> boxes_;
  std::vector<CStringW> confirms_;
  int boxAnswer_ = IDYES;
  int confirmAnswer_ = 1;
  std::function<void()> onBox_;
};

// One row: the preferences of the current tab, the answer to the box, and whether the window
// should close and how many boxes it should show.
struct PreferenceCase {
  const char* what;
  bool prohibit;
  const char16_t* ask;  // null: no entry
  int answer;
  int toMin;  // -1: no entry
  bool closes;
  int boxes;
};

class ClosePreferences : public CloseRequestTest, public testing::WithParamInterface<PreferenceCase> {};

TEST_P(ClosePreferences, DecideForTheCurrentTab) {
  const PreferenceCase& c = GetParam();
  AddFakeTab(9001);
  ASSERT_EQ(9001, CurrentId());
  {
    std::lock_guard<std::mutex> lock(ClosePreferencesLock);
    if (c.prohibit) ProhibitCloseFlags[9001] = true;
    if (c.ask) CloseAskTexts[9001] = c.ask;
    // Zero is a real mode that holds the window, so only negative values mean that no entry is
    // made.
    if (c.toMin >= 0) CloseToMinModes[9001] = c.toMin;
  }
  boxAnswer_ = c.answer;
  EXPECT_EQ(c.closes, RequestAndSeeClosed());
  // An assertion that stops the test, because boxes_[0] is read next.
  ASSERT_EQ(c.boxes, static_cast<int>(boxes_.size()));
  if (c.boxes) {
    EXPECT_EQ(std::u16string(c.ask), boxes_[0].text);
    EXPECT_EQ(u"提示", boxes_[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION | MB_YESNO), boxes_[0].type);
  }
  if (!c.closes) {
    // Two tabs are the one the fixture starts with and the fake one added above.
    EXPECT_EQ(2, TabCount()) << "tabs untouched";
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_FALSE(AppClosing);
  }
}

// The rows fix the order of the decisions: prohibit first, then ask, then to-min. Only IDNO stops
// at the box; an answer of 0 closes like Yes. In the last row Yes passes the box, and mode 0 then
// still keeps the window.
INSTANTIATE_TEST_SUITE_P(
    Table, ClosePreferences,
    testing::Values(PreferenceCase{"nothing set", false, nullptr, IDYES, -1, true, 0},
                    PreferenceCase{"prohibited", true, nullptr, IDYES, -1, false, 0},
                    PreferenceCase{"prohibit wins over ask", true, u"ask?", IDYES, -1, false, 0},
                    PreferenceCase{"empty ask text", false, u"", IDYES, -1, true, 0},
                    PreferenceCase{"ask, yes", false, u"真的关闭？", IDYES, -1, true, 1},
                    PreferenceCase{"ask, no", false, u"真的关闭？", IDNO, -1, false, 1},
                    PreferenceCase{"ask, no box", false, u"真的关闭？", 0, -1, true, 1},
                    PreferenceCase{"to min 0", false, nullptr, IDYES, 0, false, 0},
                    PreferenceCase{"to min 1", false, nullptr, IDYES, 1, false, 0},
                    PreferenceCase{"to min 2", false, nullptr, IDYES, 2, true, 0},
                    PreferenceCase{"ask yes then to min", false, u"q", IDYES, 0, false, 1}),
    [](const testing::TestParamInfo<PreferenceCase>& info) {
      std::string name;
      // Test names may hold only letters, digits and underscores, so "ask, yes" becomes ask__yes.
      // The cast is needed because isalnum is undefined for negative char values.
      for (const char* p = info.param.what; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(CloseRequestTest, OnlyTheCurrentTabsPreferencesCount) {
  AddFakeTab(9002);
  AddFakeTab(9003);
  // The tab added last is the current one, which puts the preferences of 9002 in the background.
  ASSERT_EQ(9003, CurrentId());
  {
    std::lock_guard<std::mutex> lock(ClosePreferencesLock);
    ProhibitCloseFlags[9002] = true;
    CloseAskTexts[9002] = u"background";
  }
  EXPECT_TRUE(RequestAndSeeClosed());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CloseRequestTest, SeveralTabsAreConfirmed) {
  struct Case {
    int extraTabs;
    int confirm;  // BeforeCloseConfirm
    int answer;
    bool asked, closes;
  } cases[] = {
      {0, 1, 1, false, true},  // one tab: no question
      {2, 0, 2, false, true},  // confirmation turned off
      {2, 1, 2, true, false},  // cancelled
      {2, 1, 1, true, true},
      {2, 1, 0, true, true},  // the dialog closed by the system command
  };
  int id = 9100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extraTabs << " " << c.confirm << " " << c.answer);
    // A case that closed the window needs a new one. Only the base part is run, so the hooks stay
    // in place.
    if (!IsWindow(hwnd_)) FrameTest::SetUp();
    for (int i = 0; i < c.extraTabs; ++i) AddFakeTab(++id);
    confirms_.clear();
    g_AppSettings.BeforeCloseConfirm = c.confirm;
    confirmAnswer_ = c.answer;
    EXPECT_EQ(c.closes, RequestAndSeeClosed());
    ASSERT_EQ(c.asked ? 1u : 0u, confirms_.size());
    if (c.asked) EXPECT_EQ(CStringW(u"有3个网页正在打开，是否要关闭浏览器？"), confirms_[0]);
    if (!c.closes) {
      // Leave this window for the next case.
      g_AppSettings.BeforeCloseConfirm = 0;
      // With the question turned off the kept window closes, and the next case starts with one tab
      // instead of three.
      EXPECT_TRUE(RequestAndSeeClosed());
    }
    // RequestAndSeeClosed judges by AppClosing, so a value left from this case would make a
    // refused request in the next one look accepted.
    MainWindowHandle = nullptr;
    AppClosing = false;
  }
}

TEST_F(CloseRequestTest, SecondRequestWhileAskingDoesNothing) {
  AddFakeTab(9201);
  {
    std::lock_guard<std::mutex> lock(ClosePreferencesLock);
    CloseAskTexts[9201] = u"close?";
  }
  boxAnswer_ = IDNO;
  onBox_ = [this] {
    onBox_ = nullptr;
    frame_->RequestClose();  // a second click while the box is open
  };
  EXPECT_FALSE(RequestAndSeeClosed());
  // A single box shows that the nested request returned without asking again.
  EXPECT_EQ(1u, boxes_.size());
  EXPECT_FALSE(closerequest::InProgress()) << "the guard is cleared";
  boxAnswer_ = IDYES;
  EXPECT_TRUE(RequestAndSeeClosed()) << "a later request is heard";
}

TEST_F(CloseRequestTest, SavesTheWindowRectangle) {
  MoveWindow(hwnd_, 70, 45, 910, 640, TRUE);
  // Gives the frame time to handle the move before the rectangle is saved.
  PumpFor(100);
  EXPECT_TRUE(RequestAndSeeClosed());
  EXPECT_EQ(70, g_AppSettings.Left);
  EXPECT_EQ(45, g_AppSettings.Top);
  EXPECT_EQ(910, g_AppSettings.Width);
  EXPECT_EQ(640, g_AppSettings.Height);
}

TEST_F(CloseRequestTest, ShutDownLeavesNoTabAndEndsTheLoop) {
  AddFakeTab(9301);
  EXPECT_TRUE(RequestAndSeeClosed());
  EXPECT_TRUE(AppClosing);
  // quitCode_ stays at -1000 until the loop has been told to end.
  EXPECT_TRUE(PumpUntil([&] { return quitCode_ != -1000; }));
  // Taken only after the pumping is over, so that the lock is not held while browsers are still
  // being removed.
  std::lock_guard<std::mutex> lock(BrowserListsLock);
  EXPECT_TRUE(TabBrowsers.empty()) << "the engine let every browser go";
}

}  // namespace

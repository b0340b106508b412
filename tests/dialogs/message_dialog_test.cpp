/*
 * Runs the message dialog for real and checks the code Show returns, the stored confirmation
 * setting, the window's size and what is on the screen. Show blocks until the dialog closes, so
 * each test installs a shown hook first and the hook must arrange the ending. It either calls
 * Close itself or passes clicks to Later, whose worker acts while the dialog's thread waits for
 * input. Results come back through captured locals, read after Show and, where a worker ran, after
 * its join.
 */
#include <filesystem>

#include "dialog_fixture.h"
#include "frame/message_dialog.h"
#include "store/app_settings.h"

namespace dialogtest {
namespace {

using DuiLib::CControlUI;

// Differs from the 0 and 1 that confirming stores, so a setting left alone can be told from a
// written one.
constexpr int kUnset = 5;

class MessageDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_AppSettings.BeforeCloseConfirm = kUnset;
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference, so none may stay installed once that
    // body has ended.
    SetMessageDialogShownHook(nullptr);
    DialogTest::TearDown();
  }
};

TEST_F(MessageDialogTest, ButtonsGiveTheirCodesAndTheBoxTurnsTheConfirmationOff) {
  // Only the confirm button stores the setting: 0 with the box ticked, 1 without. The case {1,
  // true, "cancelbtn"} ticks the box, returns 2 and still expects 5.
  struct Case {
    int mode;
    bool tick;          // click the check box first
    const char* press;  // a button's name, or "alt+f4"
    UINT code;
    int setting;
  } cases[] = {
      {0, false, "closebtn", 1, 1},
      {0, true, "closebtn", 1, 0},
      {1, false, "cancelbtn", 2, kUnset},
      {1, true, "cancelbtn", 2, kUnset},
      {1, true, "closebtn", 1, 0},
      {0, false, "alt+f4", 0, kUnset},
      {1, true, "alt+f4", 0, kUnset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.press) + " mode " + std::to_string(c.mode) + (c.tick ? " ticked" : ""));
    g_AppSettings.BeforeCloseConfirm = kUnset;
    bool cancelVisible = true;
    Rgb closeColor{}, oldSlot{};
    SetMessageDialogShownHook([&](CMessageDialog& dialog) {
      HWND hwnd = dialog.GetHWND();
      auto* pm = &dialog.GetPaintManager();
      ASSERT_TRUE(pm->FindControl(u"closebtn") && pm->FindControl(u"cancelbtn"));
      cancelVisible = pm->FindControl(u"cancelbtn")->IsVisible();
      // hwnd and pm are copied because the hook may have returned before the worker uses them. The
      // case and both colours live in the test body, which joins the worker first.
      Later([=, &c, &closeColor, &oldSlot](Screen& screen) {
        ASSERT_TRUE(screen.WaitViewable(hwnd));
        // Laid out and painted by now; the dialog's thread only waits for input.
        POINT closeAt = CenterOf(pm->FindControl(u"closebtn"));
        // In a client area 420 wide this is x = 420 - 16 - 40 = 364.
        POINT slot = {pm->GetClientSize().cx - 16 - 40, closeAt.y};  // the rightmost button's place
        CControlUI* box = pm->FindControl(u"BeforeCloseConfirm");
        POINT boxAt = {box->GetPos().left + 8, CenterOf(box).y};
        std::string press = c.press;
        POINT target = press == "alt+f4" ? POINT{} : CenterOf(pm->FindControl(CStringW(c.press)));
        // Both pixels are read before any click, since the press closes the window.
        closeColor = screen.Pixel(screen.ToRoot(hwnd, closeAt));
        oldSlot = screen.Pixel(screen.ToRoot(hwnd, slot));
        if (c.tick) screen.Click(screen.ToRoot(hwnd, boxAt));
        if (press == "alt+f4")
          screen.AltF4(hwnd);
        else
          screen.Click(screen.ToRoot(hwnd, target));
      });
    });
    CMessageDialog dialog;
    EXPECT_EQ(c.code, dialog.Show(nullptr, u"网页需要关闭", c.mode));
    // Joining a thread that was never started throws, hence the check. The colours are complete
    // only after the join.
    if (worker_.joinable()) worker_.join();
    EXPECT_FALSE(::IsWindow(dialog.GetHWND())) << "gone when Show returns";
    EXPECT_EQ(c.setting, g_AppSettings.BeforeCloseConfirm);
    EXPECT_EQ(c.mode == 1, cancelVisible);
    EXPECT_FALSE(closeColor.IsWhite()) << "the confirm button is on the screen";
    // With one button the (blue) confirm button takes the cancel button's place.
    bool blue = oldSlot.b > 180 && oldSlot.r < 100;
    EXPECT_EQ(c.mode == 0, blue) << oldSlot.r << "," << oldSlot.g << "," << oldSlot.b;
  }
}

// Alt+F4 also gives 0, so the flag and the null handle are what prove that no window was made.
TEST_F(MessageDialogTest, OtherModesShowNothing) {
  bool shown = false;
  SetMessageDialogShownHook([&](CMessageDialog&) { shown = true; });
  for (int mode : {2, -1, 7}) {
    CMessageDialog dialog;
    EXPECT_EQ(0u, dialog.Show(nullptr, u"x", mode));
    EXPECT_EQ(nullptr, dialog.GetHWND());
  }
  EXPECT_FALSE(shown);
}

TEST_F(MessageDialogTest, ALongTextWidensTheDialogByWhatItLacks) {
  struct Case {
    std::u16string text;
  } cases[] = {{u"短"}, {u"组件版本更新，请关闭正在使用的网页"}, {std::u16string(60, u'宽')}};
  for (const Case& c : cases) {
    SIZE size = {};
    LONG need = 0;
    SetMessageDialogShownHook([&](CMessageDialog& dialog) {
      RECT rc;
      ::GetWindowRect(dialog.GetHWND(), &rc);
      size = {rc.right - rc.left, rc.bottom - rc.top};
      auto& pm = dialog.GetPaintManager();
      HDC dc = pm.GetPaintDC();
      // The width depends on the selected font, so the dialog's font 0 is selected for measuring
      // and the old one put back.
      HGDIOBJ old = SelectObject(dc, pm.GetFont(0));
      SIZE extent;
      GetTextExtentPoint32W(dc, c.text.c_str(), int(c.text.size()), &extent);
      SelectObject(dc, old);
      need = extent.cx;
      dialog.Close(1);
    });
    CMessageDialog dialog;
    dialog.Show(nullptr, CStringW(c.text), 1);
    EXPECT_EQ(200, size.cy) << "the height stays";
    // Skin: 420 wide, text after an inset of 111 and a padding of 10.
    LONG available = 420 - 10 - 111 - 15;
    if (need <= available) {
      EXPECT_EQ(420, size.cx);
    } else {
      // The space is 420 - 10 - 111 - 15 = 284, so a text 300 wide lacks 16 and the dialog becomes
      // 436 wide.
      EXPECT_EQ(420 + need - available, size.cx);
    }
  }
}

TEST_F(MessageDialogTest, ADialogWithoutItsSkinIsNotShownAndTheProgramGoesOn) {
  std::filesystem::path empty = std::filesystem::temp_directory_path() / "no-skin";
  std::filesystem::create_directories(empty);
  DuiLib::CPaintManagerUI::SetResourcePath(CStringW((empty.string() + "/").c_str()));
  // Answers a message box at once, so one raised over the absent skin would not wait for a user.
  win32::SetMessageBoxHook([](HWND, const std::u16string&, const std::u16string&, UINT) { return IDOK; });
  bool shown = false;
  SetMessageDialogShownHook([&](CMessageDialog&) { shown = true; });
  CMessageDialog dialog;
  EXPECT_EQ(0u, dialog.Show(nullptr, u"x", 1));
  EXPECT_FALSE(shown);
  EXPECT_FALSE(::IsWindow(dialog.GetHWND()));
}

TEST_F(MessageDialogTest, DraggedByItsCaptionBandAndCastsItsShadow) {
  std::vector<LRESULT> hits;
  ShadowParams shadow;
  HWND shadowParent = nullptr, dialogWindow = nullptr;
  SetMessageDialogShownHook([&](CMessageDialog& dialog) {
    HWND hwnd = dialogWindow = dialog.GetHWND();
    shadow = dialog.GetShadow().GetParams();
    shadowParent = dialog.GetShadow().GetParent();
    auto* pm = &dialog.GetPaintManager();
    Later([=, &hits](Screen& screen) {
      ASSERT_TRUE(screen.WaitViewable(hwnd));
      RECT closeRect = pm->FindControl(u"closebtn")->GetPos();
      // The caption label, the band's empty right end, the text, a button.
      for (POINT client : {POINT{40, 15}, POINT{380, 15}, POINT{200, 90}, CenterOf(pm->FindControl(u"closebtn"))}) {
        POINT root = screen.ToRoot(hwnd, client);
        // WM_NCHITTEST takes screen coordinates, hence the conversion. SendMessageW waits for the
        // dialog's thread to answer, which keeps the hits in the order of the points.
        hits.push_back(::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(root.x, root.y)));
      }
      // Comes last because it ends the dialog, with code 1.
      screen.Click(screen.ToRoot(hwnd, {(closeRect.left + closeRect.right) / 2, (closeRect.top + closeRect.bottom) / 2}));
    });
  });
  CMessageDialog dialog;
  EXPECT_EQ(1u, dialog.Show(nullptr, u"x", 0));
  worker_.join();
  EXPECT_EQ((std::vector<LRESULT>{HTCAPTION, HTCAPTION, HTCLIENT, HTCLIENT}), hits);
  EXPECT_EQ(dialogWindow, shadowParent);
  EXPECT_EQ(4, shadow.size);
  EXPECT_EQ(1, shadow.xOffset);
  EXPECT_EQ(1, shadow.yOffset);
  EXPECT_EQ(5u, shadow.sharpness);
  EXPECT_EQ(150u, shadow.darkness);
  EXPECT_EQ(0u, shadow.color);
}

}  // namespace
}  // namespace dialogtest

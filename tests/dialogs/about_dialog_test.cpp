/*
 * Opens the about dialog modally and leaves it first with its close button, then with Alt+F4.
 * ShowModal holds the test's thread, so the input and pixel reads are handed to Later beforehand
 * and run on the fixture's worker. The worker is joined before its findings are checked.
 */
#include "dialog_fixture.h"
#include "frame/about_dialog.h"

namespace dialogtest {
namespace {

class AboutDialogTest : public DialogTest {};

// Opened as the main menu opens it; both ways out close it.
TEST_F(AboutDialogTest, ShowsTheTitleAndClosesWithItsButtonAndAltF4) {
  for (const char* way : {"closebtn", "alt+f4"}) {
    SCOPED_TRACE(way);
    auto* dialog = new CAboutDialog();
    HWND hwnd = dialog->Create(nullptr, u"皮肤与窗口调整",
                               WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU,
                               WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    ASSERT_TRUE(hwnd);
    dialog->CenterWindow();
    auto& pm = dialog->GetPaintManager();
    ASSERT_TRUE(pm.FindControl(u"LProductName"));
    EXPECT_EQ(hwnd, dialog->GetShadow().GetParent());
    EXPECT_EQ(4, dialog->GetShadow().GetParams().size);
    EXPECT_EQ(1, dialog->GetShadow().GetParams().xOffset);
    EXPECT_EQ(1, dialog->GetShadow().GetParams().yOffset);
    EXPECT_EQ(u"澜翊浏览器 Beta 2.0.0.256(x86)", std::u16string(pm.FindControl(u"LProductName")->GetText().GetData()));
    std::string how = way;
    bool titleDrawn = false;
    auto* manager = &pm;
    // Only titleDrawn is captured by reference; the join after ShowModal keeps it alive and
    // settled until it is read.
    Later([=, &titleDrawn](Screen& screen) {
      ASSERT_TRUE(screen.WaitViewable(hwnd));
      // Painted by now; the dialog's thread only waits for input.
      POINT close = CenterOf(manager->FindControl(u"closebtn"));
      POINT title = CenterOf(manager->FindControl(u"LProductName"));
      // Some of the title's dark glyph pixels along its middle line.
      for (int dx = -60; dx <= 60 && !titleDrawn; ++dx) {
        // A single point could fall between two strokes, so up to 121 points are tried and the
        // first dark one ends the scan.
        Rgb p = screen.Pixel(screen.ToRoot(hwnd, {title.x + dx, title.y}));
        titleDrawn = p.r < 120 && p.g < 120 && p.b < 120;
      }
      if (how == "closebtn")
        screen.Click(screen.ToRoot(hwnd, close));
      else
        screen.AltF4(hwnd);
    });
    UINT code = dialog->ShowModal();
    worker_.join();
    // The exit code tells the two ways apart: 1 from the button, 0 from Alt+F4.
    EXPECT_EQ(how == "closebtn" ? 1u : 0u, code);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(titleDrawn) << "the title is on the screen";
    // Closing ends the window but not the object, which the test still owns.
    delete dialog;
  }
}

}  // namespace
}  // namespace dialogtest

// The engine event flags made of key and mouse messages, and the GDI+
// bitmaps the transparent surface is drawn with.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <set>

#include "Cef3/control/cef_osrender.h"
#include "win32/gdi_bridge.h"

namespace {

// Keys held or toggled for one case; left/right variants separately.
std::set<int> g_down;
// Each case replaces both sets before the call under test, so no key state carries over from one
// case to the next.
std::set<int> g_toggled;
// Answers in the form of GetKeyState: the high bit means held, the low bit toggled. A held Caps
// Lock gives 0x8000 and one that is merely switched on gives 1, which lets the table tell the two
// apart.
SHORT FakeKeyState(int vk) {
  return (SHORT)((g_down.count(vk) ? 0x8000 : 0) | (g_toggled.count(vk) ? 1 : 0));
}

// Bit 24 of a key message's lParam marks an extended key, which separates keys that share one
// virtual key code.
const LPARAM kExtended = 1 << 24;

struct KeyCase {
  const char* name;
  WPARAM vk;
  LPARAM lParam;
  std::set<int> down;
  std::set<int> toggled;
  // Compared for equality, so a flag too many fails a case just as a missing one does.
  int want;
};

class KeyboardModifiers : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardModifiers, FlagsFollowTheRules) {
  const KeyCase& c = GetParam();
  g_down = c.down;
  g_toggled = c.toggled;
  EXPECT_EQ(GetKeyboardModifiers(c.vk, c.lParam, FakeKeyState), c.want) << c.name;
}

// The extended bit reads both ways: Enter is a keypad key with it, while arrows, Home and Delete
// are keypad keys without it. Keypad digits and divide count whatever the bit says. The side of
// Ctrl, Shift and Alt comes from the left and right key states, with left winning: right Ctrl
// pressed while left Ctrl is down gives IS_LEFT despite the extended bit. The Windows keys have a
// code for each side and need no key state.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyboardModifiers,
    testing::Values(
        KeyCase{"plain letter", 'A', 0, {}, {}, 0},
        KeyCase{"shift ctrl alt held", 'A', 0, {VK_SHIFT, VK_CONTROL, VK_MENU}, {},
                EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN},
        KeyCase{"num and caps lock on", 'A', 0, {}, {VK_NUMLOCK, VK_CAPITAL},
                EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON},
        KeyCase{"a held lock key is not on", 'A', 0, {VK_CAPITAL}, {}, 0},
        KeyCase{"keypad enter", VK_RETURN, kExtended, {}, {}, EVENTFLAG_IS_KEY_PAD},
        KeyCase{"main enter", VK_RETURN, 0, {}, {}, 0},
        KeyCase{"arrow from the keypad", VK_LEFT, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
        KeyCase{"arrow from the arrow keys", VK_LEFT, kExtended, {}, {}, 0},
        KeyCase{"home from the keypad", VK_HOME, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
        KeyCase{"delete from its own key", VK_DELETE, kExtended, {}, {}, 0},
        KeyCase{"digit on the keypad", VK_NUMPAD7, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
        KeyCase{"keypad divide even extended", VK_DIVIDE, kExtended, {}, {}, EVENTFLAG_IS_KEY_PAD},
        KeyCase{"clear", VK_CLEAR, 0, {}, {}, EVENTFLAG_IS_KEY_PAD},
        KeyCase{"separator is no keypad key", VK_SEPARATOR, 0, {}, {}, 0},
        KeyCase{"left ctrl", VK_CONTROL, 0, {VK_CONTROL, VK_LCONTROL}, {},
                EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_LEFT},
        KeyCase{"right ctrl", VK_CONTROL, kExtended, {VK_CONTROL, VK_RCONTROL}, {},
                EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_RIGHT},
        KeyCase{"right ctrl with left ctrl down", VK_CONTROL, kExtended, {VK_CONTROL, VK_LCONTROL, VK_RCONTROL}, {},
                EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_LEFT},
        KeyCase{"right shift", VK_SHIFT, 0, {VK_SHIFT, VK_RSHIFT}, {}, EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_RIGHT},
        KeyCase{"left alt", VK_MENU, 0, {VK_MENU, VK_LMENU}, {}, EVENTFLAG_ALT_DOWN | EVENTFLAG_IS_LEFT},
        KeyCase{"left windows key", VK_LWIN, 0, {}, {}, EVENTFLAG_IS_LEFT},
        KeyCase{"right windows key", VK_RWIN, 0, {}, {}, EVENTFLAG_IS_RIGHT},
        KeyCase{"a letter with left shift down is no side key", 'A', 0, {VK_SHIFT, VK_LSHIFT}, {},
                EVENTFLAG_SHIFT_DOWN}),
    [](const testing::TestParamInfo<KeyCase>& info) {
      // Test names may hold only letters, digits and underscores, so "plain letter" becomes
      // "plain_letter". Case names must still differ after this replacement.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum((unsigned char)ch)) ch = '_';
      return n;
    });

TEST(MouseModifiers, EachKeyFlagAndTheKeyboardState) {
  struct Row {
    WPARAM mk;
    std::set<int> down;
    std::set<int> toggled;
    int want;
  } rows[] = {
      {0, {}, {}, 0},
      {MK_CONTROL, {}, {}, EVENTFLAG_CONTROL_DOWN},
      {MK_SHIFT, {}, {}, EVENTFLAG_SHIFT_DOWN},
      {MK_LBUTTON, {}, {}, EVENTFLAG_LEFT_MOUSE_BUTTON},
      {MK_MBUTTON, {}, {}, EVENTFLAG_MIDDLE_MOUSE_BUTTON},
      {MK_RBUTTON, {}, {}, EVENTFLAG_RIGHT_MOUSE_BUTTON},
      {0, {VK_MENU}, {}, EVENTFLAG_ALT_DOWN},
      // Shift and Ctrl come from the message, not from the keyboard.
      {0, {VK_SHIFT, VK_CONTROL}, {}, 0},
      {MK_LBUTTON | MK_SHIFT, {}, {VK_NUMLOCK, VK_CAPITAL},
       EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_SHIFT_DOWN | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON},
  };
  // Alt and the lock keys are read from the keyboard because a mouse message has no MK_ bit for
  // them. In the last row the message gives the left button and Shift, and the toggled keys add
  // the two lock flags.
  for (const Row& r : rows) {
    g_down = r.down;
    g_toggled = r.toggled;
    EXPECT_EQ(GetMouseModifiers(r.mk, FakeKeyState), r.want) << "mk " << r.mk;
  }
}

// ---- GDI+ ----------------------------------------------------------------------

struct Dib {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int width = 0;
  // Makes a 32-bit bitmap whose pixels can be read straight from memory. The negative height puts
  // the top row first, and 32-bit rows need no padding, so pixel (x, y) is at y * width + x.
  Dib(int w, int h, uint32_t fill) : width(w) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    for (int i = 0; i < w * h; ++i) bits[i] = fill;
    // The DC's former bitmap is kept because the destructor has to select it back: a bitmap still
    // selected into a DC cannot be deleted.
    old = SelectObject(dc, bmp);
  }
  ~Dib() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  uint32_t At(int x, int y) {
    // Drawing can still be pending in GDI or in the cairo surface behind the bitmap; both are
    // flushed, or the memory might show older pixels. The caller keeps x and y inside the bitmap.
    GdiFlush();
    cairo_surface_flush(Win32GetBitmapSurface(bmp));
    return bits[y * width + x];
  }
};

TEST(GdiplusBitmap, WrittenPixelsAreDrawnWithAlphaOverTheDc) {
  Gdiplus::Bitmap bitmap(4, 2, Gdiplus::PixelFormat32bppPARGB);
  ASSERT_EQ(bitmap.GetLastStatus(), Gdiplus::Ok);
  EXPECT_EQ(bitmap.GetWidth(), 4u);
  Gdiplus::Rect whole(0, 0, 4, 2);
  Gdiplus::BitmapData data;
  ASSERT_EQ(bitmap.LockBits(&whole, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &data),
            Gdiplus::Ok);
  // A second lock while the first is held is refused.
  Gdiplus::BitmapData again;
  // The refused call leaves the first lock in force, so data is still good for the writes below.
  EXPECT_EQ(bitmap.LockBits(&whole, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &again),
            Gdiplus::WrongState);
  uint32_t* row0 = static_cast<uint32_t*>(data.Scan0);
  // Stride counts bytes, hence the step through char*; the row may be longer than its 4 pixels.
  uint32_t* row1 = reinterpret_cast<uint32_t*>(static_cast<char*>(data.Scan0) + data.Stride);
  for (int x = 0; x < 4; ++x) {
    row0[x] = 0xFF0000FF;  // opaque blue
    row1[x] = 0x80000080;  // half-transparent blue, premultiplied
  }
  // The lock is given back before the bitmap is used as a source for drawing.
  ASSERT_EQ(bitmap.UnlockBits(&data), Gdiplus::Ok);

  Dib target(10, 10, 0xFFFF0000);  // red
  Gdiplus::Graphics graphics(target.dc);
  ASSERT_EQ(graphics.GetLastStatus(), Gdiplus::Ok);
  // Only the part (1, 0, 2, 2) lands, at (5, 5).
  ASSERT_EQ(graphics.DrawImage(&bitmap, 5, 5, 1, 0, 2, 2, Gdiplus::UnitPixel), Gdiplus::Ok);
  // Source columns 1 and 2 land on x = 5 and 6, so x = 4 and 7 keep the red. The mask drops the
  // alpha byte, which is not under test.
  EXPECT_EQ(target.At(5, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(target.At(6, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(target.At(7, 5) & 0xFFFFFF, 0xFF0000u) << "outside the source part";
  EXPECT_EQ(target.At(4, 5) & 0xFFFFFF, 0xFF0000u);
  // Source pixel (1, 1) lands here. Its alpha is 0x80, so 255 - 128 = 127 (0x7F) of the red stays,
  // and the premultiplied blue 0x80 is added unchanged. The tolerance of 2 allows for rounding.
  uint32_t blend = target.At(5, 6);
  EXPECT_NEAR((int)((blend >> 16) & 0xFF), 0x7F, 2) << std::hex << blend;  // red half through
  EXPECT_NEAR((int)(blend & 0xFF), 0x80, 2);
}

TEST(GdiplusBitmap, RefusesWhatItCannotDo) {
  Gdiplus::Bitmap odd(4, 4, 0x0026200A);  // non-premultiplied ARGB: not kept here
  // A constructor returns nothing, so a failure is kept in the object and read through
  // GetLastStatus.
  EXPECT_EQ(odd.GetLastStatus(), Gdiplus::NotImplemented);
  Gdiplus::Bitmap empty(0, 4, Gdiplus::PixelFormat32bppPARGB);
  EXPECT_NE(empty.GetLastStatus(), Gdiplus::Ok);

  Gdiplus::Bitmap bitmap(4, 4, Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::BitmapData data;
  // Starts at 2 and is 4 wide, so it ends at 6 in a bitmap of 4: a rectangle reaching outside is
  // refused, not clipped.
  Gdiplus::Rect outside(2, 2, 4, 4);
  EXPECT_EQ(bitmap.LockBits(&outside, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &data),
            Gdiplus::InvalidParameter);
  // The failed lock left nothing locked, so there is nothing to unlock.
  EXPECT_EQ(bitmap.UnlockBits(&data), Gdiplus::WrongState);
  Gdiplus::Graphics nowhere(nullptr);
  EXPECT_NE(nowhere.GetLastStatus(), Gdiplus::Ok);
  // The bitmap is a good one; the call fails because the Graphics never got a DC.
  EXPECT_NE(nowhere.DrawImage(&bitmap, 0, 0), Gdiplus::Ok);
}

}  // namespace

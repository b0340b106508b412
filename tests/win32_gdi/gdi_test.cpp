// Drawing through device contexts onto 32-bit DIB sections.
#include <windows.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/gdi_bridge.h"

namespace {

// A memory DC with a W x H top-down DIB selected, pixels readable.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  // The bitmap the DC came with, kept so that the destructor can put it back.
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int w, h;
  Canvas(int width, int height) : w(width), h(height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // A negative height makes the first row in memory the top one, which the indexing in At relies
    // on.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    old = SelectObject(dc, bmp);
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected, so the original goes back in first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // Rows of 32-bit pixels need no padding, so a row is exactly w items long. The point must lie
  // inside the canvas.
  uint32_t At(int x, int y) const { return bits[y * w + x]; }
  // Fills through the DC and so respects its clip; the clipping test uses this to see which pixels
  // get through.
  void Fill(COLORREF c) {
    RECT r{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // Pixels whose colour differs from the background.
  int CountNot(uint32_t bg, RECT r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) != bg) ++n;
    return n;
  }
  // Finds the smallest rectangle around all pixels that differ from the background, with right and
  // bottom exclusive. It starts inside out, so a blank canvas returns right less than left.
  RECT Ink(uint32_t bg) const {
    RECT r{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y) != bg) {
          r.left = std::min<LONG>(r.left, x), r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1), r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
};

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;  // BGRA in memory: B=0,G=0,R=FF,A=FF

TEST(Gdi, DibSectionIsTopDownBgra) {
  Canvas c(8, 4);
  ASSERT_NE(c.bits, nullptr);
  c.Fill(RGB(255, 255, 255));
  RECT r{2, 1, 4, 2};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(c.dc, &r, red);
  DeleteObject(red);
  EXPECT_EQ(c.At(2, 1), kRed);
  EXPECT_EQ(c.At(3, 1), kRed);
  EXPECT_EQ(c.At(4, 1), kWhite);  // right edge exclusive
  EXPECT_EQ(c.At(2, 2), kWhite);  // bottom edge exclusive
  EXPECT_EQ(GetPixel(c.dc, 2, 1), RGB(255, 0, 0));
  // Bits written by hand are seen by the next blit.
  c.bits[0] = 0xFF00FF00;
  // Copying to a second canvas shows that GDI reads the pixel just written through the pointer,
  // next to the ones it drew itself.
  Canvas d(8, 4);
  EXPECT_TRUE(BitBlt(d.dc, 0, 0, 8, 4, c.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(d.At(0, 0), 0xFF00FF00u);
  EXPECT_EQ(d.At(2, 1), kRed);
}

TEST(Gdi, BlitsCopyStretchAndBlend) {
  Canvas src(2, 2);
  src.Fill(RGB(0, 0, 255));
  struct Case {
    const char* name;
    int mode;  // 0 BitBlt offset, 1 StretchBlt x2, 2 AlphaBlend half
    POINT probe;
    uint32_t want;
  } cases[] = {
      {"copy at offset", 0, {3, 3}, 0xFF0000FF},
      {"outside the copy", 0, {2, 2}, kWhite},
      {"stretched", 1, {3, 3}, 0xFF0000FF},
      {"blended half", 2, {0, 0}, 0xFF7F7FFF},
  };
  for (const Case& k : cases) {
    Canvas dst(8, 8);
    dst.Fill(RGB(255, 255, 255));
    // Covers pixels 3 and 4 in both directions, so 3,3 is the first copied pixel and 2,2 is still
    // white.
    if (k.mode == 0) BitBlt(dst.dc, 3, 3, 2, 2, src.dc, 0, 0, SRCCOPY);
    if (k.mode == 1) StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
    // The source is opaque, so only the constant alpha of 128 counts. White keeps 127 of 255 in
    // red and green, while blue adds 128 and 127 to a full 255.
    if (k.mode == 2) AlphaBlend(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA});
    uint32_t got = dst.At(k.probe.x, k.probe.y);
    if (k.mode == 2) {
      // 50% blue over white: red and green near 127.
      EXPECT_NEAR(int((got >> 16) & 0xFF), 127, 2) << k.name;
      EXPECT_EQ(got & 0xFF, 0xFFu) << k.name;
    } else {
      EXPECT_EQ(got, k.want) << k.name;
    }
  }
}

TEST(Gdi, ClipAndSavedStates) {
  Canvas c(10, 10);
  c.Fill(RGB(255, 255, 255));
  int saved = SaveDC(c.dc);
  IntersectClipRect(c.dc, 2, 2, 5, 5);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.right, 5);
  c.Fill(RGB(255, 0, 0));
  // The clip from 2 to 5 with exclusive ends lets through 3 x 3 pixels.
  EXPECT_EQ(c.CountNot(kWhite, RECT{0, 0, 10, 10}), 9);
  RestoreDC(c.dc, saved);
  // The same fill now reaches every pixel, because RestoreDC brought back the state without a
  // clip.
  c.Fill(RGB(255, 0, 0));
  EXPECT_EQ(c.CountNot(kRed, RECT{0, 0, 10, 10}), 0);

  // A region clip with a hole.
  c.Fill(RGB(255, 255, 255));
  HRGN a = CreateRectRgn(0, 0, 10, 10), hole = CreateRectRgn(3, 3, 7, 7);
  // The result may go into one of the sources, so a becomes the square without its middle.
  CombineRgn(a, a, hole, RGN_DIFF);
  SelectClipRgn(c.dc, a);
  c.Fill(RGB(255, 0, 0));
  EXPECT_EQ(c.At(5, 5), kWhite);
  EXPECT_EQ(c.At(1, 1), kRed);
  SelectClipRgn(c.dc, nullptr);
  DeleteObject(a);
  DeleteObject(hole);
}

TEST(Gdi, RegionCombinations) {
  struct Case {
    int mode;
    // One point that must be in the result and one that must not. The sources span 0 to 10 and 5
    // to 15, so 6,6 is in both, 2,2 only in the first and 12,12 only in the second.
    POINT in, out;
    int type;
  } cases[] = {
      {RGN_AND, {6, 6}, {2, 2}, SIMPLEREGION},
      {RGN_OR, {2, 2}, {12, 2}, COMPLEXREGION},
      {RGN_DIFF, {2, 2}, {6, 6}, COMPLEXREGION},
      {RGN_XOR, {12, 12}, {7, 7}, COMPLEXREGION},
      {RGN_COPY, {9, 9}, {11, 11}, SIMPLEREGION},
  };
  for (const Case& k : cases) {
    // CombineRgn writes into an existing region, so d starts as an empty one.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.type) << k.mode;
    EXPECT_TRUE(PtInRegion(d, k.in.x, k.in.y)) << k.mode;
    EXPECT_FALSE(PtInRegion(d, k.out.x, k.out.y)) << k.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
  // Rounded corners leave the corner pixels out; the edges' middles stay in.
  HRGN r = CreateRoundRectRgn(0, 0, 101, 51, 20, 20);
  RECT box;
  GetRgnBox(r, &box);
  // Arguments of 101 and 51 give a box of 100 x 50, as the last column and row are left out.
  EXPECT_EQ(box.right, 100);
  EXPECT_EQ(box.bottom, 50);
  EXPECT_FALSE(PtInRegion(r, 0, 0));
  EXPECT_FALSE(PtInRegion(r, 99, 49));
  EXPECT_TRUE(PtInRegion(r, 50, 0));
  EXPECT_TRUE(PtInRegion(r, 0, 25));
  std::vector<RECT> rects;
  ASSERT_TRUE(Win32RegionToRects(r, &rects));
  // The rounded corners make rows of different widths, so a single rectangle cannot describe the
  // region.
  EXPECT_GT(rects.size(), 2u);
  for (const RECT& q : rects) EXPECT_TRUE(q.left >= 0 && q.right <= 100 && q.top >= 0 && q.bottom <= 50);
  DeleteObject(r);
  EXPECT_FALSE(Win32RegionToRects(r, &rects));  // gone
  EXPECT_FALSE(DeleteObject(r));
}

TEST(Gdi, TextMeasureAndPlacement) {
  Canvas c(200, 40);
  LOGFONTW lf{};
  // A negative height asks for a character height of 16 pixels without the extra leading, so the
  // measured line must be at least that tall.
  lf.lfHeight = -16;
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(c.dc, f);
  SIZE one{}, two{};
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"Hello", 5, &one));
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"Hello Hello", 11, &two));
  EXPECT_GT(one.cx, 10);
  // The longer text holds the word twice, so it must be well over one and a half times as wide.
  EXPECT_GT(two.cx, one.cx + one.cx / 2);
  EXPECT_GE(one.cy, 16);

  RECT calc{0, 0, 0, 0};
  DrawTextW(c.dc, u"Hello", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(calc.right, one.cx);

  struct Case {
    UINT fmt;
    int centre;  // where the ink's middle should be, within 10 px
  } cases[] = {
      {DT_SINGLELINE | DT_LEFT | DT_VCENTER, 10},
      {DT_SINGLELINE | DT_RIGHT | DT_VCENTER, 190},
      {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 100},
  };
  for (const Case& k : cases) {
    c.Fill(RGB(255, 255, 255));
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(0, 0, 0));
    RECT r{0, 0, 200, 40};
    DrawTextW(c.dc, u"Hi", -1, &r, k.fmt);
    RECT ink = c.Ink(kWhite);
    ASSERT_GT(ink.right, ink.left) << k.fmt;
    // The text is short, so even aligned left or right its middle stays within 20 pixels of the
    // edge, which is the reach of 10 give or take 10.
    EXPECT_NEAR((ink.left + ink.right) / 2, k.centre, 10) << k.fmt;
    // Vertically centred within a few pixels.
    EXPECT_NEAR((ink.top + ink.bottom) / 2, 20, 5) << k.fmt;
  }
  // The font has to leave the DC before it can be deleted.
  SelectObject(c.dc, old);
  DeleteObject(f);
}

TEST(Gdi, CjkTextRendersGlyphs) {
  // A CJK character draws a shape of its own, not the missing-glyph box
  // a private-use code point gets.
  auto render = [](const char16_t* s) {
    // Allocated on the heap so that it outlives the lambda; the test deletes all three canvases at
    // the end.
    auto* c = new Canvas(40, 40);
    c->Fill(RGB(255, 255, 255));
    SetBkMode(c->dc, TRANSPARENT);
    LOGFONTW lf{};
    lf.lfHeight = -24;
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(c->dc, f);
    TextOutW(c->dc, 4, 4, s, 1);
    SelectObject(c->dc, old);
    DeleteObject(f);
    return c;
  };
  Canvas* zhong = render(u"中");
  Canvas* wen = render(u"文");
  Canvas* box = render(u"\uE000");
  int n = zhong->CountNot(kWhite, RECT{0, 0, 40, 40});
  EXPECT_GT(n, 20);
  int diffBox = 0, diffOther = 0;
  for (int i = 0; i < 40 * 40; ++i) {
    // All canvases draw at the same origin, so pixels can be compared by index.
    diffBox += zhong->bits[i] != box->bits[i];
    diffOther += zhong->bits[i] != wen->bits[i];
  }
  EXPECT_GT(diffBox, 20);
  // Two different characters must also differ from each other; otherwise one substitute shape used
  // for both would pass.
  EXPECT_GT(diffOther, 20);
  delete zhong;
  delete wen;
  delete box;
}

TEST(Gdi, IconFromFileDrawsAndConverts) {
  // A 16x16 green icon written with gdk-pixbuf's ICO saver.
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
  // The fill value is in RGBA order, so this is opaque green, which the canvas reads back as
  // 0xFF00FF00 in ARGB order.
  gdk_pixbuf_fill(pb, 0x00FF00FF);
  std::string path = std::string(g_get_tmp_dir()) + "/gdi_test_icon.ico";
  ASSERT_TRUE(gdk_pixbuf_save(pb, path.c_str(), "ico", nullptr, nullptr));
  g_object_unref(pb);

  std::u16string wpath(path.begin(), path.end());
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, wpath.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(icon, nullptr);
  Canvas c(20, 20);
  c.Fill(RGB(255, 255, 255));
  // Zero width and height without DI_DEFAULTSIZE mean the icon's own size. At 2,2 it covers pixels
  // 2 to 17, so 10,10 is green and 1,1 stays white.
  EXPECT_TRUE(DrawIconEx(c.dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(c.At(10, 10), 0xFF00FF00u);
  EXPECT_EQ(c.At(1, 1), kWhite);
  GdkPixbuf* back = Win32IconToPixbuf(icon);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(back), 16);
  // The conversion hands over a reference, which the caller releases.
  g_object_unref(back);
  EXPECT_TRUE(DestroyIcon(icon));
  // The handle is dead after the first call, so destroying it again must report failure.
  EXPECT_FALSE(DestroyIcon(icon));

  EXPECT_EQ(LoadImageW(nullptr, u"/nonexistent/x.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
  remove(path.c_str());
}

TEST(Gdi, SelectedBitmapIsNotDeleted) {
  Canvas c(4, 4);
  EXPECT_FALSE(DeleteObject(c.bmp));  // still selected
  // Selecting the original bitmap returns the one that was selected, which shows that the refused
  // delete left it in place.
  HGDIOBJ prev = SelectObject(c.dc, c.old);
  EXPECT_EQ(prev, c.bmp);
  // Selected again so that the destructor finds the canvas as it was built.
  SelectObject(c.dc, c.bmp);
}

}  // namespace

// Animated GIFs: every frame decoded with its delay, and the animation
// control stepping through them on screen.
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>

#include "dui_support.h"

using namespace DuiLib;
using duitest::PumpUntil;
using duitest::SkinWindow;

namespace {

// A 4x4 GIF of two frames, all red then all blue, 100 ms each, looping.
std::string TwoFrameGif() {
  const unsigned char bytes[] = {
      0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x04, 0x00, 0xF0, 0x00, 0x00, 0xFF, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x21, 0xFF, 0x0B, 0x4E, 0x45,
      0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2E, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x2C, 0x00,
      0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x02, 0x04, 0x84, 0x8F, 0x09, 0x05, 0x00, 0x21,
      0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00,
      0x80, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x04, 0x84, 0x8F, 0x09, 0x05, 0x00, 0x3B};
  // The length is passed because the data contains zero bytes. Built from the pointer alone, the
  // string would end before the eighth byte, which is already zero.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Flushing first makes pending drawing visible in memory. The stride counts bytes, so the row
// offset is added before the cast and x then steps in whole 32-bit pixels. This holds only for
// image surfaces with 32-bit pixels, read as 0xAARRGGBB.
uint32_t PixelOf(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) +
                                     y * cairo_image_surface_get_stride(s))[x];
}

TEST(Gif, AllFramesWithTheirDelays) {
  TImageInfo* info = CRenderEngine::LoadImage(TwoFrameGif());
  ASSERT_NE(info, nullptr);
  // Fatal, because the checks below index the second frame.
  ASSERT_EQ(info->frames.size(), 2u);
  EXPECT_EQ(info->nX, 4);
  EXPECT_EQ(info->delays[0], 100);
  EXPECT_EQ(PixelOf(info->frames[0], 1, 1), 0xFFFF0000u);
  EXPECT_EQ(PixelOf(info->frames[1], 1, 1), 0xFF0000FFu);
  // Comes after the last pixel read, since the frames belong to info.
  CRenderEngine::FreeImage(info);
  EXPECT_EQ(CRenderEngine::LoadImage("not an image"), nullptr);
  EXPECT_EQ(CRenderEngine::LoadImage(""), nullptr);
}

TEST(Gif, ControlStepsThroughFramesOnScreen) {
  if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(Win32Initialize());
  // A writable array, because mkdtemp replaces the six X characters in place.
  char dir[] = "/tmp/duigifXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d(dir);
  // The temporary stream is destroyed at the end of this statement, so the file is written out and
  // closed before the skin asks for it.
  std::ofstream(d + "/anim.gif", std::ios::binary) << TwoFrameGif();
  // The resource path is static and shared by every manager in the process, hence the save here
  // and the restore after the window's scope has ended.
  CDuiString savedPath = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(std::u16string(d.begin(), d.end()).c_str());
  {
    SkinWindow w(u"<Window><HorizontalLayout><GifAnim name='g' width='40' height='40' bkimage='anim.gif'/>"
                 u"<Control/></HorizontalLayout></Window>");
    ASSERT_TRUE(w.Open(200, 200, 100, 60));
    auto* g = static_cast<CGifAnimUI*>(w.pm.FindControl(u"g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetFrameCount(), 2);
    bool sawRed = false, sawBlue = false;
    // The flags stick, so red and blue may be seen in different polls. At 100 ms a frame, 3000 ms
    // covers many loops, and (20,20) is the middle of the 40 by 40 control.
    PumpUntil([&] {
      long c = duitest::WindowPixel(w.GetHWND(), 20, 20);
      sawRed |= c == 0xFF0000;
      sawBlue |= c == 0x0000FF;
      return sawRed && sawBlue;
    }, 3000);
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawBlue);
    // Stopping also rewinds: the current frame must be 0 whichever colour was showing last.
    g->StopGif();
    EXPECT_EQ(g->GetCurrentFrame(), 0);
  }
  CPaintManagerUI::SetResourcePath(savedPath);
  std::string cmd = "rm -rf '" + d + "'";
  (void)system(cmd.c_str());
}

}  // namespace

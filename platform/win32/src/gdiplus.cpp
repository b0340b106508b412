// GDI+ bitmaps over cairo image surfaces, drawn through the DC's cairo context.
#include "gdiplus.h"

#include <cairo.h>

#include "win32/gdi_bridge.h"

namespace Gdiplus {

// Wraps cairo image surfaces as GDI+ images that can be locked for direct pixel access and drawn
// on a DC. A Bitmap gets its surface at construction, or records an error status and leaves it
// unset, so later calls test the surface first. LockBits and UnlockBits must alternate, with
// locked_ keeping track. Graphics holds just the DC handle and asks for its cairo context at each
// draw.
Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

UINT Image::GetWidth() const { return surface_ ? (UINT)cairo_image_surface_get_width(surface_) : 0; }
UINT Image::GetHeight() const { return surface_ ? (UINT)cairo_image_surface_get_height(surface_) : 0; }

Bitmap::Bitmap(INT width, INT height, PixelFormat format) : format_(format) {
  if (width <= 0 || height <= 0) {
    lastStatus_ = InvalidParameter;
    return;
  }
  cairo_format_t cf;
  if (format == PixelFormat32bppPARGB)
    cf = CAIRO_FORMAT_ARGB32;
  else if (format == PixelFormat32bppRGB)
    cf = CAIRO_FORMAT_RGB24;
  else {
    lastStatus_ = NotImplemented;
    return;
  }
  cairo_surface_t* s = cairo_image_surface_create(cf, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    // A failed creation still returns a surface object, which has to be destroyed.
    cairo_surface_destroy(s);
    lastStatus_ = OutOfMemory;
    return;
  }
  surface_ = s;
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!surface_ || !data) return lastStatus_ = InvalidParameter;
  if (format != format_) return lastStatus_ = NotImplemented;
  // One lock at a time: a second LockBits fails until UnlockBits has run.
  if (locked_) return lastStatus_ = WrongState;
  int w = (int)GetWidth(), h = (int)GetHeight();
  Rect r = rect ? *rect : Rect(0, 0, w, h);
  // The rectangle must lie wholly inside the image; at width 100, X 90 with Width 20 reaches 110
  // and is refused.
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > w || r.Y + r.Height > h)
    return lastStatus_ = InvalidParameter;
  // Completes pending cairo drawing before the caller touches the memory.
  cairo_surface_flush(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  unsigned char* bits = cairo_image_surface_get_data(surface_);
  data->Width = (UINT)r.Width;
  data->Height = (UINT)r.Height;
  data->Stride = stride;
  data->PixelFormat = format;
  // Both supported formats use 4 bytes per pixel. With a stride of 400, X 10 and Y 2 give an
  // offset of 2 * 400 + 10 * 4 = 840; the stride remains that of the whole image.
  data->Scan0 = bits + (size_t)r.Y * stride + (size_t)r.X * 4;
  // Carries the lock mode to UnlockBits, which marks the surface dirty only after a write lock, so
  // the caller must leave this field alone.
  data->Reserved = flags;
  locked_ = true;
  return lastStatus_ = Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
  if (!surface_ || !data) return lastStatus_ = InvalidParameter;
  if (!locked_) return lastStatus_ = WrongState;
  if (data->Reserved & ImageLockModeWrite) cairo_surface_mark_dirty(surface_);
  locked_ = false;
  return lastStatus_ = Ok;
}

Graphics::Graphics(HDC dc) : dc_(dc) {
  if (!Win32GetDCCairo(dc)) lastStatus_ = InvalidParameter;
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit) {
  cairo_t* cr = Win32GetDCCairo(dc_);
  if (!cr || !image || !image->Surface() || srcUnit != UnitPixel) return lastStatus_ = InvalidParameter;
  if (srcwidth <= 0 || srcheight <= 0) return lastStatus_ = Ok;
  // The target may be a DIB section written through its bits pointer.
  cairo_surface_t* target = cairo_get_target(cr);
  // Flushing and then marking dirty makes cairo take up pixels that were changed without it.
  cairo_surface_flush(target);
  cairo_surface_mark_dirty(target);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, srcwidth, srcheight);
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // Shifts the image so that srcx, srcy lands on x, y: with x 50 and srcx 20 its origin sits at
  // 30, and the clip hides the rest.
  cairo_set_source_surface(cr, image->Surface(), x - srcx, y - srcy);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_restore(cr);
  return lastStatus_ = Ok;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return lastStatus_ = InvalidParameter;
  // An image without a surface has size 0 and is refused by the other overload.
  return DrawImage(image, x, y, 0, 0, (INT)image->GetWidth(), (INT)image->GetHeight(), UnitPixel);
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, GdiplusStartupOutput*) {
  // Startup keeps no state, so the token is just a nonzero value and shutdown has nothing to
  // release.
  if (token) *token = 1;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR) {}

}  // namespace Gdiplus

// Icons and image files over gdk-pixbuf.
#include "win32/base.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include "gdi_internal.h"
#include "win32/file.h"
#include "win32/gdi.h"
#include "win32/gdi_bridge.h"

namespace win32 {
// Loads, copies, inspects and draws icons, cursors and image files, holding each icon as a cairo
// ARGB32 surface inside a registered GdiIcon. Files are decoded by gdk-pixbuf, converted to a
// surface and then wrapped either as an icon or as a bitmap. Callers hold only handles, which each
// entry point resolves again through Icon() before touching the object. A surface is reference
// counted, so two icons may share one, and this destructor drops just its own reference.
GdiIcon::~GdiIcon() {
  if (surface) cairo_surface_destroy(surface);
}
}  // namespace win32

using namespace win32;

namespace {

// Premultiplied ARGB32 from a pixbuf, whatever its channels.
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pb) {
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // On failure cairo still returns a surface object, in an error state, so the caller has a
  // reference to destroy either way.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  unsigned char* dst = cairo_image_surface_get_data(s);
  int dstride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    // Rows are found through the stride because either side may pad them beyond w pixels.
    const guchar* p = src + y * stride;
    uint32_t* q = reinterpret_cast<uint32_t*>(dst + y * dstride);
    for (int x = 0; x < w; ++x, p += n) {
      unsigned a = n == 4 ? p[3] : 255;
      // Cairo expects colour already multiplied by alpha: red 200 at alpha 128 is stored as 200 *
      // 128 / 255 = 100.
      unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
      q[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // The pixels were written directly, so cairo must be told before it uses the surface.
  cairo_surface_mark_dirty(s);
  return s;
}

// Takes over the caller's reference to s; the icon's destructor releases it.
HICON IconFromSurface(cairo_surface_t* s, bool cursor) {
  auto* ic = new GdiIcon();
  ic->surface = s;
  ic->width = cairo_image_surface_get_width(s);
  ic->height = cairo_image_surface_get_height(s);
  ic->cursor = cursor;
  return static_cast<HICON>(RegisterGdi(ic));
}

GdiIcon* Icon(HICON h) { return LookupAs<GdiIcon>(h, GdiKind::Icon); }

}  // namespace

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  // Win32 passes resource ids as pointer values below 0x10000, so such a name must not be read as
  // a string.
  if (!(flags & LR_LOADFROMFILE) || !name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    if (flags & LR_DEFAULTSIZE) {
      if (!cx) cx = 32;
      if (!cy) cy = 32;
    }
  }
  std::string path = ToPosixPath(name);
  GError* err = nullptr;
  // Scaling needs both sizes positive and ignores the aspect ratio; with cx 32 and cy 0 the file
  // keeps its own size.
  GdkPixbuf* pb = (cx > 0 && cy > 0) ? gdk_pixbuf_new_from_file_at_scale(path.c_str(), cx, cy, FALSE, &err)
                                     : gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (!pb) {
    if (err) g_error_free(err);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  cairo_surface_t* s = SurfaceFromPixbuf(pb);
  g_object_unref(pb);
  if (type == IMAGE_BITMAP) {
    HBITMAP b = Win32CreateBitmapFromSurface(s);
    cairo_surface_destroy(s);
    return b;
  }
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    HICON ic = IconFromSurface(s, type == IMAGE_CURSOR);
    Icon(ic)->shared = (flags & LR_SHARED) != 0;
    return ic;
  }
  // The type is checked only after decoding, so an unknown type with an unreadable file reports
  // ERROR_FILE_NOT_FOUND instead.
  cairo_surface_destroy(s);
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL DestroyIcon(HICON h) {
  GdiIcon* ic = Icon(h);
  if (!ic) return FALSE;
  // Unregister first, so that the handle stops resolving before the object is freed.
  UnregisterGdi(ic);
  delete ic;
  return TRUE;
}

HICON CopyIcon(HICON h) {
  GdiIcon* ic = Icon(h);
  if (!ic) return nullptr;
  // The copy shares the pixels through an extra reference, so either icon can be destroyed first.
  return IconFromSurface(cairo_surface_reference(ic->surface), ic->cursor);
}

BOOL GetIconInfo(HICON h, PICONINFO info) {
  GdiIcon* ic = Icon(h);
  if (!ic || !info) return FALSE;
  info->fIcon = !ic->cursor;
  // No hotspot is stored, so the centre is reported: 16 for a width of 32.
  info->xHotspot = ic->width / 2;
  info->yHotspot = ic->height / 2;
  info->hbmColor = Win32CreateBitmapFromSurface(ic->surface);
  info->hbmMask = CreateCompatibleBitmap(nullptr, ic->width, ic->height);
  return TRUE;
}

HICON CreateIconIndirect(PICONINFO info) {
  if (!info) return nullptr;
  cairo_surface_t* s = Win32GetBitmapSurface(info->hbmColor);
  if (!s) return nullptr;
  // A copy: the caller deletes its bitmaps.
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, s, 0, 0);
  // SOURCE copies colour and alpha as they are instead of blending them over the new surface.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return IconFromSurface(copy, !info->fIcon);
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON h, int cx, int cy, UINT, HBRUSH flicker, UINT) {
  GdiDC* dc = GetGdiDC(hdc);
  GdiIcon* ic = Icon(h);
  if (!dc || !ic) return FALSE;
  if (cx <= 0) cx = ic->width;
  if (cy <= 0) cy = ic->height;
  if (flicker) {
    RECT r{x, y, x + cx, y + cy};
    FillRect(hdc, &r, flicker);
  }
  cairo_save(dc->cr);
  cairo_translate(dc->cr, x, y);
  // Translating before scaling keeps x and y in DC units; a 32 pixel icon drawn at cx 16 is scaled
  // by 0.5.
  cairo_scale(dc->cr, double(cx) / ic->width, double(cy) / ic->height);
  cairo_set_source_surface(dc->cr, ic->surface, 0, 0);
  cairo_paint(dc->cr);
  cairo_restore(dc->cr);
  if (dc->memory && dc->st.bitmap) cairo_surface_flush(dc->st.bitmap->surface);
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON h) { return DrawIconEx(dc, x, y, h, 0, 0, 0, nullptr, DI_NORMAL); }

GdkPixbuf* Win32IconToPixbuf(HICON h) {
  GdiIcon* ic = Icon(h);
  if (!ic) return nullptr;
  // Pending drawing must reach the pixels before they are read into the new pixbuf, which the
  // caller has to unref.
  cairo_surface_flush(ic->surface);
  return gdk_pixbuf_get_from_surface(ic->surface, 0, 0, ic->width, ic->height);
}

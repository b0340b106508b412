/*
 * Paints colours, borders, images and text onto a device context, mostly through the cairo context
 * that Win32GetDCCairo finds behind it. Image bytes are decoded by LoadImage into premultiplied
 * cairo surfaces. To paint one, DrawImageString parses the image text, asks the manager for the
 * picture and settles both rectangles; DrawImage then cuts these into one or nine cells, and Part
 * paints each cell. Clips are kept as saved DC states that the clip object gives back when it is
 * destroyed.
 */
#include "UIRender.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <cstring>

#include "UIControl.h"
#include "win32/gdi_bridge.h"

namespace DuiLib {

// The frames list holds the owning references. LoadImage points surface at frames[0], so surface
// is only an alias and must not be destroyed separately.
TImageInfo::~TImageInfo() {
  for (cairo_surface_t* s : frames) cairo_surface_destroy(s);
}

// ---- clipping ----------------------------------------------------------------------

CRenderClip::~CRenderClip() {
  // Going back to the recorded level also drops states pushed later and left in place. The DC must
  // therefore outlive the clip object.
  if (hDC && savedLevel > 0) ::RestoreDC(hDC, savedLevel);
}

// The state is saved before the clip is narrowed; saved afterwards, the narrower clip would be
// what the destructor restores.
void CRenderClip::GenerateClip(HDC hDC, RECT rc, CRenderClip& clip) {
  clip.hDC = hDC;
  clip.rcItem = rc;
  clip.savedLevel = ::SaveDC(hDC);
  ::IntersectClipRect(hDC, rc.left, rc.top, rc.right, rc.bottom);
}

void CRenderClip::GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip) {
  clip.hDC = hDC;
  clip.rcItem = rc;
  clip.savedLevel = ::SaveDC(hDC);
  // Clip regions are in device units while the rectangles are logical, so the viewport origin is
  // added by hand. With the origin at (10,5), a left edge of 20 becomes 30.
  POINT org{0, 0};
  ::GetViewportOrgEx(hDC, &org);
  // The extra 1 makes up for CreateRoundRectRgn leaving out the last column and row. The rounded
  // shape comes from rcItem and is then cut down to rc, so a partial repaint keeps the corners
  // where they belong.
  HRGN round = ::CreateRoundRectRgn(rcItem.left + org.x, rcItem.top + org.y, rcItem.right + org.x + 1,
                                    rcItem.bottom + org.y + 1, width, height);
  HRGN box = ::CreateRectRgn(rc.left + org.x, rc.top + org.y, rc.right + org.x, rc.bottom + org.y);
  ::CombineRgn(round, round, box, RGN_AND);
  ::ExtSelectClipRgn(hDC, round, RGN_AND);
  ::DeleteObject(round);
  ::DeleteObject(box);
}

void CRenderClip::UseOldClipBegin(HDC hDC, CRenderClip& clip) {
  if (clip.savedLevel > 0) {
    ::SaveDC(hDC);
    ::SelectClipRgn(hDC, nullptr);
  }
}

void CRenderClip::UseOldClipEnd(HDC hDC, CRenderClip&) { ::RestoreDC(hDC, -1); }

// ---- colours and shapes ---------------------------------------------------------------

namespace {
// Splits 0xAARRGGBB into the 0..1 components cairo expects, not premultiplied: 0x80FF0000 becomes
// red 1.0 with alpha 128/255, about 0.5.
void SetArgb(cairo_t* cr, DWORD c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        ((c >> 24) & 0xFF) / 255.0);
}
}  // namespace

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  cairo_t* cr = Win32GetDCCairo(hDC);
  // Alpha 0 means nothing to draw, so a colour written without its top byte, such as 0x00FF0000,
  // paints nothing.
  if (!cr || (color >> 24) == 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
  SetArgb(cr, color);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(cr);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD a, DWORD b, bool vertical, int) {
  cairo_t* cr = Win32GetDCCairo(hDC);
  if (!cr || rc.right <= rc.left || rc.bottom <= rc.top) return;
  // The gradient axis uses the same coordinates as the rectangle, so colour a falls exactly on the
  // top or left edge and colour b on the opposite one.
  cairo_pattern_t* p = vertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
  auto stop = [&](double at, DWORD c) {
    cairo_pattern_add_color_stop_rgba(p, at, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      ((c >> 24) & 0xFF) / 255.0);
  };
  stop(0, a);
  stop(1, b);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_fill(cr);
  // The context took its own reference in cairo_set_source, so this only drops the one made at
  // creation.
  cairo_pattern_destroy(p);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD color) {
  cairo_t* cr = Win32GetDCCairo(hDC);
  if (!cr || nSize <= 0) return;
  SetArgb(cr, color);
  cairo_set_line_width(cr, nSize);
  double off = (nSize % 2) ? 0.5 : 0;
  cairo_move_to(cr, rc.left + off, rc.top + off);
  cairo_line_to(cr, rc.right + off, rc.bottom + off);
  cairo_stroke(cr);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD color) {
  cairo_t* cr = Win32GetDCCairo(hDC);
  if (!cr || nSize <= 0 || (color >> 24) == 0) return;
  SetArgb(cr, color);
  // The border lies inside the rectangle.
  cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  // Under the even-odd rule the inner rectangle becomes a hole, leaving a ring: 100x20 with nSize
  // 2 has a 96x16 hole. If the border is too thick for the box, the hole shrinks to zero size and
  // the whole box is filled.
  cairo_rectangle(cr, rc.left + nSize, rc.top + nSize, std::max(0L, rc.right - rc.left - 2L * nSize),
                  std::max(0L, rc.bottom - rc.top - 2L * nSize));
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  // The context is shared with later drawing, so its default fill rule is put back.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD color) {
  cairo_t* cr = Win32GetDCCairo(hDC);
  if (!cr || nSize <= 0) return;
  // The path is inset by half the pen width, so the stroke's outer edge meets rc instead of
  // spilling over it.
  double x = rc.left + nSize / 2.0, y = rc.top + nSize / 2.0;
  double w = rc.right - rc.left - nSize, h = rc.bottom - rc.top - nSize;
  // The width and height arguments are corner diameters, as in GDI: 10 gives a radius of 5. The
  // limit of half the side keeps opposite corners from overlapping.
  double rx = std::min(width / 2.0, w / 2), ry = std::min(height / 2.0, h / 2);
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_translate(cr, x, y);
  if (rx > 0 && ry > 0) {
    // In this scaled space each elliptical corner is a unit circle. The scale is undone before the
    // stroke, because otherwise the pen would be stretched too and the border would vary in
    // thickness when rx and ry differ.
    cairo_save(cr);
    cairo_scale(cr, rx, ry);
    double W = w / rx, H = h / ry;
    cairo_arc(cr, 1, 1, 1, G_PI, 1.5 * G_PI);
    cairo_arc(cr, W - 1, 1, 1, 1.5 * G_PI, 2 * G_PI);
    cairo_arc(cr, W - 1, H - 1, 1, 0, 0.5 * G_PI);
    cairo_arc(cr, 1, H - 1, 1, 0.5 * G_PI, G_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
  } else {
    cairo_rectangle(cr, 0, 0, w, h);
  }
  SetArgb(cr, color);
  cairo_set_line_width(cr, nSize);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// ---- images -----------------------------------------------------------------------------

namespace {

// Copies the pixels into a new surface that the caller owns. A pixel whose RGB equals the low 24
// bits of mask becomes fully transparent. Mask 0 switches this off, so keying out black takes a
// value with other bits set, such as 0xFF000000.
cairo_surface_t* FromPixbuf(GdkPixbuf* pb, DWORD mask) {
  int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* src = gdk_pixbuf_read_pixels(pb);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // On failure the surface comes back in cairo's error state, not as null.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  unsigned char* dst = cairo_image_surface_get_data(s);
  int dstride = cairo_image_surface_get_stride(s);
  DWORD maskRgb = mask & 0xFFFFFF;
  for (int y = 0; y < h; ++y) {
    const guchar* p = src + y * stride;
    uint32_t* q = reinterpret_cast<uint32_t*>(dst + y * dstride);
    for (int x = 0; x < w; ++x, p += n) {
      unsigned a = n == 4 ? p[3] : 255;
      if (mask && ((DWORD(p[0]) << 16) | (DWORD(p[1]) << 8) | p[2]) == maskRgb) a = 0;
      // Cairo's ARGB32 format wants colours premultiplied by alpha: red 200 at alpha 128 is stored
      // as 200 * 128 / 255 = 100. A masked pixel thus becomes all zero.
      unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
      q[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Cairo must be told that the pixels were written behind its back, or it may go on using stale
  // cached data.
  cairo_surface_mark_dirty(s);
  return s;
}

// Compares raw bytes. An equal stride stands in for an equal width, which holds as both surfaces
// are ARGB32.
bool SameImage(cairo_surface_t* a, cairo_surface_t* b) {
  int h = cairo_image_surface_get_height(a);
  int stride = cairo_image_surface_get_stride(a);
  return cairo_image_surface_get_height(b) == h && cairo_image_surface_get_stride(b) == stride &&
         memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), size_t(h) * stride) == 0;
}

}  // namespace

// Decodes a whole image file held in memory. Returns null for empty, damaged or truncated data;
// otherwise the caller owns the result and hands it to FreeImage.
TImageInfo* CRenderEngine::LoadImage(const std::string& data, DWORD mask) {
  if (data.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* err = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data.data()), data.size(), &err);
  // The loader has to be closed even after a failed write, hence the call comes before && ok. Once
  // the write has failed, err is already set and must not be passed again.
  ok = gdk_pixbuf_loader_close(loader, ok ? &err : nullptr) && ok;
  if (err) g_error_free(err);
  // The animation belongs to the loader, so the loader is released only after the frames have been
  // copied.
  GdkPixbufAnimation* anim = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
  if (!anim) {
    g_object_unref(loader);
    return nullptr;
  }
  auto* info = new TImageInfo();
  if (gdk_pixbuf_animation_is_static_image(anim)) {
    GdkPixbuf* pb = gdk_pixbuf_animation_get_static_image(anim);
    info->frames.push_back(FromPixbuf(pb, mask));
    info->delays.push_back(0);
  } else {
    // Step through one loop of the animation on a clock of our own.
    GTimeVal t{0, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &t);
    // Ends on a frame that lasts forever (negative delay, stored as 0), on a frame that matches
    // the first in pixels and delay, taken as the restart of the loop, or after 512 frames.
    for (int i = 0; i < 512; ++i) {
      cairo_surface_t* s = FromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(it), mask);
      int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
      if (i > 0 && SameImage(s, info->frames[0]) && delay == info->delays[0]) {
        cairo_surface_destroy(s);
        break;
      }
      info->frames.push_back(s);
      info->delays.push_back(delay < 0 ? 0 : delay);
      if (delay < 0) break;
      // The clock moves at least 20 ms per step, since a delay of 0 would leave the iterator on
      // the same frame; the stored delay is not raised. Whole seconds are carried over: 990000 +
      // 20000 usec becomes one second and 10000 usec.
      long usec = t.tv_usec + long(std::max(delay, 20)) * 1000;
      t.tv_sec += usec / 1000000;
      t.tv_usec = usec % 1000000;
      gdk_pixbuf_animation_iter_advance(it, &t);
    }
    g_object_unref(it);
  }
  g_object_unref(loader);
  info->surface = info->frames[0];
  info->nX = cairo_image_surface_get_width(info->surface);
  info->nY = cairo_image_surface_get_height(info->surface);
  return info;
}

void CRenderEngine::FreeImage(TImageInfo* info) { delete info; }

namespace {
// Paints one source rectangle into one destination rectangle, clipped to it. Empty or negative
// sizes are ignored, which lets DrawImage pass cells that have collapsed.
void Part(cairo_t* cr, cairo_surface_t* s, double dx, double dy, double dw, double dh, double sx, double sy, double sw,
          double sh, double alpha, bool xtiled, bool ytiled) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, dx, dy, dw, dh);
  cairo_clip(cr);
  if (xtiled || ytiled) {
    // Tiles of the source part, unscaled along the tiled axes.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(s, sx, sy, sw, sh);
    cairo_translate(cr, dx, dy);
    // An axis that is not tiled is stretched to fit. With xtiled alone, a part 10 wide in a space
    // 35 wide appears three and a half times, while its height is scaled by dh / sh.
    cairo_scale(cr, xtiled ? 1.0 : dw / sw, ytiled ? 1.0 : dh / sh);
    cairo_set_source_surface(cr, sub, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
    cairo_surface_destroy(sub);
  } else if (dw != sw || dh != sh) {
    // Stretched: only the source part is sampled, its edges padded, so
    // neither the neighbouring sprite nor transparency bleeds in.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(s, sx, sy, sw, sh);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_set_source_surface(cr, sub, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_surface_destroy(sub);
  } else {
    cairo_translate(cr, dx, dy);
    // The surface is shifted so that its pixel (sx,sy) lands on (dx,dy); the clip hides the rest
    // of the sheet.
    cairo_set_source_surface(cr, s, -sx, -sy);
  }
  if (alpha < 1.0)
    cairo_paint_with_alpha(cr, alpha);
  else
    cairo_paint(cr);
  cairo_restore(cr);
}
}  // namespace

void CRenderEngine::DrawImage(HDC hDC, cairo_surface_t* s, const RECT& rc, const RECT& rcPaint, const RECT& bmp,
                              const RECT& corners, bool, BYTE fade, bool hole, bool xtiled, bool ytiled) {
  cairo_t* cr = Win32GetDCCairo(hDC);
  if (!cr || !s) return;
  RECT tmp;
  // rcPaint only limits what is touched. The layout below still uses the full rc, so a partial
  // repaint yields the same pixels as a full one.
  if (!::IntersectRect(&tmp, &rc, &rcPaint)) return;
  double a = fade / 255.0;
  cairo_save(cr);
  cairo_rectangle(cr, tmp.left, tmp.top, tmp.right - tmp.left, tmp.bottom - tmp.top);
  cairo_clip(cr);
  const RECT& c = corners;
  int dl = rc.left, dt = rc.top, dr = rc.right, db = rc.bottom;
  int sl = bmp.left, st = bmp.top, sr = bmp.right, sb = bmp.bottom;
  if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
    Part(cr, s, dl, dt, dr - dl, db - dt, sl, st, sr - sl, sb - st, a, xtiled, ytiled);
  } else {
    // Nine parts: corners keep their size, edges stretch along, the middle both ways.
    double xs[4] = {double(dl), double(dl + c.left), double(dr - c.right), double(dr)};
    double ys[4] = {double(dt), double(dt + c.top), double(db - c.bottom), double(db)};
    double sxs[4] = {double(sl), double(sl + c.left), double(sr - c.right), double(sr)};
    double sys[4] = {double(st), double(st + c.top), double(sb - c.bottom), double(sb)};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        // A hole leaves out the centre cell, so what was painted underneath shows through. Tiling
        // likewise concerns the centre alone; the edges are stretched.
        if (hole && row == 1 && col == 1) continue;
        Part(cr, s, xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row], sxs[col], sys[row],
             sxs[col + 1] - sxs[col], sys[row + 1] - sys[row], a, xtiled && row == 1 && col == 1,
             ytiled && row == 1 && col == 1);
      }
  }
  cairo_restore(cr);
}

namespace {

// The parsed form of an image text. The has flags tell a rectangle that was given from one left
// out, for which the whole item or the whole bitmap is used.
struct ImageSpec {
  CDuiString file;
  RECT dest{0, 0, 0, 0};
  bool hasDest = false;
  RECT source{0, 0, 0, 0};
  bool hasSource = false;
  RECT corner{0, 0, 0, 0};
  DWORD mask = 0;
  BYTE fade = 255;
  bool hole = false, xtiled = false, ytiled = false;
};

// key='value' pairs; a string without '=' is a file name.
void ParseImageSpec(LPCTSTR s, ImageSpec* image) {
  if (!s || !*s) return;
  if (!wcschr(s, u'=')) {
    image->file = s;
    return;
  }
  LPCTSTR p = s;
  while (*p) {
    while (*p == u' ' || *p == u',') ++p;
    std::u16string key;
    while (*p && *p != u'=') key += *p++;
    // A malformed pair ends the parsing, and the settings read before it stay in force.
    if (*p != u'=') break;
    ++p;
    if (*p != u'\'' && *p != u'"') break;
    // The value runs to the same kind of quote that opened it, so the other kind may appear
    // inside. Without a closing quote it runs to the end of the text.
    TCHAR q = *p++;
    std::u16string val;
    while (*p && *p != q) val += *p++;
    if (*p == q) ++p;
    while (!key.empty() && key.back() == u' ') key.pop_back();
    LPCTSTR v = val.c_str();
    if (key == u"file" || key == u"res") {
      image->file = v;
    } else if (key == u"dest") {
      image->dest = ParseRect(v);
      image->hasDest = true;
    } else if (key == u"source") {
      image->source = ParseRect(v);
      image->hasSource = true;
    } else if (key == u"corner") {
      image->corner = ParseRect(v);
    } else if (key == u"mask") {
      image->mask = ParseColor(v);
    } else if (key == u"fade") {
      image->fade = static_cast<BYTE>(std::clamp(_wtoi(v), 0, 255));
    } else if (key == u"hole") {
      image->hole = ParseBool(v);
    } else if (key == u"xtiled") {
      image->xtiled = ParseBool(v);
    } else if (key == u"ytiled") {
      image->ytiled = ParseBool(v);
    }
  }
}

}  // namespace

// Returns true once the picture has been found, even if rcPaint leaves nothing to paint, and false
// when there is no file name or no picture.
bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR pStrImage, LPCTSTR pStrModify) {
  if (!pManager || !pStrImage || !*pStrImage) return false;
  ImageSpec image;
  ParseImageSpec(pStrImage, &image);
  // Parsed second so that the modifier wins over the image's own text.
  ParseImageSpec(pStrModify, &image);
  if (image.file.IsEmpty()) return false;
  const TImageInfo* img = pManager->GetImageEx(image.file, nullptr, image.mask);
  if (!img) return false;
  RECT rc = rcItem;
  if (image.hasDest) {
    // dest is relative to the item, and its right and bottom stop at the item's edges. For an item
    // from x = 100 to 300, dest='0,0,250,12' gives right = min(350, 300) = 300.
    rc.left = rcItem.left + image.dest.left;
    rc.top = rcItem.top + image.dest.top;
    rc.right = std::min(rcItem.left + image.dest.right, rcItem.right);
    rc.bottom = std::min(rcItem.top + image.dest.bottom, rcItem.bottom);
  }
  RECT src{0, 0, img->nX, img->nY};
  if (image.hasSource) {
    src = image.source;
    // Only the source is cut to the bitmap; the target keeps its size, so the remaining pixels are
    // stretched over it.
    src.right = std::min<LONG>(src.right, img->nX);
    src.bottom = std::min<LONG>(src.bottom, img->nY);
  }
  DrawImage(hDC, img->surface, rc, rcPaint, src, image.corner, img->bAlpha, image.fade, image.hole, image.xtiled,
            image.ytiled);
  return true;
}

// GDI colours have no alpha and keep red in the low byte, so the colour is repacked and its top
// byte dropped. DT_NOPREFIX shows & as a plain character. rc is a reference because DT_CALCRECT in
// uStyle writes the measured size back into it.
void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR text, DWORD color, int iFont,
                             UINT uStyle) {
  if (!text || !pManager) return;
  HFONT font = pManager->GetFont(iFont);
  HGDIOBJ old = ::SelectObject(hDC, font);
  ::SetBkMode(hDC, TRANSPARENT);
  ::SetTextColor(hDC, RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
  ::DrawTextW(hDC, text, -1, &rc, uStyle | DT_NOPREFIX);
  if (old) ::SelectObject(hDC, old);
}

}  // namespace DuiLib

// Device contexts, bitmaps, brushes, pens and shapes over cairo.
#include "win32/base.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "gdi_internal.h"
#include "win32/gdi.h"
#include "win32/gdi_bridge.h"

// From the window code.
BOOL GetClientRect(HWND hwnd, LPRECT rect);
// Supplies the screen size for GetDC with a null window and for GetDeviceCaps when it is given no
// valid DC.
int GetSystemMetrics(int index);

namespace win32 {

namespace {
std::mutex g_gdiLock;
// The set is allocated once and not freed, so handle lookups still work while other static objects
// are destroyed at exit. It has no locking of its own: its three users take g_gdiLock before they
// call this.
std::unordered_set<GdiObject*>& Registry() {
  static auto* r = new std::unordered_set<GdiObject*>();
  return *r;
}
}  // namespace

// A handle is the object's own address. It is looked up in the registry before anything reads
// through it, so null, deleted objects and small integers such as the ones GetSysColorBrush
// returns give null instead of a bad read. The lock covers the set, not the object that is handed
// back.
GdiObject* LookupGdi(HGDIOBJ h) {
  if (!h) return nullptr;
  auto* o = static_cast<GdiObject*>(h);
  std::lock_guard<std::mutex> lock(g_gdiLock);
  if (!Registry().count(o)) return nullptr;
  return o;
}

HGDIOBJ RegisterGdi(GdiObject* o) {
  std::lock_guard<std::mutex> lock(g_gdiLock);
  Registry().insert(o);
  return o;
}

// Takes the handle out of circulation but does not free the object. Callers do this first and
// delete afterwards, so that a lookup cannot find an object that is already gone.
void UnregisterGdi(GdiObject* o) {
  std::lock_guard<std::mutex> lock(g_gdiLock);
  Registry().erase(o);
}

// This drops one cairo reference. The pixels live on while something else holds the surface, such
// as a cairo context still drawing on it or the caller of Win32CreateBitmapFromSurface.
GdiBitmap::~GdiBitmap() {
  if (surface) cairo_surface_destroy(surface);
}

// The DC owns its cairo context, its base clip, its current clip and the clip copies in the saved
// states. The selected brush, pen, font and bitmap are not owned and stay alive. The layout is
// released before the context, the same order SelectObject keeps.
GdiDC::~GdiDC() {
  ReleaseDcLayout(this);
  if (cr) cairo_destroy(cr);
  if (baseClip) cairo_region_destroy(baseClip);
  if (st.clip) cairo_region_destroy(st.clip);
  for (auto& s : saved)
    if (s.clip) cairo_region_destroy(s.clip);
}

// A COLORREF holds red in the low byte, then green, then blue: 0x0000FF gives (1.0, 0, 0), which
// is red, and 0xFF0000 gives blue.
void SetSourceColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// Rebuilds clip and origin from the DC's state. It relies on exactly one cairo_save being open on
// the context, made when the context was created: the restore drops the previous clip and
// translation, and the new save keeps a clean base for the next call. Without that pair, clips
// would only ever shrink and origins would add up. Other settings made on the context since the
// last save are lost here too.
void ApplyDcState(GdiDC* dc) {
  if (!dc->cr) return;
  cairo_restore(dc->cr);
  cairo_save(dc->cr);
  if (dc->st.clip) {
    int n = cairo_region_num_rectangles(dc->st.clip);
    // An empty clip region must hide all drawing. The zero-sized rectangle gives cairo_clip a path
    // with no area, which clips everything away.
    if (n == 0) {
      cairo_rectangle(dc->cr, 0, 0, 0, 0);
    }
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(dc->st.clip, i, &r);
      cairo_rectangle(dc->cr, r.x, r.y, r.width, r.height);
    }
    cairo_clip(dc->cr);
  }
  // The translation comes after the clip because clip regions are kept in device coordinates and
  // must not move with the viewport origin.
  if (dc->st.origin.x || dc->st.origin.y) cairo_translate(dc->cr, dc->st.origin.x, dc->st.origin.y);
}

}  // namespace win32

using namespace win32;

namespace {

// The 1x1 bitmap that a new memory DC holds until a real one is selected. One instance is shared
// by many DCs, so the rule of one DC per bitmap in SelectObject exempts it through its stock flag.
GdiBitmap* StockBitmap() {
  static GdiBitmap* b = [] {
    auto* bmp = new GdiBitmap();
    bmp->stock = true;
    bmp->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    bmp->width = bmp->height = 1;
    RegisterGdi(bmp);
    return bmp;
  }();
  return b;
}

GdiObject* Stock(int index) {
  static GdiObject* objs[20] = {};
  static std::once_flag once;
  // The table is filled once, even when several threads ask at the same time. The brushes and pens
  // are marked stock so that DeleteObject reports success but leaves them alone. Slots not filled
  // here stay null, and GetStockObject returns them as such.
  std::call_once(once, [] {
    auto brush = [](COLORREF c, bool hollow) {
      auto* b = new GdiBrush();
      b->color = c;
      b->hollow = hollow;
      b->stock = true;
      RegisterGdi(b);
      return b;
    };
    auto pen = [](COLORREF c, int style) {
      auto* p = new GdiPen();
      p->color = c;
      p->style = style;
      p->stock = true;
      RegisterGdi(p);
      return p;
    };
    objs[WHITE_BRUSH] = brush(RGB(255, 255, 255), false);
    objs[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), false);
    objs[GRAY_BRUSH] = brush(RGB(128, 128, 128), false);
    objs[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), false);
    objs[BLACK_BRUSH] = brush(RGB(0, 0, 0), false);
    objs[NULL_BRUSH] = brush(0, true);
    objs[WHITE_PEN] = pen(RGB(255, 255, 255), PS_SOLID);
    objs[BLACK_PEN] = pen(RGB(0, 0, 0), PS_SOLID);
    objs[NULL_PEN] = pen(0, PS_NULL);
    objs[SYSTEM_FONT] = DefaultFont();
    objs[DEFAULT_GUI_FONT] = DefaultFont();
  });
  if (index < 0 || index >= 20) return nullptr;
  return objs[index];
}

// Gives a new DC a brush, pen and font before its first use. Shape, Polygon and LineTo read the
// pen or brush without a null check and depend on this.
void InitState(GdiDC* dc) {
  dc->st.brush = static_cast<GdiBrush*>(Stock(WHITE_BRUSH));
  dc->st.pen = static_cast<GdiPen*>(Stock(BLACK_PEN));
  dc->st.font = DefaultFont();
}

// Drawing into an image surface is visible to someone reading its bits.
void Done(GdiDC* dc) {
  if (dc->memory && dc->st.bitmap && dc->st.bitmap->surface) cairo_surface_flush(dc->st.bitmap->surface);
}

cairo_surface_t* SourceSurface(GdiDC* src) {
  if (src->memory) return src->st.bitmap ? src->st.bitmap->surface : nullptr;
  return src->cr ? cairo_get_target(src->cr) : nullptr;
}

// The size passed in holds until a bitmap is selected; SelectObject then takes over the bitmap's
// size. The stock bitmap is set directly, without going through its selection count.
GdiDC* NewMemoryDC(int w, int h) {
  auto* dc = new GdiDC();
  dc->memory = true;
  InitState(dc);
  dc->st.bitmap = StockBitmap();
  dc->cr = cairo_create(dc->st.bitmap->surface);
  // This is the open save that ApplyDcState expects to find and pop.
  cairo_save(dc->cr);
  dc->width = w;
  dc->height = h;
  RegisterGdi(dc);
  return dc;
}

// Returns the drawable area in device coordinates: the bitmap of a memory DC or the DC's own size,
// cut down to the clip that the cairo context came with. The caller owns the new region and must
// destroy it or store it.
cairo_region_t* SurfaceRegion(GdiDC* dc) {
  cairo_rectangle_int_t r{0, 0, dc->width, dc->height};
  if (dc->memory && dc->st.bitmap) r = {0, 0, dc->st.bitmap->width, dc->st.bitmap->height};
  cairo_region_t* reg = cairo_region_create_rectangle(&r);
  if (dc->baseClip) cairo_region_intersect(reg, dc->baseClip);
  return reg;
}

int RegionType(cairo_region_t* r) {
  int n = cairo_region_num_rectangles(r);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

COLORREF SysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    default: return RGB(255, 255, 255);
  }
}

// A brush handle may be a system colour index + 1, as on Windows.
bool BrushColor(HBRUSH h, COLORREF* color) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  // Values 1 to 31 stand for indexes 0 to 30. GetSysColorBrush(5) returns the handle 6, which
  // comes back here as index 5. Such a value is no registered object, so it must be sorted out
  // before the lookup.
  if (v > 0 && v <= 31) {
    *color = SysColor(static_cast<int>(v - 1));
    return true;
  }
  auto* b = LookupAs<GdiBrush>(h, GdiKind::Brush);
  // A hollow brush has no colour to paint with, so it fails like a bad handle, and FillRect and
  // FrameRect return 0 for it.
  if (!b || b->hollow) return false;
  *color = b->color;
  return true;
}

// Strokes the current path, which cairo_stroke also clears. Callers check for PS_NULL themselves,
// since this would draw such a pen as a solid line. A pen width of 0 draws one unit wide.
void StrokeWithPen(GdiDC* dc) {
  GdiPen* p = dc->st.pen;
  SetSourceColor(dc->cr, p->color);
  cairo_set_line_width(dc->cr, std::max(1, p->width));
  if (p->style == PS_DASH) {
    double d[] = {6, 2};
    cairo_set_dash(dc->cr, d, 2, 0);
  } else if (p->style == PS_DOT) {
    double d[] = {1, 1};
    cairo_set_dash(dc->cr, d, 2, 0);
  }
  cairo_stroke(dc->cr);
  // The dash pattern stays on the context after the stroke, so it is reset here; otherwise the
  // next solid pen would draw dashed.
  cairo_set_dash(dc->cr, nullptr, 0, 0);
}

// Common path of BitBlt, StretchBlt and AlphaBlend. It clips to the target rectangle, maps the
// source rectangle onto it and paints. The save and restore pair keeps this clip, scale and
// operator away from later drawing, so each return after the save must restore first or
// ApplyDcState would pop the wrong level.
bool Blit(HDC dstH, int x, int y, int w, int h, HDC srcH, int xs, int ys, int ws, int hs, DWORD rop, bool over,
          double alpha) {
  GdiDC* dst = GetGdiDC(dstH);
  if (!dst || !dst->cr || w <= 0 || h <= 0) return false;
  cairo_t* cr = dst->cr;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  // These two fill without a source, so they are handled before the source DC is looked up and
  // work with a null one.
  if (rop == BLACKNESS || rop == WHITENESS) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (rop == BLACKNESS)
      cairo_set_source_rgb(cr, 0, 0, 0);
    else
      cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
    Done(dst);
    return true;
  }
  GdiDC* src = GetGdiDC(srcH);
  cairo_surface_t* surf = src ? SourceSurface(src) : nullptr;
  if (!surf || ws <= 0 || hs <= 0) {
    cairo_restore(cr);
    return false;
  }
  // A program may have written pixels straight through the pointer it got from CreateDIBSection.
  // Cairo must be told, or it could paint from stale cached contents.
  cairo_surface_mark_dirty(surf);
  // The source position is given in the source DC's logical coordinates, while the surface is
  // addressed in device pixels. With a source origin of (10, 0), xs = 5 reads from column 15.
  xs += src->st.origin.x;
  ys += src->st.origin.y;
  cairo_translate(cr, x, y);
  // From here on one unit is one source pixel. Copying 50 pixels to a width of 100 scales by 2, so
  // the clip of ws by hs below covers the whole target rectangle.
  if (ws != w || hs != h) cairo_scale(cr, double(w) / ws, double(h) / hs);
  cairo_set_source_surface(cr, surf, -xs, -ys);
  if (ws != w || hs != h) {
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);  // no fading at the edges
  }
  cairo_set_operator(cr, over ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
  // Only the part of the source that exists is copied.
  cairo_rectangle(cr, 0, 0, ws, hs);
  cairo_clip(cr);
  if (alpha < 1.0)
    cairo_paint_with_alpha(cr, alpha);
  else
    cairo_paint(cr);
  cairo_restore(cr);
  Done(dst);
  return true;
}

}  // namespace

// ---- bridge ---------------------------------------------------------------------

HDC Win32CreateCairoDC(cairo_t* cr, int width, int height) {
  // Wraps a cairo context owned by someone else. The DC takes its own reference, and the save at
  // the end lets Win32ReleaseCairoDC give the context back with the clip and transform it came
  // with.
  if (!cr) return nullptr;
  auto* dc = new GdiDC();
  dc->window = true;
  dc->cr = cairo_reference(cr);
  dc->width = width;
  dc->height = height;
  InitState(dc);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  // If cairo cannot express the clip as rectangles, the status says so and baseClip is not set, so
  // the region queries then use the full width and height.
  if (list && list->status == CAIRO_STATUS_SUCCESS) {
    dc->baseClip = cairo_region_create();
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      // Width and height first hold the right and bottom edges, and become sizes two lines down.
      // Rounding outwards keeps partly covered pixels: x = 0.5 with width 10 ends at 10.5, giving
      // left 0, right 11 and width 11.
      cairo_rectangle_int_t ri{int(std::floor(r.x)), int(std::floor(r.y)), int(std::ceil(r.x + r.width)),
                               int(std::ceil(r.y + r.height))};
      ri.width -= ri.x;
      ri.height -= ri.y;
      cairo_region_union_rectangle(dc->baseClip, &ri);
    }
  }
  if (list) cairo_rectangle_list_destroy(list);
  cairo_save(cr);
  return static_cast<HDC>(RegisterGdi(dc));
}

void Win32ReleaseCairoDC(HDC h) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !dc->window) return;
  UnregisterGdi(dc);
  // Undoes the save from Win32CreateCairoDC, so it must run before the delete drops the DC's
  // reference to the context.
  cairo_restore(dc->cr);
  delete dc;
}

// Replaces the contents of the vector with the region's rectangles. Right and bottom are
// exclusive, as in a RECT: x = 2 with width 3 gives right = 5. An empty region succeeds with an
// empty vector.
bool Win32RegionToRects(HRGN h, std::vector<RECT>* rects) {
  auto* r = LookupAs<GdiRegion>(h, GdiKind::Region);
  if (!r || !rects) return false;
  rects->clear();
  int n = cairo_region_num_rectangles(r->rgn);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t c;
    cairo_region_get_rectangle(r->rgn, i, &c);
    rects->push_back(RECT{c.x, c.y, c.x + c.width, c.y + c.height});
  }
  return true;
}

// The context is lent, not handed over. For a memory DC it is destroyed and replaced when another
// bitmap is selected, so callers should fetch it again after SelectObject.
cairo_t* Win32GetDCCairo(HDC h) {
  GdiDC* dc = GetGdiDC(h);
  return dc ? dc->cr : nullptr;
}

cairo_surface_t* Win32GetBitmapSurface(HBITMAP h) {
  auto* b = LookupAs<GdiBitmap>(h, GdiKind::Bitmap);
  return b ? b->surface : nullptr;
}

// The bitmap shares its pixels with the given surface and holds its own reference, so the caller
// keeps and releases theirs as before. Other surface types and formats are refused because
// GetObjectW and GetPixel address the pixels as 32-bit image data.
HBITMAP Win32CreateBitmapFromSurface(cairo_surface_t* s) {
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32)
    return nullptr;
  auto* b = new GdiBitmap();
  b->surface = cairo_surface_reference(s);
  b->width = cairo_image_surface_get_width(s);
  b->height = cairo_image_surface_get_height(s);
  return static_cast<HBITMAP>(RegisterGdi(b));
}

// ---- device contexts ---------------------------------------------------------------

HDC GetDC(HWND hwnd) {
  // A DC that is not inside a paint draws into a surface of the client's
  // size; windows are drawn only through their paint (BeginPaint).
  RECT rc{0, 0, 1, 1};
  if (hwnd) {
    if (!GetClientRect(hwnd, &rc)) return nullptr;
  } else {
    rc.right = GetSystemMetrics(SM_CXSCREEN);
    rc.bottom = GetSystemMetrics(SM_CYSCREEN);
  }
  int w = std::max<int>(1, rc.right - rc.left), h = std::max<int>(1, rc.bottom - rc.top);
  auto* dc = new GdiDC();
  dc->hwnd = hwnd;
  dc->width = w;
  dc->height = h;
  InitState(dc);
  // Kept small: nothing drawn here is shown.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  dc->cr = cairo_create(s);
  // The cairo context holds its own reference to the surface. Dropping ours leaves the context as
  // sole owner, and the surface goes away with the DC.
  cairo_surface_destroy(s);
  cairo_save(dc->cr);
  return static_cast<HDC>(RegisterGdi(dc));
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND, HDC h) {
  GdiDC* dc = GetGdiDC(h);
  // Memory DCs belong to DeleteDC, and DCs wrapped around a foreign context to
  // Win32ReleaseCairoDC, which also has to restore that context. Both are refused here with 0.
  if (!dc || dc->memory || dc->window) return 0;
  UnregisterGdi(dc);
  delete dc;
  return 1;
}

HDC CreateCompatibleDC(HDC) { return static_cast<HDC>(static_cast<HGDIOBJ>(NewMemoryDC(1, 1))); }

BOOL DeleteDC(HDC h) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !dc->memory) return FALSE;
  UnregisterGdi(dc);
  // Frees the bitmap for selection into another DC, and lets DeleteObject delete it. The bitmap
  // itself outlives the DC.
  if (dc->st.bitmap) dc->st.bitmap->selectedIn--;
  delete dc;
  return TRUE;
}

// Swaps the object into the DC and returns the previous one, which callers keep in order to put it
// back later. A bitmap needs more work, because the cairo context is bound to its surface and has
// to be made anew. A region is copied as the clip, and the returned value is then the region type
// and not a handle.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  GdiDC* dc = GetGdiDC(h);
  GdiObject* o = LookupGdi(obj);
  if (!dc || !o) return nullptr;
  switch (o->kind) {
    case GdiKind::Brush: {
      HGDIOBJ old = dc->st.brush;
      dc->st.brush = static_cast<GdiBrush*>(o);
      return old;
    }
    case GdiKind::Pen: {
      HGDIOBJ old = dc->st.pen;
      dc->st.pen = static_cast<GdiPen*>(o);
      return old;
    }
    case GdiKind::Font: {
      HGDIOBJ old = dc->st.font;
      dc->st.font = static_cast<GdiFont*>(o);
      return old;
    }
    case GdiKind::Bitmap: {
      if (!dc->memory) return nullptr;
      auto* b = static_cast<GdiBitmap*>(o);
      if (b->selectedIn > 0 && b != dc->st.bitmap && !b->stock) return nullptr;  // one DC at a time
      GdiBitmap* old = dc->st.bitmap;
      // The counts move before the new bitmap is stored. Selecting the bitmap that is already
      // current takes one off and adds one, so its count stays right.
      if (old) old->selectedIn--;
      b->selectedIn++;
      dc->st.bitmap = b;
      ReleaseDcLayout(dc);
      cairo_destroy(dc->cr);
      dc->cr = cairo_create(b->surface);
      dc->width = b->width;
      dc->height = b->height;
      // The new context needs its base save before ApplyDcState, which starts with a restore. Clip
      // and origin belong to the DC, so they are carried over to the new surface.
      cairo_save(dc->cr);
      ApplyDcState(dc);
      return old;
    }
    case GdiKind::Region: {
      int r = SelectClipRgn(h, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
    }
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_PEN: return dc->st.pen;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    default: return nullptr;
  }
}

// DCs are refused, as they have their own release calls. Deleting a stock object reports success
// without doing anything. A bitmap still selected in a DC is kept and gives FALSE, so it has to be
// deselected, or its DC deleted, first.
BOOL DeleteObject(HGDIOBJ obj) {
  GdiObject* o = LookupGdi(obj);
  if (!o || o->kind == GdiKind::DC) return FALSE;
  if (o->stock) return TRUE;
  if (o->kind == GdiKind::Bitmap && static_cast<GdiBitmap*>(o)->selectedIn > 0) return FALSE;
  UnregisterGdi(o);
  delete o;
  return TRUE;
}

HGDIOBJ GetStockObject(int index) { return Stock(index); }

DWORD GetObjectType(HGDIOBJ obj) {
  GdiObject* o = LookupGdi(obj);
  if (!o) return 0;
  switch (o->kind) {
    case GdiKind::DC: return static_cast<GdiDC*>(o)->memory ? OBJ_MEMDC : OBJ_DC;
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Font: return OBJ_FONT;
    case GdiKind::Region: return OBJ_REGION;
    default: return 0;
  }
}

// With a null buffer this returns the size needed; a buffer that is too small gives 0. For a
// bitmap, bmBits points at the live pixels and not at a copy, so it is valid as long as the
// bitmap's surface.
int GetObjectW(HGDIOBJ obj, int size, LPVOID out) {
  GdiObject* o = LookupGdi(obj);
  if (!o) return 0;
  if (o->kind == GdiKind::Bitmap) {
    auto* b = static_cast<GdiBitmap*>(o);
    if (!out) return sizeof(BITMAP);
    if (size < (int)sizeof(BITMAP)) return 0;
    BITMAP bm{};
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = cairo_image_surface_get_stride(b->surface);
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    bm.bmBits = cairo_image_surface_get_data(b->surface);
    memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
  }
  if (o->kind == GdiKind::Font) {
    if (!out) return sizeof(LOGFONTW);
    if (size < (int)sizeof(LOGFONTW)) return 0;
    memcpy(out, &static_cast<GdiFont*>(o)->lf, sizeof(LOGFONTW));
    return sizeof(LOGFONTW);
  }
  return 0;
}

int SaveDC(HDC h) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return 0;
  DcState s = dc->st;
  // The clip is owned by the state that holds it, so the saved entry needs its own copy.
  // ExtSelectClipRgn and IntersectClipRect change the current clip in place and would otherwise
  // alter the saved one too.
  if (s.clip) s.clip = cairo_region_copy(s.clip);
  dc->saved.push_back(s);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int level) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || dc->saved.empty()) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A positive level is the number SaveDC returned, a negative one counts back from the newest.
  // With three saved states, -1 and 3 both give index 2, and level 1 gives index 0. Level 0 gives
  // -1 and is refused.
  int target = level < 0 ? n + level : level - 1;
  if (target < 0 || target >= n) return FALSE;
  GdiBitmap* bitmap = dc->st.bitmap;
  if (dc->st.clip) cairo_region_destroy(dc->st.clip);
  // The current state takes over the clip of the saved entry, so the loop below starts one entry
  // later and destroys the clips of the newer entries that are being dropped.
  dc->st = dc->saved[target];
  for (int i = target + 1; i < n; ++i)
    if (dc->saved[i].clip) cairo_region_destroy(dc->saved[i].clip);
  dc->saved.resize(target);
  if (dc->st.bitmap != bitmap && dc->memory) {
    GdiBitmap* want = dc->st.bitmap;
    // Puts the current bitmap back for a moment so that SelectObject sees a real change: it lowers
    // the count of the one leaving, raises the count of the other and makes a context for its
    // surface.
    dc->st.bitmap = bitmap;
    SelectObject(h, want);
  }
  ApplyDcState(dc);
  return TRUE;
}

int GetDeviceCaps(HDC h, int index) {
  GdiDC* dc = GetGdiDC(h);
  // Resolution and colour depth are fixed answers that need no DC, and an invalid handle falls
  // back to the screen size for the two extents.
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case HORZRES: return dc ? dc->width : GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: return dc ? dc->height : GetSystemMetrics(SM_CYSCREEN);
    default: return 0;
  }
}

BOOL GdiFlush() { return TRUE; }

BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.origin;
  dc->st.origin = POINT{x, y};
  // The origin is absolute, so the transform is rebuilt from the base state instead of translating
  // the present one once more.
  ApplyDcState(dc);
  return TRUE;
}

BOOL GetViewportOrgEx(HDC h, LPPOINT org) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !org) return FALSE;
  *org = dc->st.origin;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return FALSE;
  return SetViewportOrgEx(h, dc->st.origin.x + dx, dc->st.origin.y + dy, old);
}

BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return FALSE;
  // The window origin is kept as the negated viewport origin. SetWindowOrgEx(10, 20) stores (-10,
  // -20), so logical point (10, 20) lands on device pixel (0, 0), and the next call reports (10,
  // 20) as the old value.
  POINT prev{-dc->st.origin.x, -dc->st.origin.y};
  if (old) *old = prev;
  return SetViewportOrgEx(h, -x, -y, nullptr);
}

// ---- bitmaps ---------------------------------------------------------------------------

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE, DWORD) {
  // Cleared first, so the caller finds null there on each of the failure paths below.
  if (bits) *bits = nullptr;
  if (!info) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (w <= 0 || ht <= 0 || w > 32767 || ht > 32767 || h.biBitCount != 32) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, ht);
  // Cairo reports failure through a surface in an error state, not through null, so the status has
  // to be checked, and the failed surface is still released.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* b = new GdiBitmap();
  b->surface = s;
  b->width = w;
  b->height = ht;
  // The pointer leads into the surface's own memory. It belongs to the bitmap and ends with it;
  // the caller must not free it.
  if (bits) *bits = cairo_image_surface_get_data(s);
  return static_cast<HBITMAP>(RegisterGdi(b));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  return CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0);
}

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitCount, const void* bits) {
  HBITMAP b = CreateCompatibleBitmap(nullptr, width, height);
  if (b && bits && bitCount == 32) {
    cairo_surface_t* s = Win32GetBitmapSurface(b);
    cairo_surface_flush(s);
    // One copy covers all rows, because a 32-bit cairo row has no padding: its stride is width *
    // 4. The flush before and mark_dirty after are what cairo requires around direct writes to its
    // pixels.
    memcpy(cairo_image_surface_get_data(s), bits, size_t(width) * height * 4);
    cairo_surface_mark_dirty(s);
  }
  return b;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  return Blit(dst, x, y, w, h, src, xs, ys, w, h, rop, false, 1.0);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop) {
  return Blit(dst, x, y, w, h, src, xs, ys, ws, hs, rop, false, 1.0);
}

BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, BLENDFUNCTION bf) {
  // The constant alpha of 0 to 255 becomes 0.0 to 1.0: 255 paints the source at full strength, 128
  // at about half. Unlike the other two, this blends over the target instead of replacing it.
  return Blit(dst, x, y, w, h, src, xs, ys, ws, hs, SRCCOPY, true, bf.SourceConstantAlpha / 255.0);
}

int SetStretchBltMode(HDC, int) { return COLORONCOLOR; }

COLORREF GetPixel(HDC h, int x, int y) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !dc->cr) return CLR_INVALID;
  cairo_surface_t* s = cairo_get_target(dc->cr);
  if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return CLR_INVALID;
  x += dc->st.origin.x;
  y += dc->st.origin.y;
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s))
    return CLR_INVALID;
  cairo_surface_flush(s);
  // Rows are stride bytes apart and a pixel takes 4 bytes. On a little-endian machine they lie in
  // the order blue, green, red, alpha, hence the reversed indexes below.
  const unsigned char* p = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
  return RGB(p[2], p[1], p[0]);
}

COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !dc->cr) return CLR_INVALID;
  cairo_save(dc->cr);
  cairo_set_operator(dc->cr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(dc->cr, c);
  cairo_rectangle(dc->cr, x, y, 1, 1);
  cairo_fill(dc->cr);
  cairo_restore(dc->cr);
  Done(dc);
  return c;
}

// ---- brushes, pens, shapes ----------------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* b = new GdiBrush();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(RegisterGdi(b));
}

HBRUSH GetSysColorBrush(int index) {
  // The added 1 keeps index 0 apart from a null handle. BrushColor undoes it. The result is not a
  // registered object, so SelectObject does not accept it.
  return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1));
}

DWORD GetSysColor(int index) { return SysColor(index); }

HPEN CreatePen(int style, int width, COLORREF color) {
  auto* p = new GdiPen();
  p->style = style;
  p->width = width;
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(RegisterGdi(p));
}

int FillRect(HDC h, const RECT* r, HBRUSH brush) {
  GdiDC* dc = GetGdiDC(h);
  COLORREF c;
  if (!dc || !r || !BrushColor(brush, &c)) return 0;
  if (r->right <= r->left || r->bottom <= r->top) return 1;
  SetSourceColor(dc->cr, c);
  cairo_rectangle(dc->cr, r->left, r->top, r->right - r->left, r->bottom - r->top);
  cairo_fill(dc->cr);
  Done(dc);
  return 1;
}

int FrameRect(HDC h, const RECT* r, HBRUSH brush) {
  GdiDC* dc = GetGdiDC(h);
  COLORREF c;
  if (!dc || !r || !BrushColor(brush, &c)) return 0;
  int w = r->right - r->left, ht = r->bottom - r->top;
  if (w <= 0 || ht <= 0) return 1;
  SetSourceColor(dc->cr, c);
  cairo_rectangle(dc->cr, r->left, r->top, w, ht);
  // With the even-odd rule the area inside both rectangles stays unpainted, leaving a frame one
  // unit wide. A 10 by 5 rectangle has an 8 by 3 hole, so 50 - 24 = 26 pixels are filled. At a
  // width or height of 2 or less there is no inside, and the whole rectangle is the frame.
  if (w > 2 && ht > 2) {
    cairo_rectangle(dc->cr, r->left + 1, r->top + 1, w - 2, ht - 2);
    cairo_set_fill_rule(dc->cr, CAIRO_FILL_RULE_EVEN_ODD);
  }
  cairo_fill(dc->cr);
  cairo_set_fill_rule(dc->cr, CAIRO_FILL_RULE_WINDING);
  Done(dc);
  return 1;
}

namespace {
// Adds four quarter ellipses, clockwise from the top left; cairo joins them with the straight
// sides. Radii are limited to half the size, and at exactly half the sides vanish and an ellipse
// remains, which is how Shape draws one.
void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  // The scale turns the unit circle into an ellipse and is undone right after the arc. Path points
  // already added keep their place, but a scale still active at the stroke would distort the pen
  // width.
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, M_PI, 1.5 * M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 1.5 * M_PI, 2 * M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + w - rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0, 0.5 * M_PI);
  cairo_restore(cr);
  cairo_save(cr);
  cairo_translate(cr, x + rx, y + h - ry);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, 0.5 * M_PI, M_PI);
  cairo_restore(cr);
  cairo_close_path(cr);
}

BOOL Shape(HDC h, int l, int t, int r, int b, double rx, double ry, bool ellipse) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return FALSE;
  double w = r - l, ht = b - t;
  if (w <= 0 || ht <= 0) return TRUE;
  if (ellipse) rx = w / 2, ry = ht / 2;
  if (!dc->st.brush->hollow) {
    RoundRectPath(dc->cr, l, t, w, ht, rx, ry);
    SetSourceColor(dc->cr, dc->st.brush->color);
    cairo_fill(dc->cr);
  }
  if (dc->st.pen->style != PS_NULL) {
    // A stroke is centred on its path, so the path is moved inwards by half the pen width to keep
    // the line inside the shape. For a 10 by 10 square at 0 and pen width 1, the path runs from
    // 0.5 to 9.5 and the ink covers 0 to 10.
    double pw = std::max(1, dc->st.pen->width);
    RoundRectPath(dc->cr, l + pw / 2, t + pw / 2, w - pw, ht - pw, std::max(0.0, rx - pw / 2),
                  std::max(0.0, ry - pw / 2));
    StrokeWithPen(dc);
  }
  Done(dc);
  return TRUE;
}
}  // namespace

BOOL Rectangle(HDC h, int l, int t, int r, int b) { return Shape(h, l, t, r, b, 0, 0, false); }
BOOL RoundRect(HDC h, int l, int t, int r, int b, int w, int ht) { return Shape(h, l, t, r, b, w / 2.0, ht / 2.0, false); }
BOOL Ellipse(HDC h, int l, int t, int r, int b) { return Shape(h, l, t, r, b, 0, 0, true); }

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cursor;
  dc->st.cursor = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return FALSE;
  if (dc->st.pen->style != PS_NULL) {
    // A thin line along whole coordinates would straddle two rows of pixels and come out blurred;
    // half a unit puts it on the pixel centres.
    double off = (dc->st.pen->width <= 1) ? 0.5 : 0;
    POINT a = dc->st.cursor;
    // The end point itself is not drawn.
    double ex = x, ey = y;
    if (a.y == y) ex += (x > a.x ? -0.5 : 0.5) - 0.0;
    if (a.x == x) ey += (y > a.y ? -0.5 : 0.5) - 0.0;
    cairo_move_to(dc->cr, a.x + off, a.y + off);
    cairo_line_to(dc->cr, ex + off, ey + off);
    cairo_set_line_cap(dc->cr, CAIRO_LINE_CAP_SQUARE);
    StrokeWithPen(dc);
    cairo_set_line_cap(dc->cr, CAIRO_LINE_CAP_BUTT);
  }
  // The position moves on even with a null pen, so a chain of LineTo calls continues from the
  // right place.
  dc->st.cursor = POINT{x, y};
  Done(dc);
  return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int n) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !pts || n < 2) return FALSE;
  // Filling consumes the path, so it is built a second time for the outline.
  auto path = [&] {
    cairo_move_to(dc->cr, pts[0].x, pts[0].y);
    for (int i = 1; i < n; ++i) cairo_line_to(dc->cr, pts[i].x, pts[i].y);
    cairo_close_path(dc->cr);
  };
  if (!dc->st.brush->hollow) {
    path();
    SetSourceColor(dc->cr, dc->st.brush->color);
    cairo_fill(dc->cr);
  }
  if (dc->st.pen->style != PS_NULL) {
    path();
    StrokeWithPen(dc);
  }
  Done(dc);
  return TRUE;
}

// ---- regions and clipping -------------------------------------------------------------------

namespace {
HRGN NewRegion() { return static_cast<HRGN>(RegisterGdi(new GdiRegion())); }
GdiRegion* Rgn(HRGN h) { return LookupAs<GdiRegion>(h, GdiKind::Region); }
void SetRectOn(cairo_region_t* r, int l, int t, int ri, int b) {
  // Subtracting a region from itself empties it in place, so the owner's pointer stays valid.
  // Reversed or empty edges then leave the region empty.
  cairo_region_subtract(r, r);
  if (ri > l && b > t) {
    cairo_rectangle_int_t c{l, t, ri - l, b - t};
    cairo_region_union_rectangle(r, &c);
  }
}
}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
  HRGN h = NewRegion();
  // The corners may come in either order; they are sorted here because SetRectOn treats reversed
  // edges as empty.
  SetRectOn(Rgn(h)->rgn, std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b));
  return h;
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

namespace {
// Row by row: the horizontal inset of an ellipse-cornered rectangle.
HRGN RoundRegion(int l, int t, int r, int b, double rx, double ry) {
  HRGN h = NewRegion();
  cairo_region_t* reg = Rgn(h)->rgn;
  if (r <= l || b <= t) return h;
  rx = std::min(rx, (r - l) / 2.0);
  ry = std::min(ry, (b - t) / 2.0);
  for (int y = t; y < b; ++y) {
    double cy = y + 0.5;
    double inset = 0;
    double dy = 0;
    if (cy < t + ry)
      dy = (t + ry) - cy;
    else if (cy > b - ry)
      dy = cy - (b - ry);
    // The inset follows the ellipse equation at the middle of the row. For a 4 by 4 ellipse both
    // radii are 2: in row 0, dy = 1.5 gives an inset of 0.68, rounded to 1, so columns 1 and 2 are
    // in. In row 1, dy = 0.5 gives 0.06, rounded to 0, and the row is full.
    if (dy > 0 && ry > 0) {
      double f = 1.0 - (dy / ry) * (dy / ry);
      inset = rx - rx * std::sqrt(std::max(0.0, f));
    }
    int in = static_cast<int>(std::lround(inset));
    if (l + in < r - in) {
      cairo_rectangle_int_t c{l + in, y, (r - in) - (l + in), 1};
      cairo_region_union_rectangle(reg, &c);
    }
  }
  return h;
}
}  // namespace

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  // As on Windows, the right and bottom edges lie one pixel inside.
  return RoundRegion(l, t, r - 1, b - 1, w / 2.0, h / 2.0);
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) { return RoundRegion(l, t, r, b, (r - l) / 2.0, (b - t) / 2.0); }

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  GdiRegion* g = Rgn(h);
  if (!g) return FALSE;
  SetRectOn(g->rgn, l, t, r, b);
  return TRUE;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  GdiRegion* d = Rgn(dst);
  GdiRegion* ra = Rgn(a);
  GdiRegion* rb = mode == RGN_COPY ? nullptr : Rgn(b);
  if (!d || !ra || (mode != RGN_COPY && !rb)) return RGN_ERROR;
  // The result is built in a separate copy, so dst may be the same region as a or b. An unknown
  // mode discards the copy and leaves dst as it was.
  cairo_region_t* out = cairo_region_copy(ra->rgn);
  switch (mode) {
    case RGN_AND: cairo_region_intersect(out, rb->rgn); break;
    case RGN_OR: cairo_region_union(out, rb->rgn); break;
    case RGN_XOR: cairo_region_xor(out, rb->rgn); break;
    case RGN_DIFF: cairo_region_subtract(out, rb->rgn); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(out); return RGN_ERROR;
  }
  cairo_region_destroy(d->rgn);
  d->rgn = out;
  return RegionType(out);
}

int OffsetRgn(HRGN h, int dx, int dy) {
  GdiRegion* g = Rgn(h);
  if (!g) return RGN_ERROR;
  cairo_region_translate(g->rgn, dx, dy);
  return RegionType(g->rgn);
}

int GetRgnBox(HRGN h, LPRECT rc) {
  GdiRegion* g = Rgn(h);
  if (!g || !rc) return RGN_ERROR;
  cairo_rectangle_int_t e;
  cairo_region_get_extents(g->rgn, &e);
  *rc = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
  return RegionType(g->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
  GdiRegion* g = Rgn(h);
  return g && cairo_region_contains_point(g->rgn, x, y);
}

BOOL RectInRegion(HRGN h, const RECT* r) {
  GdiRegion* g = Rgn(h);
  if (!g || !r) return FALSE;
  cairo_rectangle_int_t c{r->left, r->top, r->right - r->left, r->bottom - r->top};
  // A partial overlap counts as inside.
  return cairo_region_contains_rectangle(g->rgn, &c) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiRegion* ra = Rgn(a);
  GdiRegion* rb = Rgn(b);
  return ra && rb && cairo_region_equal(ra->rgn, rb->rgn);
}

int SelectClipRgn(HDC h, HRGN rgn) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return RGN_ERROR;
  if (dc->st.clip) cairo_region_destroy(dc->st.clip);
  dc->st.clip = nullptr;
  if (rgn) {
    GdiRegion* g = Rgn(rgn);
    if (!g) return RGN_ERROR;
    dc->st.clip = cairo_region_copy(g->rgn);
  }
  ApplyDcState(dc);
  // The return value describes what can really be drawn on, so the clip is cut with the surface
  // for it. The stored clip stays uncut.
  cairo_region_t* eff = SurfaceRegion(dc);
  if (dc->st.clip) cairo_region_intersect(eff, dc->st.clip);
  int t = RegionType(eff);
  cairo_region_destroy(eff);
  return t;
}

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return RGN_ERROR;
  if (mode == RGN_COPY) return SelectClipRgn(h, rgn);
  GdiRegion* g = Rgn(rgn);
  if (!g) return RGN_ERROR;
  // Without a clip the whole surface is the starting point, so that RGN_DIFF, for instance, cuts a
  // hole into it. That region is new and passes to the DC below; an existing clip is changed in
  // place. Either way the DC ends up owning cur.
  cairo_region_t* cur = dc->st.clip ? dc->st.clip : SurfaceRegion(dc);
  switch (mode) {
    case RGN_AND: cairo_region_intersect(cur, g->rgn); break;
    case RGN_OR: cairo_region_union(cur, g->rgn); break;
    case RGN_XOR: cairo_region_xor(cur, g->rgn); break;
    case RGN_DIFF: cairo_region_subtract(cur, g->rgn); break;
    default: break;
  }
  dc->st.clip = cur;
  ApplyDcState(dc);
  return RegionType(cur);
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return RGN_ERROR;
  cairo_region_t* cur = dc->st.clip ? dc->st.clip : SurfaceRegion(dc);
  // The rectangle comes in logical coordinates and the clip is held in device coordinates, so the
  // origin is added. With an origin of (10, 0), l = 5 starts at device column 15. Reversed edges
  // give a size of 0 and so an empty clip.
  cairo_rectangle_int_t c{l + dc->st.origin.x, t + dc->st.origin.y, std::max(0, r - l), std::max(0, b - t)};
  cairo_region_t* rr = cairo_region_create_rectangle(&c);
  cairo_region_intersect(cur, rr);
  cairo_region_destroy(rr);
  dc->st.clip = cur;
  ApplyDcState(dc);
  return RegionType(cur);
}

int GetClipBox(HDC h, LPRECT rc) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !rc) return RGN_ERROR;
  // The box is worked out in device coordinates on a temporary region, then shifted back by the
  // origin, the reverse of IntersectClipRect.
  cairo_region_t* eff = SurfaceRegion(dc);
  if (dc->st.clip) cairo_region_intersect(eff, dc->st.clip);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(eff, &e);
  int t = RegionType(eff);
  cairo_region_destroy(eff);
  *rc = RECT{e.x - dc->st.origin.x, e.y - dc->st.origin.y, e.x + e.width - dc->st.origin.x,
             e.y + e.height - dc->st.origin.y};
  return t;
}

int GetClipRgn(HDC h, HRGN rgn) {
  GdiDC* dc = GetGdiDC(h);
  GdiRegion* g = Rgn(rgn);
  if (!dc || !g) return -1;
  // 0 means that no clip is set, and the caller's region is left untouched; 1 means it now holds a
  // copy of the clip, in device coordinates.
  if (!dc->st.clip) return 0;
  cairo_region_destroy(g->rgn);
  g->rgn = cairo_region_copy(dc->st.clip);
  return 1;
}

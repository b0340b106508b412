// GDI objects shared by the drawing sources of the layer.
#pragma once

#include "win32/base.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

namespace win32 {

// Defines the objects behind GDI handles and the calls that tie handles to them. Every object
// derives from GdiObject and carries a kind tag, which LookupAs compares before it casts. A GdiDC
// holds its current selection and colours in a DcState, and the drawing sources read that state at
// each call.
enum class GdiKind { DC, Bitmap, Brush, Pen, Font, Region, Icon };

struct GdiObject {
  uint32_t magic = 0x47444931;
  GdiKind kind;
  bool stock = false;
  // Each subclass must pass its own kind, since LookupAs relies on the tag alone for its
  // static_cast.
  explicit GdiObject(GdiKind k) : kind(k) {}
  virtual ~GdiObject() { magic = 0; }
};

struct GdiBitmap : GdiObject {
  GdiBitmap() : GdiObject(GdiKind::Bitmap) {}
  ~GdiBitmap() override;
  cairo_surface_t* surface = nullptr;  // ARGB32 image
  int width = 0, height = 0;
  int selectedIn = 0;  // memory DCs holding it
};

struct GdiBrush : GdiObject {
  GdiBrush() : GdiObject(GdiKind::Brush) {}
  COLORREF color = 0;
  bool hollow = false;
};

struct GdiPen : GdiObject {
  GdiPen() : GdiObject(GdiKind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct GdiFont : GdiObject {
  GdiFont() : GdiObject(GdiKind::Font) {}
  ~GdiFont() override;
  LOGFONTW lf{};
  PangoFontDescription* desc = nullptr;
  // Metrics, measured once.
  bool measured = false;
  int ascent = 0, descent = 0, aveWidth = 0;
};

struct GdiRegion : GdiObject {
  // The region exists for the object's whole life; code that replaces rgn must destroy the old
  // one, as the destructor frees only the last.
  GdiRegion() : GdiObject(GdiKind::Region) { rgn = cairo_region_create(); }
  ~GdiRegion() override { cairo_region_destroy(rgn); }
  cairo_region_t* rgn;
};

struct GdiIcon : GdiObject {
  GdiIcon() : GdiObject(GdiKind::Icon) {}
  ~GdiIcon() override;
  cairo_surface_t* surface = nullptr;  // ARGB32
  int width = 0, height = 0;
  bool cursor = false;
  bool shared = false;
};

// Copying this struct copies pointers, not objects, so a copy refers to the same clip region until
// one is duplicated.
struct DcState {
  GdiBrush* brush = nullptr;
  GdiPen* pen = nullptr;
  GdiFont* font = nullptr;
  GdiBitmap* bitmap = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  POINT origin{0, 0};  // viewport origin
  POINT cursor{0, 0};  // MoveToEx
  cairo_region_t* clip = nullptr;  // device coordinates; nullptr = none
};

struct GdiDC : GdiObject {
  GdiDC() : GdiObject(GdiKind::DC) {}
  ~GdiDC() override;
  cairo_t* cr = nullptr;
  bool ownsCr = false;
  bool memory = false;
  bool window = false;
  HWND hwnd = nullptr;
  int width = 0, height = 0;  // drawing surface size
  cairo_region_t* baseClip = nullptr;  // the paint area of a window DC
  DcState st;
  std::vector<DcState> saved;
  // Null until DcLayout first needs it; ReleaseDcLayout drops it.
  PangoLayout* layout = nullptr;
};

GdiObject* LookupGdi(HGDIOBJ h);
template <class T>
T* LookupAs(HGDIOBJ h, GdiKind k) {
  GdiObject* o = LookupGdi(h);
  // A null, unknown or wrong-kind handle gives nullptr, so callers need a single check.
  return o && o->kind == k ? static_cast<T*>(o) : nullptr;
}
inline GdiDC* GetGdiDC(HDC dc) { return LookupAs<GdiDC>(dc, GdiKind::DC); }
HGDIOBJ RegisterGdi(GdiObject* o);
void UnregisterGdi(GdiObject* o);

// Re-applies origin and clip to the DC's cairo context.
void ApplyDcState(GdiDC* dc);
void SetSourceColor(cairo_t* cr, COLORREF c);
GdiFont* DefaultFont();
PangoLayout* DcLayout(GdiDC* dc);
void ReleaseDcLayout(GdiDC* dc);

}  // namespace win32

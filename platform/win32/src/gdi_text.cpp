// Fonts and text over pango.
#include "win32/base.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "gdi_internal.h"
#include "win32/gdi.h"
#include "win32/strings.h"

namespace win32 {

// Builds fonts from LOGFONTW, measures text and draws it with pango on a DC's cairo context. A
// font keeps its LOGFONTW beside the pango description made from it, and its metrics are filled in
// on first use. Text calls resolve the DC, fetch its cached layout through DcLayout, apply the
// selected font and set the text before measuring or drawing. Because that layout is reused,
// settings left by one call reach the next unless they are set again. The DC must have a font
// selected by then.
GdiFont::~GdiFont() {
  if (desc) pango_font_description_free(desc);
}

namespace {

PangoFontDescription* DescFromLogFont(const LOGFONTW& lf) {
  PangoFontDescription* d = pango_font_description_new();
  // The length is capped at LF_FACESIZE in case the name fills the array with no terminator.
  std::string face = Utf16ToUtf8(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
  // Faces the system lacks fall back through fontconfig; "Sans" keeps CJK
  // coverage from the installed fonts.
  std::string family = face.empty() ? std::string("Sans") : face + ",Sans";
  pango_font_description_set_family(d, family.c_str());
  int px = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  if (px == 0) px = 12;
  // The sign of lfHeight is dropped: -16 and 16 both give 16 pixels, and 0 gives 12. An absolute
  // size is in device units, so the context's resolution does not scale it.
  pango_font_description_set_absolute_size(d, px * PANGO_SCALE);
  int weight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  // Zero means normal weight; other values are forced into pango's range, so 50 becomes 100.
  pango_font_description_set_weight(d, static_cast<PangoWeight>(std::clamp(weight, 100, 1000)));
  if (lf.lfItalic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  return d;
}

// Text measuring without a drawing target (fonts, DCs over no surface).
PangoContext* MeasureContext() {
  // Built once on first use and kept for the life of the process, so callers must not unref it.
  static PangoContext* ctx = [] {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* c = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(c, 96);
    return c;
  }();
  return ctx;
}

std::mutex g_measureLock;

void Measure(GdiFont* f) {
  if (f->measured) return;
  std::lock_guard<std::mutex> lock(g_measureLock);
  PangoFontMetrics* m = pango_context_get_metrics(MeasureContext(), f->desc, nullptr);
  // Pango units are rounded up here, so 11.2 pixels becomes 12 and the line height is not cut
  // short; the average width is rounded to nearest.
  f->ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(m));
  f->descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(m));
  f->aveWidth = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(m));
  pango_font_metrics_unref(m);
  f->measured = true;
}

void ApplyFont(PangoLayout* layout, GdiFont* f) {
  pango_layout_set_font_description(layout, f->desc);
  if (f->lf.lfUnderline || f->lf.lfStrikeOut) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (f->lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (f->lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  } else {
    // Clears underline or strikeout that the previously applied font may have left on the shared
    // layout.
    pango_layout_set_attributes(layout, nullptr);
  }
}

// "&x" underlines nothing here but the ampersand goes, "&&" is one "&".
std::u16string StripPrefix(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      // Looking one character ahead turns "a&&b&c" into "a&bc"; a single "&" at the end is
      // dropped.
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out.push_back(u'&');
        ++i;
      }
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

GdiFont* DefaultFont() {
  static GdiFont* f = [] {
    auto* font = new GdiFont();
    // Marks the font as a stock object; it is created once, on the first call, and the same
    // pointer is returned from then on.
    font->stock = true;
    font->lf.lfHeight = -12;
    font->lf.lfWeight = FW_NORMAL;
    font->desc = DescFromLogFont(font->lf);
    RegisterGdi(font);
    return font;
  }();
  return f;
}

PangoLayout* DcLayout(GdiDC* dc) {
  if (!dc->layout) {
    dc->layout = pango_cairo_create_layout(dc->cr);
    PangoContext* ctx = pango_layout_get_context(dc->layout);
    pango_cairo_context_set_resolution(ctx, 96);
    // A layout caches results from its context, so it must be told that the resolution changed.
    pango_layout_context_changed(dc->layout);
  } else {
    // The cairo transform or target may have changed since the last call, so the layout is brought
    // up to date before reuse.
    pango_cairo_update_layout(dc->cr, dc->layout);
  }
  return dc->layout;
}

void ReleaseDcLayout(GdiDC* dc) {
  if (dc->layout) g_object_unref(dc->layout);
  // Nulling the pointer makes the next DcLayout build a new layout and lets a second release do
  // nothing.
  dc->layout = nullptr;
}

}  // namespace win32

using namespace win32;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto* f = new GdiFont();
  // The structure is copied, so the caller's may go away after the call.
  f->lf = *lf;
  f->desc = DescFromLogFont(*lf);
  return static_cast<HFONT>(RegisterGdi(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters into a zeroed structure, so a long name is cut but
  // stays terminated.
  if (face) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

COLORREF SetTextColor(HDC h, COLORREF c) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.textColor;
  // Only the low 24 bits are kept, so a stored colour cannot equal CLR_INVALID and that result
  // always means a bad DC.
  dc->st.textColor = c & 0xFFFFFF;
  return old;
}

COLORREF GetTextColor(HDC h) {
  GdiDC* dc = GetGdiDC(h);
  return dc ? dc->st.textColor : CLR_INVALID;
}

COLORREF SetBkColor(HDC h, COLORREF c) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->st.bkColor;
  dc->st.bkColor = c & 0xFFFFFF;
  return old;
}

COLORREF GetBkColor(HDC h) {
  GdiDC* dc = GetGdiDC(h);
  return dc ? dc->st.bkColor : CLR_INVALID;
}

int SetBkMode(HDC h, int mode) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc) return 0;
  int old = dc->st.bkMode;
  // The mode is stored unchecked; ShowLayout fills the background only when it equals OPAQUE.
  dc->st.bkMode = mode;
  return old;
}

int GetBkMode(HDC h) {
  GdiDC* dc = GetGdiDC(h);
  return dc ? dc->st.bkMode : 0;
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, LPSIZE size) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  // A null text is accepted only with count 0 and is measured as an empty string.
  std::string utf8 = Utf16ToUtf8(text ? text : u"", count);
  PangoLayout* layout = DcLayout(dc);
  ApplyFont(layout, dc->st.font);
  // An earlier DrawTextW may have left a width and ellipsis on this layout, which would wrap or
  // shorten the text being measured.
  pango_layout_set_width(layout, -1);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  int w = 0, ht = 0;
  pango_layout_get_pixel_size(layout, &w, &ht);
  Measure(dc->st.font);
  size->cx = w;
  // The height is at least the font's own line: a layout height of 14 with ascent 12 and descent 3
  // gives 15.
  size->cy = std::max(ht, dc->st.font->ascent + dc->st.font->descent);
  return TRUE;
}

BOOL GetTextMetricsW(HDC h, LPTEXTMETRICW tm) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !tm) return FALSE;
  GdiFont* f = dc->st.font;
  Measure(f);
  memset(tm, 0, sizeof *tm);
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmHeight = f->ascent + f->descent;
  tm->tmAveCharWidth = f->aveWidth;
  // An estimate, not a measurement: an average width of 7 reports 14.
  tm->tmMaxCharWidth = f->aveWidth * 2;
  tm->tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
  tm->tmItalic = f->lf.lfItalic;
  tm->tmUnderlined = f->lf.lfUnderline;
  tm->tmStruckOut = f->lf.lfStrikeOut;
  tm->tmCharSet = f->lf.lfCharSet;
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = u'?';
  tm->tmBreakChar = u' ';
  return TRUE;
}

namespace {
// Draws a prepared layout with its top left corner at x, y; w and ht size only the opaque
// background. The background goes first, or it would cover the text.
void ShowLayout(GdiDC* dc, PangoLayout* layout, double x, double y, int w, int ht) {
  if (dc->st.bkMode == OPAQUE) {
    SetSourceColor(dc->cr, dc->st.bkColor);
    cairo_rectangle(dc->cr, x, y, w, ht);
    cairo_fill(dc->cr);
  }
  SetSourceColor(dc->cr, dc->st.textColor);
  cairo_move_to(dc->cr, x, y);
  pango_cairo_show_layout(dc->cr, layout);
  // A memory DC's bitmap may be read through its pixels, so finished drawing is pushed out to it.
  if (dc->memory && dc->st.bitmap) cairo_surface_flush(dc->st.bitmap->surface);
}
}  // namespace

BOOL TextOutW(HDC h, int x, int y, LPCWSTR text, int count) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || count < 0 || (!text && count > 0)) return FALSE;
  std::string utf8 = Utf16ToUtf8(text ? text : u"", count);
  PangoLayout* layout = DcLayout(dc);
  ApplyFont(layout, dc->st.font);
  pango_layout_set_width(layout, -1);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  int w = 0, ht = 0;
  pango_layout_get_pixel_size(layout, &w, &ht);
  ShowLayout(dc, layout, x, y, w, ht);
  return TRUE;
}

int DrawTextW(HDC h, LPCWSTR text, int count, LPRECT rc, UINT fmt) {
  GdiDC* dc = GetGdiDC(h);
  if (!dc || !rc || (!text && count != 0)) return 0;
  // A negative count means the text ends at its terminator; the check above has already refused a
  // null text in that case.
  std::u16string s = count < 0 ? std::u16string(text) : std::u16string(text ? text : u"", count);
  if (!(fmt & DT_NOPREFIX)) s = StripPrefix(s);
  bool single = (fmt & DT_SINGLELINE) != 0;
  if (single)
    for (auto& c : s)
      if (c == u'\r' || c == u'\n') c = u' ';
  std::string utf8 = Utf16ToUtf8(s);

  int boxW = rc->right - rc->left, boxH = rc->bottom - rc->top;
  PangoLayout* layout = DcLayout(dc);
  ApplyFont(layout, dc->st.font);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  bool wrap = (fmt & DT_WORDBREAK) && !single;
  bool ellipsis = (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0;
  if ((wrap || ellipsis) && boxW > 0) {
    // Wrapping and ellipsis both need a width to work against; without one the text keeps its
    // natural width.
    pango_layout_set_width(layout, boxW * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_width(layout, -1);
  }
  pango_layout_set_ellipsize(layout, ellipsis && !(fmt & DT_CALCRECT)
                                         ? ((fmt & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END)
                                         : PANGO_ELLIPSIZE_NONE);
  if (ellipsis && single) pango_layout_set_height(layout, 0);  // one line
  else pango_layout_set_height(layout, -1);
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  int textW = logical.width, textH = logical.height;
  if (utf8.empty()) {
    Measure(dc->st.font);
    // Empty text still reports one line of the font's height, so a rectangle calculated for it
    // does not collapse vertically.
    textH = dc->st.font->ascent + dc->st.font->descent;
  }

  if (fmt & DT_CALCRECT) {
    // Only the right and bottom edges change, and nothing is drawn.
    rc->right = rc->left + textW;
    rc->bottom = rc->top + textH;
    return textH;
  }

  double x = rc->left, y = rc->top;
  int lineW = textW;
  // With a width set, pango places each line inside the box, so x stays at the left edge and the
  // opaque background spans the whole box. Otherwise the text moves as one block: left 10, box 100
  // and text 40 give x = 10 + 30 = 40.
  if (pango_layout_get_width(layout) > 0) {
    // Align each line within the box.
    pango_layout_set_alignment(layout, (fmt & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                       : (fmt & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT);
    lineW = boxW;
    x = rc->left;
  } else if (fmt & DT_CENTER) {
    x = rc->left + (boxW - textW) / 2;
  } else if (fmt & DT_RIGHT) {
    x = rc->right - textW;
  }
  // Vertical alignment applies to single-line text only: top 5, box height 30 and text height 14
  // give y = 5 + 8 = 13.
  if (single) {
    if (fmt & DT_VCENTER)
      y = rc->top + (boxH - textH) / 2;
    else if (fmt & DT_BOTTOM)
      y = rc->bottom - textH;
  }
  // The save and restore pair keeps the clip below from outliving this call.
  cairo_save(dc->cr);
  if (!(fmt & DT_NOCLIP)) {
    cairo_rectangle(dc->cr, rc->left, rc->top, boxW, boxH);
    cairo_clip(dc->cr);
  }
  ShowLayout(dc, layout, x, y, lineW, textH);
  cairo_restore(dc->cr);
  return textH;
}

// Renders every image of the browser's skin: button sprites, tab shapes, dialog
// art, the loading animation and the window icon.
//
//   skinart <skin folder> [light|dark]
//
// Sprites hold their states side by side (normal, hot, pushed, disabled), so
// the skin XML picks a state with source='l,t,r,b'. All art is drawn at 1x on
// the pixel grid so that thin strokes stay sharp.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Draws the skin in code and writes it as PNG files, one icon file and one GIF. main sets the
// output folder and the palette, then the group functions pass a file name and a painter to
// Sprite, which calls the painter once per state frame and hands the surface to Save. The button
// helpers paint the background plate and set colour and pen first, so a glyph callback mostly adds
// lines. The icon and the spinner do not go through Sprite: one is encoded byte by byte, the other
// is assembled by an outside program.
struct Rgba {
  double r, g, b, a;
};

// Splits 0xRRGGBB into channels from 0 to 1, so 0xDEE1E6 gives a red of 222 / 255, about 0.87.
// Opacity is a separate argument because the number has no room for it here.
Rgba Hex(uint32_t rgb, double a = 1.0) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}

// One colour scheme per skin variant.
struct Palette {
  Rgba strip;        // tab strip and window background
  Rgba surface;      // toolbar, selected tab, dialogs
  Rgba field;        // address field
  Rgba fieldBorder;
  Rgba glyph;
  Rgba glyphOff;     // disabled glyph
  Rgba hover;        // hot background
  Rgba press;        // pushed background
  Rgba tabHover;
  Rgba separator;
  Rgba accent;
  Rgba accentDark;
  Rgba danger;
};

// The values are matched to the fields of Palette by position, so a field added or moved there
// must be added or moved in both schemes. Hover and press are translucent black, which darkens
// whatever lies underneath.
Palette Light() {
  return {Hex(0xDEE1E6), Hex(0xFFFFFF), Hex(0xF1F3F4), Hex(0xE1E4E8), Hex(0x5F6368),
          Hex(0xBDC1C6), Hex(0x000000, 0.07), Hex(0x000000, 0.14), Hex(0xE9ECEF),
          Hex(0x9AA0A6), Hex(0x1A73E8), Hex(0x1557B0), Hex(0xE81123)};
}

// Same order as in Light. Hover and press are translucent white here, since black would hardly
// show on dark surfaces.
Palette Dark() {
  return {Hex(0x202124), Hex(0x35363A), Hex(0x282A2D), Hex(0x3C4043), Hex(0xE8EAED),
          Hex(0x6F7378), Hex(0xFFFFFF, 0.09), Hex(0xFFFFFF, 0.17), Hex(0x2B2C30),
          Hex(0x5F6368), Hex(0x8AB4F8), Hex(0x669DF6), Hex(0xE81123)};
}

// Painters read this while they draw, so it must be assigned before the first image is made; until
// then all colours are fully transparent.
Palette P;
std::string gOut;

void Set(cairo_t* cr, const Rgba& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Creates each leading part of the path in turn: "a/b/c" makes "a", "a/b" and "a/b/c". Starting at
// 1 keeps a leading slash from giving an empty name. Results of mkdir are ignored because a folder
// that already exists is normal; a real failure shows up when a file is written.
void MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  }
}

// Takes a path relative to the output folder, creates its parent folders and ends the program with
// status 1 if the PNG cannot be written. The surface stays with the caller.
void Save(cairo_surface_t* s, const std::string& rel) {
  std::string full = gOut + "/" + rel;
  MakeDirs(full.substr(0, full.rfind('/')));
  if (cairo_surface_write_to_png(s, full.c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "skinart: cannot write %s\n", full.c_str());
    std::exit(1);
  }
}

// Adds a closed outline to the path without painting it, so the caller chooses fill, stroke or
// both. Cairo joins the four arcs with straight edges, and the new sub-path keeps a line from
// being drawn from an earlier point. The radius must not exceed half of the shorter side; at
// exactly half the ends become semicircles.
void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The value is also the frame's position in the sprite. Sprites with three frames stop at 2, and
// some give the numbers another meaning: a tab's frame 2 is the selected one, and the check box
// uses 2 and 3 for its checked looks.
enum State { kNormal = 0, kHot = 1, kPushed = 2, kDisabled = 3 };

using Painter = std::function<void(cairo_t*, State, double w, double h)>;

// Draws `states` frames of w x h side by side, each with its origin moved.
void Sprite(const std::string& rel, int w, int h, int states, const Painter& paint) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * states, h);
  cairo_t* cr = cairo_create(s);
  for (int i = 0; i < states; ++i) {
    // The save and restore pair confines clip, translation, colour and pen to one frame. Without
    // the clip, a round cap or a wide stroke could spill into the neighbouring state.
    cairo_save(cr);
    cairo_rectangle(cr, i * w, 0, w, h);
    cairo_clip(cr);
    cairo_translate(cr, i * w, 0);
    paint(cr, static_cast<State>(i), w, h);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  Save(s, rel);
  cairo_surface_destroy(s);
}

// A picture without states is a sprite of one frame, so it shares the clipping and saving above.
void Image(const std::string& rel, int w, int h, const std::function<void(cairo_t*)>& paint) {
  Sprite(rel, w, h, 1, [&](cairo_t* cr, State, double, double) { paint(cr); });
}

// Round caps reach half the line width past each end point, so glyph coordinates must leave that
// much room to the frame's edge.
void Pen(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

Rgba GlyphFor(State s) { return s == kDisabled ? P.glyphOff : P.glyph; }

// ---- toolbar --------------------------------------------------------------

// A toolbar button (32 x 32 by default): round hover plate, the glyph
// (drawn for 32 x 32) centred.
void ToolButton(const std::string& rel, const std::function<void(cairo_t*)>& glyph, int size = 32) {
  Sprite(rel, size, size, 4, [&](cairo_t* cr, State s, double, double) {
    if (s == kHot || s == kPushed) {
      Set(cr, s == kHot ? P.hover : P.press);
      cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 1, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    // Moves the 32 x 32 drawing grid so that its centre meets the button's centre; nothing is
    // scaled. At size 28 the shift is -2, so a glyph must stay within 2 to 30 on its own grid or
    // be clipped. The plate above uses button coordinates and has to be drawn before this.
    cairo_translate(cr, (size - 32) / 2.0, (size - 32) / 2.0);
    Set(cr, GlyphFor(s));
    Pen(cr, 2);
    glyph(cr);
  });
}

// The shaft and the head are separate sub-paths painted by one stroke. With the pen 2 wide, the
// shaft at y = 16 covers the rows 15 and 16 exactly, which keeps it sharp.
void ArrowLeft(cairo_t* cr) {
  cairo_move_to(cr, 23, 16);
  cairo_line_to(cr, 9, 16);
  cairo_move_to(cr, 15, 10);
  cairo_line_to(cr, 9, 16);
  cairo_line_to(cr, 15, 22);
  cairo_stroke(cr);
}

void ArrowRight(cairo_t* cr) {
  cairo_move_to(cr, 9, 16);
  cairo_line_to(cr, 23, 16);
  cairo_move_to(cr, 17, 10);
  cairo_line_to(cr, 23, 16);
  cairo_line_to(cr, 17, 22);
  cairo_stroke(cr);
}

void Refresh(cairo_t* cr) {
  // Clockwise arc with a gap at the top right; the head sits on its end.
  const double a0 = -M_PI * 0.22, a1 = M_PI * 1.44;
  cairo_arc(cr, 16, 16, 7, a0, a1);
  cairo_stroke(cr);
  // The end point of the arc, worked out so that the head follows if the angles change. An angle
  // of 1.44 pi gives about (14.7, 9.1), a little left of the top.
  double x = 16 + 7 * std::cos(a1), y = 16 + 7 * std::sin(a1);
  cairo_move_to(cr, x - 2.5, y - 3.5);
  cairo_line_to(cr, x + 1.5, y);
  cairo_line_to(cr, x - 2.5, y + 3.5);
  cairo_stroke(cr);
}

void Home(cairo_t* cr) {
  cairo_move_to(cr, 8, 16);
  cairo_line_to(cr, 16, 9);
  cairo_line_to(cr, 24, 16);
  cairo_stroke(cr);
  cairo_move_to(cr, 11, 14);
  cairo_line_to(cr, 11, 23);
  cairo_line_to(cr, 21, 23);
  cairo_line_to(cr, 21, 14);
  cairo_stroke(cr);
  cairo_move_to(cr, 14.5, 23);
  cairo_line_to(cr, 14.5, 18);
  cairo_line_to(cr, 17.5, 18);
  cairo_line_to(cr, 17.5, 23);
  // The door gets a thinner line than the walls. Width is read at the stroke, so setting it after
  // the path is built still works.
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
}

// Builds a path of ten corners 36 degrees apart, alternating between the outer and the inner
// radius. It starts at -90 degrees, which is straight up because y grows downwards. The caller
// fills or strokes it.
void StarPath(cairo_t* cr, double cx, double cy, double ro, double ri) {
  for (int i = 0; i < 10; ++i) {
    double a = -M_PI / 2 + i * M_PI / 5;
    double r = (i % 2) ? ri : ro;
    if (i == 0)
      cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    else
      cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
}

void Star(cairo_t* cr) {
  Pen(cr, 1.7);
  // The centre sits below 16 because a five-pointed star reaches its full radius upwards but only
  // about 0.81 of it downwards. Here it spans about 8.4 to 23.2, nearly even around the middle.
  StarPath(cr, 16, 16.6, 8.2, 3.6);
  cairo_stroke(cr);
}

void Download(cairo_t* cr) {
  cairo_move_to(cr, 16, 8);
  cairo_line_to(cr, 16, 19);
  cairo_move_to(cr, 11, 14);
  cairo_line_to(cr, 16, 19);
  cairo_line_to(cr, 21, 14);
  cairo_move_to(cr, 9, 23);
  cairo_line_to(cr, 23, 23);
  cairo_stroke(cr);
}

void Menu(cairo_t* cr) {
  for (int y : {10, 16, 22}) {
    // Each dot is filled before the next is begun; otherwise cairo would connect the arcs with a
    // line.
    cairo_arc(cr, 16, y, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void Go(cairo_t* cr) {
  Pen(cr, 1.8);
  cairo_move_to(cr, 10, 16);
  cairo_line_to(cr, 21, 16);
  cairo_move_to(cr, 17, 12);
  cairo_line_to(cr, 21, 16);
  cairo_line_to(cr, 17, 20);
  cairo_stroke(cr);
  cairo_move_to(cr, 24, 10);
  cairo_line_to(cr, 24, 22);
  cairo_stroke(cr);
}

// ---- caption buttons ------------------------------------------------------

void CaptionButton(const std::string& rel, bool danger, const std::function<void(cairo_t*)>& glyph) {
  Sprite(rel, 40, 30, 3, [&](cairo_t* cr, State s, double w, double h) {
    // The normal frame keeps the scheme's glyph colour. On the red plate the glyph turns white in
    // both schemes, so it stays readable.
    Rgba g = P.glyph;
    if (s != kNormal) {
      if (danger) {
        Set(cr, s == kHot ? P.danger : Hex(0xC50F1F));
        g = Hex(0xFFFFFF);
      } else {
        Set(cr, s == kHot ? P.hover : P.press);
      }
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
    }
    Set(cr, g);
    cairo_set_line_width(cr, 1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    glyph(cr);
  });
}

// ---- tabs -----------------------------------------------------------------

// Tab shapes, 48 x 30 per state (normal, hot, selected), stretched with
// corner='12,10,12,2'. The selected tab flares into the toolbar below it.
void TabShape(cairo_t* cr, double w, double h, double r, double flare) {
  // Only the path is built here. For 48 x 30 with r = 8 and flare = 4 it runs from (0, 30) in a
  // curve to (4, 26), up to (4, 9), round to (12, 1), across to (36, 1), round to (44, 9), down to
  // (44, 26) and out to (48, 30). The curves end 12 pixels from each side, which matches the
  // unstretched corners of 12; a larger flare or radius would be distorted.
  cairo_move_to(cr, 0, h);
  cairo_arc_negative(cr, 0, h - flare, flare, M_PI / 2, 0);
  cairo_arc(cr, flare + r, r + 1, r, M_PI, 3 * M_PI / 2);
  cairo_arc(cr, w - flare - r, r + 1, r, 3 * M_PI / 2, 2 * M_PI);
  cairo_arc_negative(cr, w, h - flare, flare, M_PI, M_PI / 2);
  cairo_close_path(cr);
}

void Tabs() {
  Sprite("UI/Main/tab.png", 48, 30, 3, [](cairo_t* cr, State s, double w, double h) {
    if (s == kNormal) {
      // A short divider at the right edge keeps neighbouring tabs apart.
      Set(cr, P.separator);
      cairo_set_line_width(cr, 1);
      // With w = 48 the line lies at 47.5 and fills the last pixel column.
      cairo_move_to(cr, w - 0.5, 8);
      cairo_line_to(cr, w - 0.5, h - 8);
      cairo_stroke(cr);
      return;
    }
    if (s == kHot) {
      Set(cr, P.tabHover);
      // The hot plate spans 4 to 44 by 3 to 27, so it floats clear of the toolbar, unlike the
      // selected shape, which reaches the bottom edge.
      RoundRect(cr, 4, 3, w - 8, h - 6, 7);
      cairo_fill(cr);
      return;
    }
    Set(cr, P.surface);
    TabShape(cr, w, h, 8, 4);
    cairo_fill(cr);
  });
  // The "+" after the last tab.
  Sprite("UI/Main/tab_new.png", 28, 28, 3, [](cairo_t* cr, State s, double, double) {
    if (s != kNormal) {
      Set(cr, s == kHot ? P.hover : P.press);
      cairo_arc(cr, 14, 14, 13, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    Set(cr, P.glyph);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 14, 8);
    cairo_line_to(cr, 14, 20);
    cairo_move_to(cr, 8, 14);
    cairo_line_to(cr, 20, 14);
    cairo_stroke(cr);
  });
  Sprite("UI/Main/tab_close.png", 16, 16, 3, [](cairo_t* cr, State s, double, double) {
    if (s != kNormal) {
      Set(cr, s == kHot ? P.hover : P.press);
      cairo_arc(cr, 8, 8, 8, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    Set(cr, P.glyph);
    Pen(cr, 1.5);
    cairo_move_to(cr, 5, 5);
    cairo_line_to(cr, 11, 11);
    cairo_move_to(cr, 11, 5);
    cairo_line_to(cr, 5, 11);
    cairo_stroke(cr);
  });
}

// ---- the product mark -----------------------------------------------------

// A blue sphere with a white orbit: the window icon, the about box logo and
// the default tab icon share it.
void Mark(cairo_t* cr, double size) {
  // All measures follow from the size, so the same drawing serves each icon size. At 64 the
  // sphere's radius is about 29.4, leaving a small margin.
  double c = size / 2, r = size * 0.46;
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, size, size);
  cairo_pattern_add_color_stop_rgb(g, 0, 0x5B / 255.0, 0x9C / 255.0, 0xF8 / 255.0);
  cairo_pattern_add_color_stop_rgb(g, 1, 0x17 / 255.0, 0x55 / 255.0, 0xC9 / 255.0);
  cairo_arc(cr, c, c, r, 0, 2 * M_PI);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);

  // The squashed and tilted coordinates apply only while the ellipse's path is built. Restoring
  // before the stroke keeps the path but brings back the round pen; otherwise the line would be
  // thinner along the top and bottom of the orbit.
  cairo_save(cr);
  cairo_translate(cr, c, c);
  cairo_rotate(cr, -M_PI / 6);
  cairo_scale(cr, 1.0, 0.42);
  cairo_arc(cr, 0, 0, r * 0.78, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
  // The lower limit keeps the orbit visible on tiny icons. At 16 the formula just reaches 1.2, and
  // at 64 it gives 4.8.
  cairo_set_line_width(cr, std::max(1.2, size * 0.075));
  cairo_stroke(cr);

  cairo_arc(cr, c + r * 0.42, c - r * 0.40, std::max(1.0, size * 0.075), 0, 2 * M_PI);
  cairo_fill(cr);
}

// The default tab icon: a neutral globe in the glyph colour.
void Globe(cairo_t* cr) {
  Set(cr, P.glyph);
  cairo_set_line_width(cr, 1.2);
  cairo_arc(cr, 8, 8, 6.4, 0, 2 * M_PI);
  cairo_stroke(cr);
  // Same method as in Mark: the ellipse is built under a scale and stroked without it, for an even
  // line.
  cairo_save(cr);
  cairo_translate(cr, 8, 8);
  cairo_scale(cr, 0.45, 1);
  cairo_arc(cr, 0, 0, 6.4, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_stroke(cr);
  cairo_move_to(cr, 1.8, 8);
  cairo_line_to(cr, 14.2, 8);
  // The upper and lower lines lie 3.4 from the centre, where the circle is about 5.4 wide to each
  // side. Running from 3 to 13 keeps them just inside the outline.
  cairo_move_to(cr, 3, 4.6);
  cairo_line_to(cr, 13, 4.6);
  cairo_move_to(cr, 3, 11.4);
  cairo_line_to(cr, 13, 11.4);
  cairo_stroke(cr);
}

// ---- icon file --------------------------------------------------------------

void Put16(std::vector<uint8_t>& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, unsigned v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Writes an .ico of uncompressed 32-bit entries (BGRA with an AND mask).
void WriteIcon(const std::string& rel, const std::vector<int>& sizes) {
  // The images are encoded before the file's directory is written, since the directory must state
  // the length and position of each one.
  std::vector<std::vector<uint8_t>> entries;
  for (int n : sizes) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
    cairo_t* cr = cairo_create(s);
    Mark(cr, n);
    cairo_destroy(cr);
    // Cairo must finish pending drawing before the pixels are read directly.
    cairo_surface_flush(s);
    const uint8_t* px = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    std::vector<uint8_t> e;
    Put32(e, 40);
    Put32(e, n);
    // The height counts the colour rows and the mask rows together, so it is twice the visible
    // height.
    Put32(e, n * 2);
    Put16(e, 1);
    Put16(e, 32);
    Put32(e, 0);
    Put32(e, 0);
    Put32(e, 0);
    Put32(e, 0);
    Put32(e, 0);
    Put32(e, 0);
    // Rows are stored from the bottom up, both here and in the mask.
    for (int y = n - 1; y >= 0; --y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(px + y * stride);
      for (int x = 0; x < n; ++x) {
        uint32_t p = row[x];
        unsigned a = p >> 24;
        // Cairo stores colours already multiplied by alpha, while the icon needs them plain. A
        // stored 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128; adding a / 2 rounds to the
        // nearest value. Fully transparent pixels give 0 and avoid a division by zero.
        auto un = [a](unsigned c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
        e.push_back(un(p & 0xFF));
        e.push_back(un((p >> 8) & 0xFF));
        e.push_back(un((p >> 16) & 0xFF));
        e.push_back(a);
      }
    }
    // Mask rows hold one bit per pixel and are padded to four bytes: 16 pixels take 4 bytes, 48
    // take 8.
    int maskRow = ((n + 31) / 32) * 4;
    for (int y = n - 1; y >= 0; --y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(px + y * stride);
      std::vector<uint8_t> bits(maskRow, 0);
      // A set bit marks a fully transparent pixel. The leftmost pixel is the top bit, so x = 10
      // sets 0x20 in byte 1.
      for (int x = 0; x < n; ++x)
        if ((row[x] >> 24) == 0) bits[x / 8] |= 0x80 >> (x % 8);
      e.insert(e.end(), bits.begin(), bits.end());
    }
    entries.push_back(std::move(e));
    // Both passes read through px, which points into the surface, so it can be released only now.
    cairo_surface_destroy(s);
  }
  std::vector<uint8_t> f;
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, sizes.size());
  // Image data begins after the 6-byte header and 16 bytes for each directory entry. Five sizes
  // start at 86; a first image of 16 x 16 takes 40 + 1024 + 64 = 1128 bytes, so the second starts
  // at 1214.
  unsigned offset = 6 + 16 * sizes.size();
  for (size_t i = 0; i < sizes.size(); ++i) {
    // The field is a single byte, and the format writes 256 as 0.
    f.push_back(sizes[i] >= 256 ? 0 : sizes[i]);
    f.push_back(sizes[i] >= 256 ? 0 : sizes[i]);
    f.push_back(0);
    f.push_back(0);
    Put16(f, 1);
    Put16(f, 32);
    Put32(f, entries[i].size());
    Put32(f, offset);
    offset += entries[i].size();
  }
  for (auto& e : entries) f.insert(f.end(), e.begin(), e.end());
  std::string full = gOut + "/" + rel;
  // No folders are created here, so the target folder must already exist; main makes it before
  // drawing starts.
  FILE* out = std::fopen(full.c_str(), "wb");
  if (!out || std::fwrite(f.data(), 1, f.size(), out) != f.size()) {
    std::fprintf(stderr, "skinart: cannot write %s\n", full.c_str());
    std::exit(1);
  }
  std::fclose(out);
}

// ---- loading animation ------------------------------------------------------

// A 16 x 16 spinner: twelve frames of a rotating arc, put together by
// ImageMagick into a looping GIF.
void Spinner(const std::string& rel) {
  std::string tmp = gOut + "/.spinner";
  MakeDirs(tmp);
  std::string frames;
  const int kFrames = 12;
  for (int i = 0; i < kFrames; ++i) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(s);
    // Each frame turns by 30 degrees. A thirteenth frame would equal the first, so the loop closes
    // without a jump.
    double a = i * 2 * M_PI / kFrames;
    Set(cr, P.accent);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, 8, 8, 5.5, a, a + M_PI * 1.35);
    cairo_stroke(cr);
    cairo_destroy(cr);
    char name[64];
    std::snprintf(name, sizeof name, "/f%02d.png", i);
    cairo_surface_write_to_png(s, (tmp + name).c_str());
    cairo_surface_destroy(s);
    frames += " '" + tmp + name + "'";
  }
  // The delay is in hundredths of a second, so a full turn takes 12 * 0.06 = 0.72 seconds.
  // Clearing to the background between frames matters because they are transparent; otherwise the
  // arcs would pile up into a ring.
  std::string cmd = "convert -delay 6 -loop 0 -dispose background" + frames + " '" + gOut + "/" + rel + "'";
  int rc = std::system(cmd.c_str());
  // The frames are removed before the result is checked, so a failed conversion does not leave
  // them in the skin folder.
  std::system(("rm -rf '" + tmp + "'").c_str());
  if (rc != 0) {
    std::fprintf(stderr, "skinart: convert failed for %s\n", rel.c_str());
    std::exit(1);
  }
}

// ---- dialogs ----------------------------------------------------------------

void Dialogs() {
  // The message dialog's left panel: an information mark, 111 x 120.
  Image("UI/MessageDialog/BK.png", 111, 120, [](cairo_t* cr) {
    double cx = 60, cy = 58, r = 24;
    Set(cr, Hex(0x1A73E8, 0.12));
    cairo_arc(cr, cx, cy, r + 8, 0, 2 * M_PI);
    cairo_fill(cr);
    Set(cr, P.accent);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, cx, cy - 11, 3, 0, 2 * M_PI);
    cairo_fill(cr);
    // The stem is 5.6 wide with a radius of 2.8, so its ends are half circles that match the dot
    // above.
    RoundRect(cr, cx - 2.8, cy - 4, 5.6, 17, 2.8);
    cairo_fill(cr);
  });
  // Dialog close button, 30 x 30.
  Sprite("UI/Dialog/close.png", 30, 30, 3, [](cairo_t* cr, State s, double w, double h) {
    Rgba g = P.glyph;
    if (s != kNormal) {
      Set(cr, s == kHot ? P.danger : Hex(0xC50F1F));
      cairo_rectangle(cr, 0, 0, w, h);
      cairo_fill(cr);
      g = Hex(0xFFFFFF);
    }
    Set(cr, g);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, 10, 10);
    cairo_line_to(cr, 20, 20);
    cairo_move_to(cr, 20, 10);
    cairo_line_to(cr, 10, 20);
    cairo_stroke(cr);
  });
  // Push buttons, 80 x 30, stretched with corner='6,6,6,6'.
  Sprite("UI/Dialog/btn_primary.png", 80, 30, 4, [](cairo_t* cr, State s, double w, double h) {
    Rgba c = s == kHot ? P.accentDark : s == kPushed ? Hex(0x174EA6) : P.accent;
    // Disabled is the accent colour at 0.4 opacity, so the dialog behind shows through.
    if (s == kDisabled) c.a = 0.4;
    Set(cr, c);
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    cairo_fill(cr);
  });
  Sprite("UI/Dialog/btn_normal.png", 80, 30, 4, [](cairo_t* cr, State s, double w, double h) {
    Set(cr, P.surface);
    RoundRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
    // The path is kept for the tint and the border. The surface goes down first because hover and
    // press are translucent and need a solid base.
    cairo_fill_preserve(cr);
    if (s == kHot || s == kPushed) {
      Set(cr, s == kHot ? P.hover : P.press);
      cairo_fill_preserve(cr);
    }
    Set(cr, s == kDisabled ? P.fieldBorder : Hex(0xDADCE0));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  // Check box, 16 x 16: unchecked, unchecked hot, checked, checked hot.
  Sprite("UI/Dialog/checkbox.png", 16, 16, 4, [](cairo_t* cr, State s, double, double) {
    // The state names do not fit here: frames 2 and 3 are checked and checked hot, so kDisabled
    // counts as hot. A disabled look would need additional frames.
    bool checked = s >= kPushed, hot = s == kHot || s == kDisabled;
    if (checked) {
      Set(cr, hot ? P.accentDark : P.accent);
      RoundRect(cr, 1, 1, 14, 14, 3);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      Pen(cr, 2);
      cairo_move_to(cr, 4.5, 8.2);
      cairo_line_to(cr, 7, 10.8);
      cairo_line_to(cr, 11.8, 5.4);
      cairo_stroke(cr);
    } else {
      Set(cr, P.surface);
      RoundRect(cr, 1.5, 1.5, 13, 13, 2.5);
      cairo_fill_preserve(cr);
      Set(cr, hot ? P.accent : P.separator);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
  });
  Image("UI/About/logo.png", 64, 64, [](cairo_t* cr) { Mark(cr, 64); });
}

// ---- downloads --------------------------------------------------------------

void SmallButton(const std::string& rel, const std::function<void(cairo_t*)>& glyph) {
  Sprite(rel, 24, 24, 4, [&](cairo_t* cr, State s, double, double) {
    if (s == kHot || s == kPushed) {
      Set(cr, s == kHot ? P.hover : P.press);
      // Unlike in ToolButton, the plate touches all four edges and the glyph coordinates are used
      // unshifted on a 24 x 24 grid.
      cairo_arc(cr, 12, 12, 12, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    Set(cr, GlyphFor(s));
    Pen(cr, 1.6);
    glyph(cr);
  });
}

void Downloads() {
  Image("UI/Download/file.png", 32, 32, [](cairo_t* cr) {
    // A sheet with a folded corner.
    cairo_move_to(cr, 7.5, 3.5);
    cairo_line_to(cr, 19.5, 3.5);
    cairo_line_to(cr, 25.5, 9.5);
    cairo_line_to(cr, 25.5, 28.5);
    cairo_line_to(cr, 7.5, 28.5);
    cairo_close_path(cr);
    Set(cr, P.surface);
    // Keeping the path lets the same outline be stroked afterwards; the fold is a separate line on
    // top.
    cairo_fill_preserve(cr);
    Set(cr, P.separator);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_move_to(cr, 19.5, 3.5);
    cairo_line_to(cr, 19.5, 9.5);
    cairo_line_to(cr, 25.5, 9.5);
    cairo_stroke(cr);
    Set(cr, P.accent);
    RoundRect(cr, 10, 15, 12, 3, 1.5);
    cairo_fill(cr);
    RoundRect(cr, 10, 21, 8, 3, 1.5);
    cairo_fill(cr);
  });
  // Shown while running: pauses.
  SmallButton("UI/Download/pause.png", [](cairo_t* cr) {
    // Replaces the 1.6 pen of SmallButton; the colour and the round caps are still those set
    // there.
    cairo_set_line_width(cr, 2.4);
    cairo_move_to(cr, 9.5, 7);
    cairo_line_to(cr, 9.5, 17);
    cairo_move_to(cr, 14.5, 7);
    cairo_line_to(cr, 14.5, 17);
    cairo_stroke(cr);
  });
  // Shown while paused: resumes.
  SmallButton("UI/Download/resume.png", [](cairo_t* cr) {
    cairo_move_to(cr, 9, 6.5);
    cairo_line_to(cr, 17.5, 12);
    cairo_line_to(cr, 9, 17.5);
    cairo_close_path(cr);
    cairo_fill(cr);
  });
  SmallButton("UI/Download/folder.png", [](cairo_t* cr) {
    cairo_move_to(cr, 5.5, 8);
    cairo_line_to(cr, 10, 8);
    cairo_line_to(cr, 11.5, 9.5);
    cairo_line_to(cr, 18.5, 9.5);
    cairo_line_to(cr, 18.5, 17.5);
    cairo_line_to(cr, 5.5, 17.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
  });
  SmallButton("UI/Download/open.png", [](cairo_t* cr) {
    cairo_move_to(cr, 11, 6.5);
    cairo_line_to(cr, 6.5, 6.5);
    cairo_line_to(cr, 6.5, 17.5);
    cairo_line_to(cr, 17.5, 17.5);
    cairo_line_to(cr, 17.5, 13);
    cairo_move_to(cr, 12.5, 11.5);
    cairo_line_to(cr, 18, 6);
    cairo_move_to(cr, 14, 6);
    cairo_line_to(cr, 18, 6);
    cairo_line_to(cr, 18, 10);
    cairo_stroke(cr);
  });
  SmallButton("UI/Download/delete.png", [](cairo_t* cr) {
    cairo_move_to(cr, 8, 8);
    cairo_line_to(cr, 16, 16);
    cairo_move_to(cr, 16, 8);
    cairo_line_to(cr, 8, 16);
    cairo_stroke(cr);
  });
  Image("UI/Download/progress_fore.png", 12, 4, [](cairo_t* cr) {
    Set(cr, P.accent);
    // A radius of half the height gives round ends, the same as on the background bar, so the two
    // line up.
    RoundRect(cr, 0, 0, 12, 4, 2);
    cairo_fill(cr);
  });
  Image("UI/Download/progress_bk.png", 12, 4, [](cairo_t* cr) {
    Set(cr, P.field);
    RoundRect(cr, 0, 0, 12, 4, 2);
    cairo_fill(cr);
  });
}

// ---- menus ------------------------------------------------------------------

void Menus() {
  // Menu frame, stretched with corner='8,8,8,8'.
  Image("UI/Menu/menu_bk.png", 24, 24, [](cairo_t* cr) {
    Set(cr, P.surface);
    RoundRect(cr, 0.5, 0.5, 23, 23, 6);
    cairo_fill_preserve(cr);
    // Translucent black in both schemes, so the border darkens its surroundings rather than
    // following the palette.
    Set(cr, Hex(0x000000, 0.16));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  Image("UI/Menu/item_hot.png", 24, 24, [](cairo_t* cr) {
    Set(cr, P.hover);
    RoundRect(cr, 0, 0, 24, 24, 4);
    cairo_fill(cr);
  });
  // Marks an item that opens a sub-menu.
  Image("UI/Menu/arrow.png", 16, 16, [](cairo_t* cr) {
    Set(cr, P.glyph);
    Pen(cr, 1.5);
    cairo_move_to(cr, 6.5, 4.5);
    cairo_line_to(cr, 10, 8);
    cairo_line_to(cr, 6.5, 11.5);
    cairo_stroke(cr);
  });
  Image("UI/Menu/fav_site.png", 16, 16, [](cairo_t* cr) {
    // The star has a fixed yellow in both schemes.
    Set(cr, Hex(0xF9AB00));
    StarPath(cr, 8, 8.6, 7.2, 3.1);
    cairo_fill(cr);
  });
  Sprite("UI/Menu/fav_delete.png", 16, 16, 3, [](cairo_t* cr, State s, double, double) {
    if (s != kNormal) {
      Set(cr, s == kHot ? P.hover : P.press);
      cairo_arc(cr, 8, 8, 8, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    Set(cr, P.glyph);
    Pen(cr, 1.4);
    cairo_move_to(cr, 5, 5);
    cairo_line_to(cr, 11, 11);
    cairo_move_to(cr, 11, 5);
    cairo_line_to(cr, 5, 11);
    cairo_stroke(cr);
  });
}

void MainWindow() {
  // Window background; the message dialog also shows its top 1000 x 30 as its
  // title band, so the image is at least that large.
  Image("UI/Main/bg.png", 1000, 30, [](cairo_t* cr) {
    Set(cr, P.strip);
    // Paint covers the whole clip, which is exactly this frame.
    cairo_paint(cr);
  });
  Image("UI/Main/address.png", 40, 30, [](cairo_t* cr) {
    Set(cr, P.field);
    // The outline is 29 high, so a radius of 14.5 makes both ends semicircles. The half-pixel
    // inset puts the border on whole pixels.
    RoundRect(cr, 0.5, 0.5, 39, 29, 14.5);
    cairo_fill_preserve(cr);
    Set(cr, P.fieldBorder);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  });
  ToolButton("UI/Main/tool_back.png", ArrowLeft);
  ToolButton("UI/Main/tool_forward.png", ArrowRight);
  ToolButton("UI/Main/tool_refresh.png", Refresh);
  ToolButton("UI/Main/tool_home.png", Home);
  ToolButton("UI/Main/tool_fav.png", Star);
  ToolButton("UI/Main/tool_download.png", Download);
  ToolButton("UI/Main/tool_menu.png", Menu);
  ToolButton("UI/Main/tool_goto.png", Go, 28);

  CaptionButton("UI/Main/sys_min.png", false, [](cairo_t* cr) {
    cairo_move_to(cr, 15, 15.5);
    cairo_line_to(cr, 25, 15.5);
    cairo_stroke(cr);
  });
  CaptionButton("UI/Main/sys_max.png", false, [](cairo_t* cr) {
    cairo_rectangle(cr, 15.5, 10.5, 9, 9);
    cairo_stroke(cr);
  });
  CaptionButton("UI/Main/sys_restore.png", false, [](cairo_t* cr) {
    cairo_rectangle(cr, 15.5, 12.5, 7, 7);
    cairo_stroke(cr);
    // Only the top and right edges of the rear window are drawn, as the front one hides the rest.
    cairo_move_to(cr, 17.5, 10.5);
    cairo_line_to(cr, 24.5, 10.5);
    cairo_line_to(cr, 24.5, 17.5);
    cairo_stroke(cr);
  });
  CaptionButton("UI/Main/sys_close.png", true, [](cairo_t* cr) {
    // Diagonals look heavier or lighter than straight lines at the same width, so this glyph sets
    // its own width and plain line ends.
    cairo_set_line_width(cr, 1.1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, 15, 10);
    cairo_line_to(cr, 25, 20);
    cairo_move_to(cr, 25, 10);
    cairo_line_to(cr, 15, 20);
    cairo_stroke(cr);
  });
  Tabs();
  Image("tabitemicon.png", 16, 16, Globe);
  Spinner("loading.gif");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: skinart <skin folder> [light|dark]\n");
    return 2;
  }
  // Both globals must be set before any drawing function runs.
  gOut = argv[1];
  std::string variant = argc > 2 ? argv[2] : "light";
  // Any word other than "dark" selects the light scheme.
  P = variant == "dark" ? Dark() : Light();
  MakeDirs(gOut);
  MainWindow();
  Dialogs();
  Downloads();
  Menus();
  WriteIcon("skin.ico", {16, 24, 32, 48, 64});
  return 0;
}

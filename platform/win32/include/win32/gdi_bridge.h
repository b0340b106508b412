// Between the window code and the drawing code of the layer: a device
// context over a cairo context that someone else owns (a window's paint),
// and access to the cairo objects behind GDI handles for the layers above.
#pragma once

#include <vector>

#include "win32/base.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;

// A DC drawing into cr, whose clip is the paint area; width and height are
// the size of the window's client area. cr stays owned by the caller.
HDC Win32CreateCairoDC(cairo_t* cr, int width, int height);
void Win32ReleaseCairoDC(HDC dc);

// The rectangles of a region (y-x banded), false for an invalid handle.
bool Win32RegionToRects(HRGN rgn, std::vector<RECT>* rects);

// A new reference to the icon's image (for WM_SETICON), or nullptr.
GdkPixbuf* Win32IconToPixbuf(HICON icon);

// The cairo context a DC draws with (clip and origin applied), or nullptr.
cairo_t* Win32GetDCCairo(HDC dc);
// The image surface of a bitmap (CAIRO_FORMAT_ARGB32), or nullptr.
cairo_surface_t* Win32GetBitmapSurface(HBITMAP bmp);
// A bitmap over a reference to surface (which must be an ARGB32 image).
HBITMAP Win32CreateBitmapFromSurface(cairo_surface_t* surface);

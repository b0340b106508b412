// Between the window code and the drawing code of the layer: a device
// context over a cairo context that someone else owns (a window's paint).
#pragma once

#include "win32/base.h"

typedef struct _cairo cairo_t;

// A DC drawing into cr, whose clip is the paint area; width and height are
// the size of the window's client area.
HDC Win32CreateCairoDC(cairo_t* cr, int width, int height);
void Win32ReleaseCairoDC(HDC dc);

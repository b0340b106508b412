// Device contexts, bitmaps, brushes, pens, fonts, regions, text and icons of
// the Windows subset, drawn with cairo, pango and gdk-pixbuf.
#pragma once

#include "win32/base.h"

// ---- device contexts ---------------------------------------------------------

HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// Pairs with DeleteDC, while a DC from GetDC or GetWindowDC goes back through ReleaseDC. As in
// GDI, select a bitmap into the new DC before drawing.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Returns the object it displaces. Keep that handle and select it back before deleting obj, since
// GDI's rules forbid deleting an object that is still selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int index);
int GetObjectW(HGDIOBJ obj, int size, LPVOID out);
// The macro renames each later use of the word GetObject in an including file, even a method of an
// unrelated class, so that class's declaration and its callers must both see this header or
// neither.
#define GetObject GetObjectW
DWORD GetObjectType(HGDIOBJ obj);
// The result is the level to hand to RestoreDC. By GDI's convention a negative level counts back
// from the newest save: RestoreDC(dc, -1) undoes the last SaveDC.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);
int GetDeviceCaps(HDC dc, int index);
BOOL GdiFlush();
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC dc, LPPOINT org);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_REGION 8
#define OBJ_BITMAP 7
#define OBJ_FONT 6
#define OBJ_MEMDC 10

#ifndef LTGRAY_BRUSH
// The guard tests this one name for the whole group. A header that defines LTGRAY_BRUSH earlier
// must therefore define the other five as well, or they stay undefined.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define WHITE_PEN 6
#define BLACK_PEN 7
#define SYSTEM_FONT 13
#endif
#ifndef COLOR_BTNTEXT
#define COLOR_BTNTEXT 18
#define COLOR_GRAYTEXT 17
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_BTNHIGHLIGHT 20
#endif

// ---- bitmaps ---------------------------------------------------------------------

// 32 bits per pixel, premultiplied BGRA, top-down rows of width * 4 bytes
// (biHeight < 0; a positive height is taken as top-down too).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                DWORD rop);
// With per-pixel alpha GDI expects premultiplied source colours, which is how CreateDIBSection
// lays out its pixels: pure red at alpha 128 is stored as B 0, G 0, R 128, A 128.
BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc, int hSrc,
                BLENDFUNCTION blend);
int SetStretchBltMode(HDC dc, int mode);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

// ---- brushes, pens, shapes ----------------------------------------------------------

HBRUSH CreateSolidBrush(COLORREF color);
// By GDI's rules this brush belongs to the system and is not the caller's to delete, unlike one
// from CreateSolidBrush.
HBRUSH GetSysColorBrush(int index);
DWORD GetSysColor(int index);
HPEN CreatePen(int style, int width, COLORREF color);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
// Starts at the current position, which MoveToEx sets, and moves it to (x, y), so successive calls
// draw a connected line.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polygon(HDC dc, const POINT* points, int count);

// ---- regions and clipping ------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// As in GDI, dst must already be a valid region, for example an empty one from CreateRectRgn(0, 0,
// 0, 0); its old shape is replaced.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT rect);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
BOOL EqualRgn(HRGN a, HRGN b);
int SelectClipRgn(HDC dc, HRGN rgn);
int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, LPRECT rect);
int GetClipRgn(HDC dc, HRGN rgn);  // 1 with a clip, 0 without

// ---- fonts and text -------------------------------------------------------------------

HFONT CreateFontIndirectW(const LOGFONTW* lf);
// By GDI's convention a negative height asks for the character height and a positive one for the
// whole cell including internal leading, so -16 gives larger glyphs than 16.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW tm);
BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextMetrics GetTextMetricsW
#define TextOut TextOutW
#define DrawText DrawTextW

// ---- icons and images -------------------------------------------------------------------

// IMAGE_ICON / IMAGE_BITMAP / IMAGE_CURSOR with LR_LOADFROMFILE: any format
// gdk-pixbuf reads (ICO, PNG, BMP, JPEG, GIF). cx/cy 0 keep the image's size.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
#define LoadImage LoadImageW
BOOL DestroyIcon(HICON icon);
HICON CopyIcon(HICON icon);
// As on Windows, the bitmaps put into info are new ones that the caller must free with
// DeleteObject.
BOOL GetIconInfo(HICON icon, PICONINFO info);
HICON CreateIconIndirect(PICONINFO info);
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

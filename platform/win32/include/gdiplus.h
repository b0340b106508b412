// The part of GDI+ the browser draws with: 32-bit bitmaps whose pixels are
// written through LockBits, drawn with alpha onto a device context. A bitmap
// is a cairo image surface; Graphics draws on the DC's cairo context.
#pragma once

#include <windows.h>

typedef struct _cairo_surface cairo_surface_t;

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  NotImplemented = 6,
  WrongState = 8,
};

typedef INT PixelFormat;
// Premultiplied B, G, R, A bytes: cairo's ARGB32 on little-endian machines.
const PixelFormat PixelFormat32bppPARGB = 0x000E200B;
// B, G, R and an unused byte: cairo's RGB24.
const PixelFormat PixelFormat32bppRGB = 0x00022009;

enum ImageLockMode {
  ImageLockModeRead = 1,
  ImageLockModeWrite = 2,
};

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };

class Rect {
 public:
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
  INT X, Y, Width, Height;
};

class BitmapData {
 public:
  UINT Width = 0;
  UINT Height = 0;
  INT Stride = 0;
  INT PixelFormat = 0;
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

class Image {
 public:
  virtual ~Image();
  Status GetLastStatus() const { return lastStatus_; }
  UINT GetWidth() const;
  UINT GetHeight() const;
  // The cairo surface behind the image (for the layers above), or nullptr.
  cairo_surface_t* Surface() const { return surface_; }

 protected:
  Image() = default;
  cairo_surface_t* surface_ = nullptr;
  mutable Status lastStatus_ = Ok;

 private:
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
};

class Bitmap : public Image {
 public:
  // Formats other than the two 32-bit ones above leave the bitmap invalid
  // (GetLastStatus answers NotImplemented).
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppPARGB);
  // Only the bitmap's own format can be locked; one lock at a time.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);
  PixelFormat GetPixelFormat() const { return format_; }

 private:
  PixelFormat format_ = 0;
  bool locked_ = false;
};

class Graphics {
 public:
  explicit Graphics(HDC dc);
  ~Graphics() = default;
  Status GetLastStatus() const { return lastStatus_; }
  // The part (srcx, srcy, srcwidth, srcheight) of the image at (x, y),
  // composed over what the DC holds.
  Status DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit);
  Status DrawImage(Image* image, INT x, INT y);

 private:
  HDC dc_;
  Status lastStatus_ = Ok;
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
};

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

// Nothing to start with cairo; kept for the callers' start-up sequence.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

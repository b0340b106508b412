// A soft drop shadow around a top-level window.
//
// The shadow is a click-through window with an alpha channel kept just below
// its parent; it follows the parent as it moves, resizes, shows, hides,
// minimises, maximises (no shadow then) and is destroyed. A real shadow needs
// a compositing manager; without one the shadow creates no window and every
// call still succeeds, so callers never need to care.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

typedef struct _GtkWidget GtkWidget;

// The shadow's pixels for a parent of the given size: premultiplied ARGB
// (cairo's ARGB32 layout), row-major, width x height. (left, top) is where
// the bitmap's top-left corner lies relative to the parent's top-left corner.
// Pixels under the parent are left clear.
struct ShadowBitmap {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  unsigned alpha(int x, int y) const { return at(x, y) >> 24; }
};

struct ShadowParams {
  int size = 0;             // how far the solid core reaches past the parent, -20..20
  unsigned sharpness = 5;   // width of the soft edge, 0..20
  unsigned darkness = 150;  // opacity of the core, 0..255
  int xOffset = 5;          // shift of the whole shadow, -20..20
  int yOffset = 5;
  COLORREF color = 0;
};

ShadowBitmap MakeShadowBitmap(int parentWidth, int parentHeight, const ShadowParams& params);

class CWndShadow {
 public:
  CWndShadow();
  ~CWndShadow();
  CWndShadow(const CWndShadow&) = delete;
  CWndShadow& operator=(const CWndShadow&) = delete;

  // Prepares the shadow windows of the process; true when GTK is usable.
  static bool Initialize(HINSTANCE hInstance);

  // Casts the shadow around hParentWnd (a top-level window) from now on.
  void Create(HWND hParentWnd);

  // Each setter checks its range, returns false (and changes nothing) when
  // the value lies outside it, and redraws a visible shadow.
  bool SetSize(int NewSize = 0);
  bool SetSharpness(unsigned int NewSharpness = 5);
  bool SetDarkness(unsigned int NewDarkness = 150);
  bool SetPosition(int NewXOffset = 5, int NewYOffset = 5);
  bool SetColor(COLORREF NewColor = 0);

  const ShadowParams& GetParams() const { return m_params; }
  HWND GetParent() const { return m_hParent; }

  // Runs the follow-up of a change of the parent window soon.
  void ScheduleUpdate();

  // For tests: whether a shadow window exists, whether it is shown, and its
  // screen rectangle.
  bool HasWindow() const { return m_shadow != nullptr; }
  bool IsShown() const;
  bool GetShadowRect(RECT* rect) const;
  GtkWidget* GetShadowWidget() const { return m_shadow; }

 private:
  struct Signals;
  void Update();
  void Redraw();
  void Detach();
  void EnsureWindow(bool wanted);
  void WatchParentWindow();
  void UnwatchParentWindow();

  static bool s_initialized;

  ShadowParams m_params;
  HWND m_hParent = nullptr;
  GtkWidget* m_parentWidget = nullptr;
  GtkWidget* m_shadow = nullptr;
  Signals* m_signals = nullptr;
  ShadowBitmap m_bitmap;
  int m_bitmapParentWidth = -1;
  int m_bitmapParentHeight = -1;
  bool m_dirty = true;
};

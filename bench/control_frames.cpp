// Frames of a 1280x800 off-screen page: rebuilding the surface from a whole
// frame against copying a 300x40 dirty band, and painting the control; and
// the cost of one frame where a 300x40 band changed, as it was (a new
// full-size surface per frame in the engine layer, the whole view reported
// dirty) beside as it is (the view's one buffer, only the damaged band drawn
// and reported), side by side.
#include <gtk/gtk.h>

#include <cairo.h>
#include <string.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "Cef3/control/cef_common_ui.h"

using namespace DuiLib;

namespace {

class Host : public CWindowWnd {
 public:
  CPaintManagerUI pm;
  CCefCommonUI* control = nullptr;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"ControlBench"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      pm.Init(GetHWND());
      control = new CCefCommonUI(&pm);
      control->SetAttribute(u"offscreen", u"true");
      pm.AttachDialog(control);
      return 0;
    }
    LRESULT res = 0;
    if (pm.MessageHandler(msg, wParam, lParam, res)) return res;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
};

template <typename F>
double MicrosPer(int runs, F f) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f(i);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::printf("control_bench: no display\n");
    return 0;
  }
  const int w = 1280, h = 800;
  Host host;
  host.Create(nullptr, u"bench", WS_POPUP, 0, 0, 0, w, h);
  host.control->SetPos(RECT{0, 0, w, h}, false);
  auto* render = dynamic_cast<CCefOsRender::ClientHandlerRender*>(host.control->GetClient().get());
  std::vector<uint32_t> a(size_t(w) * h, 0xFF336699), b(size_t(w) * h, 0xFF996633), small(size_t(w - 1) * h);
  CefRenderHandler::RectList whole{CefRect(0, 0, w, h)}, band{CefRect(200, 300, 300, 40)};

  double rebuild = MicrosPer(100, [&](int i) {
    // Alternating sizes force a new surface every time.
    if (i % 2)
      render->OnPaint(nullptr, PET_VIEW, whole, a.data(), w, h);
    else
      render->OnPaint(nullptr, PET_VIEW, whole, small.data(), w - 1, h);
  });
  render->OnPaint(nullptr, PET_VIEW, whole, a.data(), w, h);
  double dirty = MicrosPer(1000, [&](int i) { render->OnPaint(nullptr, PET_VIEW, band, (i % 2 ? a : b).data(), w, h); });

  HDC mem = CreateCompatibleDC(nullptr);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  double paint = MicrosPer(200, [&](int) { render->PaintView(mem); });
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);

  // The engine layer's step from the off-screen window's surface to the
  // frame handed to OnPaint, then the control's copy of it.
  cairo_surface_t* window_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* fill = cairo_create(window_surface);
  cairo_set_source_rgb(fill, 0.2, 0.4, 0.6);
  cairo_paint(fill);
  cairo_destroy(fill);
  auto draw = [&](cairo_surface_t* target, const CefRect* clip) {
    cairo_t* cr = cairo_create(target);
    if (clip) {
      cairo_rectangle(cr, clip->x, clip->y, clip->width, clip->height);
      cairo_clip(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, window_surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
  };
  std::vector<unsigned char> copied(size_t(w) * h * 4);
  double layer_before = MicrosPer(200, [&](int) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    draw(target, nullptr);
    memcpy(copied.data(), cairo_image_surface_get_data(target), copied.size());
    cairo_surface_destroy(target);
  });
  cairo_surface_t* kept = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  draw(kept, nullptr);
  double layer_after = MicrosPer(1000, [&](int) { draw(kept, &band[0]); });
  render->OnPaint(nullptr, PET_VIEW, whole, a.data(), w, h);
  double control_before = MicrosPer(200, [&](int i) { render->OnPaint(nullptr, PET_VIEW, whole, (i % 2 ? a : b).data(), w, h); });
  double control_after = MicrosPer(1000, [&](int i) { render->OnPaint(nullptr, PET_VIEW, band, (i % 2 ? a : b).data(), w, h); });
  cairo_surface_destroy(kept);
  cairo_surface_destroy(window_surface);

  std::printf("frame %dx%d, surface rebuilt:   %8.1f us\n", w, h, rebuild);
  std::printf("frame %dx%d, 300x40 dirty band: %8.1f us\n", w, h, dirty);
  std::printf("control painted (BitBlt):       %8.1f us\n", paint);
  std::printf("one frame, %dx%d view, a 300x40 band changed:  before     after\n", w, h);
  std::printf("  engine layer (surface, copy)          %8.1f  %8.1f us\n", layer_before, layer_after);
  std::printf("  control (OnPaint, dirty rectangles)   %8.1f  %8.1f us\n", control_before, control_after);
  std::printf("  together                              %8.1f  %8.1f us\n", layer_before + control_before,
              layer_after + control_after);
  DestroyWindow(host.GetHWND());
  return 0;
}

// Frames of a 1280x800 off-screen page: rebuilding the surface from a whole
// frame against copying a 300x40 dirty band, and painting the control.
#include <gtk/gtk.h>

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

  std::printf("frame %dx%d, surface rebuilt:   %8.1f us\n", w, h, rebuild);
  std::printf("frame %dx%d, 300x40 dirty band: %8.1f us\n", w, h, dirty);
  std::printf("control painted (BitBlt):       %8.1f us\n", paint);
  DestroyWindow(host.GetHWND());
  return 0;
}

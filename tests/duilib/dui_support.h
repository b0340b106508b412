// Helpers for the toolkit tests: a pump, a toolkit window built from XML
// text, and reading its pixels back from the X server.
#pragma once

#include <windows.h>

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "UIlib.h"
#include "win32/gtk_bridge.h"

namespace duitest {

inline void PumpOnce() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!DuiLib::CPaintManagerUI::TranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  Win32PumpEvents();
}

inline bool PumpUntil(const std::function<bool()>& done, DWORD ms = 3000) {
  DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > ms) return false;
    PumpOnce();
    ::Sleep(2);
  }
  return true;
}

inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

// A borderless top-level toolkit window whose skin is given as XML text.
class SkinWindow : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  explicit SkinWindow(std::u16string xml, DuiLib::IDialogBuilderCallback* cb = nullptr)
      : m_xml(std::move(xml)), m_cb(cb) {}
  ~SkinWindow() {
    if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  }
  bool Open(int x, int y, int w, int h) {
    Create(nullptr, u"test", WS_POPUP | WS_VISIBLE, 0, x, y, w, h);
    if (!m_hWnd || !root) return false;
    // Painted once means laid out and shown.
    return PumpUntil([&] { return pm.GetPaintCount() > 0; });
  }
  void Notify(DuiLib::TNotifyUI& msg) override {
    log += msg.sType.str() + u"(" + (msg.pSender ? msg.pSender->GetName().str() : u"") + u") ";
    if (onNotify) onNotify(msg);
  }
  DuiLib::CPaintManagerUI pm;
  DuiLib::CControlUI* root = nullptr;
  std::u16string log;
  std::function<void(DuiLib::TNotifyUI&)> onNotify;

 protected:
  LPCTSTR GetWindowClassName() const override { return u"DuiTestWindow"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      pm.Init(m_hWnd);
      DuiLib::CDialogBuilder b;
      root = b.Create(m_xml.c_str(), nullptr, m_cb, &pm);
      if (!root) return -1;
      pm.AttachDialog(root);
      pm.AddNotifier(this);
      return 0;
    }
    LRESULT res = 0;
    if (pm.MessageHandler(msg, wParam, lParam, res)) return res;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  std::u16string m_xml;
  DuiLib::IDialogBuilderCallback* m_cb;
};

// The window's pixels as the X server shows them (0xRRGGBB), or -1.
inline long WindowPixel(HWND hwnd, int x, int y) {
  GtkWidget* w = Win32GetWidget(hwnd);
  if (!w) return -1;
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return -1;
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, x, y, 1, 1);
  if (!pb) return -1;
  const guchar* p = gdk_pixbuf_get_pixels(pb);
  long c = (long(p[0]) << 16) | (long(p[1]) << 8) | p[2];
  g_object_unref(pb);
  return c;
}

}  // namespace duitest

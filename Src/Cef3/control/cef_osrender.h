// The off-screen layer of the browser control: in off-screen mode the engine
// renders frames into pixel buffers, the layer copies them into a surface of
// its own and paints it when the toolkit paints the control; the hosting
// window's keys, mouse and wheel go to the browser.
#pragma once

#include <gdiplus.h>

#include <mutex>

#include "Cef3/control/cef_base_ui.h"
#include "include/cef_render_handler.h"

// The key state source of the modifier rules (GetKeyState by default).
typedef SHORT (*KeyStateFunction)(int vk);

// Engine event flags of a key message (virtual key, lParam).
int GetKeyboardModifiers(WPARAM wParam, LPARAM lParam, KeyStateFunction keyState = GetKeyState);
// Engine event flags of a mouse message's key flags.
int GetMouseModifiers(WPARAM wParam, KeyStateFunction keyState = GetKeyState);

class CCefOsRender : public CCefBaseUI {
 public:
  class ClientHandlerRender : public CCefBaseUI::ClientHandlerBase, public CefRenderHandler {
   public:
    explicit ClientHandlerRender(CCefOsRender* owner);
    ~ClientHandlerRender() override;

    // CefClient
    CefRefPtr<CefRenderHandler> GetRenderHandler() override;

    // CefRenderHandler
    bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
    bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                        int& screenY) override;
    void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
                 const void* buffer, int width, int height) override;
    void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor, CursorType type,
                        const CefCursorInfo& custom_cursor_info) override;

    // Asks the toolkit to repaint the control; callable from any thread.
    void InvalidateView();
    void PaintView(HDC hdc);
    void PaintDirtyRects(const RectList& rects, HDC hdc);
    HDC CreateOpaqueSurface(const void* buffer, int width, int height, HBITMAP* dib);
    Gdiplus::Bitmap* CreateTransparentSurface(const void* buffer, int width, int height);

    // The control's rectangle as the engine's threads read it; written by
    // the control when it moves.
    void SetControlRect(const RECT& rect);
    // The size of the frame the current surface was built from (0 x 0 when
    // there is none).
    SIZE SurfaceSize();
    bool HasOpaqueSurface();
    bool HasTransparentSurface();

   private:
    // The host window and mode, taken from the owner at first use; false
    // without an owner.
    bool TakeHost();
    void DeleteSurfaces();

    std::recursive_mutex surface_lock_;
    HDC memory_dc_ = nullptr;
    HBITMAP dib_ = nullptr;
    HGDIOBJ old_bitmap_ = nullptr;
    Gdiplus::Bitmap* bitmap_ = nullptr;
    void* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    HWND host_ = nullptr;
    bool host_taken_ = false;
    bool transparent_ = false;
    RECT rect_{0, 0, 0, 0};

    IMPLEMENT_REFCOUNTING(ClientHandlerRender);
  };

  CCefOsRender(DuiLib::CPaintManagerUI* manager, CefRefPtr<ClientHandlerBase> client = nullptr);
  ~CCefOsRender() override;

  LPCTSTR GetClass() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void DoInit() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  void DoPaint(HDC hdc, const RECT& paint) override;

  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  bool IsOffscreen() const { return offscreen_; }
  bool IsTransparent() const { return transparent_; }

  void HandleSizeMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void HandleMouseButtonMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void HandleMouseMoveMessage(UINT message, WPARAM wParam, LPARAM lParam);
  bool HandleMouseWheelMessage(WPARAM wParam, LPARAM lParam);

 private:
  ClientHandlerRender* RenderClient() const;

  bool offscreen_ = false;
  bool transparent_ = false;
  // Buttons whose press went to the browser; their release goes too,
  // wherever it happens.
  unsigned pressed_ = 0;
};

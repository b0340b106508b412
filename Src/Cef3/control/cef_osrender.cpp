/*
 * Shows a web page inside a skinned window by copying the engine's frames into a surface and
 * drawing that surface in the toolkit's paint pass, and turns window input into engine events.
 * DoInit posts the browser's creation to the engine's UI thread; frames then arrive in OnPaint,
 * which updates the surface and requests a repaint, and DoPaint draws it through PaintView. The
 * client can outlive the control, so it reaches the control through OwnerGuard, while the control
 * pushes its rectangle into the client from SetPos. That rectangle and the surfaces are shared
 * between threads under the recursive surface_lock_.
 */
#include "Cef3/control/cef_osrender.h"

#include <cstring>

#include "Cef3/browser/main_message_loop.h"
#include "include/base/cef_bind.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

using namespace DuiLib;

namespace {

const char kSourcePath[] = "Src\\Cef3\\control\\cef_osrender";

// The top bit of a key state says the key is held, the lowest bit that it is toggled on: 0x8001 is
// both, 0x0001 is Caps Lock switched on with the key released.
bool Down(KeyStateFunction keyState, int vk) { return (keyState(vk) & 0x8000) != 0; }
bool Toggled(KeyStateFunction keyState, int vk) { return (keyState(vk) & 1) != 0; }

// Painting and the toolkit belong to the main loop's thread; a fatal check
// otherwise.
void CheckOnLoopThread(int line) {
  // Without a main loop there is no thread to compare with, and the check passes.
  CMainMessageLoopWin* loop = CMainMessageLoopWin::GetMainMessageLoop();
  // The caller hands in its own line number, so the log points at the failing function and not at
  // this helper.
  if (loop && !loop->RunsTasksOnCurrentThread())
    ::cef::logging::LogMessage(kSourcePath, line,
                               "CMainMessageLoopWin::GetMainMessageLoop()->RunsTasksOnCurrentThread()")
        .stream();
}

// The right and bottom edges are outside: a rectangle from 10 to 110 contains x = 109 but not 110,
// so two adjoining controls never both claim a point.
bool InRect(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

}  // namespace

// Combines modifiers held now, read through keyState, with facts about the key itself, read from
// wParam and lParam: whether it sits on the key pad and on which side of the keyboard.
int GetKeyboardModifiers(WPARAM wParam, LPARAM lParam, KeyStateFunction keyState) {
  int flags = 0;
  if (Down(keyState, VK_SHIFT)) flags |= EVENTFLAG_SHIFT_DOWN;
  if (Down(keyState, VK_CONTROL)) flags |= EVENTFLAG_CONTROL_DOWN;
  if (Down(keyState, VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (Toggled(keyState, VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (Toggled(keyState, VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;
  // Bit 24 of lParam is the extended-key flag. It separates keys that share one virtual key code,
  // but with opposite meaning in the first two groups below.
  bool extended = (lParam & (1 << 24)) != 0;
  switch (wParam) {
    case VK_RETURN:
      // The key pad's Enter is the extended one; the main Enter is not.
      if (extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
      // Here the dedicated keys are the extended ones. With Num Lock off, key pad 7 sends VK_HOME
      // without the flag and is marked as key pad, while the separate Home key is not.
      if (!extended) flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_NUMLOCK:
    case VK_NUMPAD0:
    case VK_NUMPAD1:
    case VK_NUMPAD2:
    case VK_NUMPAD3:
    case VK_NUMPAD4:
    case VK_NUMPAD5:
    case VK_NUMPAD6:
    case VK_NUMPAD7:
    case VK_NUMPAD8:
    case VK_NUMPAD9:
    case VK_DIVIDE:
    case VK_MULTIPLY:
    case VK_SUBTRACT:
    case VK_ADD:
    case VK_DECIMAL:
    case VK_CLEAR:
      flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_SHIFT:
      // The message names only VK_SHIFT, so the side has to come from the key state. Left wins
      // when both are held, and no side is set when neither is reported down. Control and Alt
      // below work alike.
      if (Down(keyState, VK_LSHIFT))
        flags |= EVENTFLAG_IS_LEFT;
      else if (Down(keyState, VK_RSHIFT))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_CONTROL:
      if (Down(keyState, VK_LCONTROL))
        flags |= EVENTFLAG_IS_LEFT;
      else if (Down(keyState, VK_RCONTROL))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_MENU:
      if (Down(keyState, VK_LMENU))
        flags |= EVENTFLAG_IS_LEFT;
      else if (Down(keyState, VK_RMENU))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_LWIN:
      flags |= EVENTFLAG_IS_LEFT;
      break;
    case VK_RWIN:
      flags |= EVENTFLAG_IS_RIGHT;
      break;
  }
  return flags;
}

// Control, Shift and the buttons are taken from the message, so they match the moment it was
// created; wParam 5, for example, is MK_LBUTTON (1) plus MK_SHIFT (4). Alt and the lock keys have
// no MK_ bit and are asked from keyState. A wheel delta in the high word does not disturb these
// tests.
int GetMouseModifiers(WPARAM wParam, KeyStateFunction keyState) {
  int flags = 0;
  if (wParam & MK_CONTROL) flags |= EVENTFLAG_CONTROL_DOWN;
  if (wParam & MK_SHIFT) flags |= EVENTFLAG_SHIFT_DOWN;
  if (Down(keyState, VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (wParam & MK_LBUTTON) flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (wParam & MK_MBUTTON) flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (wParam & MK_RBUTTON) flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  if (Toggled(keyState, VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (Toggled(keyState, VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;
  return flags;
}

// ---- the render client -----------------------------------------------------------------

CCefOsRender::ClientHandlerRender::ClientHandlerRender(CCefOsRender* owner) : ClientHandlerBase(owner) {}

// The object dies with its last reference, which the engine may be the one to drop. DeleteSurfaces
// expects the lock to be held.
CCefOsRender::ClientHandlerRender::~ClientHandlerRender() {
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  DeleteSurfaces();
}

// Copies the host window and the transparency setting from the control on the first successful
// call and keeps them, so a later change of the attribute does not reach this client. The result
// says only whether the control still exists; host_ can be null even on true, which is why callers
// also test IsWindow.
bool CCefOsRender::ClientHandlerRender::TakeHost() {
  OwnerGuard owner(this);
  if (!owner) return false;
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  if (!host_taken_) {
    CCefOsRender* control = static_cast<CCefOsRender*>(owner.owner());
    CPaintManagerUI* manager = control->GetPaintManager();
    host_ = manager ? manager->GetPaintWindow() : nullptr;
    transparent_ = control->IsTransparent();
    host_taken_ = true;
  }
  return true;
}

// The engine needs a render handler only for a browser without a window of its own. Null is
// returned for a windowed control, a control that is gone, or a host window that does not exist.
CefRefPtr<CefRenderHandler> CCefOsRender::ClientHandlerRender::GetRenderHandler() {
  OwnerGuard owner(this);
  if (!owner || !static_cast<CCefOsRender*>(owner.owner())->IsOffscreen()) return nullptr;
  if (!TakeHost() || !IsWindow(host_)) return nullptr;
  return this;
}

// The view's origin is the control's own corner, so a control at (10,20)-(810,620) reports (0,0)
// with 800 by 600. Until SetControlRect has delivered a non-empty rectangle the answer is false.
bool CCefOsRender::ClientHandlerRender::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  int width = rect_.right - rect_.left, height = rect_.bottom - rect_.top;
  if (width <= 0 || height <= 0) return false;
  rect = CefRect(0, 0, width, height);
  return true;
}

// Adds the screen position of the host's client area and the control's offset in it. With the
// client area at (100,200) and the control at (10,20), view point (5,7) becomes (115,227).
bool CCefOsRender::ClientHandlerRender::GetScreenPoint(CefRefPtr<CefBrowser>, int viewX, int viewY, int& screenX,
                                                       int& screenY) {
  TakeHost();
  POINT pt = {viewX, viewY};
  ClientToScreen(host_, &pt);
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  screenX = pt.x + rect_.left;
  screenY = pt.y + rect_.top;
  return true;
}

// The client keeps its own copy so that engine callbacks can read the geometry under surface_lock_
// without touching the control.
void CCefOsRender::ClientHandlerRender::SetControlRect(const RECT& rect) {
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  rect_ = rect;
}

// width_ and height_ keep their last values when a surface is deleted or could not be made, so
// they count only while a surface exists. DoPaint compares the result with the control's size.
SIZE CCefOsRender::ClientHandlerRender::SurfaceSize() {
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  if (!bitmap_ && !memory_dc_) return SIZE{0, 0};
  return SIZE{width_, height_};
}

bool CCefOsRender::ClientHandlerRender::HasOpaqueSurface() {
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  return memory_dc_ != nullptr;
}

bool CCefOsRender::ClientHandlerRender::HasTransparentSurface() {
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  return bitmap_ != nullptr;
}

// Call with surface_lock_ held. Every pointer is cleared, so a repeated call does nothing and the
// next OnPaint builds a new surface.
void CCefOsRender::ClientHandlerRender::DeleteSurfaces() {
  delete bitmap_;
  bitmap_ = nullptr;
  if (memory_dc_) {
    // The DIB goes back out of the DC before either is deleted.
    if (old_bitmap_) SelectObject(memory_dc_, old_bitmap_);
    DeleteDC(memory_dc_);
  }
  // pixels_ points into this bitmap's memory and becomes invalid here, so it is cleared below and
  // not freed.
  if (dib_) DeleteObject(dib_);
  memory_dc_ = nullptr;
  dib_ = nullptr;
  old_bitmap_ = nullptr;
  pixels_ = nullptr;
}

// The buffer belongs to the engine and is valid only during the call, so its pixels are copied
// before returning. It holds the complete frame, four bytes a pixel, even when only parts have
// changed.
void CCefOsRender::ClientHandlerRender::OnPaint(CefRefPtr<CefBrowser>, PaintElementType type,
                                                const RectList& dirtyRects, const void* buffer, int width,
                                                int height) {
  // One surface, the view's: a popup widget's frame never replaces it.
  if (type != PET_VIEW) return;
  if (!TakeHost() || !IsWindow(host_)) return;
  if (!buffer || width <= 0 || height <= 0) return;
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  const unsigned char* frame = static_cast<const unsigned char*>(buffer);
  // An existing surface is updated in place only if it is of the right kind and exactly the
  // frame's size; otherwise it is rebuilt from the whole buffer and the dirty rectangles are not
  // needed.
  bool reuse = (transparent_ ? bitmap_ != nullptr : memory_dc_ != nullptr) && width == width_ && height == height_;
  if (reuse) {
    unsigned char* target = nullptr;
    Gdiplus::BitmapData data;
    if (transparent_) {
      Gdiplus::Rect whole(0, 0, width, height);
      if (bitmap_->LockBits(&whole, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &data) ==
          Gdiplus::Ok)
        target = static_cast<unsigned char*>(data.Scan0);
    } else {
      target = static_cast<unsigned char*>(pixels_);
    }
    // If the bitmap could not be locked, target is null: the old pixels stay and there is nothing
    // to unlock.
    if (target) {
      for (const CefRect& r : dirtyRects) {
        // Rectangles are kept inside the frame.
        int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
        // In a frame 100 wide, a rectangle at x = 90 with width 20 would end at 110; it is cut to
        // 100 and 10 columns are copied.
        int x1 = r.x + r.width > width ? width : r.x + r.width;
        int y1 = r.y + r.height > height ? height : r.y + r.height;
        // A rectangle wholly outside the frame ends up empty or reversed. Without this test, a
        // negative width would turn into a huge size_t count in the memcpy.
        if (x1 <= x0 || y1 <= y0) continue;
        for (int row = y0; row < y1; ++row) {
          // One offset serves source and target, counting rows of width * 4 bytes: with width 100,
          // row 2 and x0 3 it is (200 + 3) * 4 = 812.
          size_t offset = (size_t(row) * width + x0) * 4;
          memcpy(target + offset, frame + offset, size_t(x1 - x0) * 4);
        }
      }
      if (transparent_) bitmap_->UnlockBits(&data);
    }
  } else {
    DeleteSurfaces();
    if (transparent_) {
      bitmap_ = CreateTransparentSurface(buffer, width, height);
    } else {
      HBITMAP dib = nullptr;
      // On success this also sets old_bitmap_ and pixels_, so the old surface must already be
      // gone. On failure memory_dc_ stays null, and the next frame tries again.
      memory_dc_ = CreateOpaqueSurface(buffer, width, height, &dib);
      if (memory_dc_) dib_ = dib;
    }
    width_ = width;
    height_ = height;
  }
  InvalidateView();
}

// Returns a memory DC with a new DIB selected into it, both owned by the caller, or null with *dib
// null. The caller has already checked the buffer and the dimensions.
HDC CCefOsRender::ClientHandlerRender::CreateOpaqueSurface(const void* buffer, int width, int height,
                                                           HBITMAP* dib) {
  // The window's DC serves only as the model for the memory DC and is released on both ways out.
  HDC window_dc = GetDC(host_);
  HDC memory = CreateCompatibleDC(window_dc);
  BITMAPINFO info;
  memset(&info, 0, sizeof(info));
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  // bits stays null whether the DC or the DIB section failed, so this one test covers both.
  if (!bits) {
    // Nothing is left behind on this path either.
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    if (window_dc) ReleaseDC(host_, window_dc);
    if (dib) *dib = nullptr;
    return nullptr;
  }
  // One copy is enough because the DIB is top-down like the frame and 32-bit rows need no padding;
  // 800 by 600 takes 1,920,000 bytes.
  memcpy(bits, buffer, size_t(width) * height * 4);
  {
    // OnPaint already holds this lock on the same thread, which works only because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> guard(surface_lock_);
    // The DC's original bitmap is kept because DeleteSurfaces has to select it again before the
    // DIB can be deleted.
    old_bitmap_ = SelectObject(memory, bitmap);
    pixels_ = bits;
  }
  if (dib) *dib = bitmap;
  ReleaseDC(host_, window_dc);
  return memory;
}

// The caller owns the returned bitmap. PARGB means colours already multiplied by alpha, the form
// in which the engine delivers its frames, so the bytes can be copied unconverted.
Gdiplus::Bitmap* CCefOsRender::ClientHandlerRender::CreateTransparentSurface(const void* buffer, int width,
                                                                            int height) {
  Gdiplus::Bitmap* bitmap = new Gdiplus::Bitmap(width, height, Gdiplus::PixelFormat32bppPARGB);
  Gdiplus::Rect whole(0, 0, width, height);
  Gdiplus::BitmapData data;
  // GDI+ reports a failed construction through the status and not by an exception, so the object
  // has to be asked before it is used.
  if (bitmap->GetLastStatus() != Gdiplus::Ok ||
      bitmap->LockBits(&whole, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  const unsigned char* src = static_cast<const unsigned char*>(buffer);
  unsigned char* dst = static_cast<unsigned char*>(data.Scan0);
  // Copied row by row because GDI+ chooses the distance between rows itself, in Stride.
  for (int row = 0; row < height; ++row)
    memcpy(dst + size_t(row) * data.Stride, src + size_t(row) * width * 4, size_t(width) * 4);
  // Written pixels may reach the bitmap only on unlocking, so a failure here means its content
  // cannot be relied on and it is discarded.
  if (bitmap->UnlockBits(&data) != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

// May be called on any thread. Away from the toolkit's thread it posts itself there once; on that
// second run the thread test is false and the control is invalidated.
void CCefOsRender::ClientHandlerRender::InvalidateView() {
  CMainMessageLoopWin* loop = CMainMessageLoopWin::GetMainMessageLoop();
  bool elsewhere = loop ? !loop->RunsTasksOnCurrentThread() : !CefCurrentlyOn(TID_UI);
  if (elsewhere) {
    // The bound task holds a reference to this client.
    base::Closure task = base::Bind(&ClientHandlerRender::InvalidateView, this);
    if (loop)
      loop->PostTask(CefCreateClosureTask(task));
    else
      CefPostTask(TID_UI, task);  // no loop of its own: the toolkit runs on the engine's thread
    return;
  }
  // A control that is gone has nothing to repaint; that is no fault.
  OwnerGuard owner(this);
  if (!owner) return;
  if (IsWindow(host_)) owner.owner()->Invalidate();
}

// Draws the whole view. The rectangle is copied under the lock and then made relative to the
// control, since PaintDirtyRects adds the position itself.
void CCefOsRender::ClientHandlerRender::PaintView(HDC hdc) {
  CheckOnLoopThread(__LINE__);
  RECT rc;
  {
    std::lock_guard<std::recursive_mutex> guard(surface_lock_);
    rc = rect_;
  }
  RectList rects{CefRect(0, 0, rc.right - rc.left, rc.bottom - rc.top)};
  PaintDirtyRects(rects, hdc);
}

void CCefOsRender::ClientHandlerRender::PaintDirtyRects(const RectList& rects, HDC hdc) {
  CheckOnLoopThread(__LINE__);
  OwnerGuard owner(this);
  if (!owner) return;
  // Held for the whole drawing, so that OnPaint on another thread cannot replace or delete the
  // surface in the middle of it.
  std::lock_guard<std::recursive_mutex> guard(surface_lock_);
  if (!owner.owner()->IsVisible()) return;
  // Rectangles are in view coordinates: they index the surface directly, and the control's
  // position is added only for the destination. With pos.left 10 and r.x 5, column 5 is drawn at
  // 15.
  RECT pos = owner.owner()->GetPos();
  for (const CefRect& r : rects) {
    if (bitmap_) {
      // DrawImage blends by alpha, so the skin behind the page shows through; the BitBlt below
      // overwrites what is there. Before the first frame neither surface exists and nothing is
      // drawn.
      Gdiplus::Graphics graphics(hdc);
      graphics.DrawImage(bitmap_, pos.left + r.x, pos.top + r.y, r.x, r.y, r.width, r.height, Gdiplus::UnitPixel);
    } else if (memory_dc_) {
      BitBlt(hdc, pos.left + r.x, pos.top + r.y, r.width, r.height, memory_dc_, r.x, r.y, SRCCOPY);
    }
  }
}

void CCefOsRender::ClientHandlerRender::OnCursorChange(CefRefPtr<CefBrowser>, CefCursorHandle cursor, CursorType,
                                                       const CefCursorInfo&) {
  if (!TakeHost() || !IsWindow(host_)) return;
  // Windows shows the class cursor in its default handling of WM_SETCURSOR, so no SetCursor call
  // is needed. The setting belongs to the window class and therefore applies to every window of
  // that class.
  SetClassLongW(host_, GCL_HCURSOR, (LONG)(LONG_PTR)cursor);
}

// ---- the control --------------------------------------------------------------------------

CCefOsRender::CCefOsRender(CPaintManagerUI* manager, CefRefPtr<ClientHandlerBase> client)
    : CCefBaseUI(manager, client ? client : CefRefPtr<ClientHandlerBase>(new ClientHandlerRender(this))) {}

// The engine can still hold the client after this, so the link back to the control is cut before
// the control's memory goes.
CCefOsRender::~CCefOsRender() { DetachClient(); }

LPCTSTR CCefOsRender::GetClass() const { return u"CefOsRenderUI"; }

// Null when the constructor was given a client of another kind, so callers have to test the
// result.
CCefOsRender::ClientHandlerRender* CCefOsRender::RenderClient() const {
  return dynamic_cast<ClientHandlerRender*>(GetClient().get());
}

void CCefOsRender::SetPos(RECT rc, bool bNeedInvalidate) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (offscreen_ && browser) browser->GetHost()->WasResized();
  CControlUI::SetPos(rc, bNeedInvalidate);
  // Read back after the base call, so that the client gets the rectangle the control now has.
  if (ClientHandlerRender* render = RenderClient()) render->SetControlRect(GetPos());
}

// An offscreen browser has no window of its own to show or hide, so the browser-specific base
// version is bypassed. The same holds for SetInternVisible.
void CCefOsRender::SetVisible(bool visible) {
  if (offscreen_)
    CControlUI::SetVisible(visible);
  else
    CCefBaseUI::SetVisible(visible);
}

void CCefOsRender::SetInternVisible(bool visible) {
  if (offscreen_)
    CControlUI::SetInternVisible(visible);
  else
    CCefBaseUI::SetInternVisible(visible);
}

void CCefOsRender::DoInit() {
  // The explicitly typed pointer gives Bind one exact signature to work with.
  void (*create)(std::shared_ptr<CefBrowserSlot>, CefRefPtr<CefClient>, HWND, RECT, CefString, bool, bool) =
      &CreateBrowserOnUiThread;
  HWND parent = GetPaintManager() ? GetPaintManager()->GetPaintWindow() : nullptr;
  CefRefPtr<CefClient> client = GetClient().get();
  // Bind copies its arguments, so the task does not touch the control, and the shared slot stays
  // valid even if the control is destroyed before the task runs. The attributes and the address
  // are captured now and have to be set before this call.
  CefPostTask(TID_UI, base::Bind(create, slot(), client, parent, GetPos(), GetUrl(), offscreen_, transparent_));
}

void CCefOsRender::DoEvent(TEventUI& event) {
  // Moves reach the engine from here and not from MessageHandler, which has no case for them. The
  // toolkit still gets every event afterwards.
  if (event.Type == UIEVENT_MOUSEMOVE)
    HandleMouseMoveMessage(WM_MOUSEMOVE, event.wParam, event.lParam);
  else if (event.Type == UIEVENT_MOUSELEAVE)
    HandleMouseMoveMessage(WM_MOUSELEAVE, event.wParam, event.lParam);
  CControlUI::DoEvent(event);
}

// Only the exact text "true" switches an option on; "True" or "1" switches it off. Both options
// have to be set before DoInit, which passes them to the new browser.
void CCefOsRender::SetAttribute(LPCTSTR name, LPCTSTR value) {
  std::u16string n = name ? name : u"";
  std::u16string v = value ? value : u"";
  if (n == u"offscreen")
    offscreen_ = v == u"true";
  else if (n == u"transparent")
    transparent_ = v == u"true";
  else
    CCefBaseUI::SetAttribute(name, value);
}

void CCefOsRender::DoPaint(HDC hdc, const RECT& paint) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  // A windowed browser, or one that has not been created yet, has no frame to draw here, so the
  // base class paints.
  if (!offscreen_ || !browser) {
    CCefBaseUI::DoPaint(hdc, paint);
    return;
  }
  if (!IntersectRect(&m_rcPaint, &paint, &m_rcItem)) return;
  ClientHandlerRender* render = RenderClient();
  // A frame of the control's size needs no resize; asking on every paint
  // would make the engine send a frame for every paint, and so on.
  SIZE frame = render ? render->SurfaceSize() : SIZE{0, 0};
  // With no surface yet the size is 0 by 0, which also differs from any visible control and so
  // asks for the first frame.
  if (frame.cx != m_rcItem.right - m_rcItem.left || frame.cy != m_rcItem.bottom - m_rcItem.top)
    browser->GetHost()->WasResized();
  // The control's own painting comes first, because the page is laid over it and a transparent
  // page lets it show through.
  CControlUI::DoPaint(hdc, paint);
  if (render) render->PaintView(hdc);
}

// ---- input ------------------------------------------------------------------------------------

LRESULT CCefOsRender::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Starts as true; cases the window must still process, such as sizing and mouse buttons, set it
  // back to false.
  handled = true;
  switch (message) {
    case WM_SIZE:
      HandleSizeMessage(message, wParam, lParam);
      handled = false;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      handled = HandleKeyMessage(message, wParam, lParam);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      HandleMouseButtonMessage(message, wParam, lParam);
      handled = false;
      break;
    case WM_MOUSEWHEEL:
      handled = HandleMouseWheelMessage(wParam, lParam);
      break;
    default:
      handled = false;
  }
  return 0;
}

void CCefOsRender::HandleSizeMessage(UINT, WPARAM, LPARAM) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  // Only requests a new frame. The new size is announced by WasResized in SetPos and DoPaint.
  if (browser) browser->GetHost()->Invalidate(PET_VIEW);
}

bool CCefOsRender::HandleKeyMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (!browser) return false;
  CefKeyEvent event;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // A raw key down carries no text; the character follows in its own WM_CHAR message and is
      // sent as KEYEVENT_CHAR.
      event.type = KEYEVENT_RAWKEYDOWN;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      event.type = KEYEVENT_KEYUP;
      break;
    // WM_CHAR and WM_SYSCHAR are what is left, and for them wParam is a character code instead of
    // a virtual key.
    default:
      event.type = KEYEVENT_CHAR;
  }
  event.windows_key_code = (int)wParam;
  event.native_key_code = (int)lParam;
  event.is_system_key = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
  event.modifiers = GetKeyboardModifiers(wParam, lParam);
  event.character = 0;
  event.unmodified_character = 0;
  event.focus_on_editable_field = 0;
  browser->GetHost()->SendKeyEvent(event);
  return true;
}

void CCefOsRender::HandleMouseButtonMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (!browser) return;
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  CefBrowserHost::MouseButtonType button;
  bool up;
  switch (message) {
    case WM_LBUTTONDOWN: button = MBT_LEFT; up = false; break;
    case WM_LBUTTONUP: button = MBT_LEFT; up = true; break;
    case WM_MBUTTONDOWN: button = MBT_MIDDLE; up = false; break;
    case WM_MBUTTONUP: button = MBT_MIDDLE; up = true; break;
    case WM_RBUTTONDOWN: button = MBT_RIGHT; up = false; break;
    // WM_RBUTTONUP, the one message left of the six that MessageHandler passes on. As the default
    // it also leaves button and up set on every path.
    default: button = MBT_RIGHT; up = true; break;
  }
  // One bit for each button: left 1, middle 2, right 4. pressed_ collects the buttons whose press
  // went to the page.
  unsigned bit = 1u << button;
  const RECT& rc = GetPos();
  bool inside = InRect(rc, pt) && IsVisible();
  // A release goes where its press went, so a drag that leaves the control ends.
  if (!inside && !(up && (pressed_ & bit))) return;
  // A left press inside sets pressed_ to 1; its release outside still passes the test above and
  // clears it to 0. A second release outside is then dropped.
  if (up)
    pressed_ &= ~bit;
  else
    pressed_ |= bit;
  // For a release outside, the coordinates may be negative or beyond the view: with rc.left 10 and
  // pt.x 4, x is -6.
  CefMouseEvent event(pt.x - rc.left, pt.y - rc.top, (uint32)GetMouseModifiers(wParam));
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  // The bound host reference keeps the host alive until the click is delivered on the engine's UI
  // thread.
  CefPostTask(TID_UI, base::Bind(&CefBrowserHost::SendMouseClickEvent, host, event, button, up, 1));
}

void CCefOsRender::HandleMouseMoveMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (!browser) return;
  bool leaving = message == WM_MOUSELEAVE;
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  const RECT& rc = GetPos();
  // A leave event is exempt from the position test, as the pointer is normally outside by then;
  // without it the page would keep its hover state.
  if ((!leaving && !InRect(rc, pt)) || !IsVisible()) return;
  CefMouseEvent event(pt.x - rc.left, pt.y - rc.top, (uint32)GetMouseModifiers(wParam));
  browser->GetHost()->SendMouseMoveEvent(event, leaving);
}

bool CCefOsRender::HandleMouseWheelMessage(WPARAM wParam, LPARAM lParam) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (!browser) return false;
  POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  // Unlike the button and move messages, the wheel message carries screen coordinates. With the
  // client area at (100,50) on the screen, (500,400) becomes (400,350).
  ScreenToClient(GetPaintManager()->GetPaintWindow(), &pt);
  const RECT& rc = GetPos();
  // False outside the control leaves the wheel to whatever else in the window can scroll.
  if (!InRect(rc, pt) || !IsVisible()) return false;
  int delta = GET_WHEEL_DELTA_WPARAM(wParam);
  CefMouseEvent event(pt.x - rc.left, pt.y - rc.top, (uint32)GetMouseModifiers(wParam));
  // Holding Shift passes the same delta as horizontal scrolling instead of vertical.
  if (GetKeyState(VK_SHIFT) & 0x8000)
    browser->GetHost()->SendMouseWheelEvent(event, delta, 0);
  else
    browser->GetHost()->SendMouseWheelEvent(event, 0, delta);
  return true;
}

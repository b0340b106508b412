// DefWindowProcW: the default handling of window messages, including the
// caption and border behaviour of windows that hit-test themselves.
#include "user_internal.h"
#include "win32/strings.h"

// From the drawing code, when it is linked in: a new reference.
GdkPixbuf* Win32IconToPixbuf(HICON icon) __attribute__((weak));

using namespace win32;

namespace {
// SC_SIZE + WMSZ_* edge, as Windows encodes the border being dragged.
UINT SizeCommandForHit(int hit) {
  switch (hit) {
    case HTLEFT: return SC_SIZE + 1;
    case HTRIGHT: return SC_SIZE + 2;
    case HTTOP: return SC_SIZE + 3;
    case HTTOPLEFT: return SC_SIZE + 4;
    case HTTOPRIGHT: return SC_SIZE + 5;
    case HTBOTTOM: return SC_SIZE + 6;
    case HTBOTTOMLEFT: return SC_SIZE + 7;
    case HTBOTTOMRIGHT: return SC_SIZE + 8;
  }
  // Zero means no sizing border, and the caller then sends no command.
  return 0;
}
}  // namespace

// Handles what a window procedure passes on. Many cases send a further message to the window
// instead of acting directly, so its own procedure can step in first.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = GetWnd(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (msg) {
    case WM_NCCREATE: return TRUE;
    // Leaves the proposed rectangle as it is, so the client area covers the whole window.
    case WM_NCCALCSIZE: return 0;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_NCACTIVATE: return TRUE;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_SETTEXT: {
      LPCWSTR text = (LPCWSTR)lParam;
      w->text = text ? text : u"";
      if (w->gtkWindow) gtk_window_set_title(GTK_WINDOW(w->gtkWindow), Utf16ToUtf8(w->text).c_str());
      return TRUE;
    }
    case WM_GETTEXT: {
      LPWSTR buf = (LPWSTR)lParam;
      // Also keeps wParam - 1 below from wrapping round at zero.
      if (!buf || wParam == 0) return 0;
      size_t n = w->text.size();
      // The buffer size counts the terminator. Text of 5 characters with wParam 4 gives 3
      // characters, a terminator at index 3 and a result of 3.
      if (n > wParam - 1) n = wParam - 1;
      w->text.copy(buf, n);
      buf[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: return (LRESULT)w->text.size();
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair runs even with nothing to draw, because BeginPaint sends WM_ERASEBKGND.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return w->cls->background ? 1 : 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) {
        HWND f = GetFocus();
        // Focus already inside the window is left alone, so activation does not take it from a
        // child control.
        if (f != hwnd && !IsChild(hwnd, f)) SetFocus(hwnd);
      }
      return 0;
    case WM_SETCURSOR: {
      // The parent is asked first and its TRUE ends the matter. As a parent's default handling
      // does the same, the outermost window decides first.
      if (w->parent && SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // The cast to short keeps the sign, as some hit codes are negative.
      int hit = (short)LOWORD(lParam);
      if (hit == HTCLIENT) {
        if (w->cls->cursor) {
          SetCursor(w->cls->cursor);
          return TRUE;
        }
        return FALSE;
      }
      if (HCURSOR c = CursorForHit(hit)) {
        SetCursor(c);
        return TRUE;
      }
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_NCLBUTTONDOWN: {
      int hit = (int)wParam;
      // The hit goes into the low four bits of the command: a press on the bottom right corner
      // becomes SC_SIZE + 8.
      if (hit == HTCAPTION) SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
      else if (UINT cmd = SizeCommandForHit(hit)) SendMessageW(hwnd, WM_SYSCOMMAND, cmd, lParam);
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION)
        SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits carry the edge or hit code and are masked off to find the command.
      // BeginSystemDrag gets the unmasked value, since it needs the edge.
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        // Goes through WM_CLOSE so that the window can ask the user or refuse.
        case SC_CLOSE: SendMessageW(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MOVE:
        case SC_SIZE: BeginSystemDrag(hwnd, (UINT)wParam); return 0;
      }
      return 0;
    case WM_SYSKEYDOWN:
      // This bit of the high word is the context code, set while Alt is held.
      if (wParam == VK_F4 && (HIWORD(lParam) & 0x2000)) {
        HWND root = GetAncestor(hwnd, GA_ROOT);
        // Posted, so the root closes after this key message is done; hwnd may be a child that goes
        // with it.
        PostMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // Passes the wheel up one parent at a time until a procedure handles it or the top is
      // reached.
      if (w->parent) return SendMessageW(w->parent, msg, wParam, lParam);
      return 0;
    case WM_CONTEXTMENU:
      if (w->parent) return SendMessageW(w->parent, msg, wParam, lParam);
      return 0;
    case WM_GETFONT: return 0;
    case WM_SETICON: {
      // The old handle is returned and not destroyed, so it remains the caller's to release.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = (HICON)lParam;
      HICON shown = w->iconBig ? w->iconBig : w->iconSmall;
      // The function is a weak symbol, and its address is null when the drawing code is not linked
      // in.
      if (w->gtkWindow && Win32IconToPixbuf) {
        GdkPixbuf* pb = shown ? Win32IconToPixbuf(shown) : nullptr;
        gtk_window_set_icon(GTK_WINDOW(w->gtkWindow), pb);
        // The window holds its own reference to the icon; this drops the one we were given.
        if (pb) g_object_unref(pb);
      }
      return (LRESULT)old;
    }
    case WM_GETICON: return (LRESULT)(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
  }
  return 0;
}

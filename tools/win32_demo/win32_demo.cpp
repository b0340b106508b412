// A small program of the Windows layer: an undecorated window with its own
// caption (drag it, double-click it), a rectangle a timer moves, and a worker
// thread whose SendMessageW updates the window. Esc or Alt+F4 closes it.
#include <cstdio>

#include <windows.h>
#include "win32/gtk_bridge.h"

namespace {

// Shows a window whose painting depends on two sources of change: a timer that moves the box and a
// worker thread that sends a counter. Both end in Proc on the window's own thread, which updates
// the shared values and invalidates the window, so painting needs no lock. Destroying the window
// raises the stop flag and ends the message loop, after which main waits for the worker.
const UINT kWorkerTick = WM_APP + 1;
const int kCaption = 32;
int box_x = 0, box_dx = 4;
LONG ticks_from_worker = 0;
volatile LONG stop_worker = 0;

DWORD WINAPI Worker(LPVOID param) {
  HWND hwnd = (HWND)param;
  // The flag is tested again after the sleep, so no message is sent to a window closed meanwhile.
  for (LONG n = 1; !stop_worker; ++n) {
    Sleep(1000);
    // Waits until the window's thread has handled it.
    if (!stop_worker) SendMessageW(hwnd, kWorkerTick, (WPARAM)n, 0);
  }
  return 0;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST: {
      // The macros keep the sign, which matters on monitors left of or above the primary one.
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &p);
      RECT rc;
      GetClientRect(hwnd, &rc);
      // Reporting caption or corner lets the system do the dragging and sizing.
      if (p.x >= rc.right - 8 && p.y >= rc.bottom - 8) return HTBOTTOMRIGHT;
      return p.y < kCaption ? HTCAPTION : HTCLIENT;
    }
    case WM_TIMER: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      box_x += box_dx;
      // Turns round at the edges: at width 560, 504 + 60 is too far, so the step becomes -4 and
      // the box goes to 496.
      if (box_x < 0 || box_x + 60 > rc.right) box_dx = -box_dx, box_x += 2 * box_dx;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case kWorkerTick:
      ticks_from_worker = (LONG)wParam;
      InvalidateRect(hwnd, nullptr, FALSE);
      return ticks_from_worker;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH back = CreateSolidBrush(RGB(245, 245, 240)), bar = CreateSolidBrush(RGB(40, 90, 160)),
             box = CreateSolidBrush(RGB(220, 80, 40));
      FillRect(dc, &rc, back);
      RECT caption{0, 0, rc.right, kCaption};
      FillRect(dc, &caption, bar);
      // Centres the box below the caption: a height of 320 gives 146.
      int y = (rc.bottom + kCaption) / 2 - 30;
      RECT r{box_x, y, box_x + 60, y + 60};
      FillRect(dc, &r, box);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      WCHAR title[128];
      swprintf(title, 128, u"Windows layer demo   worker sends: %ld   %s", (long)ticks_from_worker,
               IsZoomed(hwnd) ? u"(maximised)" : u"");
      RECT tr{10, 0, rc.right, kCaption};
      DrawTextW(dc, title, -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
      DeleteObject(back);
      DeleteObject(bar);
      DeleteObject(box);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) PostMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_DESTROY:
      stop_worker = 1;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
  if (!Win32Initialize()) {
    fprintf(stderr, "win32_demo: no display\n");
    return 1;
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = u"Win32Demo";
  RegisterClassExW(&wc);
  HWND hwnd = CreateWindowExW(0, u"Win32Demo", u"Windows layer demo", WS_POPUP | WS_VISIBLE, 200, 150, 560, 320,
                              nullptr, nullptr, nullptr, nullptr);
  if (!hwnd) return 1;
  SetTimer(hwnd, 1, 16, nullptr);
  HANDLE worker = CreateThread(nullptr, 0, Worker, hwnd, 0, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  // The worker may be in its one-second sleep, so the wait allows two.
  WaitForSingleObject(worker, 2000);
  CloseHandle(worker);
  return (int)m.wParam;
}

// The Edit window class over a GtkEntry.
#include "user_internal.h"
namespace win32 {
LRESULT CALLBACK EditWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(hwnd, msg, wParam, lParam); }
bool CreateEditWidget(const std::shared_ptr<Wnd>&) { return false; }
}

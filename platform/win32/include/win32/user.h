// Windows, classes, message queues, input, focus, capture, cursors, timers,
// monitors and window placement of the Windows subset, over GTK 3 and X11.
#pragma once

#include "win32/base.h"

// ---- classes ------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc);
// Returns the new class atom, or 0 with the last error set. A missing name or procedure, an atom
// in place of the name, and negative extra byte counts are refused as invalid. A name already
// registered fails even when only its case differs.
ATOM RegisterClassExW(const WNDCLASSEXW* wc);
// Accepts a name or an atom, and the instance plays no part in the look-up. It fails for system
// classes, and for a class that still has windows, so destroy those first.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
// Success returns the class atom rather than TRUE, so test for nonzero. The class name written
// back is the caller's own pointer, not a copy, and the menu name is always null.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSEXW wc);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW wc);
// maxChars counts the terminator and the result does not: reading "Edit" with maxChars 3 stores
// "Ed" and returns 2.
int GetClassNameW(HWND hwnd, LPWSTR name, int maxChars);
DWORD GetClassLongW(HWND hwnd, int index);
DWORD SetClassLongW(HWND hwnd, int index, LONG value);
// A non-negative index is a byte offset into the class's extra bytes, and a whole LONG_PTR must
// fit there. 0 may be a stored value or a failure, and a failure sets the last error.
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
// Returns the previous value. The change is made in the class itself, so it reaches each window
// that shares the class, not just hwnd.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
// These are plain token replacements, so they also rename a member or variable spelled the same
// way in code that includes this header. Declaration and use must both see the macro, or the names
// will not match.
#define RegisterClass RegisterClassW
#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define GetClassInfoEx GetClassInfoExW
#define GetClassName GetClassNameW
#define SetClassLong SetClassLongW
#define GetClassLong GetClassLongW
#define SetClassLongPtr SetClassLongPtrW
#define GetClassLongPtr GetClassLongPtrW

// ---- windows --------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Supplies 0 as the extended style and passes the other eleven arguments on in order. A braced
// argument containing commas would be split by the preprocessor, so wrap it in parentheses.
#define CreateWindowW(cls, name, style, x, y, w, h, parent, menu, inst, param) \
  CreateWindowExW(0, cls, name, style, x, y, w, h, parent, menu, inst, param)
#define CreateWindowEx CreateWindowExW
// Expands in two steps: the name becomes CreateWindowW, which is then rescanned with its arguments
// and becomes CreateWindowExW(0, ...).
#define CreateWindow CreateWindowW
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW

LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
// Use the Ptr forms for procedures and other pointers: a LONG holds 32 bits and would cut a 64-bit
// pointer in half.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW

HWND SetParent(HWND hwnd, HWND parent);
HWND GetParent(HWND hwnd);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetDesktopWindow();
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
#define FindWindow FindWindowW
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// By the Win32 contract maxChars includes the terminator, so a buffer for the full text needs
// GetWindowTextLengthW plus one.
int GetWindowTextW(HWND hwnd, LPWSTR text, int maxChars);
int GetWindowTextLengthW(HWND hwnd);
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);
#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);

// ---- position, size, show state -----------------------------------------------

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// A RECT can be converted by passing it as two points with count 2, since its four fields are laid
// out as two x, y pairs.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp);
BOOL BringWindowToTop(HWND hwnd);
BOOL CloseWindow(HWND hwnd);  // minimises, as on Windows
// Works in place by the Win32 contract: rect goes in as the wanted client area and comes out as
// the window rectangle around it.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
HWND WindowFromPoint(POINT pt);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT winIni);
#define SystemParametersInfo SystemParametersInfoW

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
#define GetMonitorInfo GetMonitorInfoW

// ---- rectangles ----------------------------------------------------------------

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT r);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* r);
// Win32 rectangles exclude their right and bottom edges: 0,0,10,10 contains the point 9,9 but not
// 10,10.
BOOL PtInRect(const RECT* r, POINT pt);
BOOL OffsetRect(LPRECT r, int dx, int dy);
// By convention dx and dy apply to each side, so a width of 10 with dx 2 becomes 14; negative
// values shrink.
BOOL InflateRect(LPRECT r, int dx, int dy);
// By convention 0,0,10,10 and 5,5,20,20 intersect in 5,5,10,10, while UnionRect gives the
// enclosing 0,0,20,20.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);

// ---- messages and queues ----------------------------------------------------------

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002
// The procedure's answer comes back through result; the return value only tells whether the send
// completed, so check it before reading result.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            DWORD_PTR* result);
BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
// The Win32 contract gives 0 for WM_QUIT and -1 for an error, so a loop that only tests for
// nonzero keeps running on errors.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
void PostQuitMessage(int exitCode);
BOOL WaitMessage();
UINT RegisterWindowMessageW(LPCWSTR name);
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);
DWORD GetMessageTime();
DWORD GetMessagePos();
LONG GetMessageExtraInfo();
// Nonzero means the message has been handled, and the caller must then not translate or dispatch
// it again.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
// The QS values are bits to be combined into the wakeMask of MsgWaitForMultipleObjects.
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_ALLINPUT 0x04FF
// This is QS_ALLINPUT without QS_SENDMESSAGE: 0x04FF less 0x0040 is 0x04BF.
#define QS_ALLEVENTS 0x04BF
#define MWMO_INPUTAVAILABLE 0x0004
// Waits for the handles or for a message in the calling thread's queue
// (WAIT_OBJECT_0 + count); the GTK thread keeps running its main context.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define PeekMessage PeekMessageW
#define GetMessage GetMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define IsDialogMessage IsDialogMessageW

// ---- timers --------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// Pass the id given to SetTimer with the window, or, for a timer without a window, the id SetTimer
// returned.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- painting --------------------------------------------------------------------------

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
// Pair each BeginPaint with one call here, using the same window and PAINTSTRUCT.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

// ---- focus, activation, capture --------------------------------------------------------

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
void SwitchToThisWindow(HWND hwnd, BOOL altTab);
BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL FlashWindow(HWND hwnd, BOOL invert);

// ---- input ------------------------------------------------------------------------------

SHORT GetKeyState(int vk);
// In Win32 this reads the key's state at the moment of the call, while GetKeyState follows the
// messages the thread has taken from its queue. The top bit means down, so a held key gives a
// negative SHORT.
SHORT GetAsyncKeyState(int vk);
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme);
#define _TrackMouseEvent TrackMouseEvent
UINT GetDoubleClickTime();
UINT MapVirtualKeyW(UINT code, UINT mapType);
#define MapVirtualKey MapVirtualKeyW
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
BOOL DestroyCursor(HCURSOR cursor);
#define LoadCursor LoadCursorW
#define LoadIcon LoadIconW

// ---- scroll bar codes (WM_HSCROLL / WM_VSCROLL) ----------------------------------

#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
// Numbering restarts here: the four values above name a bar, while these are scroll requests.
// SB_VERT and SB_LINEDOWN are both 1, so only the parameter they are used in tells them apart.
#define SB_LINEUP 0
// The horizontal names share their values with the vertical ones, so one handler can serve both
// axes, but the two names cannot both be case labels in one switch.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// ---- message crackers ----------------------------------------------------------------

#define Edit_SetSel(hwnd, start, end) ((void)SendMessageW((hwnd), EM_SETSEL, (WPARAM)(start), (LPARAM)(end)))
#define Edit_GetTextLength(hwnd) ((int)SendMessageW((hwnd), WM_GETTEXTLENGTH, 0, 0))
#define Edit_LimitText(hwnd, n) ((void)SendMessageW((hwnd), EM_LIMITTEXT, (WPARAM)(n), 0))
#define Edit_SetReadOnly(hwnd, ro) ((BOOL)SendMessageW((hwnd), EM_SETREADONLY, (WPARAM)(ro), 0))
// wParam packs two words: 0x03000065 gives id 0x65 (101) here and notification code 0x0300 from
// GET_WM_COMMAND_CMD. lp is accepted but not used.
#define GET_WM_COMMAND_ID(wp, lp) LOWORD(wp)
#define GET_WM_COMMAND_CMD(wp, lp) HIWORD(wp)
#define GET_WM_COMMAND_HWND(wp, lp) ((HWND)(lp))

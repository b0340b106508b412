// The window messages the engine side, the favicon threads, the toolkit's
// menus and other processes send to the main window, and the heap buffers
// some of them carry.
//
// Ownership: a posted buffer belongs to the receiver once the post succeeds;
// the receiver frees it on every path (delete[] for text buffers, free() for
// the favicon address). When the post fails the sender frees it at once: the
// Post* helpers below do exactly that, so every sender goes through them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#define WM_BROWSER_TITLECHANGE (WM_USER + 1)     // posted: title buffer, browser id
#define WM_DOWNLOAD_CREATED (WM_USER + 3)        // posted: download id, 0
#define WM_DOWNLOAD_UPDATED (WM_USER + 4)        // posted: download id, 0
#define WM_COMPONENT_UPDATE (WM_USER + 5)        // other processes: event handle
#define WM_TABS_RELAYOUT (WM_USER + 6)           // posted: 0, 0
#define WM_BROWSER_ADDRESSCHANGE (WM_USER + 7)   // posted: address buffer, browser id
#define WM_SHOW_DEVTOOLS (WM_USER + 8)           // posted: 0, 0
#define WM_BROWSER_LOADSTART (WM_USER + 9)       // posted: 0 or control, browser id or 0
#define WM_BROWSER_LOADEND (WM_USER + 10)        // posted: as WM_BROWSER_LOADSTART
#define WM_BROWSER_CLOSED (WM_USER + 12)         // posted: 0, browser id
#define WM_PAGE_CLOSE (WM_USER + 13)             // sent: browser id, &handled flag
#define WM_BROWSER_FAVICON (WM_USER + 15)        // posted: favicon address (malloc), browser id
#define WM_ADD_FAVORITE (WM_USER + 16)           // posted: 0, 0
#define WM_BROWSER_CREATED (WM_USER + 101)       // posted: host window, browser id
#define WM_OPEN_IN_NEW_TAB (WM_USER + 102)       // posted: link buffer, 0
#define WM_FAVICON_READY (WM_USER + 103)         // posted: favicon completion record, 0
#define WM_FOCUS_ADDRESS (WM_USER + 104)         // other processes
#define WM_DOCK_DEVTOOLS (WM_USER + 106)         // other processes: window handle
#define WM_REMOVE_TAB (WM_USER + 110)            // other processes: browser id, &flag or 0
#define WM_CLOSE_REQUEST (WM_USER + 111)         // posted: 0, 0
#define WM_SHOWSTATE_CHANGED (WM_USER + 112)     // sent: 1 restored / 3 maximised, 0

// The popup menu's command message and record belong to the toolkit, which
// cannot include the browser's code; use its definitions when it has them.
#if __has_include("UIMenu.h")
#include "UIMenu.h"
#else
#define WM_MENU_COMMAND (WM_USER + 121)  // posted: MenuCommandRecord*, menu element
struct MenuCommandRecord {
  WCHAR name[256];
  WCHAR userData[1024];
  WCHAR text[1024];
  int32_t checked;
};
#endif

namespace browser {

// Text buffer bounds in UTF-16 code units, terminator included.
constexpr size_t kTitleBufferUnits = 4000;    // titles and addresses
constexpr size_t kLinkBufferUnits = 1024;     // context-menu links
constexpr size_t kFaviconBufferBytes = 256;   // favicon address, ANSI

// A zero-filled new[] array of `units` code units holding at most units-1 of
// `text`. Free with delete[].
WCHAR* MakeTextBuffer(const std::u16string& text, size_t units);
// A zero-filled malloc'ed block of 256 bytes holding the address in the ANSI
// code page, cut to 255 bytes. Free with free().
char* MakeFaviconBuffer(const std::u16string& url);

// Post a message whose wParam is a new[] text buffer; on failure the buffer
// is freed here. Returns whether the post succeeded.
bool PostTextBuffer(HWND window, UINT message, WCHAR* buffer, LPARAM lParam);
bool PostTitle(HWND window, const std::u16string& title, int browserId);
bool PostAddress(HWND window, const std::u16string& url, int browserId);
bool PostOpenInNewTab(HWND window, const std::u16string& link);
bool PostFavicon(HWND window, const std::u16string& url, int browserId);

// The favicon rule both browser clients share: the first address that holds
// "favicon" past its first character and ends in ".ico" (case-sensitive);
// -1 when none qualifies.
int PickFaviconUrl(const std::vector<std::u16string>& urls);
// Posts WM_BROWSER_FAVICON for the picked address; false when none.
bool PostFaviconFromList(HWND window, const std::vector<std::u16string>& urls, int browserId);

// Send a handled-flag message (WM_PAGE_CLOSE): the flag starts at 1, the
// receiver writes 0 when no tab shows the browser. Returns the flag.
int SendHandledFlagMessage(HWND window, UINT message, int browserId);

}  // namespace browser

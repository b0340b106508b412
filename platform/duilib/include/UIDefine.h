// Event numbers, state bits, flags and control class names of the toolkit.
#pragma once

#include <windows.h>

namespace DuiLib {

// Events a control receives (TEventUI::Type). Key events lie between
// UIEVENT__KEYBEGIN and UIEVENT__KEYEND, mouse events between
// UIEVENT__MOUSEBEGIN and UIEVENT__MOUSEEND.
enum {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,       // 2
  UIEVENT_KEYDOWN,         // 3
  UIEVENT_KEYUP,           // 4
  UIEVENT_CHAR,            // 5
  UIEVENT_SYSKEY,          // 6
  UIEVENT__KEYEND,         // 7
  UIEVENT__MOUSEBEGIN,     // 8
  UIEVENT_MOUSEMOVE,       // 9
  UIEVENT_MOUSELEAVE,      // 10
  UIEVENT_MOUSEENTER,      // 11
  UIEVENT_MOUSEHOVER,      // 12
  UIEVENT_BUTTONDOWN,      // 13
  UIEVENT_BUTTONUP,        // 14
  UIEVENT_RBUTTONDOWN,     // 15
  UIEVENT_DBLCLICK,        // 16
  UIEVENT_CONTEXTMENU,     // 17
  UIEVENT_SCROLLWHEEL,     // 18
  UIEVENT__MOUSEEND,       // 19
  UIEVENT_KILLFOCUS,       // 20
  UIEVENT_SETFOCUS,        // 21
  UIEVENT_WINDOWSIZE,      // 22
  UIEVENT_SETCURSOR,       // 23
  UIEVENT_TIMER,           // 24
  UIEVENT_NOTIFY,          // 25
  UIEVENT_COMMAND,         // 26
  UIEVENT__LAST,
};

// Control state bits (buttons, options, edits).
#define UISTATE_FOCUSED 0x00000001
#define UISTATE_SELECTED 0x00000002
#define UISTATE_DISABLED 0x00000004
#define UISTATE_HOT 0x00000008
#define UISTATE_PUSHED 0x00000010
#define UISTATE_READONLY 0x00000020
#define UISTATE_CAPTURED 0x00000040

// FindControl flags.
#define UIFIND_ALL 0x00000000
#define UIFIND_VISIBLE 0x00000001
#define UIFIND_ENABLED 0x00000002
#define UIFIND_HITTEST 0x00000004
#define UIFIND_TOP_FIRST 0x00000008
#define UIFIND_ME_FIRST 0x80000000

// GetControlFlags.
#define UIFLAG_TABSTOP 0x00000001
#define UIFLAG_SETCURSOR 0x00000002
#define UIFLAG_WANTRETURN 0x00000004

// Window styles the toolkit's windows commonly use.
#define UI_WNDSTYLE_CONTAINER (0)
#define UI_WNDSTYLE_FRAME (WS_VISIBLE | WS_OVERLAPPEDWINDOW)
#define UI_WNDSTYLE_CHILD (WS_VISIBLE | WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)
#define UI_WNDSTYLE_DIALOG (WS_VISIBLE | WS_POPUPWINDOW | WS_CAPTION | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)
#define UI_WNDSTYLE_EX_FRAME (WS_EX_WINDOWEDGE)
#define UI_WNDSTYLE_EX_DIALOG (WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME)
#define UI_CLASSSTYLE_CONTAINER (0)
#define UI_CLASSSTYLE_FRAME (CS_VREDRAW | CS_HREDRAW)
#define UI_CLASSSTYLE_CHILD (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS)
#define UI_CLASSSTYLE_DIALOG (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS)

// Reflected messages: a native child's notification sent back to it.
#define OCM__BASE (WM_USER + 0x1c00)
#define OCM_COMMAND (OCM__BASE + WM_COMMAND)
#define OCM_CTLCOLOREDIT (OCM__BASE + WM_CTLCOLOREDIT)

#ifndef SB_LINEUP
#define SB_LINEUP 0
#define SB_LINEDOWN 1
#endif

// Posted to a paint window: run queued asynchronous notifications and
// delete controls whose removal was deferred.
#define WM_DUI_ASYNC (WM_APP + 1)

// Interface names (GetInterface) and class names (GetClass).
#define DUI_CTR_CONTROL (u"Control")
#define DUI_CTR_CONTAINER (u"Container")
#define DUI_CTR_ICONTAINER (u"IContainer")
#define DUI_CTR_VERTICALLAYOUT (u"VerticalLayout")
#define DUI_CTR_HORIZONTALLAYOUT (u"HorizontalLayout")
#define DUI_CTR_TABLAYOUT (u"TabLayout")
#define DUI_CTR_LABEL (u"Label")
#define DUI_CTR_TEXT (u"Text")
#define DUI_CTR_BUTTON (u"Button")
#define DUI_CTR_OPTION (u"Option")
#define DUI_CTR_CHECKBOX (u"CheckBox")
#define DUI_CTR_PROGRESS (u"Progress")
#define DUI_CTR_GIFANIM (u"GifAnim")

}  // namespace DuiLib

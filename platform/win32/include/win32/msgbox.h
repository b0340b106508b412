// Message boxes: a modal GTK dialog with the Windows button sets
// (MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL, MB_RETRYCANCEL,
// MB_ABORTRETRYIGNORE) and icons, returning the id of the button pressed.
#pragma once

#include <functional>
#include <string>

#include "win32/base.h"

// Runs the thread's message loop until a button is pressed. Return answers
// the focused button, at first the default one (MB_DEFBUTTON1..3). Closing
// the dialog (Escape, the window's close) gives IDCANCEL where there is a
// Cancel button and IDOK for MB_OK; the other sets must be answered. Labels
// are in the user's language (GTK's translations for OK, Cancel, Yes, No;
// the layer's own for Abort, Retry, Ignore). 0 when no display is open.
// Called off the GTK thread, it shows the dialog on that thread and waits.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
#define MessageBox MessageBoxW

namespace win32 {
// When set, message boxes are answered by the hook and not shown (tests).
using MessageBoxHook = std::function<int(HWND owner, const std::u16string& text, const std::u16string& caption,
                                         UINT type)>;
void SetMessageBoxHook(MessageBoxHook hook);
}  // namespace win32

#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

// Keys pressed in a browser's view, before (OnPreKeyEvent) and after the
// page saw them. A key press gives KEYEVENT_RAWKEYDOWN, then KEYEVENT_CHAR
// when it types a character; a release gives KEYEVENT_KEYUP.
// windows_key_code holds the Windows virtual-key code; os_event points to
// the matching window message (WM_KEYDOWN, WM_CHAR, WM_KEYUP, ...).
class CefKeyboardHandler : public virtual CefBase {
 public:
  // True: the key is consumed before the page sees it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                             CefEventHandle os_event, bool* is_keyboard_shortcut) {
    return false;
  }
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                          CefEventHandle os_event) {
    return false;
  }
};

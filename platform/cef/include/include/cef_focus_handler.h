/*
 * Focus callbacks whose defaults do nothing, with OnSetFocus answering false, so a client
 * overrides just the ones it needs.
 */
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefFocusHandler : public virtual CefBase {
 public:
  typedef cef_focus_source_t FocusSource;
  virtual void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) {}
  virtual bool OnSetFocus(CefRefPtr<CefBrowser> browser, FocusSource source) { return false; }
  virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) {}
};

#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

// Position requests are refused unless a handler exists and allows them.
class CefGeolocationHandler : public virtual CefBase {
 public:
  virtual void OnCancelGeolocationPermission(CefRefPtr<CefBrowser> browser,
                                             const CefString& requesting_url, int request_id) {}
};

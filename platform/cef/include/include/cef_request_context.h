#pragma once

#include "include/cef_base.h"

// Browsers share one request context (the global one); a null context
// means the global one.
class CefRequestContext : public virtual CefBase {
 public:
  static CefRefPtr<CefRequestContext> GetGlobalContext();
  virtual bool IsSame(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsGlobal() = 0;
};

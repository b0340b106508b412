/*
 * Gives a client one optional hook for the failure of a page's process, with a termination status.
 */
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefRequestHandler : public virtual CefBase {
 public:
  typedef cef_termination_status_t TerminationStatus;
  // The page's web process ended unexpectedly.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {}
};

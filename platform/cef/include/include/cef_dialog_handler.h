/*
 * Interfaces for answering a page's file chooser: the handler receives the request together with a
 * callback, and that callback carries the chosen paths or a cancellation back.
 */
#pragma once

#include <vector>

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefFileDialogCallback : public virtual CefBase {
 public:
  virtual void Continue(const std::vector<CefString>& file_paths) = 0;
  virtual void Cancel() = 0;
};

// File choosers asked for by a page. Returning false keeps the engine's own.
class CefDialogHandler : public virtual CefBase {
 public:
  typedef cef_file_dialog_mode_t FileDialogMode;
  // An override that returns true takes over the request and answers it through callback, which is
  // reference counted and can be kept in a CefRefPtr.
  virtual bool OnFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode,
                            const CefString& title, const CefString& default_file_name,
                            const std::vector<CefString>& accept_types,
                            CefRefPtr<CefFileDialogCallback> callback) {
    return false;
  }
};

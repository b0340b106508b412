#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBase {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // A page asks for a new window (window.open, a link with a target).
  // Return true to cancel. Otherwise the popup is created with windowInfo,
  // client and settings, which may be changed here.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             const CefString& target_url, const CefString& target_frame_name,
                             WindowOpenDisposition target_disposition, bool user_gesture,
                             const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* no_javascript_access) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  virtual bool RunModal(CefRefPtr<CefBrowser> browser) { return false; }
  // Closing: true means the application destroys the window itself; the
  // browser goes on to OnBeforeClose either way.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  // The last call for this browser.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_download_item.h"

class CefBeforeDownloadCallback : public virtual CefBase {
 public:
  // download_path: the full file path (Windows or Linux form); empty keeps
  // the suggested name in the download folder. show_dialog asks the user
  // with a file chooser first.
  virtual void Continue(const CefString& download_path, bool show_dialog) = 0;
};

// Pause stops the transfer at once, keeping what has arrived; Resume
// continues it from there (the server is asked for the rest, or the whole
// file again when it cannot give a part); Cancel stops and removes the
// partial file. Each takes effect at once and is reported through
// OnDownloadUpdated.
class CefDownloadItemCallback : public virtual CefBase {
 public:
  virtual void Cancel() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

class CefDownloadHandler : public virtual CefBase {
 public:
  // Nothing is read until callback->Continue (now or later); until then the
  // download waits. Only http and https downloads are made.
  virtual void OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                CefRefPtr<CefDownloadItem> download_item,
                                const CefString& suggested_name,
                                CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
  // Progress, pause/resume, completion, cancellation.
  virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                 CefRefPtr<CefDownloadItem> download_item,
                                 CefRefPtr<CefDownloadItemCallback> callback) {}
};

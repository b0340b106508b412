// The web-process side: pages as CefBrowser, frames as CefFrame, script
// values over JavaScriptCore.
#pragma once

// The engine headers come first: they bring the Windows types, whose TRUE
// and FALSE GLib then leaves alone.
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"

#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <map>
#include <vector>

namespace cef_internal {

// Declares the web-process wrappers that show a WebKit page as a CefBrowser and its frames as
// CefFrame objects. The browser holds counted references to its frame wrappers in a map, and each
// wrapper points back at it with a plain pointer. Both classes signal the loss of the WebKit
// object through a null pointer, which IsValid and HasDocument report. The free functions at the
// end tie frames to script: one makes a context for a frame, and the other two must be called as a
// pair around calls into the application.
class RendererBrowser;

class RendererFrame : public CefFrame {
 public:
  RendererFrame(RendererBrowser* browser, WebKitFrame* frame);
  ~RendererFrame();
  WebKitFrame* frame() const { return frame_; }
  void Detach();

  // Script contexts made for this frame ask this in their own IsValid, so a null frame_
  // invalidates them as well.
  bool IsValid() override { return frame_ != nullptr; }
  void Undo() override { Exec("document.execCommand('undo')"); }
  void Redo() override { Exec("document.execCommand('redo')"); }
  void Cut() override { Exec("document.execCommand('cut')"); }
  void Copy() override { Exec("document.execCommand('copy')"); }
  void Paste() override { Exec("document.execCommand('paste')"); }
  void Delete() override { Exec("document.execCommand('delete')"); }
  void SelectAll() override { Exec("document.execCommand('selectAll')"); }
  void ViewSource() override {}
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override;
  bool IsFocused() override;
  CefString GetName() override;
  int64 GetIdentifier() override;
  CefRefPtr<CefFrame> GetParent() override;
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override;

 private:
  void Exec(const char* code);
  // Must stay a plain pointer: the browser's frames_ holds counted references to its frames, so a
  // counted one here would form a cycle that keeps both alive.
  RendererBrowser* browser_;
  WebKitFrame* frame_;
  IMPLEMENT_REFCOUNTING(RendererFrame);
};

class RendererBrowser : public CefBrowser {
 public:
  explicit RendererBrowser(WebKitWebPage* page);
  static CefRefPtr<RendererBrowser> FromPage(WebKitWebPage* page);
  CefRefPtr<RendererFrame> FrameFor(WebKitFrame* frame);
  WebKitWebPage* page() const { return page_; }
  void Detach();

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  // The history is not consulted, so true is no promise that there is an entry to go back to.
  bool CanGoBack() override { return true; }
  void GoBack() override;
  bool CanGoForward() override { return true; }
  void GoForward() override;
  bool IsLoading() override { return false; }
  void Reload() override;
  void ReloadIgnoreCache() override { Reload(); }
  void StopLoad() override;
  int GetIdentifier() override { return id_; }
  // Compares identifiers, not wrapper addresses; a null argument gives false.
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return page_ != nullptr; }
  CefRefPtr<CefFrame> GetMainFrame() override;
  CefRefPtr<CefFrame> GetFocusedFrame() override { return GetMainFrame(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override;
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

 private:
  void MainExec(const char* code);
  int id_;
  WebKitWebPage* page_;
  std::map<guint64, CefRefPtr<RendererFrame>> frames_;
  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

// The script context of a frame's document.
CefRefPtr<CefV8Context> MakeV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, JSCContext* js);
// Entered around the layer's calls into the application (OnContextCreated,
// handlers), so GetCurrentContext answers it.
void EnterContext(CefRefPtr<CefV8Context> context);
// Removes the latest entry. Leaving out this call would keep a finished context current for later
// value creation.
void ExitContext();

}  // namespace cef_internal

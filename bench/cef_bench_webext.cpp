// The bench's renderer half: one page function, as the browser installs.
#include "include/cef_app.h"
#include "include/cef_v8.h"
#include "include/cef_web_extension.h"

namespace {

// Does nothing but report the call as handled, leaving the return value and exception untouched.
class Nop : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    return true;
  }
  IMPLEMENT_REFCOUNTING(Nop);
};

class App : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  // Runs for each new script context. Every context has its own global object, so the function is
  // installed again each time, with its own handler.
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    context->GetGlobal()->SetValue("nop", CefV8Value::CreateFunction("nop", new Nop), V8_PROPERTY_ATTRIBUTE_NONE);
  }
  IMPLEMENT_REFCOUNTING(App);
};

}  // namespace

CefRefPtr<CefApp> CefCreateWebExtensionApp() { return new App; }

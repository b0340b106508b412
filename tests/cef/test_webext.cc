// The renderer half the engine tests load into WebKit's web processes.
#include "include/cef_app.h"
#include "include/cef_v8.h"
#include "include/cef_web_extension.h"

namespace {

// window.testSend(...): the arguments go to the browser process as a
// message of that name; window.testThrow(): throws; window.testEcho(x):
// answers x; window.close(): a message "closeCalled".
class TestHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    if (name == u"testThrow") {
      exception = u"thrown by the handler";
      return true;
    }
    if (name == u"testEcho") {
      retval = arguments.empty() ? CefV8Value::CreateUndefined() : arguments[0];
      return true;
    }
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name == u"close" ? u"closeCalled" : name);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (size_t i = 0; i < arguments.size(); ++i) {
      CefRefPtr<CefV8Value> v = arguments[i];
      int k = int(i);
      if (v->IsBool()) args->SetBool(k, v->GetBoolValue());
      else if (v->IsInt()) args->SetInt(k, v->GetIntValue());
      else if (v->IsDouble()) args->SetDouble(k, v->GetDoubleValue());
      else if (v->IsString()) args->SetString(k, v->GetStringValue());
      else args->SetNull(k);
    }
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    if (!context) return false;
    CefRefPtr<CefFrame> frame = context->GetFrame();
    // Where the call came from, for the tests of frames.
    args->SetString(int(arguments.size()), frame && frame->IsMain() ? u"main" : u"sub");
    context->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
    retval = CefV8Value::CreateBool(true);
    return true;
  }
  IMPLEMENT_REFCOUNTING(TestHandler);
};

class TestRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    CefRefPtr<CefV8Value> window = context->GetGlobal();
    CefRefPtr<TestHandler> handler = new TestHandler;
    for (const char16_t* name : {u"testSend", u"testThrow", u"testEcho", u"close"})
      window->SetValue(name, CefV8Value::CreateFunction(name, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> info = CefV8Value::CreateObject(nullptr);
    info->SetValue("answer", CefV8Value::CreateInt(42), V8_PROPERTY_ATTRIBUTE_READONLY);
    info->SetValue("name", CefV8Value::CreateString(u"测试"), V8_PROPERTY_ATTRIBUTE_NONE);
    window->SetValue("testInfo", info, V8_PROPERTY_ATTRIBUTE_NONE);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    if (source != PID_BROWSER || message->GetName() != u"ping") return false;
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(u"pong");
    reply->GetArgumentList()->SetString(0, message->GetArgumentList()->GetString(0));
    reply->GetArgumentList()->SetInt(1, browser->GetIdentifier());
    browser->SendProcessMessage(PID_BROWSER, reply);
    return true;
  }

  IMPLEMENT_REFCOUNTING(TestRendererApp);
};

}  // namespace

CefRefPtr<CefApp> CefCreateWebExtensionApp() { return new TestRendererApp; }

// The renderer half the engine tests load into WebKit's web processes.
#include <unistd.h>

#include <string>

#include "include/cef_app.h"
#include "include/cef_v8.h"
#include "include/cef_web_extension.h"

namespace {

// window.testSend(...): the arguments go to the browser process as a
// message of that name; window.testThrow(): throws; window.testEcho(x):
// answers x; window.close(): a message "closeCalled"; window.testPid(): a
// message "pid" with the web process's id.
class TestHandler : public CefV8Handler {
 public:
  // One handler object serves the six functions, so the branch is picked by the name a function
  // was created with. testSend and close have no branch of their own and fall through to the
  // forwarding code at the end.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    if (name == u"testThrow") {
      exception = u"thrown by the handler";
      // True says the call was handled; the failure itself travels in exception. Returning false
      // here would report the function as unhandled instead.
      return true;
    }
    if (name == u"testV8") return CheckValues(arguments, retval);
    if (name == u"testPid") {
      CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(u"pid");
      m->GetArgumentList()->SetInt(0, int(getpid()));
      CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, m);
      return true;
    }
    if (name == u"testEcho") {
      // The size is checked first, so a call without arguments answers undefined and arguments[0]
      // is not read from an empty list.
      retval = arguments.empty() ? CefV8Value::CreateUndefined() : arguments[0];
      return true;
    }
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name == u"close" ? u"closeCalled" : name);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    for (size_t i = 0; i < arguments.size(); ++i) {
      CefRefPtr<CefV8Value> v = arguments[i];
      int k = int(i);
      // The integer test stands before the double test, so that a value answering yes to both goes
      // out as an int. Kinds with no branch, such as objects, arrays and undefined, become null,
      // which keeps the later arguments at their own positions.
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
  // testV8(42, 2.5, 'x', [1, 2, 3], {a: 1}, function (v) { return v * 2; },
  //        null, undefined, -7): describes what it sees, one "name=value"
  // per check, in a message "v8"; answers a new array.
  bool CheckValues(const CefV8ValueList& a, CefRefPtr<CefV8Value>& retval) {
    CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(u"v8");
    CefRefPtr<CefListValue> out = m->GetArgumentList();
    int n = 0;
    // n is captured by reference and moves on with every put, so the order of the calls below
    // fixes the position of each entry in the message. A check added in the middle shifts the ones
    // after it.
    auto put = [&](const std::string& s) { out->SetString(n++, s); };
    auto b = [](bool v) { return std::string(v ? "1" : "0"); };
    put("count=" + std::to_string(a.size()));
    // Flags and value are joined without a separator: 42 seen as an int and not as a double reads
    // "int=1042".
    put("int=" + b(a[0]->IsInt()) + b(a[0]->IsDouble()) + std::to_string(a[0]->GetIntValue()));
    // Scaling by ten keeps one decimal inside an int, so 2.5 is written as 25 and not as the
    // "2.500000" that to_string gives for a double.
    put("double=" + b(a[1]->IsInt()) + b(a[1]->IsDouble()) + std::to_string(int(a[1]->GetDoubleValue() * 10)));
    put("string=" + b(a[2]->IsString()) + a[2]->GetStringValue().ToString());
    // For [1, 2, 3] this is the flag, the length 3 and the element at index 1, together
    // "array=132".
    put("array=" + b(a[3]->IsArray()) + std::to_string(a[3]->GetArrayLength()) +
        std::to_string(a[3]->GetValue(1)->GetIntValue()));
    std::vector<CefString> keys;
    a[4]->GetKeys(keys);
    // For {a: 1} the parts are object 1, array 0, one key, its name, its value 1, has a 1, has b
    // 0: "object=101a110".
    put("object=" + b(a[4]->IsObject()) + b(a[4]->IsArray()) + std::to_string(keys.size()) +
        (keys.empty() ? "" : keys[0].ToString()) + std::to_string(a[4]->GetValue("a")->GetIntValue()) +
        b(a[4]->HasValue("a")) + b(a[4]->HasValue("b")));
    CefV8ValueList args{CefV8Value::CreateInt(21)};
    // Calls back into the page's function from native code. Doubling 21 gives 42, so success reads
    // "function=142"; a null result is written as -1.
    CefRefPtr<CefV8Value> r = a[5]->ExecuteFunction(nullptr, args);
    put("function=" + b(a[5]->IsFunction()) + std::to_string(r ? r->GetIntValue() : -1));
    put("null=" + b(a[6]->IsNull()) + b(a[6]->IsUndefined()));
    put("undefined=" + b(a[7]->IsUndefined()) + b(a[7]->IsNull()));
    put("negative=" + b(a[8]->IsInt()) + b(a[8]->IsUInt()) + std::to_string(a[8]->GetIntValue()));
    put("same=" + b(a[4]->IsSame(a[4])) + b(a[4]->IsSame(a[3])));
    CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
    CefRefPtr<CefV8Value> value;
    CefRefPtr<CefV8Exception> exception;
    bool ok = context->Eval("1 + 2", value, exception);
    put("eval=" + b(ok) + std::to_string(value ? value->GetIntValue() : -1));
    // value and exception are reused from the call before. The "-" below stands for a failure that
    // left no exception object.
    ok = context->Eval("throw new Error('bad')", value, exception);
    put("evalerror=" + b(ok) + (exception ? exception->GetMessage().ToString() : std::string("-")));
    context->GetBrowser()->SendProcessMessage(PID_BROWSER, m);
    retval = CefV8Value::CreateArray(2);
    retval->SetValue(0, CefV8Value::CreateString(u"made"));
    retval->SetValue(1, CefV8Value::CreateDouble(0.5));
    return true;
  }

  IMPLEMENT_REFCOUNTING(TestHandler);
};

// One object plays both roles: the app hands itself out as the render process handler, so the
// callbacks below arrive on the same instance.
class TestRendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // Runs for each new script context, so a frame's window gets its own functions and testInfo. The
  // handler is new per context and shared by the six functions, which works because Execute tells
  // them apart by name.
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    CefRefPtr<CefV8Value> window = context->GetGlobal();
    CefRefPtr<TestHandler> handler = new TestHandler;
    for (const char16_t* name : {u"testSend", u"testThrow", u"testEcho", u"testV8", u"testPid", u"close"})
      window->SetValue(name, CefV8Value::CreateFunction(name, handler.get()), V8_PROPERTY_ATTRIBUTE_NONE);
    CefRefPtr<CefV8Value> info = CefV8Value::CreateObject(nullptr);
    // answer is set read-only while name carries no attribute, so the object holds one property of
    // either kind.
    info->SetValue("answer", CefV8Value::CreateInt(42), V8_PROPERTY_ATTRIBUTE_READONLY);
    info->SetValue("name", CefV8Value::CreateString(u"测试"), V8_PROPERTY_ATTRIBUTE_NONE);
    window->SetValue("testInfo", info, V8_PROPERTY_ATTRIBUTE_NONE);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // False leaves a message unhandled, both for other names and for other senders. The pong
    // carries the ping's text at index 0 and the browser's identifier at index 1.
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

// Stands outside the unnamed namespace, since a function inside it could not be linked from other
// code. The returned CefRefPtr takes the first reference to the new object.
CefRefPtr<CefApp> CefCreateWebExtensionApp() { return new TestRendererApp; }

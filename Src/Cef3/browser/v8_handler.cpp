/*
 * Carries page calls from script to the browser process. OnContextCreated installs the functions
 * on the new context's global object. When script calls one, the handler's Execute packs the name
 * and arguments into a process message, and SendToBrowser sends it through the browser of the
 * context current at that moment. The traffic is one way: Execute leaves its return value and
 * exception arguments untouched.
 */
#include "Cef3/browser/v8_handler.h"

#include "Cef3/browser/client_app.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"

// Each entry is both the property name on window and the name of the message sent, so renaming one
// also affects the code that compares message names, such as the test for "close" in
// ClientHandlerCommon.
const char* const JsFunctionNames[15] = {
    "PlayRecord", "PauseRecord", "StopRecord",   "PlayWord",   "StopWord",
    "PauseWord",  "ReturnChoose", "closeme",     "close",      "refreshopener",
    "showDevTools", "showWindow", "closeToMin",  "setCloseTabItemAsk", "setProhibitClose",
};

namespace {

// Sends through the browser of the current context; a call whose frame or
// browser is gone is dropped.
void SendToBrowser(CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context || !context->IsValid()) return;
  CefRefPtr<CefFrame> frame = context->GetFrame();
  if (!frame || !frame->IsValid()) return;
  CefRefPtr<CefBrowser> browser = context->GetBrowser();
  if (!browser) return;
  browser->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace

bool V8Handler::Execute(const CefString& name, CefRefPtr<CefV8Value> /*object*/,
                        const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& /*retval*/,
                        CefString& /*exception*/) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetSize(arguments.size());
  // Booleans and integers keep their type and anything else goes through GetStringValue: a call
  // with (true, 3, "a") gives a bool at index 0, an int at 1 and a string at 2.
  for (int i = 0; i < static_cast<int>(arguments.size()); ++i) {
    const CefRefPtr<CefV8Value>& value = arguments[i];
    if (!value) {
      // The empty string fills the slot, so later arguments keep their own index.
      args->SetString(i, CefString());
    } else if (value->IsBool()) {
      args->SetBool(i, value->GetBoolValue());
    } else if (value->IsInt()) {
      args->SetInt(i, value->GetIntValue());
    } else {
      args->SetString(i, value->GetStringValue());
    }
  }
  SendToBrowser(message);
  return true;
}

// Unlike V8Handler, this sends only the first argument, as a string whatever its type, and
// CloseWindow goes out with none. Another name sends nothing but is still reported as handled.
bool V8HandlerSetting::Execute(const CefString& name, CefRefPtr<CefV8Value> /*object*/,
                               const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& /*retval*/,
                               CefString& /*exception*/) {
  if (name == "setCloseTabItemAsk") {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    args->SetSize(arguments.size());
    if (!arguments.empty())
      args->SetString(0, arguments[0] ? arguments[0]->GetStringValue() : CefString());
    SendToBrowser(message);
  } else if (name == "CloseWindow") {
    SendToBrowser(CefProcessMessage::Create(name));
  }
  return true;
}

void InstallPageApi(CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Value> window = context->GetGlobal();
  if (!window) return;

  CefRefPtr<CefV8Handler> handler = new V8Handler();
  // One handler can serve the whole list because Execute receives the name given to
  // CreateFunction.
  for (const char* name : JsFunctionNames)
    window->SetValue(name, CefV8Value::CreateFunction(name, handler), V8_PROPERTY_ATTRIBUTE_NONE);

  CefRefPtr<CefV8Value> setting = CefV8Value::CreateObject(nullptr);
  CefRefPtr<CefV8Handler> setting_handler = new V8HandlerSetting();
  setting->SetValue("setCloseTabItemAsk", CefV8Value::CreateFunction("setCloseTabItemAsk", setting_handler),
                    V8_PROPERTY_ATTRIBUTE_NONE);
  setting->SetValue("CloseWindow", CefV8Value::CreateFunction("CloseWindow", setting_handler),
                    V8_PROPERTY_ATTRIBUTE_NONE);
  window->SetValue("Setting", setting, V8_PROPERTY_ATTRIBUTE_NONE);
}

void ClientAppRender::OnContextCreated(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                       CefRefPtr<CefV8Context> context) {
  if (context) InstallPageApi(context);
}

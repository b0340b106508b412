// The page API on `window`: each call becomes one process message to the
// browser process, named after the function, its arguments as a list.
#pragma once

#include "include/cef_v8.h"

// The fifteen window functions, in installation order.
extern const char* const JsFunctionNames[15];

// Shared by the window functions of one script context.
class V8Handler : public CefV8Handler {
 public:
  V8Handler() {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(V8Handler);
};

// Shared by the two functions of `window.Setting`.
class V8HandlerSetting : public CefV8Handler {
 public:
  V8HandlerSetting() {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(V8HandlerSetting);
};

// Installs the API on the context's global object.
void InstallPageApi(CefRefPtr<CefV8Context> context);

// The renderer half is linked into the executable for the renderer role, but
// no script runs in this process (pages run in WebKit's web processes), so it
// never gets a script context here. These answers hold until the engine
// layer's browser library defines the same calls; its definitions win.
#include "include/cef_v8.h"

__attribute__((weak)) CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() { return nullptr; }

__attribute__((weak)) CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString&, CefRefPtr<CefV8Handler>) {
  return nullptr;
}

__attribute__((weak)) CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor>) { return nullptr; }

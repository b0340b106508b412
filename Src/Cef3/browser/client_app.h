// The engine's application objects, one per process role.
#pragma once

#include "include/cef_app.h"

// Application object of processes that are neither the browser nor a
// renderer; keeps the engine's default for every callback.
class ClientApp : public CefApp {
 public:
  ClientApp() {}

 private:
  IMPLEMENT_REFCOUNTING(ClientApp);
};

// Application object of the browser process.
class ClientAppBrowser : public ClientApp, public CefBrowserProcessHandler {
 public:
  ClientAppBrowser() {}

  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // The executable's folder the plug-in switches are built from; tests set it.
  static void SetExeDirectoryForTesting(const CefString& dir);

 private:
  IMPLEMENT_REFCOUNTING(ClientAppBrowser);
};

// Application object of renderer processes (and of the web-process module):
// installs the page API in every new script context.
class ClientAppRender : public ClientApp, public CefRenderProcessHandler {
 public:
  ClientAppRender() {}

  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;

 private:
  IMPLEMENT_REFCOUNTING(ClientAppRender);
};

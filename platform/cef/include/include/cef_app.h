// The application object and the engine's start and end.
#pragma once

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"

#include "include/cef_scheme.h"
#include "include/cef_resource_bundle_handler.h"

class CefApp : public virtual CefBase {
 public:
  // Before the switches are read; process_type is empty in the browser
  // process.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Picks the process role from the "type" switch of the process's command
// line: -1 in the browser process (no "type"), otherwise the sub-process's
// exit code. Pages run in WebKit's own web processes, so a sub-process role
// started by hand returns at once (0 for a known type, 1 otherwise).
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Starts the engine on the calling thread, which becomes TID_UI. The
// command line is the process's own, then what the application adds in
// OnBeforeCommandLineProcessing. Recognised switches: "no-proxy-server",
// "disable-gpu", "renderer-process-limit"; plug-in switches are recorded.
// Page processes are sandboxed only when windows_sandbox_info is given and
// settings.no_sandbox is not set.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info);
// Closes every remaining browser at once, stops the worker threads.
void CefShutdown();

// One pass of the GLib main context without blocking.
void CefDoMessageLoopWork();
// Runs the main loop until CefQuitMessageLoop.
void CefRunMessageLoop();
void CefQuitMessageLoop();
void CefSetOSModalLoop(bool osModalLoop);
void CefEnableHighDPISupport();

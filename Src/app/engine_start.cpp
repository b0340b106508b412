// Engine start-up for builds whose engine library has no script values in
// the browser process. WebKitGTK runs the renderer half in its own web
// process (through the web-process module), so this executable is never
// started as a renderer; a "renderer" start gets the plain application
// object and ends with the engine's sub-process result like any child.
#include <cstdlib>

#include "Cef3/browser/cef_main_init.h"
#include "Cef3/browser/client_app.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"

namespace {
std::atomic<bool> g_engine_running{false};
}  // namespace

ProcessType GetProcessTypeFromCommandLine(const CefString& text) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(text);
  if (!command_line->HasSwitch("type")) return PROCESS_TYPE_BROWSER;
  if (command_line->GetSwitchValue("type") == "renderer") return PROCESS_TYPE_RENDERER;
  return PROCESS_TYPE_OTHER;
}

ProcessType GetProcessType() { return GetProcessTypeFromCommandLine(GetCommandLineW()); }

CefRefPtr<CefApp> CreateAppForProcessType(ProcessType type) {
  if (type == PROCESS_TYPE_BROWSER) return new ClientAppBrowser();
  return new ClientApp();
}

CefMainInit::CefMainInit(HINSTANCE instance, bool* initialized) {
  if (initialized) *initialized = false;
  CefMainArgs main_args(instance);
  CefRefPtr<CefApp> app = CreateAppForProcessType(GetProcessType());
  int exit_code = CefExecuteProcess(main_args, app, nullptr);
  if (exit_code >= 0) exit(exit_code);

  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  CefString(&settings.locale) = "zh-CN";
  CefString(&settings.accept_language_list) = "zh-CN";
  bool ok = CefInitialize(main_args, settings, app, nullptr);
  g_engine_running = ok;
  if (initialized) *initialized = ok;
}

CefMainInit::~CefMainInit() { Shutdown(); }

void CefMainInit::Shutdown() {
  if (g_engine_running.exchange(false)) CefShutdown();
}

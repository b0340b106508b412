/*
 * Works out the process role from the command line, builds the matching application object and
 * hands it to CefExecuteProcess. Only the browser process gets past that call and on to
 * CefInitialize. The outcome is kept in g_engine_running, which Shutdown consumes, so an explicit
 * Shutdown and the destructor can both run.
 */
#include "Cef3/browser/cef_main_init.h"

#include <cstdlib>

#include "Cef3/browser/client_app.h"
#include "include/cef_app.h"
#include "include/cef_command_line.h"

namespace {
// Set once the engine is initialised, cleared by the one shut-down.
std::atomic<bool> g_engine_running{false};
}  // namespace

ProcessType GetProcessTypeFromCommandLine(const CefString& text) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(text);
  // The engine starts its child processes with a type switch, so a missing one marks the browser
  // process; --type=gpu-process, for instance, gives PROCESS_TYPE_OTHER.
  if (!command_line->HasSwitch("type")) return PROCESS_TYPE_BROWSER;
  if (command_line->GetSwitchValue("type") == "renderer") return PROCESS_TYPE_RENDERER;
  return PROCESS_TYPE_OTHER;
}

ProcessType GetProcessType() { return GetProcessTypeFromCommandLine(GetCommandLineW()); }

CefRefPtr<CefApp> CreateAppForProcessType(ProcessType type) {
  switch (type) {
    case PROCESS_TYPE_BROWSER:
      return new ClientAppBrowser();
    case PROCESS_TYPE_RENDERER:
      return new ClientAppRender();
    default:
      return new ClientApp();
  }
}

CefMainInit::CefMainInit(HINSTANCE instance, bool* initialized) {
  if (initialized) *initialized = false;
  CefMainArgs main_args(instance);

  CefRefPtr<CefApp> app = CreateAppForProcessType(GetProcessType());

  int exit_code = CefExecuteProcess(main_args, app, nullptr);
  // CefExecuteProcess returns -1 in the browser process, which then goes on to start the engine.
  if (exit_code >= 0) exit(exit_code);  // a child process that has finished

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
  // exchange hands true to a single caller, even when two threads arrive together.
  if (g_engine_running.exchange(false)) CefShutdown();
}

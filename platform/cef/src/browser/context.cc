// Engine start and end: CefExecuteProcess, CefInitialize, CefShutdown.
#include "browser_impl.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdlib>

#include "common/threads.h"
#include "include/cef_app.h"
#include "include/cef_cookie.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "layer_text.h"
#include "win32/gtk_bridge.h"

namespace cef_internal {

void SetMinLogLevel(int severity);

namespace {

EngineState* g_engine = nullptr;
GMainLoop* g_run_loop = nullptr;

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string path(buf);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

void OnInitializeWebExtensions(WebKitWebContext* context, gpointer) {
  EngineState& e = Engine();
  webkit_web_context_set_web_extensions_directory(context, e.web_extension_dir.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(i)", int(cef_get_min_log_level())));
}

}  // namespace

EngineState& Engine() { return *g_engine; }
bool EngineRunning() { return g_engine != nullptr; }

}  // namespace cef_internal

using namespace cef_internal;

int CefExecuteProcess(const CefMainArgs&, CefRefPtr<CefApp> application, void*) {
  CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
  if (!global->HasSwitch("type")) return -1;
  // Pages run in WebKit's own web processes; a role started by hand has
  // nothing to do.
  CefString type = global->GetSwitchValue("type");
  if (application) application->OnBeforeCommandLineProcessing(type, global->Copy());
  static const char16_t* known[] = {u"renderer", u"gpu-process", u"utility", u"zygote",
                                    u"plugin", u"ppapi", u"ppapi-broker"};
  for (const char16_t* k : known)
    if (type == k) return 0;
  return 1;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info) {
  if (g_engine) return false;
  // GTK and the Windows layer run on this thread from now on.
  if (!Win32Initialize()) {
    LOG(ERROR) << "CefInitialize: no display";
    return false;
  }
  if (settings.log_severity != LOGSEVERITY_DEFAULT) SetMinLogLevel(settings.log_severity);

  g_engine = new EngineState;
  EngineState& e = *g_engine;
  e.app = application;

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine()->Copy();
  if (settings.command_line_args_disabled) {
    CefString program = command_line->GetProgram();
    command_line->Reset();
    command_line->SetProgram(program);
  }
  if (application) application->OnBeforeCommandLineProcessing(CefString(), command_line);
  e.command_line = command_line;

  // The environment is set before any thread of ours runs.
  e.disable_gpu = command_line->HasSwitch("disable-gpu");
  // No GPU: the web processes render GL in software. (WebKit's own "never
  // accelerate" leaves a view in a native child window blank, so it is kept
  // for windowless views only.)
  if (e.disable_gpu) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);

  StartMainThread(TID_UI);
  StartWorkerThreads();

  std::string dir = CefString(&settings.web_extension_dir).ToString();
  e.web_extension_dir =
      dir.empty() ? ExecutableFolder() + "/webext" : FromBrowserPath(CefString(&settings.web_extension_dir).str());

  std::string cache = CefString(&settings.cache_path).ToString();
  if (cache.empty()) {
    e.data_manager = webkit_website_data_manager_new_ephemeral();
  } else {
    std::string base = FromBrowserPath(CefString(&settings.cache_path).str());
    e.data_manager = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                     "base-cache-directory", base.c_str(), nullptr);
  }
  e.context = webkit_web_context_new_with_website_data_manager(e.data_manager);
  g_signal_connect(e.context, "initialize-web-extensions", G_CALLBACK(OnInitializeWebExtensions), nullptr);
  // As with the engine on Windows, no sandbox information (or no_sandbox)
  // means no sandbox for the page processes.
  if (windows_sandbox_info && !settings.no_sandbox) webkit_web_context_set_sandbox_enabled(e.context, TRUE);

  if (command_line->HasSwitch("no-proxy-server")) {
    webkit_website_data_manager_set_network_proxy_settings(e.data_manager, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
                                                           nullptr);
  }

  // Browsers share web processes as related views (see BrowserImpl), since
  // this WebKit's own call for a limit does nothing.
  if (command_line->HasSwitch("renderer-process-limit"))
    e.renderer_process_limit = atoi(command_line->GetSwitchValue("renderer-process-limit").ToString().c_str());
  for (const char* plugin : {"register-pepper-plugins", "ppapi-flash-path", "enable-system-flash",
                             "ppapi-flash-version", "load-plugin"}) {
    if (command_line->HasSwitch(plugin))
      e.plugin_switches.push_back(std::string(plugin) + "=" + command_line->GetSwitchValue(plugin).ToString());
  }

  SetLayerLocale(CefString(&settings.locale).ToString());
  std::string languages = CefString(&settings.accept_language_list).ToString();
  if (languages.empty()) languages = CefString(&settings.locale).ToString();
  if (!languages.empty()) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= languages.size()) {
      size_t comma = languages.find(',', start);
      if (comma == std::string::npos) comma = languages.size();
      std::string lang = languages.substr(start, comma - start);
      if (!lang.empty()) parts.push_back(lang);
      start = comma + 1;
    }
    std::vector<const char*> list;
    for (auto& p : parts) list.push_back(p.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(e.context, list.data());
  }
  e.user_agent = CefString(&settings.user_agent).ToString();

  InitDownloads(e.context);
  // The cookie manager exists from the start, so cookies set before the
  // first browser reach its first request.
  CefCookieManager::GetGlobalManager(nullptr);
  // The network process starts with the engine (a question it answers makes
  // WebKit launch it), so the first cookie and request find it running.
  webkit_cookie_manager_get_accept_policy(
      webkit_website_data_manager_get_cookie_manager(e.data_manager), nullptr,
      [](GObject* manager, GAsyncResult* result, gpointer) {
        webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
      },
      nullptr);

  if (application) {
    CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler();
    if (handler) CefPostTask(TID_UI, base::Bind(&CefBrowserProcessHandler::OnContextInitialized, handler));
  }
  return true;
}

void CefShutdown() {
  if (!g_engine) return;
  for (auto& browser : BrowserImpl::All()) browser->DestroyNow();
  // Let pending work (tasks, closes) finish.
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  StopWorkerThreads();
  ShutdownDownloads();
  for (int i = 0; i < 100 && g_main_context_pending(nullptr); ++i) g_main_context_iteration(nullptr, FALSE);
  StopMainThread();
  EngineState* e = g_engine;
  g_engine = nullptr;
  g_clear_object(&e->context);
  g_clear_object(&e->data_manager);
  delete e;
}

void CefDoMessageLoopWork() { g_main_context_iteration(nullptr, FALSE); }

void CefRunMessageLoop() {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GMainLoop* outer = g_run_loop;
  g_run_loop = loop;
  g_main_loop_run(loop);
  g_run_loop = outer;
  g_main_loop_unref(loop);
}

void CefQuitMessageLoop() {
  if (g_run_loop) g_main_loop_quit(g_run_loop);
}

void CefSetOSModalLoop(bool) {}
void CefEnableHighDPISupport() {}

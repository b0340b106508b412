/*
 * Adds switches to the browser process's command line before the engine acts on it: two plug-in
 * paths built from the executable's folder, and a set of fixed switches. The folder comes from
 * browser::ExeDirectory unless SetExeDirectoryForTesting has replaced it; both sides go through
 * g_exe_dir_lock.
 */
#include "Cef3/browser/client_app.h"

#include <mutex>

#include "include/cef_command_line.h"
#include "Cef3/browser/exe_directory.h"

namespace {
std::mutex g_exe_dir_lock;
// Kept apart from the string, so that an empty override still counts as set.
bool g_exe_dir_set = false;
CefString g_exe_dir;

CefString ExeDirectory() {
  std::lock_guard<std::mutex> guard(g_exe_dir_lock);
  if (g_exe_dir_set) return g_exe_dir;
  return browser::ExeDirectory();
}
}  // namespace

void ClientAppBrowser::SetExeDirectoryForTesting(const CefString& dir) {
  std::lock_guard<std::mutex> guard(g_exe_dir_lock);
  g_exe_dir = dir;
  g_exe_dir_set = true;
}

void ClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                                     CefRefPtr<CefCommandLine> command_line) {
  std::u16string dir = ExeDirectory().ToString16();
  // The value pairs a library path with the MIME type it serves, separated by a semicolon.
  command_line->AppendSwitchWithValue(
      "--register-pepper-plugins",
      dir + u"\\components\\DIReviviRedoda\\DIReviviRedoda_32.dll;application/qv-plugin");
  command_line->AppendSwitchWithValue("ppapi-flash-path", dir + u"\\components\\ppflash\\pepflashplayer.dll");
  command_line->AppendSwitch("no-proxy-server");
  command_line->AppendSwitch("--disable-gpu");
  command_line->AppendSwitchWithValue("--renderer-process-limit", "2");
  command_line->AppendSwitch("--enable-system-flash");
  command_line->AppendSwitch("--test-type");
}

/*
 * Runs a process of the browser from entry to exit: crash handler, arguments, engine, settings and
 * stores, skin, COM and main window, then the message loop. A child process gets no further than
 * the engine object, whose constructor exits with the child's result. After the loop the engine is
 * shut down first, then the stores are written and emptied, so the order of the tail matters as
 * much as that of the start.
 */
#include "app/browser_main.h"

#include <unistd.h>

#include <string>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/cef_main_init.h"
#include "Cef3/browser/main_message_loop.h"
#include "UIlib.h"
#include "app/command_line.h"
#include "crash/exception_handler.h"
#include "frame/main_frame.h"
#include "include/cef_app.h"
#include "store/app_settings.h"
#include "store/domain_icons.h"
#include "store/favorites.h"
#include "util/startup_trace.h"
#include "util/win_util.h"

#ifdef BROWSER_HAVE_DOWNLOADS
#include "download/download_manager.h"
#endif


using namespace DuiLib;

CStringW DefaultStartUrl() { return StartPageUrl(GetExeDirectory()); }

bool DumpCallback(const WCHAR* dumpPath, const WCHAR* minidumpId, void*, EXCEPTION_POINTERS*, MDRawAssertionInfo*,
                  bool succeeded) {
  std::string folder = CStringW(dumpPath).ToUtf8();
  std::string id = CStringW(minidumpId).ToUtf8();
  // A plain write: the crashed thread may hold the stdio lock.
  std::string line = "dump path: " + folder + "\\" + id + ".dmp\n";
  // write may take only part of the line, so the loop goes on from what is done; an error or a
  // zero return ends it and the rest is given up.
  for (size_t done = 0; done < line.size();) {
    ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  return succeeded;
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
  StartupMark("entry");
  google_breakpad::ExceptionHandler crashHandler(u".", nullptr, DumpCallback, nullptr,
                                                 google_breakpad::ExceptionHandler::HANDLER_ALL);
  StartupMark("crash handler");

  StartUrl = DefaultStartUrl();
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv) {
    ReadLaunchArguments(argc, const_cast<const LPCWSTR*>(argv));
    LocalFree(argv);
  }
  StartupMark("command line");

  bool initialized = false;
  CefRefPtr<CefMainInit> engine = new CefMainInit(instance, &initialized);
  if (!initialized) return -1;
  StartupMark("engine");

  g_AppSettings.LoadSettings();
  g_AppSettings.SaveSettings();
  StartupMark("settings");
  LoadFavorites();
  LoadDomainIcons();
  StartupMark("stores");

  CPaintManagerUI::SetInstance(instance);
  CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + u"Skin\\");
  CPaintManagerUI::SetResourceZip(g_AppSettings.GetSkin(), false);
  StartupMark("skin resources");

  if (FAILED(CoInitialize(nullptr))) {
    engine = nullptr;  // shuts the engine down
    return 0;
  }


  StartupMark("COM");
#ifdef BROWSER_HAVE_DOWNLOADS
  CreateDownloadManager();
#endif
  StartupMark("download manager");

  CWndMainFrame* frame = new CWndMainFrame();
  frame->Create(nullptr, g_AppSettings.Caption, WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 1024, 768, nullptr);
  StartupMark("main window created");
  frame->CenterWindow();
  frame->ShowWindow(true, true);
  // The saved rectangle replaces the provisional centred one of 1024 x 768. It is set before the
  // show command so that a maximised window has it to return to.
  MoveWindow(*frame, g_AppSettings.Left, g_AppSettings.Top, g_AppSettings.Width, g_AppSettings.Height, TRUE);
  if (showCommand == SW_SHOWMAXIMIZED)
    ::SendMessageW(MainWindowHandle, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  else
    ::ShowWindow(*frame, showCommand);

  StartupMark("main window placed");
  {
    CMainMessageLoopWin loop;
    loop.Run();
  }

  Sleep(500);
  // The release of engine below calls Shutdown again from its destructor; the running flag,
  // cleared here, makes that second call do nothing.
  CefMainInit::Shutdown();
  CoUninitialize();

  g_AppSettings.SaveSettings();
  SaveFavorites();
  SaveDomainIcons();
  // Only after the saves: lists cleared first would be stored empty.
  g_FavoriteList.Clear();
  g_DomainIconList.Clear();

  engine = nullptr;
  return 0;
}

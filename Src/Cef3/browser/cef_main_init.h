// Engine start-up in every process: picks the application object for the
// process role, lets a child process run to its end, and initialises the
// engine in the browser process.
#pragma once

#include <windows.h>

#include <atomic>

#include "include/cef_base.h"

enum ProcessType {
  PROCESS_TYPE_BROWSER = 0,
  PROCESS_TYPE_RENDERER = 1,
  PROCESS_TYPE_OTHER = 3,
};

// The role of this process, from the "type" switch of its command line.
ProcessType GetProcessType();
// The same for a given command line (tests).
ProcessType GetProcessTypeFromCommandLine(const CefString& command_line);

class CefApp;
// The application object of a role: ClientAppBrowser, ClientAppRender or a
// plain ClientApp.
CefRefPtr<CefApp> CreateAppForProcessType(ProcessType type);

class CefMainInit : public CefBase {
 public:
  // A child process ends inside the constructor with the engine's exit code.
  // In the browser process `initialized` tells whether the engine started.
  CefMainInit(HINSTANCE instance, bool* initialized);
  virtual ~CefMainInit();

  void AddRef() const override { ref_count_.fetch_add(1); }
  bool Release() const override {
    if (ref_count_.fetch_sub(1) == 1) {
      delete this;
      return true;
    }
    return false;
  }
  bool HasOneRef() const override { return ref_count_.load() == 1; }

  // Shuts the engine down once; later calls and a failed start do nothing.
  static void Shutdown();

 private:
  mutable std::atomic<int> ref_count_{0};
};

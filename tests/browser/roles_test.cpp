// Process roles, the application object per role and the browser's switches.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Cef3/browser/cef_main_init.h"
#include "Cef3/browser/client_app.h"
#include "include/cef_command_line.h"

// Every call the browser's code makes to the engine's shut-down.
int g_shutdowns = 0;
extern "C" void __real__Z11CefShutdownv();
extern "C" void __wrap__Z11CefShutdownv() {
  ++g_shutdowns;
  __real__Z11CefShutdownv();
}

namespace {

TEST(ProcessRoles, TypeSwitchSelectsTheRoleAndItsApplicationObject) {
  struct Case {
    const char16_t* command_line;
    ProcessType role;
  } cases[] = {
      {u"browser.exe http://127.0.0.1/", PROCESS_TYPE_BROWSER},
      {u"browser.exe", PROCESS_TYPE_BROWSER},
      {u"browser.exe --type=renderer", PROCESS_TYPE_RENDERER},
      {u"browser.exe --lang=zh-CN --type=renderer --channel=1", PROCESS_TYPE_RENDERER},
      {u"browser.exe --type=gpu-process", PROCESS_TYPE_OTHER},
      {u"browser.exe --type=ppapi", PROCESS_TYPE_OTHER},
      {u"browser.exe --type=Renderer", PROCESS_TYPE_OTHER},  // exact value only
      {u"browser.exe --type=", PROCESS_TYPE_OTHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CefString(c.command_line).ToString());
    ProcessType role = GetProcessTypeFromCommandLine(c.command_line);
    EXPECT_EQ(role, c.role);
    CefRefPtr<CefApp> app = CreateAppForProcessType(role);
    ClientApp* base = dynamic_cast<ClientApp*>(app.get());
    ASSERT_NE(base, nullptr);
    bool is_browser = dynamic_cast<ClientAppBrowser*>(app.get()) != nullptr;
    bool is_render = dynamic_cast<ClientAppRender*>(app.get()) != nullptr;
    EXPECT_EQ(is_browser, role == PROCESS_TYPE_BROWSER);
    EXPECT_EQ(is_render, role == PROCESS_TYPE_RENDERER);
    EXPECT_EQ(app->GetBrowserProcessHandler() != nullptr, is_browser);
    EXPECT_EQ(app->GetRenderProcessHandler() != nullptr, is_render);
  }
  // This test process itself has no "type" switch.
  EXPECT_EQ(GetProcessType(), PROCESS_TYPE_BROWSER);
}

TEST(ProcessRoles, BrowserAddsTheSevenSwitchesInOrder) {
  ClientAppBrowser::SetExeDirectoryForTesting(u"C:\\Program Files\\Browser");
  CefRefPtr<ClientAppBrowser> app = new ClientAppBrowser();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->InitFromString(u"browser.exe");
  app->OnBeforeCommandLineProcessing(CefString(), command_line);

  std::vector<CefString> argv;
  command_line->GetArgv(argv);
  std::vector<std::string> got;
  for (size_t i = 1; i < argv.size(); ++i) got.push_back(argv[i].ToString());
  const std::vector<std::string> expected = {
      "--register-pepper-plugins=C:\\Program Files\\Browser\\components\\DIReviviRedoda\\DIReviviRedoda_32.dll;"
      "application/qv-plugin",
      "--ppapi-flash-path=C:\\Program Files\\Browser\\components\\ppflash\\pepflashplayer.dll",
      "--no-proxy-server",
      "--disable-gpu",
      "--renderer-process-limit=2",
      "--enable-system-flash",
      "--test-type",
  };
  EXPECT_EQ(got, expected);
  for (const char* relaxed : {"ignore-certificate-errors", "disable-web-security", "allow-running-insecure-content"})
    EXPECT_FALSE(command_line->HasSwitch(relaxed)) << relaxed;
}

// A child process ends inside CefMainInit's constructor with the engine's
// exit code; the constructor never returns there.
std::string g_self;

int RunSelf(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(g_self.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(g_self.c_str(), argv.data());
    _exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessRoles, ChildProcessesEndInsideTheConstructor) {
  EXPECT_EQ(RunSelf({"--construct-main-init", "--type=renderer"}), 0);
  EXPECT_EQ(RunSelf({"--construct-main-init", "--type=gpu-process"}), 0);
}

// The browser role returns from the constructor with the engine started;
// the engine is shut down exactly once, by the destructor when nobody else
// did it (the child exits 42; 44 for any other number of shut-downs).
TEST(ProcessRoles, BrowserProcessStartsTheEngine) {
  ASSERT_NE(getenv("DISPLAY"), nullptr);
  EXPECT_EQ(RunSelf({"--construct-main-init"}), 42);
  EXPECT_EQ(RunSelf({"--construct-main-init", "--shut-down-first"}), 42);
}

}  // namespace

int main(int argc, char** argv) {
  g_self = argv[0];
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--construct-main-init") {
      bool shut_down_first = argc > i + 1 && std::string(argv[i + 1]) == "--shut-down-first";
      bool initialized = false;
      {
        CefMainInit init(nullptr, &initialized);
        // As the entry does after its loop; the destructor must not repeat it.
        if (shut_down_first) CefMainInit::Shutdown();
      }
      CefMainInit::Shutdown();  // a second call does nothing either
      if (!initialized) return 43;  // reached only in the browser role
      return g_shutdowns == 1 ? 42 : 44;
    }
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

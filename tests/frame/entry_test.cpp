// The entry's failure paths, in the test process: without a display the
// engine does not start (-1, nothing read or written); when COM fails the
// settings are saved back once, no window is created and the code is 0.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Cef3/browser/browser_event_handler.h"
#include "app/browser_main.h"

namespace fs = std::filesystem;

namespace {

fs::path VarSettings() {
  const char* config = getenv("XDG_CONFIG_HOME");
  return fs::path(config ? config : "") / "RORovadavI2" / "varsettings.ini";
}

// The crash callback's line goes out even while another thread holds the
// stdio lock (as a thread that crashed inside printf would).
TEST(EntryTest, DumpPathLineIsWrittenWhileStdoutIsLocked) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  dup2(out[1], STDOUT_FILENO);
  flockfile(stdout);
  std::thread crashHandler([] { DumpCallback(u".", u"0f1e2d3c-aaaa-bbbb-cccc-0123456789ab", nullptr, nullptr, nullptr, true); });
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, size_t(n));
  }
  funlockfile(stdout);
  crashHandler.join();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(out[0]);
  close(out[1]);
  EXPECT_EQ(line, "dump path: .\\0f1e2d3c-aaaa-bbbb-cccc-0123456789ab.dmp\n");
}

#ifdef ENTRY_TEST_NO_DISPLAY
TEST(EntryTest, WithoutTheEngineNothingIsReadOrWritten) {
  ASSERT_EQ(nullptr, getenv("DISPLAY"));
  EXPECT_EQ(-1, wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT));
  EXPECT_FALSE(fs::exists(VarSettings()));
  EXPECT_EQ(nullptr, MainWindowHandle);
}
#else
TEST(EntryTest, ComFailureEndsWithoutAWindow) {
  ASSERT_NE(nullptr, getenv("DISPLAY"));
  win32::SetCoInitializeFailureForTesting(E_FAIL);
  EXPECT_EQ(0, wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT));
  win32::SetCoInitializeFailureForTesting(S_OK);
  EXPECT_EQ(nullptr, MainWindowHandle) << "no main window";
  EXPECT_TRUE(fs::exists(VarSettings())) << "the settings were saved back at start";
}
#endif

}  // namespace

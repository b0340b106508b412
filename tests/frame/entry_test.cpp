// The entry's failure paths, in the test process: without a display the
// engine does not start (-1, nothing read or written); when COM fails the
// settings are saved back once, no window is created and the code is 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Cef3/browser/browser_event_handler.h"
#include "app/browser_main.h"

namespace fs = std::filesystem;

namespace {

fs::path VarSettings() {
  const char* config = getenv("XDG_CONFIG_HOME");
  return fs::path(config ? config : "") / "RORovadavI2" / "varsettings.ini";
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

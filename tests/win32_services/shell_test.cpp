/*
 * Launches real programs through the ShellExecute calls and checks what reached them. A generated
 * shell script records its arguments in a file, and the test polls for that file because the
 * launched program runs on its own schedule. Failures are judged by the returned handle alone,
 * where values up to 32 mean an error. The default-handler test needs XDG_DATA_HOME and
 * XDG_CONFIG_HOME to be set, since it writes its registration there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <chrono>
#include <thread>

#include "helpers.h"
#include <glib.h>

using namespace services_test;

namespace {

// Waits for a launched program to leave its record.
std::string WaitForFile(const std::string& path) {
  // Looks up to 100 times, 50 ms apart, so a program that leaves no record ends the wait after
  // about five seconds instead of hanging the test.
  for (int i = 0; i < 100 && !Exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return ReadFile(path);
}

// A program that writes its arguments, one per line, to out.
std::string RecorderScript(const std::string& dir, const std::string& out) {
  std::string script = dir + "/recorder.sh";
  // Lines are gathered in a .tmp file and moved to the final name at the end, so the waiting test
  // cannot see a half-written record. The quoted "$@" keeps an argument with blanks on one line.
  // Without arguments no .tmp file is made and no record appears.
  WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out + ".tmp'; done\nmv '" + out +
                        ".tmp' '" + out + "'\n");
  chmod(script.c_str(), 0755);
  return script;
}

TEST(ShellExecute, RunasStartsTheProgramWithItsParameters) {
  if (geteuid() != 0) GTEST_SKIP() << "needs an elevation prompt";
  std::string dir = TempFolder("runas");
  std::string out = dir + "/args";
  std::string script = RecorderScript(dir, out);
  std::u16string file = win32::ToWindowsPath(script);

  SHELLEXECUTEINFOW info = {};
  // The call identifies the structure by its size, so this must be set before it is passed.
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NO_CONSOLE;
  info.lpVerb = u"runas";
  info.lpFile = file.c_str();
  info.lpParameters = u"/adminoption 1 \"two words\"";
  info.nShow = SW_SHOWDEFAULT;
  ASSERT_TRUE(ShellExecuteExW(&info));
  EXPECT_GT(uintptr_t(info.hInstApp), 32u);
  // The single parameter string is split as a command line would be: the quotes group "two words"
  // into one argument and are themselves removed.
  EXPECT_EQ(WaitForFile(out), "/adminoption\n1\ntwo words\n");
}

TEST(ShellExecute, FailsCleanly) {
  std::string dir = TempFolder("shellfail");
  WriteFile(dir + "/plain.txt", "not a program");
  struct Case {
    const char16_t* verb;
    std::u16string file;
  } cases[] = {
      {u"runas", win32::ToWindowsPath(dir + "/missing.exe")},
      {u"runas", win32::ToWindowsPath(dir + "/plain.txt")},  // not executable
      {u"open", win32::ToWindowsPath(dir + "/missing.txt")},
      {u"print", win32::ToWindowsPath(dir + "/plain.txt")},
      {u"open", u""},
  };
  for (const Case& c : cases) {
    HINSTANCE r = ShellExecuteW(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The handle is really a status number. The table covers a missing file, one without execute
    // permission, a verb that is not carried out for an existing file, and an empty name.
    EXPECT_LE(uintptr_t(r), 32u) << win32::Utf16ToUtf8(c.file);
  }
}

// "open" hands files, folders and addresses to the desktop's default
// handler; here a handler registered for the private home records them.
TEST(ShellExecute, OpenUsesTheDefaultHandler) {
  std::string data = getenv("XDG_DATA_HOME");
  std::string config = getenv("XDG_CONFIG_HOME");
  std::string dir = TempFolder("open");
  std::string out = dir + "/opened";
  std::string script = RecorderScript(dir, out);
  g_mkdir_with_parents((data + "/applications").c_str(), 0755);
  WriteFile(data + "/applications/recorder.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script +
                " %u\nMimeType=text/plain;inode/directory;x-scheme-handler/http;\n");
  // The desktop entry states which types the recorder accepts, and this list makes it their
  // default. Both must be in place before the first open below.
  WriteFile(config + "/mimeapps.list",
            "[Default Applications]\ntext/plain=recorder.desktop\ninode/directory=recorder.desktop\n"
            "x-scheme-handler/http=recorder.desktop\n");
  WriteFile(dir + "/doc.txt", "hello");
  g_mkdir_with_parents((dir + "/folder").c_str(), 0755);

  struct Case {
    std::u16string file;
    std::string opened;
  } cases[] = {
      {win32::ToWindowsPath(dir + "/doc.txt"), dir + "/doc.txt"},
      {win32::ToWindowsPath(dir + "/folder"), dir + "/folder"},
      {u"http://127.0.0.1:9/page?a=1&b=$(x)", "http://127.0.0.1:9/page?a=1&b=$(x)"},
  };
  for (const Case& c : cases) {
    // Removes the previous round's record; otherwise WaitForFile would return at once with the old
    // text.
    unlink(out.c_str());
    HINSTANCE r = ShellExecuteW(nullptr, u"open", c.file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    ASSERT_GT(uintptr_t(r), 32u) << win32::Utf16ToUtf8(c.file);
    // Files and folders must arrive as plain POSIX paths. The address must arrive unchanged, with
    // "&" and "$(x)" not interpreted by a shell on the way.
    EXPECT_EQ(WaitForFile(out), c.opened + "\n");
  }
}

}  // namespace

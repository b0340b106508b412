/*
 * Tests the helpers for program paths, file addresses, version data, the shared window block and
 * elevated starts. Much of this shows only from another process, so the program also acts as its
 * own helper: main answers a few options by printing one result and exiting, and the tests run
 * this binary, or a copy of it placed elsewhere, and compare the output. The tests create files
 * below HOME, which is expected to appear as drive C:.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"
#include "util/win_util.h"
#include <glib.h>

namespace {

// readlink adds no terminator, so the string is built from the returned length; a failure gives an
// empty string.
std::string Self() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return std::string(buf, n > 0 ? n : 0);
}

// Waits for the program and returns its standard output, final newline included. The exit status
// is not looked at; a failed start returns a text that matches no expected output.
std::string RunProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char* out = nullptr;
  int status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status,
                    nullptr))
    return "spawn failed";
  std::string r = out ? out : "";
  g_free(out);
  return r;
}

using testsupport::ReadFile;

std::string Home() { return getenv("HOME"); }

// A copy of this program at path, so that it can report where it runs.
void CopySelf(const std::string& path) {
  // The copy is closed before anyone runs it, as Linux refuses to execute a file that is still
  // open for writing.
  std::ifstream in(Self(), std::ios::binary);
  std::ofstream out(path, std::ios::binary);
  out << in.rdbuf();
  out.close();
  // A newly created file has no execute permission.
  chmod(path.c_str(), 0755);
}

TEST(ExePaths, PathAndFolderInWindowsForm) {
  std::u16string expected = win32::ToWindowsPath(Self());
  EXPECT_EQ(GetExePath().str(), expected);
  size_t slash = expected.rfind(u'\\');
  EXPECT_EQ(GetExeDirectory().str(), expected.substr(0, slash));
  EXPECT_NE(GetExeDirectory().Right(1), CStringW(u"\\"));
}

TEST(ExePaths, LongerThanMaxPathIsNotCut) {
  // Each round adds 61 characters, so a home path of 10 grows to 437. The length is spread over
  // several folders because a single name may not exceed 255 bytes on common file systems.
  std::string dir = Home();
  while (dir.size() < 400) dir += "/" + std::string(60, 'p');
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string program = dir + "/util_copy";
  CopySelf(program);
  std::string expected = win32::Utf16ToUtf8(win32::ToWindowsPath(program));
  ASSERT_GT(expected.size(), size_t(MAX_PATH));
  EXPECT_EQ(RunProgram(program, {"--print-exe-path"}), expected + "\n");
  EXPECT_EQ(RunProgram(program, {"--print-exe-dir"}), expected.substr(0, expected.rfind('\\')) + "\n");
}

// In the root the folder keeps its backslash, "C:\", while the folder in the first test must not
// end in one.
TEST(ExePaths, ProgramInTheRootOfADrive) {
  std::string program = Home() + "/util_at_root";  // the home folder is drive C:
  CopySelf(program);
  EXPECT_EQ(RunProgram(program, {"--print-exe-dir"}), "C:\\\n");
  EXPECT_EQ(RunProgram(program, {"--print-exe-path"}), "C:\\util_at_root\n");
}

TEST(FileUrl, PathsWithUrlCharactersStayPaths) {
  struct Case {
    std::u16string path;
    const char* url;
  } cases[] = {
      {u"/opt/browser/pages/start.html", "file:///opt/browser/pages/start.html"},
      {u"/tmp/a b/#1/x?y/100%/p.html", "file:///tmp/a%20b/%231/x%3Fy/100%25/p.html"},
      {u"/tmp/\u6d4f\u89c8/\u00fc.html", "file:///tmp/%E6%B5%8F%E8%A7%88/%C3%BC.html"},
      {u"/tmp/a;b&c=d+e'f/~x-y_z.html", "file:///tmp/a%3Bb%26c%3Dd%2Be%27f/~x-y_z.html"},
      {u"C:\\x y\\start.html", nullptr},  // the home drive
  };
  for (const Case& c : cases) {
    // A null url marks the case whose address depends on HOME and so can only be put together at
    // run time.
    std::string expected = c.url ? c.url : "file://" + Home() + "/x%20y/start.html";
    EXPECT_EQ(FileUrlFromPath(c.path).ToUtf8(), expected) << win32::Utf16ToUtf8(c.path);
  }
  // Round trip through GLib's own reading of file addresses.
  for (const char* name : {"a b#c?d%e", "\xe6\xb5\x8f \xc3\xbc#%41"}) {
    // The literal %41 in the second name must come back as %41; were its percent sign left
    // unescaped, GLib would decode it to "A".
    std::string path = Home() + "/" + name + "/pages/start.html";
    gchar* back = g_filename_from_uri(FileUrlFromPath(CStringW(path)).ToUtf8().c_str(), nullptr, nullptr);
    ASSERT_TRUE(back) << path;
    EXPECT_EQ(std::string(back), path);
    g_free(back);
  }
  EXPECT_EQ(StartPageUrl(u"/opt/b #").ToUtf8(), "file:///opt/b%20%23/pages/start.html");
  EXPECT_EQ(StartPageUrl(CStringW()).ToUtf8(), "about:blank");
}

TEST(AppData, FollowsTheUserConfigFolder) {
  EXPECT_EQ(GetAppDataFolder().str(), win32::ToWindowsPath(getenv("XDG_CONFIG_HOME")));
}

TEST(FileVersion, ReadsTheBuiltVersion) {
  CNyxFileVersion version;
  EXPECT_TRUE(version.GetFileVersion().IsEmpty());  // nothing open yet
  ASSERT_TRUE(version.Open(GetExePath()));
  EXPECT_EQ(version.GetFileVersion(), CStringW(u"2.0.0.256"));

  CNyxFileVersion none;
  EXPECT_FALSE(none.Open(u"\\bin\\true"));
  EXPECT_TRUE(none.GetFileVersion().IsEmpty());
  EXPECT_FALSE(version.Open(u"C:\\no-such-file"));  // a failed open forgets the earlier file
  EXPECT_TRUE(version.GetFileVersion().IsEmpty());
}

// How many handles to the shared block this process holds.
int HeldBlocks() {
  // Counts open descriptors whose link target contains the block's name. The entries "." and ".."
  // are not links, so readlink fails on them and they are skipped.
  int count = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) {
    char target[512];
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, n).find("LastestBrowserHWND") != std::string::npos) ++count;
  }
  closedir(d);
  return count;
}

TEST(LatestBrowserWindow, PublishSequenceAndOtherProcesses) {
  // Has to come before the first publish, while no block exists yet.
  EXPECT_EQ(RunProgram(Self(), {"--read-block"}), "missing\n");
  HWND h1 = reinterpret_cast<HWND>(uintptr_t(0x01200034));
  HWND h2 = reinterpret_cast<HWND>(uintptr_t(0x0350000a));
  EXPECT_TRUE(PublishLatestBrowserWindow(h1));  // a new block is always written
  EXPECT_EQ(RunProgram(Self(), {"--read-block"}), "01200034\n");
  // The result tells whether the block changed: the same window again gives false, and so does
  // null, which leaves the stored value alone.
  EXPECT_FALSE(PublishLatestBrowserWindow(h1));
  EXPECT_TRUE(PublishLatestBrowserWindow(h2));
  EXPECT_FALSE(PublishLatestBrowserWindow(nullptr));
  EXPECT_EQ(RunProgram(Self(), {"--read-block"}), "0350000a\n");

  // Another browser process publishing: the last writer wins.
  EXPECT_EQ(RunProgram(Self(), {"--publish", "77"}), "1\n");
  EXPECT_EQ(RunProgram(Self(), {"--read-block"}), "00000077\n");
  // This process published h2 last, yet the result must be true: the comparison has to be with the
  // block, which now holds 77, and not with a remembered value.
  EXPECT_TRUE(PublishLatestBrowserWindow(h2));
  EXPECT_EQ(RunProgram(Self(), {"--read-block"}), "0350000a\n");
  EXPECT_EQ(HeldBlocks(), 1);

  // Publishing from two threads at once still holds one handle.
  std::vector<std::thread> threads;
  // Which thread writes last is open, so only the number of handles is checked afterwards.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) PublishLatestBrowserWindow(reinterpret_cast<HWND>(uintptr_t(0x100 + t)));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(HeldBlocks(), 1);
}

TEST(RunElevated, StartsTheProgramWithTheAdminOption) {
  if (geteuid() != 0) GTEST_SKIP() << "needs an elevation prompt";
  std::string dir = Home() + "/components";
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string out = dir + "/args";
  std::string script = dir + "/RERuvezavUzizado.exe";
  // The script writes its arguments, each followed by "|", to a temporary file and then renames
  // it, so the loop below cannot see a half-written result.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out << ".tmp'; mv '" << out << ".tmp' '" << out
                        << "'\n";
  chmod(script.c_str(), 0755);
  RunElevated(CStringW(win32::ToWindowsPath(script)), 1);
  // The program runs on its own, so its output is awaited for about 5 seconds at most.
  for (int i = 0; i < 100 && access(out.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadFile(out), "/adminoption|1|");

  RunElevated(CStringW(u"C:\\components\\missing.exe"), 1);  // quietly nothing
}

}  // namespace

int main(int argc, char** argv) {
  // The helper options are handled before GoogleTest starts, so that its output does not mix with
  // the one line the caller compares.
  if (argc >= 2 && strcmp(argv[1], "--print-exe-path") == 0) {
    printf("%s\n", GetExePath().ToUtf8().c_str());
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "--print-exe-dir") == 0) {
    printf("%s\n", GetExeDirectory().ToUtf8().c_str());
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "--read-block") == 0) {
    // Only opens an existing block and does not create one, which is how "missing" can be told
    // apart.
    HANDLE h = OpenFileMappingW(FILE_MAP_READ, FALSE, u"LastestBrowserHWND");
    if (!h) return printf("missing\n"), 0;
    auto* p = static_cast<const unsigned char*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 4));
    printf("%02x%02x%02x%02x\n", p[3], p[2], p[1], p[0]);  // the value, from its little-endian bytes
    UnmapViewOfFile(p);
    CloseHandle(h);
    return 0;
  }
  if (argc >= 3 && strcmp(argv[1], "--publish") == 0) {
    // The argument is read as hexadecimal, so "77" is later read back as 00000077.
    printf("%d\n", PublishLatestBrowserWindow(reinterpret_cast<HWND>(strtoul(argv[2], nullptr, 16))) ? 1 : 0);
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

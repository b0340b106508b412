/*
 * Pins down how Windows-style paths map to POSIX paths and back, how the path-string helpers edit
 * a buffer in place, and where the application-data folder is found. Drive C: stands for the home
 * folder, and a drive with no configured root falls under /mnt. Drive roots and environment
 * variables are shared by the whole process, so the tests that change them also set them back, and
 * later expectations depend on that.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "helpers.h"

using services_test::W;

namespace {

std::string Home() { return getenv("HOME"); }

// Changes only the separators, which gives the expected form of a path that gets no drive letter:
// "/home2/x" becomes "\home2\x".
std::u16string Backslashes(const std::string& posix) {
  std::u16string out = W(posix);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

TEST(PathTranslation, WindowsFormToPosix) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"C:\\VIZuverirUrorezid", Home() + "/VIZuverirUrorezid"},
      {u"c:/a\\b\\c.txt", Home() + "/a/b/c.txt"},
      {u"C:\\", Home()},
      {u"C:", Home()},
      {u"C:\\dir\\\\file", Home() + "/dir/file"},
      {u"\\tmp\\x", "/tmp/x"},
      {u"/usr//lib/", "/usr/lib"},
      {u"\\", "/"},
      {u"rel\\a", "rel/a"},
      {u"D:\\x\\y", "/mnt/d/x/y"},
      {u"\\\\?\\C:\\long", Home() + "/long"},
      {u"C:\\\u6536\u85cf", Home() + "/\xe6\x94\xb6\xe8\x97\x8f"},
      {u"", ""},
  };
  // Runs of separators collapse and a trailing one is dropped, so "/usr//lib/" gives "/usr/lib",
  // yet a lone "\" stays "/". The long-path prefix is stripped before the drive is mapped, and an
  // empty path stays empty rather than becoming the home folder.
  for (const Case& c : cases) EXPECT_EQ(win32::ToPosixPath(c.in), c.out) << win32::Utf16ToUtf8(c.in);
}

TEST(PathTranslation, PosixToWindowsFormAndBack) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {Home() + "/x/y", u"C:\\x\\y"},
      {Home(), u"C:\\"},
      {Home() + "2/x", Backslashes(Home() + "2/x")},  // not under the home folder
      {"/usr/bin/true", u"\\usr\\bin\\true"},
      {"/", u"\\"},
      {"rel/a", u"rel\\a"},
  };
  for (const Case& c : cases) {
    std::u16string got = win32::ToWindowsPath(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // The way back matches because no input has a doubled separator or a trailing one, apart from
    // the root itself; ToPosixPath would drop those.
    EXPECT_EQ(win32::ToPosixPath(got), c.in) << c.in;
  }
}

TEST(PathTranslation, ConfiguredDriveRoot) {
  std::string root = services_test::TempFolder("drive-e");
  win32::SetDriveRoot(u'e', root);
  EXPECT_EQ(win32::ToPosixPath(u"E:\\data\\f"), root + "/data/f");
  EXPECT_EQ(win32::ToWindowsPath(root + "/data/f"), u"E:\\data\\f");
  // An empty root clears the setting. It was set through 'e' and is cleared through 'E', so the
  // letter's case must not matter.
  win32::SetDriveRoot(u'E', "");
  EXPECT_EQ(win32::ToPosixPath(u"E:\\data"), "/mnt/e/data");

  win32::SetDriveRoot(u'C', root);
  EXPECT_EQ(win32::ToPosixPath(u"C:\\x"), root + "/x");
  // Clearing C: must bring back the home folder, which the other tests here expect.
  win32::SetDriveRoot(u'C', "");
  EXPECT_EQ(win32::ToPosixPath(u"C:\\x"), Home() + "/x");
}

TEST(PathStrings, RemoveFileSpec) {
  struct Case {
    std::u16string in, out;
    BOOL result;
  } cases[] = {
      {u"C:\\a\\b.exe", u"C:\\a", TRUE},  {u"C:\\b.exe", u"C:\\", TRUE}, {u"C:\\", u"C:\\", FALSE},
      {u"\\app", u"\\", TRUE},            {u"\\a\\b\\", u"\\a\\b", TRUE}, {u"b.exe", u"", TRUE},
      {u"\\usr\\bin\\x", u"\\usr\\bin", TRUE}, {u"", u"", FALSE},
  };
  for (const Case& c : cases) {
    // The call shortens its argument in place, so each case needs a writable copy. FALSE means
    // nothing was removed, as for "C:\", whose backslash belongs to the root.
    char16_t buf[MAX_PATH];
    wcscpy(buf, c.in.c_str());
    EXPECT_EQ(PathRemoveFileSpecW(buf), c.result) << win32::Utf16ToUtf8(c.in);
    EXPECT_EQ(std::u16string(buf), c.out) << win32::Utf16ToUtf8(c.in);
  }
}

TEST(PathStrings, FileNameExtensionAppend) {
  EXPECT_EQ(std::u16string(PathFindFileNameW(u"C:\\a\\b.txt")), u"b.txt");
  EXPECT_EQ(std::u16string(PathFindFileNameW(u"b.txt")), u"b.txt");
  EXPECT_EQ(std::u16string(PathFindExtensionW(u"C:\\a.d\\b")), u"");
  EXPECT_EQ(std::u16string(PathFindExtensionW(u"C:\\a\\b.tar.gz")), u".gz");

  char16_t buf[MAX_PATH] = u"C:\\a";
  ASSERT_TRUE(PathAppendW(buf, u"\\b.txt"));
  EXPECT_EQ(std::u16string(buf), u"C:\\a\\b.txt");
  // MAX_PATH characters leave no room for the terminator, so this part cannot fit whatever the
  // buffer already holds.
  std::u16string longPart(MAX_PATH, u'x');
  EXPECT_FALSE(PathAppendW(buf, longPart.c_str()));
  EXPECT_EQ(std::u16string(buf), u"C:\\a\\b.txt");  // unchanged when it does not fit

  char16_t combined[MAX_PATH];
  EXPECT_EQ(std::u16string(PathCombineW(combined, u"C:\\dir", u"f.txt")), u"C:\\dir\\f.txt");
  // A second part with its own drive replaces the first instead of being joined to it.
  EXPECT_EQ(std::u16string(PathCombineW(combined, u"C:\\dir", u"D:\\g")), u"D:\\g");
  EXPECT_TRUE(PathIsRelativeW(u"a\\b"));
  EXPECT_FALSE(PathIsRelativeW(u"C:\\a"));
  EXPECT_FALSE(PathIsRelativeW(u"\\a"));
}

TEST(SpecialFolders, AppDataFollowsXdgConfigHome) {
  char16_t buf[MAX_PATH];
  // The variable must be set beforehand, since a std::string cannot be built from a null pointer.
  // The value is copied because the setenv below may invalidate what getenv returned.
  std::string saved = getenv("XDG_CONFIG_HOME");
  std::string custom = services_test::TempFolder("xdg");
  setenv("XDG_CONFIG_HOME", custom.c_str(), 1);
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(std::u16string(buf), win32::ToWindowsPath(custom));
  EXPECT_EQ(std::u16string(buf).substr(0, 3), u"C:\\");  // the private home is drive C:

  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_APPDATA, FALSE));
  EXPECT_EQ(std::u16string(buf), u"C:\\.config");

  // A folder that does not fit MAX_PATH is an error, not a cut path.
  std::string deep = "/" + std::string(300, 'd');
  // The slash and 300 letters make 301 characters, more than the 260 of MAX_PATH.
  setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_APPDATA, FALSE));
  setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace

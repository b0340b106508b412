/*
 * Checks the file functions on real temporary folders, giving them Windows paths and looking at
 * the outcome through POSIX paths. Error codes are read straight after the failing call, since a
 * later call may overwrite them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "helpers.h"

using namespace services_test;

namespace {

// Every file function takes the Windows form of the path.
std::u16string Win(const std::string& posix) { return win32::ToWindowsPath(posix); }

TEST(FileFunctions, AttributesOfFilesFoldersAndMissingPaths) {
  std::string dir = TempFolder("attrs");
  WriteFile(dir + "/f.txt", "x");
  // Masked, because other attribute bits may be set as well.
  EXPECT_EQ(GetFileAttributesW(Win(dir).c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  DWORD file = GetFileAttributesW(Win(dir + "/f.txt").c_str());
  ASSERT_NE(file, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(file & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_TRUE(PathFileExistsW(Win(dir + "/f.txt").c_str()));

  EXPECT_EQ(GetFileAttributesW(Win(dir + "/none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // Here the parent is missing too, which gives a different error from a missing last part.
  EXPECT_EQ(GetFileAttributesW(Win(dir + "/nodir/none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(PathFileExistsW(Win(dir + "/none").c_str()));
}

TEST(FileFunctions, CreateDeleteMove) {
  std::string dir = TempFolder("cdm");
  std::u16string sub = Win(dir + "/sub");
  ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(sub.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // Only the last part of a path is created, so a missing parent is an error.
  EXPECT_FALSE(CreateDirectoryW(Win(dir + "/a/b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  WriteFile(dir + "/one", "1");
  WriteFile(dir + "/two", "2");
  // Without the replace flag an existing target makes the move fail, and both files stay.
  EXPECT_FALSE(MoveFileExW(Win(dir + "/one").c_str(), Win(dir + "/two").c_str(), 0));
  EXPECT_EQ(ReadFile(dir + "/two"), "2");
  ASSERT_TRUE(MoveFileExW(Win(dir + "/one").c_str(), Win(dir + "/two").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadFile(dir + "/two"), "1");
  EXPECT_FALSE(Exists(dir + "/one"));

  ASSERT_TRUE(DeleteFileW(Win(dir + "/two").c_str()));
  EXPECT_FALSE(DeleteFileW(Win(dir + "/two").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(sub.c_str()));  // a folder is not a file
  EXPECT_TRUE(Exists(dir + "/sub"));
}

TEST(FileFunctions, CreateDirectoryTree) {
  std::string dir = TempFolder("tree");
  WriteFile(dir + "/file", "x");
  // The order matters: the first case makes the tree that the next two find in place.
  struct Case {
    std::u16string path;
    // The function returns its error code directly, so GetLastError is not consulted.
    int result;
  } cases[] = {
      {Win(dir + "/a/b/c"), ERROR_SUCCESS},
      {Win(dir + "/a/b/c"), ERROR_ALREADY_EXISTS},
      {Win(dir + "/a"), ERROR_ALREADY_EXISTS},
      {Win(dir + "/file"), ERROR_FILE_EXISTS},
      {u"relative\\dir", ERROR_BAD_PATHNAME},
  };
  for (const Case& c : cases) EXPECT_EQ(SHCreateDirectoryExW(nullptr, c.path.c_str(), nullptr), c.result);
  struct stat st;
  EXPECT_EQ(stat((dir + "/a/b/c").c_str(), &st), 0);
  // The refused relative path must leave nothing in the working directory.
  EXPECT_FALSE(Exists("relative"));
}

TEST(FileFunctions, WideFopenTakesWindowsPaths) {
  std::string dir = TempFolder("wfopen");
  std::u16string path = Win(dir) + u"\\\u6536.txt";
  FILE* f = _wfopen(path.c_str(), u"wb");
  ASSERT_NE(f, nullptr);
  fputs("data", f);
  fclose(f);
  // The UTF-16 unit 6536 becomes the three bytes e6 94 b6 in the name on disk.
  EXPECT_EQ(ReadFile(dir + "/\xe6\x94\xb6.txt"), "data");
  EXPECT_EQ(_wfopen((Win(dir) + u"\\missing").c_str(), u"rb"), nullptr);
}

TEST(ModuleFile, FullPathInWindowsForm) {
  std::u16string expected = win32::ToWindowsPath(SelfPath());
  char16_t buf[4096];
  DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
  // On success the length leaves out the terminator.
  EXPECT_EQ(n, expected.size());
  EXPECT_EQ(std::u16string(buf), expected);
  // A null module and the handle of the process's own module name the same file.
  EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buf, 4096), n);

  // Too small a buffer: cut, terminated, the size returned, as Windows does.
  char16_t small[8];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 8), 8u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // Eight units hold seven characters and the terminator, yet the call returned 8; a result equal
  // to the buffer size is how a caller notices the cut.
  EXPECT_EQ(std::u16string(small), expected.substr(0, 7));
}

}  // namespace

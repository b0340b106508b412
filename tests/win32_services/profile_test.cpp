/*
 * Exercises the private-profile calls, in their A and W forms, against real INI files. The fixture
 * gives each test its own path; a test usually writes raw bytes there, reads or edits them through
 * the calls, and compares the returned values or the resulting bytes. Between them the tests fix
 * the lookup rules, the cutting of long values, the layout kept by edits, and when a write may
 * replace the file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "helpers.h"

using namespace services_test;

namespace {

class ProfileTest : public testing::Test {
 protected:
  // The folder is named after the running test, so no two tests here share a p.ini. The one file
  // is kept in three spellings: POSIX for direct file access, UTF-16 Windows form for the W calls,
  // and the same in UTF-8 for the A calls.
  void SetUp() override {
    dir_ = TempFolder(std::string("profile-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    path_ = dir_ + "/p.ini";
    wpath_ = win32::ToWindowsPath(path_);
    apath_ = win32::Utf16ToUtf8(wpath_);
  }
  // Reads one value through the A call with a buffer announced as size bytes. The '#' fill
  // contains no terminator, so the text ends only where the call itself put one. The returned
  // count goes to n when the caller asks for it.
  std::string Get(const char* section, const char* key, const char* def, DWORD size = 256, DWORD* n = nullptr) {
    std::vector<char> buf(size + 1, '#');
    DWORD r = GetPrivateProfileStringA(section, key, def, buf.data(), size, apath_.c_str());
    if (n) *n = r;
    return std::string(buf.data());
  }
  std::string dir_, path_, apath_;
  std::u16string wpath_;
};

TEST_F(ProfileTest, ReadsWithWindowsRules) {
  WriteFile(path_,
            "; comment\r\n[Main]\r\nLeft=45\r\n  Spaced Key  =  some value  \r\nQuoted=\"  in quotes \"\r\n"
            "Single='x'\r\nHalf=\"open\r\nEmpty=\r\n[Other]\r\nLeft=99\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string value;
  } cases[] = {
      {"Main", "Left", "d", "45"},
      {"MAIN", "left", "d", "45"},  // sections and keys ignore case
      {"Main", "spaced key", "d", "some value"},
      {"Main", "Quoted", "d", "  in quotes "},  // one pair of quotes removed
      {"Main", "Single", "d", "x"},
      {"Main", "Half", "d", "\"open"},
      {"Main", "Empty", "d", ""},  // present but empty is not the default
      {"Main", "Missing", "def  ", "def"},  // the default loses trailing blanks
      {"Other", "Left", "d", "99"},
      {"None", "Left", "d", "d"},
      {"Main", "Missing", nullptr, ""},
  };
  // Left appears in two sections with different values, so a search must stop at its own section.
  // Blanks around a value go before the quotes do, which is why the blanks inside the quotes
  // survive. A lone opening quote is kept, and a null default reads as empty text.
  for (const Case& c : cases) EXPECT_EQ(Get(c.section, c.key, c.def), c.value) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, CutsToTheBuffer) {
  WriteFile(path_, "[s]\nk=" + std::string(2000, 'v') + "\n");
  DWORD n = 0;
  // A 1024-byte buffer holds 1023 characters and the terminator, and the count leaves the
  // terminator out. With size 1 only the terminator fits, so the count is 0.
  EXPECT_EQ(Get("s", "k", "", 1024, &n), std::string(1023, 'v'));
  EXPECT_EQ(n, 1023u);
  EXPECT_EQ(Get("s", "k", "", 1, &n), "");
  EXPECT_EQ(n, 0u);

  // The W form counts its size in characters, not bytes: 5 gives four letters and the terminator.
  char16_t wbuf[5];
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", wbuf, 5, wpath_.c_str()), 4u);
  EXPECT_EQ(std::u16string(wbuf), u"vvvv");
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
  WriteFile(path_, "[a]\nx=1\ny=2\n[b]\n");
  char buf[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, apath_.c_str());
  // Each name ends with a NUL and one more NUL closes the list. The count omits that last one, so
  // "a", "b" gives 4, and n + 1 brings the closing NUL into the comparison. The explicit length 5
  // keeps the expected string from stopping at its first NUL.
  EXPECT_EQ(std::string(buf, n + 1), std::string("a\0b\0\0", 5));
  n = GetPrivateProfileStringA("a", nullptr, "", buf, sizeof buf, apath_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("x\0y\0\0", 5));
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(Get("s", "k", "fallback"), "fallback");
  EXPECT_EQ(GetPrivateProfileIntW(u"s", u"k", 7, wpath_.c_str()), 7u);
}

TEST_F(ProfileTest, IntegerValues) {
  WriteFile(path_, "[s]\na=42\nb= -5\nc=12abc\nd=abc\ne=0x1F\n");
  struct Case {
    const char16_t* key;
    UINT value;
  } cases[] = {{u"a", 42}, {u"b", 0}, {u"c", 12}, {u"d", 0}, {u"e", 31}, {u"missing", 9}};
  // The default 9 applies only when the key is absent; "abc" is present and gives 0. Digits are
  // read up to the first other character, 0x1F is taken as hexadecimal, and a negative value gives
  // 0.
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileIntW(u"s", c.key, 9, wpath_.c_str()), c.value) << win32::Utf16ToUtf8(c.key);
}

TEST_F(ProfileTest, WritesKeepOtherLines) {
  WriteFile(path_, "; keep me\r\n[First]\r\nA=1\r\n\r\n[Second]\r\nB=2\r\n");
  ASSERT_TRUE(WritePrivateProfileStringA("first", "a", "10", apath_.c_str()));  // replaces, any case
  ASSERT_TRUE(WritePrivateProfileStringA("First", "New", "x y", apath_.c_str()));  // added to its section
  ASSERT_TRUE(WritePrivateProfileStringA("Third", "C", "3", apath_.c_str()));  // a missing section is appended
  ASSERT_TRUE(WritePrivateProfileStringA("Second", "B", nullptr, apath_.c_str()));  // removes the key
  // Added lines take the CRLF ending the file already uses. New goes straight after the last key
  // of [First], ahead of the blank line that separates the sections, and [Second] keeps its header
  // though its only key is gone.
  EXPECT_EQ(ReadFile(path_), "; keep me\r\n[First]\r\na=10\r\nNew=x y\r\n\r\n[Second]\r\n[Third]\r\nC=3\r\n");
  // A null key drops the header with its lines, and the section that follows must survive, as the
  // next check shows.
  ASSERT_TRUE(WritePrivateProfileStringA("Second", nullptr, nullptr, apath_.c_str()));  // removes the section
  EXPECT_EQ(Get("Third", "C", ""), "3");
  EXPECT_EQ(Get("Second", "B", "gone"), "gone");
  EXPECT_EQ(ReadFile(path_).find("[Second]"), std::string::npos);
}

TEST_F(ProfileTest, WriteCreatesTheFileButNotItsFolder) {
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"K", u"\u503c", wpath_.c_str()));
  // A file made from nothing uses plain LF. The one character is stored as three UTF-8 bytes and
  // counts as 1 when read back through the W call.
  EXPECT_EQ(ReadFile(path_), "[S]\nK=\xe5\x80\xbc\n");
  char16_t buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"s", u"k", u"", buf, 16, wpath_.c_str()), 1u);
  EXPECT_EQ(std::u16string(buf), u"\u503c");

  std::u16string missing = win32::ToWindowsPath(dir_ + "/no/such/folder/p.ini");
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"K", u"v", missing.c_str()));
  // The failed write must not leave even the first missing folder behind.
  EXPECT_FALSE(Exists(dir_ + "/no"));
}

// A write that changes nothing keeps the file itself (same inode, same
// bytes); any change still replaces it whole.
TEST_F(ProfileTest, AWriteThatChangesNothingLeavesTheFileAlone) {
  // Yields 0 when the file cannot be examined, which the ASSERT_NE below uses to tell a missing
  // file from a real one.
  auto inode = [&] {
    struct stat st {};
    return stat(path_.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    bool kept;
    const char* after;
  } cases[] = {
      {"[S]\r\nK=v\r\n", "S", "K", "v", true, "[S]\r\nK=v\r\n"},
      {"[S]\nK=v\n", "S", "K", "w", false, "[S]\nK=w\n"},
      {"[S]\nK=v\n", "S", "k", "v", false, "[S]\nk=v\n"},  // the key's spelling is written
      {"[S]\nK=v", "S", "K", "v", false, "[S]\nK=v\n"},    // the last line gets its end
      {"[S]\nK = v\n", "S", "K", "v", false, "[S]\nK=v\n"},
      {"\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "v", false, "[S]\nK=v\n"},
      {"[S]\nK=v\n", "S", "Gone", nullptr, true, "[S]\nK=v\n"},
      {"[S]\nK=v\n", "T", nullptr, nullptr, true, "[S]\nK=v\n"},
  };
  for (const Case& c : cases) {
    WriteFile(path_, c.before);
    ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, apath_.c_str())) << c.before;
    // An unchanged inode shows that the file was not replaced. Blanks around '=' and a leading
    // byte order mark are not written back, so those rows count as changes even though the value
    // is the same. Removing a key or section that is not there changes nothing and still succeeds.
    EXPECT_EQ(inode() == first, c.kept) << c.before << " " << (c.value ? c.value : "(none)");
    EXPECT_EQ(ReadFile(path_), c.after) << c.before;
  }
  // Seven saves of the same values in a row: the first makes the file, the
  // rest find it as they would leave it.
  std::remove(path_.c_str());
  const char* keys[] = {"Left", "Top", "Width", "Height", "Skin", "BeforeCloseConfirm", "Zoom"};
  for (const char* key : keys) ASSERT_TRUE(WritePrivateProfileStringA("MainWindow", key, "1", apath_.c_str()));
  // Taken only after the first round, because each of those writes adds a line and so replaces the
  // file.
  ino_t made = inode();
  for (const char* key : keys) ASSERT_TRUE(WritePrivateProfileStringA("MainWindow", key, "1", apath_.c_str()));
  EXPECT_EQ(inode(), made);
  EXPECT_EQ(ReadFile(path_), "[MainWindow]\nLeft=1\nTop=1\nWidth=1\nHeight=1\nSkin=1\nBeforeCloseConfirm=1\nZoom=1\n");
}

}  // namespace

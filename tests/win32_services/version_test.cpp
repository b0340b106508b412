/*
 * Reads version resources the way a Windows program would, using the test binary itself as the
 * sample, so that binary must carry the values checked here. ReadInfo fetches the whole block, and
 * VerQueryValueW then finds entries in it by a backslash-separated path. Files without such a
 * block must report size 0, and damaged copies of a good block must make queries fail instead of
 * reading on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "helpers.h"

using namespace services_test;

namespace {

std::vector<BYTE> ReadInfo(const std::u16string& path) {
  // Starts at 1 so that the check below proves the call sets it to 0.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> info(size);
  if (size) EXPECT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  return info;
}

TEST(VersionResource, ReadBackFromTheBuiltBinary) {
  std::vector<BYTE> info = ReadInfo(win32::ToWindowsPath(SelfPath()));
  ASSERT_FALSE(info.empty());

  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  // The value is two 16-bit words, hence the length of 4 bytes. Written in hexadecimal one after
  // the other they form 080404b0, the table name used in the next query.
  const WORD* words = static_cast<const WORD*>(value);
  EXPECT_EQ(words[0], 0x0804);  // language
  EXPECT_EQ(words[1], 0x04b0);  // code page

  ASSERT_TRUE(VerQueryValueW(info.data(), u"\\StringFileInfo\\080404b0\\FileVersion", &value, &length));
  EXPECT_EQ(length, 10u);  // characters with the terminator
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"2.0.0.256");

  ASSERT_TRUE(VerQueryValueW(info.data(), u"\\", &value, &length));
  // For the root entry the length is in bytes, unlike the string value above, where it is in
  // characters.
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Each half packs two 16-bit numbers: 0x00020000 is 2 and 0, 0x00000100 is 0 and 256, together
  // 2.0.0.256.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000100u);

  EXPECT_FALSE(VerQueryValueW(info.data(), u"\\StringFileInfo\\080404b0\\NoSuchKey", &value, &length));
  EXPECT_FALSE(VerQueryValueW(info.data(), u"\\StringFileInfo\\04090000\\FileVersion", &value, &length));
}

TEST(VersionResource, FilesWithoutVersionInformation) {
  std::string dir = TempFolder("version");
  WriteFile(dir + "/text.txt", "not a program");
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // \x7f escape. The file has the ELF mark but ends before a full header.
  WriteFile(dir + "/fake.elf", "\x7f" "ELF short");
  for (std::string path : {std::string("/bin/true"), dir + "/text.txt", dir + "/fake.elf", dir + "/missing"}) {
    DWORD handle;
    EXPECT_EQ(GetFileVersionInfoSizeW(win32::ToWindowsPath(path).c_str(), &handle), 0u) << path;
  }
}

TEST(VersionResource, QueriesStayInsideTheBlock) {
  std::u16string self = win32::ToWindowsPath(SelfPath());
  std::vector<BYTE> info = ReadInfo(self);
  ASSERT_GT(info.size(), 8u);
  // A buffer smaller than the size reported is refused.
  std::vector<BYTE> small(info.size() - 1);
  EXPECT_FALSE(GetFileVersionInfoW(self.c_str(), 0, DWORD(small.size()), small.data()));

  // A block whose recorded length is cut short ends every walk early.
  std::vector<BYTE> cut = info;
  // The block opens with its total length as a little-endian 16-bit word. Forty bytes cover only
  // the root's three words, its key and the padding, so no child lies within reach.
  cut[0] = 40;
  cut[1] = 0;
  void* value;
  UINT length;
  EXPECT_FALSE(VerQueryValueW(cut.data(), u"\\StringFileInfo\\080404b0\\FileVersion", &value, &length));
  // A child that claims more than its parent holds is not followed.
  std::vector<BYTE> bad = info;
  size_t strings = 0;
  // The key is 14 UTF-16 characters, 28 bytes, and starts on an even offset. Three 16-bit fields
  // stand before it, so its entry begins 6 bytes earlier, with the length.
  for (size_t i = 0; i + 28 < bad.size(); i += 2)
    if (memcmp(&bad[i], u"StringFileInfo", 28) == 0) {
      strings = i - 6;
      break;
    }
  ASSERT_GT(strings, 0u);
  // Sets the entry's length to 0x7fff, low byte first.
  bad[strings] = 0xff;
  bad[strings + 1] = 0x7f;
  EXPECT_FALSE(VerQueryValueW(bad.data(), u"\\StringFileInfo\\080404b0\\FileVersion", &value, &length));
}

}  // namespace

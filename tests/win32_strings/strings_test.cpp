/*
 * Checks the Windows string layer with UTF-16 text held in char16_t: CStringW formatting and
 * editing, code page conversion, bounded copies and number parsing. Formatted and edited strings
 * are turned into UTF-8 by U8, so they can be compared with plain literals. The error code is read
 * straight after the call that failed, as a later call could change it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <clocale>

namespace {

std::string U8(const CStringW& s) { return s.ToUtf8(); }

struct FormatCase {
  const char16_t* format;
  const char* expected;
};

TEST(Win32Strings, FormatTakesUtf16ForPercentS) {
  CStringW s;
  s.Format(u"%s(Ver:%s)", u"标题", u"2.0.0.256");
  EXPECT_EQ(U8(s), "标题(Ver:2.0.0.256)");
  s.Format(u"/adminoption %d", 1);
  EXPECT_EQ(U8(s), "/adminoption 1");
  s.Format(u"onCloseTabItemAskResult(%d);", 0);
  EXPECT_EQ(U8(s), "onCloseTabItemAskResult(0);");
  // %S and %hs take narrow text, read as UTF-8, while %ls takes UTF-16 like %s. An argument of the
  // wrong width would be misread, since a variadic call does not convert it.
  s.Format(u"%S|%hs|%ls", "utf-8 ü", "narrow", u"wide");
  EXPECT_EQ(U8(s), "utf-8 ü|narrow|wide");
  // The cast comes before the shift because 1 << 40 does not fit an int.
  s.Format(u"%-4d|%04d|%x|%X|%I64d|%lld|%u", 7, 42, 255, 255, (long long)1 << 40, -3LL, 4000000000u);
  EXPECT_EQ(U8(s), "7   |0042|ff|FF|1099511627776|-3|4000000000");
  // "%*d" takes its width from the arguments, so 3 and 9 print as "  9"; "%.2s" stops after two
  // characters.
  s.Format(u"%5s|%-5s|%.2s|%*d|%c|%%", u"ab", u"ab", u"abcdef", 3, 9, u'中');
  EXPECT_EQ(U8(s), "   ab|ab   |ab|  9|中|%");
  s.Format(u"%s", (const char16_t*)nullptr);
  EXPECT_EQ(U8(s), "(null)");
}

TEST(Win32Strings, NumbersFormatInTheCLocaleWhateverTheUserLocale) {
  const char* previous = setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale may overwrite the text it returned.
  std::string saved = previous ? previous : "C";
  // A locale with a decimal comma, if the machine has one.
  bool comma = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  CStringW s;
  s.Format(u"%.2f", 1.25);
  EXPECT_EQ(U8(s), "1.25");
  EXPECT_DOUBLE_EQ(_wtof(u"1.25"), 1.25);
  // The locale belongs to the whole process, so it is put back for the other tests.
  setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale here; checked in C only";
}

TEST(Win32Strings, CodePageConversionsRoundTripAndMeasure) {
  const char16_t* wide = u"中文 ü 😀";
  // Length -1 means up to and including the terminator, and a zero-sized buffer only asks for the
  // room needed. Here that is 6+1+2+1+4 = 14 bytes of UTF-8 plus 1.
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(bytes, (int)strlen("中文 ü 😀") + 1);
  std::string narrow(bytes, '\0');
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, &narrow[0], bytes, nullptr, nullptr), bytes);
  int chars = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
  // Counted in UTF-16 units, where the emoji takes two: 7 units and the terminator make 8.
  ASSERT_EQ(chars, (int)wcslen(wide) + 1);
  std::u16string back(chars, u'\0');
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, narrow.c_str(), -1, &back[0], chars), chars);
  // back also holds the terminator as its last element, so it is compared through c_str(), which
  // stops there.
  EXPECT_EQ(back.c_str(), std::u16string(wide));

  // A buffer too small fails with ERROR_INSUFFICIENT_BUFFER.
  char small[3];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, small, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // Bad arguments fail instead of crashing.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  // Invalid UTF-8 is refused only when asked to.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, "\xff\xfe", 2, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xff\xfe", 2, nullptr, 0), 2);
}

TEST(Win32Strings, SecureCopiesNeverOverflow) {
  // Filled with 'x' so that the zero checked after the failed copy must come from the call. "abcd"
  // needs five places with its terminator, and a refused copy or append leaves an empty string.
  char16_t buf[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_NE(wcscpy_s(buf, 4, u"abcd"), 0);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(wcscpy_s(buf, 4, u"abc"), 0);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_NE(wcscat_s(buf, 4, u"d"), 0);
  EXPECT_EQ(buf[0], 0);
  // With _TRUNCATE a nonzero result does not mean an emptied buffer: what fits is kept, and 80
  // reports the cut.
  EXPECT_EQ(wcsncpy_s(buf, 4, u"abcdef", _TRUNCATE), 80);
  EXPECT_EQ(std::u16string(buf), u"abc");
  char16_t out[8];
  // The size 8 is deduced from the array, so seven digits and the terminator remain although the
  // call returns -1.
  EXPECT_EQ(swprintf_s(out, u"%s", u"0123456789"), -1);
  EXPECT_EQ(std::u16string(out), u"0123456");
  // The count includes the terminator, so 3 copies two characters.
  EXPECT_EQ(lstrcpynW(out, u"abcdef", 3), out);
  EXPECT_EQ(std::u16string(out), u"ab");
}

TEST(Win32Strings, NumberParsingClampsInsteadOfWrapping) {
  struct Case {
    const char16_t* text;
    int expected;
  } cases[] = {{u"42", 42}, {u"  -7", -7}, {u"12abc", 12}, {u"abc", 0}, {u"", 0},
               {u"99999999999", INT_MAX}, {u"-99999999999", INT_MIN}};
  // Leading blanks are skipped and parsing stops at the first character that is not a digit; with
  // no digits the result is 0.
  for (const auto& c : cases) EXPECT_EQ(_wtoi(c.text), c.expected) << win32::Narrow(c.text);
}

TEST(Win32Strings, CStringEditingFollowsAtl) {
  CStringW s(u"  Hello, World  ");
  s.Trim();
  EXPECT_EQ(U8(s), "Hello, World");
  EXPECT_EQ(s.Find(u','), 5);
  EXPECT_EQ(s.Find(u"World"), 7);
  EXPECT_EQ(s.Find(u"x"), -1);
  // Positions count from 0 in the trimmed text, so the last 'o', in "World", is at 8.
  EXPECT_EQ(s.ReverseFind(u'o'), 8);
  EXPECT_EQ(U8(s.Left(5)), "Hello");
  EXPECT_EQ(U8(s.Right(5)), "World");
  EXPECT_EQ(U8(s.Mid(7)), "World");
  EXPECT_EQ(U8(s.Mid(7, 2)), "Wo");
  // A start past the end or a negative count gives an empty string, not an error.
  EXPECT_EQ(U8(s.Mid(50)), "");
  EXPECT_EQ(U8(s.Left(-1)), "");
  EXPECT_EQ(s.CompareNoCase(u"hello, world"), 0);
  EXPECT_NE(s.Compare(u"hello, world"), 0);
  EXPECT_EQ(s.Replace(u"o", u"0"), 2);
  EXPECT_EQ(U8(s), "Hell0, W0rld");
  CStringW path(u"C:\\dir\\file.txt");
  EXPECT_EQ(U8(path.Left(path.ReverseFind(u'\\'))), "C:\\dir");

  CStringW list(u"a$b=1$$c");
  int pos = 0;
  std::vector<std::string> tokens;
  // Tokenize moves pos past each token and makes it negative once none is left, so pos is tested
  // before the token is stored. The empty piece between the two '$' is skipped.
  for (CStringW t = list.Tokenize(u"$", pos); pos >= 0; t = list.Tokenize(u"$", pos)) tokens.push_back(U8(t));
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b=1", "c"}));

  CStringW buf;
  char16_t* p = buf.GetBuffer(16);
  wcscpy(p, u"written");
  // Writing through the pointer does not update the length; this call finds it again from the
  // terminator, giving 7 for "written".
  buf.ReleaseBuffer();
  EXPECT_EQ(buf.GetLength(), 7);
  EXPECT_EQ(U8(buf + u"!" + CStringW(u'?')), "written!?");
}

}  // namespace

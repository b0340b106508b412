/*
 * Checks how a Windows command line is split into arguments: from fixed lines, after quoting, and
 * across a real process start.
 */
#include <gtest/gtest.h>

#include "helpers.h"

using namespace services_test;

namespace {

std::vector<std::u16string> Split(const std::u16string& line) {
  int n = 0;
  LPWSTR* argv = CommandLineToArgvW(line.c_str(), &n);
  std::vector<std::u16string> out;
  for (int i = 0; i < n; ++i) out.emplace_back(argv[i]);
  // The strings were copied into out first, because this frees them together with the pointer
  // array.
  LocalFree(argv);
  return out;
}

TEST(CommandLine, SplitsWithTheWindowsRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\x.exe\" \"a b\" c", {u"C:\\Program Files\\x.exe", u"a b", u"c"}},
      {u"prog a\\\\b \\\"q\\\"", {u"prog", u"a\\\\b", u"\"q\""}},
      {u"prog \"a\\\\\" b", {u"prog", u"a\\", u"b"}},
      {u"prog \"\" x", {u"prog", u"", u"x"}},
      {u"C:\\dir\\prog.exe  \t spaced   ", {u"C:\\dir\\prog.exe", u"spaced"}},
      {u"prog ab\"c d\"e", {u"prog", u"abc de"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.args) << win32::Utf16ToUtf8(c.line);
}

TEST(CommandLine, QuotingRoundTrips) {
  for (std::u16string arg : {u"", u"plain", u"with space", u"q\"uote", u"tail\\", u"tail \\", u"\\\\\"x",
                             u"$HOME;`x`", u"\u6536\u85cf"}) {
    // The program name comes first because it is split by simpler rules, without backslash
    // escapes.
    auto args = Split(u"prog " + win32::QuoteArgument(arg));
    ASSERT_EQ(args.size(), 2u) << win32::Utf16ToUtf8(arg);
    EXPECT_EQ(args[1], arg);
  }
}

TEST(CommandLine, GivesBackTheProcessArguments) {
  std::vector<std::string> args = {"--print-args", "a b", "", "q\"uote", "back\\slash\\", "$x", "\xe6\x94\xb6"};
  std::string out = RunSelf(args);
  std::string expected;
  // The flag, args[0], is printed too, hence the fixed first line below.
  for (size_t i = 1; i < args.size(); ++i) expected += "[" + args[i] + "]\n";
  EXPECT_EQ(out, "[--print-args]\n" + expected);
}

}  // namespace

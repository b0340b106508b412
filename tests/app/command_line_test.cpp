/*
 * Checks how a launch argument becomes a start address plus an ordered list of key/value pairs.
 * The parser hands back its results through the globals StartUrl, LaunchParameters and
 * LaunchedThroughScheme, so they have to be reset before a fresh input is parsed. The tests feed
 * the parser directly first, then go through the argv reader, which decides whether an argument
 * reaches the parser.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Stands for "not touched": a test that still finds this address in StartUrl knows nothing was
// parsed, while an empty argument replaces it with an empty string.
const char16_t kDefault[] = u"http://start.example/";

using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;

// Copies the pairs in stored order, so comparing the result also checks order and repeated keys.
Pairs CurrentPairs() {
  Pairs out;
  for (int i = 0; i < LaunchParameters.GetCount(); ++i)
    out.emplace_back(LaunchParameters.GetAt(i).key.str(), LaunchParameters.GetAt(i).value.str());
  return out;
}

class LaunchArgumentTest : public testing::Test {
 protected:
  void SetUp() override {
    StartUrl = kDefault;
    LaunchParameters.RemoveAll();
    LaunchedThroughScheme = false;
  }
};

struct ParseCase {
  const char* name;
  std::u16string argument;
  std::u16string startUrl;
  Pairs pairs;
  bool throughScheme;
};

TEST_F(LaunchArgumentTest, ParseLaunchArgumentSplitsAddressAndPairs) {
  // The address ends at the first $. After it a key runs to the next = and the value to the next
  // $, so "cookie=a=b$x=1" gives cookie with "a=b" and x with "1". Because = is looked for first,
  // "abc$k=v" yields the key "abc$k", and a piece without = becomes a value under an empty key.
  const ParseCase cases[] = {
      {"empty argument", u"", u"", {}, false},
      {"plain address", u"http://a/b?q=1", u"http://a/b?q=1", {}, false},
      {"value may hold =", u"page$cookie=a=b$x=1", u"page", {{u"cookie", u"a=b"}, {u"x", u"1"}}, false},
      {"trailing $", u"page$", u"page", {}, false},
      {"empty start address", u"$k=v", u"", {{u"k", u"v"}}, false},
      {"= searched before $", u"page$abc$k=v", u"page", {{u"abc$k", u"v"}}, false},
      {"repeated key kept", u"page$k=1$k=2", u"page", {{u"k", u"1"}, {u"k", u"2"}}, false},
      {"empty key", u"page$=v", u"page", {{u"", u"v"}}, false},
      {"no = at all", u"page$k", u"page", {{u"", u"k"}}, false},
      {"empty value", u"page$k=$j=", u"page", {{u"k", u""}, {u"j", u""}}, false},
      {"no decoding", u"a%20b$k%3D=%24", u"a%20b", {{u"k%3D", u"%24"}}, false},
      {"non-ASCII kept", u"http://\u4f8b.cn/$\u540d=\u503c", u"http://\u4f8b.cn/", {{u"\u540d", u"\u503c"}}, false},
      // The scheme prefix: 9 letters compared in any case, 18 characters dropped.
      {"prefix mixed case", u"raDEZOdov://open/?http://a/$k=v", u"http://a/", {{u"k", u"v"}}, true},
      {"prefix exactly 18", u"RADezodov://open/?", u"", {}, true},
      {"prefix shorter than 18", u"RADezodov:", u"", {}, true},
      {"prefix only 9", u"radezodov", u"", {}, true},
      {"prefix pairs only", u"RADezodov://open/?$cookie=s=1", u"", {{u"cookie", u"s=1"}}, true},
      {"almost the prefix", u"RADezodo://x", u"RADezodo://x", {}, false},
      {"prefix later in text", u"xRADezodov://open/?y", u"xRADezodov://open/?y", {}, false},
      {"prefix then any address", u"RADezodov://open/?HTTPS://a/", u"HTTPS://a/", {}, true},
      {"file from the user kept", u"file:///tmp/a.html", u"file:///tmp/a.html", {}, false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's own reset runs once per test, so without this call a row would inherit the
    // pairs and the scheme flag of the row before it.
    SetUp();
    ParseLaunchArgument(c.argument.c_str());
    EXPECT_EQ(StartUrl.str(), c.startUrl);
    EXPECT_EQ(CurrentPairs(), c.pairs);
    EXPECT_EQ(LaunchedThroughScheme, c.throughScheme);
  }
}

TEST_F(LaunchArgumentTest, NullArgumentGivesEmptyAddress) {
  // Null acts like an empty argument: the default set by the fixture is overwritten with an empty
  // address.
  ParseLaunchArgument(nullptr);
  EXPECT_EQ(StartUrl.str(), u"");
  EXPECT_EQ(LaunchParameters.GetCount(), 0);
}

TEST_F(LaunchArgumentTest, LookupTakesFirstExactKey) {
  ParseLaunchArgument(u"page$k=1$K=3$k=2$cookie=a=b");
  CStringW value;
  ASSERT_TRUE(LaunchParameters.Lookup(u"k", value));
  EXPECT_EQ(value, u"1");
  ASSERT_TRUE(LaunchParameters.Lookup(u"K", value));
  EXPECT_EQ(value, u"3");
  ASSERT_TRUE(LaunchParameters.Lookup(u"cookie", value));
  EXPECT_EQ(value, u"a=b");
  // Preloads the output to show that a failed lookup leaves it alone; keys differ by case, so
  // "Cookie" does not match "cookie".
  value = u"unchanged";
  EXPECT_FALSE(LaunchParameters.Lookup(u"Cookie", value));
  EXPECT_EQ(value, u"unchanged");
  EXPECT_EQ(LaunchParameters.Find(u"missing"), nullptr);
  EXPECT_EQ(LaunchParameters.Find(nullptr), nullptr);
}

struct ArgvCase {
  const char* name;
  std::vector<std::u16string> argv;
  std::u16string startUrl;
  // Number of pairs expected, not their contents.
  int pairs;
};

TEST_F(LaunchArgumentTest, OnlyTheFirstArgumentCounts) {
  const ArgvCase cases[] = {
      {"program only", {u"browser"}, kDefault, 0},
      {"-t keeps the default", {u"browser", u"-t", u"http://b/$k=v"}, kDefault, 0},
      {"-T is an address", {u"browser", u"-T"}, u"-T", 0},
      {"-t with more is an address", {u"browser", u"-tx"}, u"-tx", 0},
      {"later arguments ignored", {u"browser", u"http://a/$k=v", u"http://b/$j=w"}, u"http://a/", 1},
      {"empty first argument", {u"browser", u""}, u"", 0},
  };
  for (const ArgvCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<LPCWSTR> argv;
    // The pointers borrow from the row's strings, which outlive the call.
    for (const std::u16string& a : c.argv) argv.push_back(a.c_str());
    ReadLaunchArguments((int)argv.size(), argv.data());
    EXPECT_EQ(StartUrl.str(), c.startUrl);
    EXPECT_EQ(LaunchParameters.GetCount(), c.pairs);
  }
  // A count of zero with a null array must leave the default address in place.
  SetUp();
  ReadLaunchArguments(0, nullptr);
  EXPECT_EQ(StartUrl.str(), kDefault);

  // The split command line comes as writable strings.
  SetUp();
  char16_t program[] = u"browser", first[] = u"http://c/$cookie=n=v";
  LPWSTR split[] = {program, first};
  ReadLaunchArguments(2, split);
  EXPECT_EQ(StartUrl, u"http://c/");
  EXPECT_EQ(*LaunchParameters.Find(u"cookie"), u"n=v");
}

}  // namespace

// The start-up cookie's domain, name and value.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "frame/startup_cookie.h"

namespace {

// Returns a std::string, so EXPECT_EQ compares contents with the tables' char literals, not
// pointers.
std::string U8(const CStringW& s) { return win32::Utf16ToUtf8(s.GetString()); }

TEST(StartupCookie, DomainFromTheStartAddress) {
  struct Case {
    const char16_t* url;
    const char* domain;
  } cases[] = {
      {u"http://h:8080/p", "h"},
      {u"http://127.0.0.1:4000/start?x=1", "127.0.0.1"},
      {u"https://h", "DEFAULT"},
      {u"https://a.example.org/", "a.example.org"},
      {u"file:///C:/x/y.html", "C"},
      {u"HTTP://h/p", "HTTP"},
      {u"h/p", "h"},
      {u"/p", "DEFAULT"},
      {u"http://u:pw@h/", "u"},
      {u"", "DEFAULT"},
      {u"http:///x", "DEFAULT"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.domain, U8(DeriveCookieDomain(c.url, u"DEFAULT"))) << U8(c.url);
}

// The first "=" splits name from value: "a=b;c=d" gives "a" and "b,c=d", the semicolon turned into
// a comma. "%20" becomes a space, "%41" stays.
TEST(StartupCookie, NameAndValueFromTheParameter) {
  struct Case {
    const char16_t* text;
    const char* name;
    const char* value;
  } cases[] = {
      {u"a=b;c=d", "a", "b,c=d"},
      {u"a=b%20c", "a", "b c"},
      {u"a=b%41", "a", "b%41"},
      {u"abc", "", "abc"},
      {u"", "", ""},
      {u"=v", "", "v"},
      {u"sid=", "sid", ""},
  };
  for (const Case& c : cases) {
    // Non-empty beforehand, so an output left unwritten fails: "abc" must clear the name.
    CStringW name = u"unchanged", value = u"unchanged";
    ParseCookieParameter(c.text, name, value);
    EXPECT_EQ(c.name, U8(name)) << U8(c.text);
    EXPECT_EQ(c.value, U8(value)) << U8(c.text);
  }
}

// The key matches case-sensitively and the first "cookie" wins; without one, "username" and the
// default value apply.
TEST(StartupCookie, ParameterListDecidesNameAndValue) {
  struct Case {
    std::vector<std::pair<const char16_t*, const char16_t*>> pairs;
    const char* name;
    const char* value;
  } cases[] = {
      {{}, "username", "dflt"},
      {{{u"x", u"1"}}, "username", "dflt"},
      {{{u"Cookie", u"a=b"}}, "username", "dflt"},
      {{{u"cookie", u"a=b"}, {u"cookie", u"c=d"}}, "a", "b"},
      {{{u"x", u"1"}, {u"cookie", u"k=v%20w"}}, "k", "v w"},
  };
  for (const Case& c : cases) {
    LaunchParameterList list;
    for (auto& p : c.pairs) list.Append(p.first, p.second);
    // "dom" must lose to "site", cut from the address before ":81".
    StartupCookie cookie = BuildStartupCookie(u"http://site:81/a", list, u"dflt", u"dom");
    EXPECT_EQ(c.name, U8(cookie.name));
    EXPECT_EQ(c.value, U8(cookie.value));
    EXPECT_EQ("site", U8(cookie.domain));
  }
}

}  // namespace

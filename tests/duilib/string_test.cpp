// The toolkit's string and rectangle helpers, and attribute parsing.
#include <gtest/gtest.h>

#include "UIlib.h"

using namespace DuiLib;

namespace {

TEST(DuiString, EditingAndSearching) {
  CDuiString s(u"Hello, World");
  EXPECT_EQ(s.GetLength(), 12);
  EXPECT_EQ(s.Left(5), u"Hello");
  EXPECT_EQ(s.Mid(7), u"World");
  EXPECT_EQ(s.Mid(7, 2), u"Wo");
  // A start past the end yields an empty string rather than a failure.
  EXPECT_EQ(s.Mid(40), u"");
  EXPECT_EQ(s.Right(5), u"World");
  EXPECT_EQ(s.Right(99), s);
  EXPECT_EQ(s.Find(u'o'), 4);
  // The search begins at index 5, just past the first "o" at 4, yet the result still counts from
  // the start of the string.
  EXPECT_EQ(s.Find(u'o', 5), 8);
  EXPECT_EQ(s.Find(u"World"), 7);
  EXPECT_EQ(s.Find(u"x"), -1);
  EXPECT_EQ(s.ReverseFind(u'o'), 8);
  EXPECT_EQ(s.CompareNoCase(u"hello, world"), 0);
  EXPECT_NE(s.Compare(u"hello, world"), 0);
  CDuiString r = s;
  // The result is the number of replacements, not the new length, which would be 14.
  EXPECT_EQ(r.Replace(u"o", u"00"), 2);
  EXPECT_EQ(r, u"Hell00, W00rld");
  CDuiString f;
  f.Format(u"%s=%d", u"n", 42);
  EXPECT_EQ(f, u"n=42");
  EXPECT_TRUE(u"n=42" == f);
  EXPECT_EQ(CDuiString(u"abc", 2), u"ab");
  // The cast selects the pointer constructor; null becomes an empty string.
  CDuiString nul(static_cast<LPCTSTR>(nullptr));
  EXPECT_TRUE(nul.IsEmpty());
}

TEST(Attributes, Parsing) {
  // Numbers fill left, top, right and bottom in order; absent ones stay 0, so "9" sets only left.
  struct RectCase {
    const char16_t* text;
    RECT want;
  } rects[] = {{u"1,2,3,4", {1, 2, 3, 4}}, {u" 5 , -6,7 ,8", {5, -6, 7, 8}}, {u"9", {9, 0, 0, 0}}, {u"", {0, 0, 0, 0}}};
  for (const RectCase& k : rects) {
    RECT got = ParseRect(k.text);
    EXPECT_TRUE(EqualRect(&got, &k.want)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
  // Six digits get an opaque alpha, while eight keep their own, even 00.
  struct ColorCase {
    const char16_t* text;
    DWORD want;
  } colors[] = {{u"#FF102030", 0xFF102030}, {u"#102030", 0xFF102030}, {u"#00102030", 0x00102030},
                {u"0x80FFFFFF", 0x80FFFFFF}};
  for (const ColorCase& k : colors) EXPECT_EQ(ParseColor(k.text), k.want);

  CControlUI c;
  // Either quote style works, and a space inside quotes belongs to the value.
  c.ApplyAttributeList(u"name=\"x\" width='30' text=\"a b\" visible=\"false\"");
  EXPECT_EQ(c.GetName(), u"x");
  EXPECT_EQ(c.GetFixedWidth(), 30);
  EXPECT_EQ(c.GetText(), u"a b");
  EXPECT_FALSE(c.IsVisible());
  c.ApplyAttributeList(u"broken=novalue width='5'");  // stops at the fault, keeps what came before
  // Still 30 from the first list, because the unquoted value ends parsing before width='5'.
  EXPECT_EQ(c.GetFixedWidth(), 30);
}

}  // namespace

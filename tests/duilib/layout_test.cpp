// Rectangles the layouts give their children, from small skins.
#include <gtest/gtest.h>

#include "dui_support.h"

using namespace DuiLib;

namespace {

// The expected rectangle is in the coordinates of a 400 by 300 root, even for nested children. The
// name picks the control to measure.
struct LayoutCase {
  const char* what;
  const char16_t* xml;
  const char16_t* name;
  RECT want;
};

// How some of the numbers arise: three stretchers get 400 / 3 = 133 each, so c starts at 266 and
// takes the 134 left. With the inset, b starts at 20 + 30 + 5 = 55 and ends across at 400 - 30 =
// 370. Padding gives 400 - 7 = 393. The float adds its parent's top of 100 to 20 and 45. The
// minimum width of 40 beats the 10 left over, so m runs past the root to 430.
const LayoutCase kCases[] = {
    {"fixed then stretch",
     u"<Window><VerticalLayout><Control name='a' height='50'/><Control name='b'/></VerticalLayout></Window>", u"b",
     {0, 50, 400, 300}},
    {"two stretchers share, last takes the rest",
     u"<Window><HorizontalLayout><Control name='a'/><Control name='b'/><Control name='c'/></HorizontalLayout></Window>",
     u"c", {266, 0, 400, 300}},
    {"inset and child padding",
     u"<Window><VerticalLayout inset='10,20,30,40' childpadding='5'><Control name='a' height='30'/>"
     u"<Control name='b' height='30'/></VerticalLayout></Window>",
     u"b", {10, 55, 370, 85}},
    {"padding moves and shrinks across",
     u"<Window><VerticalLayout><Control name='a' height='20' padding='5,6,7,8'/></VerticalLayout></Window>", u"a",
     {5, 6, 393, 26}},
    {"fixed width across",
     u"<Window><VerticalLayout><Control name='a' height='20' width='100'/></VerticalLayout></Window>", u"a",
     {0, 0, 100, 20}},
    {"float by pos, relative to the parent",
     u"<Window><VerticalLayout><Control height='100'/><HorizontalLayout>"
     u"<Control name='f' float='true' pos='10,20,60,45'/></HorizontalLayout></VerticalLayout></Window>",
     u"f", {10, 120, 60, 145}},
    {"hidden children take no room",
     u"<Window><HorizontalLayout><Control name='h' width='100' visible='false'/><Control name='a' width='50'/>"
     u"</HorizontalLayout></Window>",
     u"a", {0, 0, 50, 300}},
    {"min width holds a stretcher",
     u"<Window><HorizontalLayout><Control width='390'/><Control name='m' minwidth='40'/></HorizontalLayout></Window>",
     u"m", {390, 0, 430, 300}},
    {"max height caps a stretcher",
     u"<Window><VerticalLayout><Control name='m' maxheight='70'/></VerticalLayout></Window>", u"m", {0, 0, 400, 70}},
    {"tab layout shows the selected page only",
     u"<Window><TabLayout name='t' inset='1,1,1,1'><Control name='p0'/><Control name='p1'/></TabLayout></Window>",
     u"p0", {1, 1, 399, 299}},
};

TEST(Layout, AttributeCases) {
  for (const LayoutCase& k : kCases) {
    // Each case has its own manager and builder, so names reused between skins, such as a and m,
    // cannot be mixed up.
    CPaintManagerUI pm;
    pm.Init(nullptr);
    CDialogBuilder b;
    CControlUI* root = b.Create(k.xml, nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr) << k.what;
    pm.AttachDialog(root);
    // There is no window to supply a size, so this call gives the root its rectangle and lays out
    // the children. Positions read before it would mean nothing.
    root->SetPos(RECT{0, 0, 400, 300});
    CControlUI* c = pm.FindControl(k.name);
    ASSERT_NE(c, nullptr) << k.what;
    RECT got = c->GetPos();
    // RECT is a plain struct without a comparison operator, hence EqualRect and the hand-written
    // message with the four edges.
    EXPECT_TRUE(EqualRect(&got, &k.want)) << k.what << ": got " << got.left << "," << got.top << "," << got.right
                                          << "," << got.bottom;
  }
}

TEST(Layout, TabSelectionAndDefaults) {
  CPaintManagerUI pm;
  pm.Init(nullptr);
  CDialogBuilder b;
  // The Default element carries a whole attribute list as its value, with the inner quotes escaped
  // as entities. It applies to the Button tags after it: b takes both the height and the text,
  // while c takes only what its own tag leaves unset.
  CControlUI* root = b.Create(
      u"<Window><Default name='Button' value='height=&quot;33&quot; text=&quot;dflt&quot;'/>"
      u"<VerticalLayout><Button name='b'/><Button name='c' text='own'/><TabLayout name='t'>"
      u"<Control name='p0'/><Control name='p1'/></TabLayout></VerticalLayout></Window>",
      nullptr, nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  root->SetPos(RECT{0, 0, 200, 200});
  EXPECT_EQ(pm.FindControl(u"b")->GetFixedHeight(), 33);
  EXPECT_EQ(pm.FindControl(u"b")->GetText(), u"dflt");
  EXPECT_EQ(pm.FindControl(u"c")->GetText(), u"own");  // the tag's own attribute wins
  auto* tab = static_cast<CTabLayoutUI*>(pm.FindControl(u"t"));
  // The first page is showing before any SelectItem call.
  EXPECT_TRUE(pm.FindControl(u"p0")->IsVisible());
  EXPECT_FALSE(pm.FindControl(u"p1")->IsVisible());
  // Selecting a page changes the visibility of both: the new one is shown and the old one hidden.
  EXPECT_TRUE(tab->SelectItem(1));
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_FALSE(pm.FindControl(u"p0")->IsVisible());
  EXPECT_TRUE(pm.FindControl(u"p1")->IsVisible());
}

TEST(Layout, FindControlByPointPrefersTheTopmost) {
  CPaintManagerUI pm;
  pm.Init(nullptr);
  CDialogBuilder b;
  CControlUI* root = b.Create(
      u"<Window><HorizontalLayout name='row'><Button name='btn' width='50'/>"
      u"<Control name='over' float='true' pos='0,0,20,20'/><Label name='lbl' mouse='false'/></HorizontalLayout></Window>",
      nullptr, nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  root->SetPos(RECT{0, 0, 200, 100});
  // (10,10) lies in both the button and the float, and the float wins. (30,5) is past the float's
  // right edge of 20 but within the button's 50. (100,50) falls on the label, which ignores the
  // mouse, so the search gives the row behind it.
  struct Case {
    POINT pt;
    const char16_t* want;
  } cases[] = {{{10, 10}, u"over"}, {{30, 5}, u"btn"}, {{100, 50}, u"row"}};
  for (const Case& k : cases) {
    CControlUI* c = pm.FindControl(k.pt);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName().str(), std::u16string(k.want)) << k.pt.x;
  }
  CControlUI* row = pm.FindControl(u"row");
  // The label that the mouse search passes over can still be found by name. The expected value is
  // a string object so that the text is compared, not two pointers.
  EXPECT_EQ(pm.FindSubControlByName(row, u"lbl")->GetClass(), std::u16string(u"LabelUI"));
  EXPECT_EQ(pm.FindSubControlByName(row, u"missing"), nullptr);
}

TEST(Builder, MalformedOrMissingSkinGivesNull) {
  CPaintManagerUI pm;
  pm.Init(nullptr);
  // Four ways to fail: a closing tag that does not match, a tag left open, a file that does not
  // exist, and a well-formed skin whose only control is unknown with no callback to make it.
  const char16_t* bad[] = {u"<Window><VerticalLayout></Window>", u"<Window>", u"no-such-skin-file.xml",
                           u"<Window><Unknown/></Window>"};
  for (const char16_t* xml : bad) {
    // A new builder for each string, since a builder keeps its markup between calls.
    CDialogBuilder b;
    EXPECT_EQ(b.Create(xml, nullptr, nullptr, &pm), nullptr) << std::string(xml, xml + 10);
  }
}

class Factory : public IDialogBuilderCallback {
 public:
  // Each request is recorded, even one it declines. The comparison ignores case, so SPECIAL in the
  // skin matches, and null tells the builder that this factory has no such control.
  CControlUI* CreateControl(LPCTSTR cls, CPaintManagerUI* pm) override {
    asked.push_back(cls);
    seenManager = pm;
    if (_wcsicmp(cls, u"Special") == 0) {
      auto* c = new CContainerUI();
      // The skin's tag has no name attribute, so this name remains and the test can look the
      // control up by it.
      c->SetName(u"made");
      return c;
    }
    return nullptr;
  }
  std::vector<std::u16string> asked;
  CPaintManagerUI* seenManager = nullptr;
};

TEST(Builder, CallbackMakesUnknownTagsAndTemplateIsReused) {
  CPaintManagerUI pm;
  pm.Init(nullptr);
  Factory f;
  CDialogBuilder b;
  CControlUI* root = b.Create(
      u"<Window size='320,200' caption='0,0,0,30' sizebox='4,4,4,4' roundcorner='5,5' mininfo='100,80'>"
      u"<Font name='Sans' size='14' bold='true'/><VerticalLayout><SPECIAL width='10'><Label name='in'/></SPECIAL>"
      u"<Nothing/></VerticalLayout></Window>",
      nullptr, &f, &pm);
  ASSERT_NE(root, nullptr);
  // Only tags the builder does not know reach the callback, spelled as in the skin and in document
  // order. Nothing was declined, yet the tree is still built, unlike a skin with no usable control
  // at all.
  EXPECT_EQ(f.asked, (std::vector<std::u16string>{u"SPECIAL", u"Nothing"}));
  EXPECT_EQ(f.seenManager, &pm);
  pm.AttachDialog(root);
  CControlUI* made = pm.FindControl(u"made");
  ASSERT_NE(made, nullptr);
  // The builder treats a control from the callback like its own: the tag's width is applied to it
  // and the nested label becomes its child.
  EXPECT_EQ(made->GetFixedWidth(), 10);
  EXPECT_NE(pm.FindSubControlByName(made, u"in"), nullptr);
  // Attributes of the Window tag are stored in the manager rather than in a control.
  EXPECT_EQ(pm.GetInitSize().cx, 320);
  EXPECT_EQ(pm.GetCaptionRect().bottom, 30);
  EXPECT_EQ(pm.GetSizeBox().left, 4);
  EXPECT_EQ(pm.GetRoundCorner().cx, 5);
  EXPECT_EQ(pm.GetMinInfo().cy, 80);
  // Index 0 is the first Font element of the skin.
  EXPECT_TRUE(pm.GetFontInfo(0)->bBold);
  EXPECT_EQ(pm.GetFontInfo(0)->iSize, 14);

  // The kept markup builds a second, separate tree.
  CControlUI* again = b.Create(&f, nullptr, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, root);
  // This tree was never attached to the manager, so the test deletes it itself.
  delete again;
}

}  // namespace

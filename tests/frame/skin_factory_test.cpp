// The skin factory's tags, the tab item and the browser's button handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Cef3/browser/cef_container_ui.h"
#include "Cef3/control/cef_common_ui.h"
#include "frame/page_tab_item.h"
#include "frame/skin_factory.h"

using namespace DuiLib;

namespace {

// Keeps the type and the wParam of each notification in two lists filled side by side, so the same
// index in both means the same notification. Types are stored as UTF-8 to compare with plain
// literals.
class Recorder : public INotifyUI {
 public:
  void Notify(TNotifyUI& msg) override {
    types.push_back(CStringW(msg.sType.GetData()).ToUtf8());
    wParams.push_back(msg.wParam);
  }
  void Clear() {
    types.clear();
    wParams.clear();
  }
  std::vector<std::string> types;
  std::vector<WPARAM> wParams;
};

class SkinFactoryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The resource path and zip are static settings shared by the whole process. They are set
    // again for each test because the tab item test points them at a skin that does not exist.
    CPaintManagerUI::SetResourcePath(CStringW(BROWSER_BIN_DIR "/Skin/"));
    CPaintManagerUI::SetResourceZip(u"skin.zip", false);
    pm_.AddNotifier(&recorder_);
  }
  // recorder_ is declared after pm_ and so is destroyed first; taking it off the list here keeps
  // the manager from holding a dead pointer.
  void TearDown() override { pm_.RemoveNotifier(&recorder_); }

  // The default point lies inside the 100 by 30 buttons and 200 by 30 rows used below. Fields such
  // as chKey, wParam and pSender are left for the caller to fill.
  TEventUI Event(int type, POINT pt = POINT{10, 10}) {
    TEventUI e;
    e.Type = type;
    e.ptMouse = pt;
    return e;
  }

  CPaintManagerUI pm_;
  Recorder recorder_;
};

TEST_F(SkinFactoryTest, TagsAreMatchedWithoutCase) {
  CDialogBuilderCallbackEx factory;
  struct Case {
    const char16_t* tag;
    const char* kind;
  } cases[] = {{u"Cef", "cef"},           {u"cef", "cef"},
               {u"CEF", "cef"},           {u"PageTabItem", "tab"},
               {u"pagetabitem", "tab"},   {u"CefContainerUI", "container"},
               {u"cefcontainerui", "container"}, {u"CefContainer", nullptr},
               {u"", nullptr},            {u"Button", nullptr}};
  // A null kind means that the factory must make nothing. "CefContainer" shows that a tag has to
  // match whole, and "Button" that the toolkit's own tags are not answered here.
  for (const Case& c : cases) {
    CControlUI* control = factory.CreateControl(c.tag, &pm_);
    std::string tag = CStringW(c.tag).ToUtf8();
    if (!c.kind) {
      EXPECT_EQ(nullptr, control) << tag;
      continue;
    }
    ASSERT_TRUE(control) << tag;
    if (std::string(c.kind) == "cef") EXPECT_TRUE(dynamic_cast<CCefCommonUI*>(control)) << tag;
    if (std::string(c.kind) == "tab") EXPECT_TRUE(dynamic_cast<CPageTabItemUI*>(control)) << tag;
    if (std::string(c.kind) == "container") EXPECT_TRUE(dynamic_cast<CCefContainerUI*>(control)) << tag;
    // The control was never added to a container, so the test owns it.
    delete control;
  }
}

TEST_F(SkinFactoryTest, TabItemHoldsTheSkinAndReportsDoubleClicks) {
  CPageTabItemUI item(&pm_);
  EXPECT_EQ(CDuiString(u"HorizontalLayoutUI"), CDuiString(item.GetClass()));
  ASSERT_EQ(1, item.GetCount());
  CContainerUI* row = static_cast<CContainerUI*>(item.GetItemAt(0)->GetInterface(DUI_CTR_CONTAINER));
  ASSERT_TRUE(row && row->GetCount() > 0);
  EXPECT_TRUE(row->GetItemAt(0)->GetName() == u"taboption") << "the option is the first child's first child";
  for (LPCWSTR name : {u"tabitemiconpng", u"tabitemicongif", u"tabitemclose"})
    EXPECT_TRUE(pm_.FindSubControlByName(&item, name)) << CStringW(name).ToUtf8();

  TEventUI dbl = Event(UIEVENT_DBLCLICK);
  item.DoEvent(dbl);
  EXPECT_EQ(std::vector<std::string>{"itemdbclick"}, recorder_.types);
  item.SetEnabled(false);
  item.DoEvent(dbl);
  // Still the one entry from the first double click, as the recorder was not cleared.
  EXPECT_EQ(1u, recorder_.types.size()) << "a disabled item reports nothing";

  CPaintManagerUI::SetResourceZip(u"missing.zip", false);
  CPaintManagerUI::SetResourcePath(u"/nonexistent/");
  // The constructor builds the skin, so the changed resource settings affect this item and not the
  // one above. A failed build leaves a usable object with no children, so callers must check the
  // count before they take the first child.
  CPageTabItemUI bare(&pm_);
  EXPECT_EQ(0, bare.GetCount()) << "a tab skin that cannot be built gives an empty item";
}

TEST_F(SkinFactoryTest, ButtonEventsOfTheBrowserChrome) {
  struct Case {
    const char* what;
    // A negative number is the same event at (500, 500). In the last case the second release
    // follows no press of its own, so it must not add another click.
    std::vector<int> events;  // BUTTONUP and MOUSEMOVE at (500, 500) are outside
    bool visible, enabled;
    std::vector<std::string> notes;
  } cases[] = {
      {"press and release inside", {UIEVENT_BUTTONDOWN, UIEVENT_BUTTONUP}, true, true, {"click"}},
      {"release outside", {UIEVENT_BUTTONDOWN, -UIEVENT_MOUSEMOVE, -UIEVENT_BUTTONUP}, true, true, {}},
      {"double click", {UIEVENT_DBLCLICK}, true, true, {"dblclick"}},
      {"double click on a hidden button", {UIEVENT_DBLCLICK}, false, true, {}},
      {"double click on a disabled button", {UIEVENT_DBLCLICK}, true, false, {}},
      {"windows order of a double click",
       {UIEVENT_BUTTONDOWN, UIEVENT_BUTTONUP, UIEVENT_DBLCLICK, UIEVENT_BUTTONUP}, true, true, {"click", "dblclick"}},
  };
  for (const Case& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {
      CButtonUI* button = kind == 0 ? new CButtonUI() : kind == 1 ? new COptionUI() : new CCheckBoxUI();
      // Without a manager the button would have nowhere to send its notifications, and the
      // recorder would stay empty.
      button->SetManager(&pm_, nullptr, false);
      button->SetPos(RECT{0, 0, 100, 30}, false);
      button->SetVisible(c.visible);
      button->SetEnabled(c.enabled);
      recorder_.Clear();
      for (int e : c.events) {
        TEventUI event = Event(e < 0 ? -e : e, e < 0 ? POINT{500, 500} : POINT{10, 10});
        button->DoEvent(event);
      }
      // An option turns selected on its click and reports that too.
      std::vector<std::string> clicks;
      for (auto& t : recorder_.types)
        if (t == "click" || t == "dblclick") clicks.push_back(t);
      EXPECT_EQ(c.notes, clicks) << c.what << " (" << CStringW(button->GetClass()).ToUtf8() << ")";
      // Neither flag may remain after any sequence, including the release outside and the double
      // click that is followed by no release. A flag left over would make the button look pressed
      // or hold on to the mouse.
      EXPECT_EQ(0u, button->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED)) << c.what;
      delete button;
    }
  }
}

TEST_F(SkinFactoryTest, KeysMenusAndCursors) {
  CButtonUI button;
  button.SetManager(&pm_, nullptr, false);
  button.SetPos(RECT{0, 0, 100, 30}, false);
  for (TCHAR key : {TCHAR(VK_SPACE), TCHAR(VK_RETURN), TCHAR('A')}) {
    TEventUI e = Event(UIEVENT_KEYDOWN);
    e.chKey = key;
    button.DoEvent(e);
  }
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces. The letter A adds no third click.
  EXPECT_EQ((std::vector<std::string>{"click", "click"}), recorder_.types) << "space and enter click";

  recorder_.Clear();
  TEventUI menu = Event(UIEVENT_CONTEXTMENU);
  menu.wParam = 42;
  button.DoEvent(menu);
  EXPECT_TRUE(recorder_.types.empty()) << "no menu unless the button uses one";
  button.SetContextMenuUsed(true);
  button.DoEvent(menu);
  ASSERT_EQ(std::vector<std::string>{"menu"}, recorder_.types);
  EXPECT_EQ(42u, recorder_.wParams[0]);

  TEventUI cursor = Event(UIEVENT_SETCURSOR);
  button.DoEvent(cursor);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), GetCursor());
  button.SetName(u"BAboutCopyRight");
  button.DoEvent(cursor);
  // The control's name alone decides: nothing else changed since the arrow was shown.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), GetCursor()) << "only the about box's link shows the hand";

  // A button without mouse input hands mouse events to its parent.
  CHorizontalLayoutUI parent;
  CButtonUI* child = new CButtonUI();
  // The parent owns the child from here on and deletes it, so there is no delete in this test.
  parent.Add(child);
  parent.SetManager(&pm_, nullptr, false);
  child->SetPos(RECT{0, 0, 100, 30}, false);
  child->SetMouseEnabled(false);
  recorder_.Clear();
  TEventUI down = Event(UIEVENT_BUTTONDOWN), up = Event(UIEVENT_BUTTONUP);
  child->DoEvent(down);
  child->DoEvent(up);
  EXPECT_TRUE(recorder_.types.empty());
  EXPECT_EQ(0u, child->GetButtonState() & UISTATE_PUSHED);
}

}  // namespace

// A press that a button of a list row or menu element shows the row first
// chooses the row, except the favourites menu's delete button's.
TEST_F(SkinFactoryTest, PressOnTheFavouritesDeleteButtonIsNoChoiceOfItsRow) {
  struct Case {
    const char16_t* button;
    int type;
    bool chooses;
  } cases[] = {
      {u"favmenu_item_delete", UIEVENT_BUTTONDOWN, false}, {u"favmenu_item_delete", UIEVENT_RBUTTONDOWN, false},
      {u"favmenu_item_ico", UIEVENT_BUTTONDOWN, true},     {u"down_delete", UIEVENT_BUTTONDOWN, true},
      {nullptr, UIEVENT_BUTTONDOWN, true},  // the row itself
  };
  // Both row classes must keep the same rule, so each case runs for a list row and for a menu
  // element.
  for (bool menu : {false, true}) {
    for (const Case& c : cases) {
      CListContainerElementUI* row = menu ? new CMenuElementUI() : new CListContainerElementUI();
      auto* button = new CButtonUI();
      row->SetName(u"row");
      row->Add(button);
      row->SetManager(&pm_, nullptr, true);
      row->SetPos(RECT{0, 0, 200, 30}, false);
      if (c.button) button->SetName(c.button);
      recorder_.Clear();
      TEventUI e = Event(c.type);
      // The sender names the control that was really pressed. The row gets the event through its
      // button, so this is how it can tell a press on the delete button from one on itself.
      e.pSender = c.button ? static_cast<CControlUI*>(button) : row;
      if (c.button)
        button->DoEvent(e);
      else
        row->DoEvent(e);
      // Only the presence of "itemclick" matters, as a press may report other types too.
      bool chose = std::find(recorder_.types.begin(), recorder_.types.end(), "itemclick") != recorder_.types.end();
      EXPECT_EQ(c.chooses, chose) << (c.button ? CStringW(c.button).ToUtf8() : "row") << (menu ? " in a menu" : "");
      // Deletes the button as well, since the row owns what was added to it.
      delete row;
    }
  }
}

// Event numbers, state bits and the button's event handling, driven by
// events handed to the controls directly.
#include <gtest/gtest.h>

#include "dui_support.h"

using namespace DuiLib;

namespace {

// A plain table of constant against literal, so renumbering or inserting an enumerator shows up
// here. The two bounds matter as a pair: 8 and 19 lie just outside the mouse events, which run
// from 9 to 18, while the key event at 3 and the focus events at 20 and 21 fall outside that
// range.
TEST(Events, NumbersAndStateBitsProgramsRelyOn) {
  struct Case {
    int value, want;
  } cases[] = {
      {UIEVENT_KEYDOWN, 3},      {UIEVENT_MOUSEMOVE, 9},    {UIEVENT_MOUSELEAVE, 10}, {UIEVENT_MOUSEENTER, 11},
      {UIEVENT_MOUSEHOVER, 12},  {UIEVENT_BUTTONDOWN, 13},  {UIEVENT_BUTTONUP, 14},   {UIEVENT_RBUTTONDOWN, 15},
      {UIEVENT_DBLCLICK, 16},    {UIEVENT_CONTEXTMENU, 17}, {UIEVENT_SCROLLWHEEL, 18}, {UIEVENT_KILLFOCUS, 20},
      {UIEVENT_SETFOCUS, 21},    {UIEVENT_SETCURSOR, 23},   {UIEVENT__MOUSEBEGIN, 8}, {UIEVENT__MOUSEEND, 19},
      {UISTATE_HOT, 0x08},       {UISTATE_PUSHED, 0x10},    {UISTATE_CAPTURED, 0x40}, {UISTATE_SELECTED, 0x02},
  };
  for (const Case& k : cases) EXPECT_EQ(k.value, k.want);
}

// A row that records the events it is shown.
class Row : public CHorizontalLayoutUI {
 public:
  // The type is stored before the base class acts on the event, so the record holds arrival order
  // whatever the layout then does with it.
  void DoEvent(TEventUI& e) override {
    seen.push_back(e.Type);
    CHorizontalLayoutUI::DoEvent(e);
  }
  std::vector<int> seen;
};

struct Recorder : INotifyUI {
  // Only the type is kept, each followed by a space. Comparing the whole log therefore checks
  // kind, count and order at once, but not which control sent a notification.
  void Notify(TNotifyUI& msg) override { log += msg.sType.str() + u" "; }
  std::u16string log;
};

struct Fixture {
  CPaintManagerUI pm;
  Recorder rec;
  Row* row = new Row();
  CButtonUI* button = new CButtonUI();
  // Init gets no window, so the row's size is set by hand. SetPos comes last because it lays out
  // the tree: the button gets the left 50 by 20 of the 200 wide row. A point such as (10,10) is
  // then inside the button, and (100,10) is in the row but outside the button.
  Fixture() {
    pm.Init(nullptr);
    row->Add(button);
    button->SetFixedWidth(50);
    button->SetFixedHeight(20);
    pm.AttachDialog(row);
    pm.AddNotifier(&rec);
    row->SetPos(RECT{0, 0, 200, 20});
  }
  // Calls the button's Event directly, with no search for the control under the point. The point
  // thus matters only to the handlers' own inside or outside checks, and the default (10,10) lies
  // inside the button.
  void Send(int type, POINT pt = {10, 10}, TCHAR key = 0) {
    TEventUI e;
    e.Type = type;
    e.pSender = button;
    e.ptMouse = pt;
    e.chKey = key;
    button->Event(e);
  }
};

TEST(ButtonEvents, PressReleaseAndItsVariants) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, POINT>> events;
    bool clicked;
  } cases[] = {
      {"press and release inside", {{UIEVENT_BUTTONDOWN, {10, 10}}, {UIEVENT_BUTTONUP, {12, 12}}}, true},
      {"released outside",
       {{UIEVENT_BUTTONDOWN, {10, 10}}, {UIEVENT_MOUSEMOVE, {100, 10}}, {UIEVENT_BUTTONUP, {100, 10}}},
       false},
      {"out and back in",
       {{UIEVENT_BUTTONDOWN, {10, 10}}, {UIEVENT_MOUSEMOVE, {100, 10}}, {UIEVENT_MOUSEMOVE, {5, 5}},
        {UIEVENT_BUTTONUP, {5, 5}}},
       true},
      {"release without press", {{UIEVENT_BUTTONUP, {10, 10}}}, false},
  };
  for (const Case& k : cases) {
    // A new fixture for each case keeps pressed or captured state and the log from leaking into
    // the next one.
    Fixture f;
    for (auto& ev : k.events) f.Send(ev.first, ev.second);
    // The search accepts other notifications around the click. It would also match "dblclick", so
    // a case that sends a double click could not be judged this way.
    EXPECT_EQ(f.rec.log.find(u"click") != std::u16string::npos, k.clicked) << k.what;
    // Both bits must be clear at the end of each sequence, including a release outside the button
    // and a release that had no press before it.
    EXPECT_EQ(f.button->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u) << k.what;
  }
}

TEST(ButtonEvents, ParentSeesThePressFirstAndDisabledMouseGoesToIt) {
  Fixture f;
  f.Send(UIEVENT_BUTTONDOWN);
  ASSERT_FALSE(f.row->seen.empty());
  EXPECT_EQ(f.row->seen.back(), UIEVENT_BUTTONDOWN);
  EXPECT_TRUE(f.button->GetButtonState() & UISTATE_PUSHED);
  // Ends the first press, so the second half starts with a button that is neither pushed nor
  // capturing.
  f.Send(UIEVENT_BUTTONUP);

  // The first half left events in the row and notifications in the log; both are emptied because
  // the checks below compare whole contents.
  f.row->seen.clear();
  f.rec.log.clear();
  f.button->SetMouseEnabled(false);
  f.Send(UIEVENT_BUTTONDOWN);
  f.Send(UIEVENT_BUTTONUP);
  // With the mouse turned off, each event reaches the row exactly once and in order, and the
  // button raises no click from the pair.
  EXPECT_EQ(f.row->seen, (std::vector<int>{UIEVENT_BUTTONDOWN, UIEVENT_BUTTONUP}));
  EXPECT_EQ(f.rec.log, u"");
}

TEST(ButtonEvents, DoubleClickKeysHotAndMenu) {
  Fixture f;
  f.Send(UIEVENT_DBLCLICK);
  // The exact match also shows that a double click does not raise a plain click beside it.
  EXPECT_EQ(f.rec.log, u"dblclick ");
  f.button->SetEnabled(false);
  f.rec.log.clear();
  f.Send(UIEVENT_DBLCLICK);
  EXPECT_EQ(f.rec.log, u"");
  f.button->SetEnabled(true);

  // Space and Return click on key down alone, with no key up needed. For other keys the check says
  // only that the log is not exactly one click.
  struct Key {
    TCHAR key;
    bool clicks;
  } keys[] = {{VK_SPACE, true}, {VK_RETURN, true}, {'X', false}};
  for (const Key& k : keys) {
    f.rec.log.clear();
    f.Send(UIEVENT_KEYDOWN, {0, 0}, k.key);
    EXPECT_EQ(f.rec.log == u"click ", k.clicks) << int(k.key);
  }

  f.Send(UIEVENT_MOUSEENTER);
  EXPECT_TRUE(f.button->GetButtonState() & UISTATE_HOT);
  f.Send(UIEVENT_MOUSELEAVE);
  EXPECT_FALSE(f.button->GetButtonState() & UISTATE_HOT);

  // The menu notification is opt-in: the same event raises nothing until SetContextMenuUsed(true)
  // is called.
  f.rec.log.clear();
  f.Send(UIEVENT_CONTEXTMENU);
  EXPECT_EQ(f.rec.log, u"");
  f.button->SetContextMenuUsed(true);
  f.Send(UIEVENT_CONTEXTMENU);
  EXPECT_EQ(f.rec.log, u"menu ");
}

TEST(Focus, SetFocusRefusedByADisabledControlStillNotifiesOnlyForEnabledOnes) {
  Fixture f;
  f.button->SetFocus();
  EXPECT_EQ(f.pm.GetFocus(), f.button);
  EXPECT_EQ(f.rec.log, u"setfocus ");
  f.rec.log.clear();
  // Focus is dropped before the button is disabled, so the refusal below shows as focus staying
  // null with nothing logged.
  f.pm.SetFocus(nullptr);
  EXPECT_EQ(f.pm.GetFocus(), nullptr);
  EXPECT_EQ(f.rec.log, u"killfocus ");
  f.button->SetEnabled(false);
  f.rec.log.clear();
  f.button->SetFocus();
  EXPECT_EQ(f.pm.GetFocus(), nullptr);
  EXPECT_EQ(f.rec.log, u"");
}

TEST(Options, GroupExclusionAndNotifications) {
  CPaintManagerUI pm;
  pm.Init(nullptr);
  Recorder rec;
  pm.AddNotifier(&rec);
  CDialogBuilder b;
  CControlUI* root = b.Create(
      u"<Window><HorizontalLayout><Option name='a' group='g' selected='true'/><Option name='b' group='g'/>"
      u"<Option name='solo'/><CheckBox name='c'/></HorizontalLayout></Window>",
      nullptr, nullptr, &pm);
  ASSERT_NE(root, nullptr);
  pm.AttachDialog(root);
  auto* a = static_cast<COptionUI*>(pm.FindControl(u"a"));
  auto* bb = static_cast<COptionUI*>(pm.FindControl(u"b"));
  auto* solo = static_cast<COptionUI*>(pm.FindControl(u"solo"));
  auto* c = static_cast<CCheckBoxUI*>(pm.FindControl(u"c"));
  // Drops whatever was logged while the skin was built and attached, where option a starts out
  // selected.
  rec.log.clear();
  bb->Selected(true);
  EXPECT_TRUE(bb->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  // Two notifications for one call: one for the option gaining the selection and one for the
  // option losing it. The log holds no sender, so their order is not checked.
  EXPECT_EQ(rec.log, u"selectchanged selectchanged ");
  rec.log.clear();
  bb->Selected(true);  // no change, no notification
  EXPECT_EQ(rec.log, u"");
  // An option without a group toggles, so the second Activate turns it off again.
  EXPECT_TRUE(solo->Activate());
  EXPECT_TRUE(solo->IsSelected());
  EXPECT_TRUE(solo->Activate());
  EXPECT_FALSE(solo->IsSelected());
  c->SetCheck(true);
  EXPECT_TRUE(c->GetCheck());
  EXPECT_TRUE(bb->IsSelected());  // other groups untouched
  EXPECT_EQ(std::u16string(c->GetClass()), u"CheckBoxUI");
}

TEST(Progress, ValueStaysInRange) {
  // The control works without a manager. Only the maximum is set, so the lower bound of 0 is the
  // control's default: -5 becomes 0, 99 becomes 50, and 50 itself is kept.
  CProgressUI p;
  p.SetMaxValue(50);
  struct Case {
    int set, want;
  } cases[] = {{10, 10}, {-5, 0}, {99, 50}, {50, 50}};
  for (const Case& k : cases) {
    p.SetValue(k.set);
    EXPECT_EQ(p.GetValue(), k.want) << k.set;
  }
}

}  // namespace

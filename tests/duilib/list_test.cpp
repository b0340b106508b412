// The list and its rows: index and selection bookkeeping, a row's events and
// notifications, a list that keeps its own selection, stacking and scrolling,
// and a row removed from inside its own button's click.
#include <gtest/gtest.h>

#include "dui_support.h"

#include <cstdlib>
#include <string>

using namespace DuiLib;
using duitest::PumpFor;
using duitest::PumpUntil;
using duitest::SkinWindow;

namespace {

// Real input goes through the X server, so messages are pumped for a while afterwards to let the
// window receive it. The assertion is fatal only to this helper: it returns from here, and the
// calling test carries on.
void Xdo(const std::string& args) {
  std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
  PumpFor(80);
}

// Control rectangles are in the window's client coordinates, while xdotool takes screen
// coordinates, hence the conversion.
POINT ScreenCentre(HWND hwnd, CControlUI* c) {
  RECT rc = c->GetPos();
  POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ::ClientToScreen(hwnd, &pt);
  return pt;
}

// Two separate commands, each followed by pumping, so the window has handled the move before the
// press arrives.
void ClickAt(POINT pt) {
  Xdo("mousemove " + std::to_string(pt.x) + " " + std::to_string(pt.y));
  Xdo("click 1");
}

// The row is returned without an owner; the caller hands it to a list.
CListContainerElementUI* Row(const char16_t* name) {
  auto* row = new CListContainerElementUI();
  row->SetName(name);
  row->SetFixedHeight(30);
  return row;
}

// A list that only records which row was asked for, as the download list does.
class RecordingList : public CListUI {
 public:
  // The base class is not called, so no row is marked and no itemselect is raised. The current
  // index is still stored, which keeps GetCurSel working. The index is not checked and the answer
  // is always true.
  bool SelectItem(int iIndex, bool) override {
    m_iCurSel = iIndex;
    asked.push_back(iIndex);
    return true;
  }
  std::vector<int> asked;
};

class RecordingListFactory : public IDialogBuilderCallback {
 public:
  // Null for other tags. The skin made by the fixture has no RecordingList, so there the plain
  // list is built.
  CControlUI* CreateControl(LPCTSTR pstrClass, CPaintManagerUI*) override {
    if (_wcsicmp(pstrClass, u"RecordingList") == 0) return new RecordingList();
    return nullptr;
  }
};

// Five rows of 40 in a list 100 high give 200 of content, which the scrolling test relies on.
// Labels and the inner layout ignore the mouse, so pointing at them reaches the row, while the two
// buttons still take their own clicks.
const char16_t kListSkin[] =
    u"<Window><VerticalLayout bkcolor=\"#FFFFFFFF\">"
    u"<List name=\"list\" height=\"100\" itemhotbkcolor=\"#FFE0E0FF\" itemselectedbkcolor=\"#FFC0C0FF\">"
    u"  <ListContainerElement name=\"r0\" height=\"40\"><Label text=\"zero\" mouse=\"false\"/></ListContainerElement>"
    u"  <ListContainerElement name=\"r1\" height=\"40\">"
    u"    <HorizontalLayout mouse=\"false\"><Label text=\"one\" mouse=\"false\"/>"
    u"      <Button name=\"row_button\" width=\"30\" bkcolor=\"#FFFF0000\"/>"
    u"      <Button name=\"down_delete\" width=\"30\" bkcolor=\"#FF00FF00\"/></HorizontalLayout>"
    u"  </ListContainerElement>"
    u"  <ListContainerElement name=\"r2\" height=\"40\"/>"
    u"  <ListContainerElement name=\"r3\" height=\"40\"/>"
    u"  <ListContainerElement name=\"r4\" height=\"40\"/>"
    u"</List><Control/></VerticalLayout></Window>";

}  // namespace

TEST(ListRows, IndicesAndSelectionFollowInsertionsAndRemovals) {
  CListUI list;
  CListContainerElementUI* rows[4];
  const char16_t* names[] = {u"r0", u"r1", u"r2", u"r3"};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(list.Add(rows[i] = Row(names[i])));
  // Compares every row with its place in the list, so a stale index or a second marked row fails
  // at the step that caused it. With -1 wanted, no row may be marked.
  auto check = [&](int wantSel, const char* step) {
    EXPECT_EQ(wantSel, list.GetCurSel()) << step;
    for (int i = 0; i < list.GetCount(); ++i) {
      auto* r = static_cast<CListContainerElementUI*>(list.GetItemAt(i));
      EXPECT_EQ(i, r->GetIndex()) << step;
      EXPECT_EQ(i == wantSel, r->IsSelected()) << step << " row " << i;
      EXPECT_EQ(static_cast<IListOwnerUI*>(&list), r->GetOwner()) << step;
    }
  };
  ASSERT_TRUE(list.SelectItem(2));
  check(2, "select 2");
  ASSERT_TRUE(list.RemoveAt(0));  // r0 gone, r2 moves to 1
  check(1, "remove before");
  CListContainerElementUI* front = Row(u"front");
  ASSERT_TRUE(list.AddAt(front, 0));
  check(2, "insert before");
  ASSERT_TRUE(rows[1]->Select());  // a row asks its owner
  check(1, "row asks");
  // The list is now front, r1, r2, r3. Removing the selected r1 leaves no selection instead of
  // moving it to a neighbour, and r2 and r3 become 1 and 2, the indices used below.
  ASSERT_TRUE(list.Remove(rows[1]));
  check(-1, "remove selected");
  rows[3]->SetEnabled(false);
  EXPECT_FALSE(list.SelectItem(2));
  rows[2]->SetVisible(false);
  EXPECT_FALSE(list.SelectItem(1));
  check(-1, "disabled and hidden rows");
  // Out of range with three rows left: refused, like the disabled and the hidden row.
  EXPECT_FALSE(list.SelectItem(9));
  list.RemoveAll();
  EXPECT_EQ(0, list.GetCount());
  EXPECT_EQ(-1, list.GetCurSel());
}

class ListWindowTest : public ::testing::Test {
 protected:
  // Skipping here also skips the test body, but TearDown still runs, which is why it checks
  // DISPLAY again.
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    window = std::make_unique<SkinWindow>(kListSkin, &factory);
    ASSERT_TRUE(window->Open(80, 80, 300, 220));
    list = static_cast<CListUI*>(window->pm.FindControl(u"list"));
    ASSERT_NE(nullptr, list);
  }
  void TearDown() override {
    if (getenv("DISPLAY")) Xdo("mousemove 1279 1023");  // the pointer rests on nothing the next test shows
  }
  // Looks the row up afresh on each call, so a row that has been removed gives null. The cast is
  // unchecked: the name must belong to a list row.
  CListContainerElementUI* RowNamed(const char16_t* name) {
    return static_cast<CListContainerElementUI*>(window->pm.FindControl(name));
  }

  // Declared before the window, so it is destroyed after it; the window was given a pointer to it.
  RecordingListFactory factory;
  std::unique_ptr<SkinWindow> window;
  CListUI* list = nullptr;
};

TEST_F(ListWindowTest, RowEventsRaiseItsNotifications) {
  CListContainerElementUI* row = RowNamed(u"r1");
  CControlUI* del = window->pm.FindControl(u"row_button");
  ASSERT_TRUE(row && del);
  const RECT& rc = row->GetPos();
  // The first point is 5 pixels into the row's corner, the second 20 below its bottom edge. A
  // leave event is judged by which side its point falls on.
  POINT inside{rc.left + 5, rc.top + 5}, outside{rc.left + 5, rc.bottom + 20};
  // Either mouse button selects on press, even when the press came from the row's own button.
  // Double click and Return activate without selecting, and a disabled row raises nothing.
  struct Case {
    int type;
    CControlUI* sender;
    POINT pt;
    WPARAM key;
    bool enabled;
    const char16_t* log;  // what the window hears
    bool selected, hot;
  } cases[] = {
      {UIEVENT_BUTTONDOWN, row, inside, 0, true, u"itemclick(r1) itemselect(list) ", true, false},
      {UIEVENT_RBUTTONDOWN, row, inside, 0, true, u"itemclick(r1) itemselect(list) ", true, false},
      {UIEVENT_BUTTONDOWN, del, inside, 0, true, u"itemclick(r1) itemselect(list) ", true, false},  // shown by its button
      {UIEVENT_BUTTONDOWN, row, inside, 0, false, u"", false, false},
      {UIEVENT_DBLCLICK, row, inside, 0, true, u"itemactivate(r1) ", false, false},
      {UIEVENT_KEYDOWN, row, inside, VK_RETURN, true, u"itemactivate(r1) ", false, false},
      {UIEVENT_BUTTONUP, row, inside, 0, true, u"", false, false},
      {UIEVENT_MOUSEMOVE, row, inside, 0, true, u"", false, false},
      {UIEVENT_MOUSEENTER, row, inside, 0, true, u"itemhover(r1) ", false, true},
      {UIEVENT_MOUSEENTER, row, inside, 0, false, u"", false, false},
  };
  for (const Case& c : cases) {
    // Clears the previous selection so that the selected column reflects this event alone. The log
    // is emptied after this and SetEnabled, so what they raise is not counted.
    list->SelectItem(-1);
    row->SetEnabled(c.enabled);
    window->log.clear();
    TEventUI e;
    e.Type = c.type;
    e.pSender = c.sender;
    e.ptMouse = c.pt;
    e.chKey = static_cast<TCHAR>(c.key);
    row->Event(e);
    EXPECT_EQ(std::u16string(c.log), window->log) << "event " << c.type << " enabled " << c.enabled;
    EXPECT_EQ(c.selected, row->IsSelected()) << "event " << c.type;
    EXPECT_EQ(c.hot, row->IsHot()) << "event " << c.type;
    // Cools the row down before the next case. The point has to be outside, since e may still name
    // a child as its sender.
    if (row->IsHot()) {
      e.Type = UIEVENT_MOUSELEAVE;
      e.ptMouse = outside;
      row->Event(e);
    }
  }
  row->SetEnabled(true);

  // With the pointer resting on the row: one of its controls leaving within
  // the row keeps the row hot; the control leaving the row, or the row's own
  // leave, clears it.
  POINT rowPt = ScreenCentre(window->GetHWND(), row);
  // From here the real pointer rests on the row, so the hand-made leave events below meet a row
  // that is truly under the pointer.
  Xdo("mousemove " + std::to_string(rowPt.x) + " " + std::to_string(rowPt.y));
  ASSERT_TRUE(PumpUntil([&] { return row->IsHot(); }));
  window->log.clear();
  TEventUI e;
  e.Type = UIEVENT_MOUSELEAVE;
  e.pSender = del;
  e.ptMouse = inside;
  row->Event(e);
  EXPECT_TRUE(row->IsHot());
  e.ptMouse = outside;
  row->Event(e);
  EXPECT_FALSE(row->IsHot());
  // The leave within the row raised nothing, and the one to the outside raised exactly one
  // notification.
  EXPECT_EQ(u"itemleave(r1) ", window->log);
  // The event still carries the button as sender and the outside point; an enter makes the row hot
  // all the same.
  e.Type = UIEVENT_MOUSEENTER;
  row->Event(e);
  ASSERT_TRUE(row->IsHot());
  e.Type = UIEVENT_MOUSELEAVE;
  // With the row itself as sender, the leave counts even though its point is inside. The same
  // point with the button as sender kept the row hot above.
  e.pSender = row;
  e.ptMouse = inside;
  row->Event(e);
  EXPECT_FALSE(row->IsHot());
}

TEST_F(ListWindowTest, RowsStackAtTheirHeightsAndScroll) {
  const RECT lr = list->GetPos();
  EXPECT_EQ(100, lr.bottom - lr.top);
  const char16_t* names[] = {u"r0", u"r1", u"r2", u"r3", u"r4"};
  for (int i = 0; i < 5; ++i) {
    RECT rc = RowNamed(names[i])->GetPos();
    EXPECT_EQ(lr.top + 40 * i, rc.top) << i;
    EXPECT_EQ(40, rc.bottom - rc.top) << i;
    // Each row is as wide as the list, so the scroll bar takes no width from the rows.
    EXPECT_EQ(lr.right - lr.left, rc.right - rc.left) << i;
  }
  // Five rows of 40 make 200; less the visible 100, that leaves 100 to scroll.
  EXPECT_EQ(100, list->GetScrollRange());
  // The thumb: the view's share of the rows, at the top.
  RECT thumb = list->GetScrollThumbRect();
  EXPECT_EQ(lr.top, thumb.top);
  // The view shows 100 of 200, so the thumb is half of the 100 high track.
  EXPECT_EQ(50, thumb.bottom - thumb.top);
  // The wheel over the list scrolls it, and no further than its rows go.
  POINT pt = ScreenCentre(window->GetHWND(), list);
  Xdo("mousemove " + std::to_string(pt.x) + " " + std::to_string(pt.y));
  Xdo("click 5");
  // Any movement will do here; the step of one wheel notch is not fixed by the test.
  EXPECT_TRUE(PumpUntil([&] { return list->GetScrollPos() > 0; }));
  // Enough further notches to reach the end, where the position must stop at the range of 100. Row
  // r0 then starts 100 above the list's top.
  Xdo("click --repeat 6 5");
  PumpFor(50);
  EXPECT_EQ(100, list->GetScrollPos());
  EXPECT_EQ(lr.top - 100, RowNamed(u"r0")->GetPos().top);
  EXPECT_EQ(lr.bottom, list->GetScrollThumbRect().bottom);
  // Selecting a row above the view brings it into view.
  ASSERT_TRUE(list->SelectItem(0));
  EXPECT_EQ(0, list->GetScrollPos());
  // Arrow keys move the selection, scrolling along.
  TEventUI e;
  e.Type = UIEVENT_KEYDOWN;
  e.pSender = list;
  // The selection starts at row 0, so four presses of Down end on row 4, the last one.
  for (int i = 0; i < 4; ++i) {
    e.chKey = VK_DOWN;
    list->Event(e);
  }
  EXPECT_EQ(4, list->GetCurSel());
  // Unscrolled, r4 would end 200 below the list's top, so this holds only if the list scrolled
  // along with the selection.
  EXPECT_LE(RowNamed(u"r4")->GetPos().bottom, lr.bottom);
  e.chKey = VK_HOME;
  list->Event(e);
  EXPECT_EQ(0, list->GetCurSel());
}

TEST_F(ListWindowTest, PointerOverRowsMakesOneHotAtATime) {
  CListContainerElementUI* r0 = RowNamed(u"r0");
  CListContainerElementUI* r1 = RowNamed(u"r1");
  POINT p0 = ScreenCentre(window->GetHWND(), r0), p1 = ScreenCentre(window->GetHWND(), r1);
  Xdo("mousemove " + std::to_string(p0.x) + " " + std::to_string(p0.y));
  EXPECT_TRUE(PumpUntil([&] { return r0->IsHot(); }));
  Xdo("mousemove " + std::to_string(p1.x) + " " + std::to_string(p1.y));
  // Both conditions sit in one poll, so the new row being hot is not enough while the old one
  // still is.
  EXPECT_TRUE(PumpUntil([&] { return r1->IsHot() && !r0->IsHot(); }));
  // Onto the row's own button and back: the row stays the hot one.
  POINT pb = ScreenCentre(window->GetHWND(), window->pm.FindControl(u"down_delete"));
  Xdo("mousemove " + std::to_string(pb.x) + " " + std::to_string(pb.y));
  // A fixed wait, because no change is expected: polling for a row that is already hot would
  // return at once and prove nothing.
  PumpFor(50);
  EXPECT_TRUE(r1->IsHot());
  // Out of the window.
  Xdo("mousemove 1279 1023");
  EXPECT_TRUE(PumpUntil([&] { return !r1->IsHot(); }));
  EXPECT_NE(std::u16string::npos, window->log.find(u"itemleave(r1)"));
}

// The row's button shows its press to the row first: the row is chosen and
// the button clicked.
TEST_F(ListWindowTest, ClickOnRowOrOnItsButtonSelectsTheRow) {
  ClickAt(ScreenCentre(window->GetHWND(), RowNamed(u"r0")));
  EXPECT_TRUE(PumpUntil([&] { return list->GetCurSel() == 0; }));
  EXPECT_NE(std::u16string::npos, window->log.find(u"itemclick(r0)"));
  // Emptied so that the itemclick found below can only come from the second click.
  window->log.clear();
  ClickAt(ScreenCentre(window->GetHWND(), window->pm.FindControl(u"row_button")));
  // The button's click comes on release, after the press has gone to the row, so once it is in the
  // log the selection can be checked without further waiting.
  EXPECT_TRUE(PumpUntil([&] { return window->log.find(u"click(row_button)") != std::u16string::npos; }));
  EXPECT_EQ(1, list->GetCurSel());
  EXPECT_NE(std::u16string::npos, window->log.find(u"itemclick(r1)"));
}

TEST_F(ListWindowTest, RowRemovedInsideItsOwnButtonClickIsGoneSafely) {
  // Runs while the button's click is still being delivered, so the handler removes the row that
  // contains the very control that sent the notification.
  window->onNotify = [&](TNotifyUI& msg) {
    if (msg.sType != u"click" || msg.pSender->GetName() != u"down_delete") return;
    // As the download dialog does: find the row above the button and drop it.
    CControlUI* c = msg.pSender;
    while (c && wcscmp(c->GetClass(), u"ListContainerElementUI") != 0) c = c->GetParent();
    // Fatal only to the handler: it returns from the lambda, not from the test.
    ASSERT_NE(nullptr, c);
    // The last step of the handler, so neither c nor the sender is used once the row has left the
    // list.
    EXPECT_TRUE(list->Remove(c));
  };
  ClickAt(ScreenCentre(window->GetHWND(), window->pm.FindControl(u"down_delete")));
  EXPECT_TRUE(PumpUntil([&] { return list->GetCount() == 4; }));
  EXPECT_EQ(nullptr, window->pm.FindControl(u"r1"));
  EXPECT_EQ(nullptr, window->pm.FindControl(u"down_delete"));
  // The rows below moved up into its place.
  PumpFor(50);
  // Row r2 started 80 below the list's top. With r1 gone it sits at 40, and its index drops from 2
  // to 1.
  EXPECT_EQ(list->GetPos().top + 40, RowNamed(u"r2")->GetPos().top);
  EXPECT_EQ(1, static_cast<CListContainerElementUI*>(RowNamed(u"r2"))->GetIndex());
}

TEST(ListOwnSelection, ListThatKeepsItsOwnSelectionNeverMarksARow) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  RecordingListFactory factory;
  SkinWindow window(
      u"<Window><VerticalLayout><RecordingList name=\"list\" height=\"90\">"
      u"<ListContainerElement name=\"a\" height=\"30\"/><ListContainerElement name=\"b\" height=\"30\"/>"
      u"</RecordingList><Control/></VerticalLayout></Window>",
      &factory);
  ASSERT_TRUE(window.Open(80, 80, 200, 150));
  auto* list = static_cast<RecordingList*>(window.pm.FindControl(u"list"));
  auto* b = static_cast<CListContainerElementUI*>(window.pm.FindControl(u"b"));
  ASSERT_TRUE(list && b);
  ClickAt(ScreenCentre(window.GetHWND(), b));
  ASSERT_TRUE(PumpUntil([&] { return !list->asked.empty(); }));
  // One click makes exactly one request, for b at index 1.
  EXPECT_EQ(std::vector<int>{1}, list->asked);
  EXPECT_EQ(1, list->GetCurSel());
  // The index is stored but the row is not marked, because the override never reaches the base
  // class. The row's own itemclick is still raised, and itemselect is not.
  EXPECT_FALSE(b->IsSelected());
  EXPECT_NE(std::u16string::npos, window.log.find(u"itemclick(b)"));
  EXPECT_EQ(std::u16string::npos, window.log.find(u"itemselect"));
  // This test has no fixture to move the pointer away afterwards, so it does so itself.
  Xdo("mousemove 1279 1023");
}

namespace {

std::u16string SkinFolder() { return win32::Utf8ToUtf16(SOURCE_SKIN_DIR); }

// The download dialog's list, as the dialog makes it for its skin tag.
class DownloadListFactory : public IDialogBuilderCallback {
 public:
  // Gives the dialog's own list tag the recording list, so the real skin can be loaded while
  // selections are only noted.
  CControlUI* CreateControl(LPCTSTR pstrClass, CPaintManagerUI*) override {
    if (_wcsicmp(pstrClass, u"DownloadFileList") == 0) return new RecordingList();
    return nullptr;
  }
};

}  // namespace

// Rows built from the browser's row skin, the first from the file and the
// rest from the kept template, stack at their fixed height in the dialog's
// list, and the row's controls are found inside each row.
TEST(ListInSkin, DownloadRowsFromTheirSkinStackInTheDialogsList) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
  // Both settings are static and shared with other tests, so they are put back at the end, after
  // the window is gone.
  CDuiString savedPath = CPaintManagerUI::GetResourcePath(), savedZip = CPaintManagerUI::GetResourceZip();
  CPaintManagerUI::SetResourcePath(SkinFolder().c_str());
  CPaintManagerUI::SetResourceZip(u"");
  {
    std::string dialog;
    ASSERT_TRUE(CPaintManagerUI::LoadResourceFile(u"downloaddialog.xml", &dialog));
    DownloadListFactory factory;
    // The file's UTF-8 text is converted and handed over as markup, since SkinWindow takes a skin
    // string.
    SkinWindow window(win32::Utf8ToUtf16(dialog), &factory);
    ASSERT_TRUE(window.Open(60, 60, 560, 420));
    auto* list = static_cast<RecordingList*>(window.pm.FindControl(u"download_file_list"));
    ASSERT_NE(nullptr, list);
    // Lives outside the loop because it keeps the markup: the first pass reads the file, and later
    // passes give no file name and build from what was kept.
    CDialogBuilder rowBuilder;
    for (int i = 0; i < 3; ++i) {
      CControlUI* row = i == 0 ? rowBuilder.Create(u"download_list_element.xml")
                               : rowBuilder.Create(nullptr, &window.pm);
      ASSERT_NE(nullptr, row) << i;
      EXPECT_EQ(std::u16string(u"ListContainerElementUI"), row->GetClass());
      // Set before the row joins the list, so the layout already finds the height of 60.
      row->SetFixedHeight(60);
      // Tags 100, 101 and 102 identify the rows later, independently of their position.
      row->SetTag(static_cast<UINT_PTR>(100 + i));
      ASSERT_TRUE(list->Add(row));
      // Every row holds controls with the same names, so the search starts from this row rather
      // than from the whole window.
      for (const char16_t* name : {u"down_progress", u"down_name", u"down_desc", u"down_open", u"down_folder",
                                   u"down_pause", u"down_resume", u"down_delete"})
        EXPECT_NE(nullptr, window.pm.FindSubControlByName(row, name)) << win32::Utf16ToUtf8(name);
      static_cast<CLabelUI*>(window.pm.FindSubControlByName(row, u"down_name"))->SetText(u"文件.zip");
    }
    PumpFor(100);
    ASSERT_EQ(3, list->GetCount());
    int top = list->GetItemAt(0)->GetPos().top;
    for (int i = 0; i < 3; ++i) {
      RECT rc = list->GetItemAt(i)->GetPos();
      EXPECT_EQ(60, rc.bottom - rc.top) << i;
      // Measured from the first row's top, so the list's place in the dialog does not matter. For
      // the third row this is top + 120 plus twice the child padding.
      EXPECT_EQ(top + 60 * i + list->GetChildPadding() * i, rc.top) << i;
      EXPECT_EQ(static_cast<UINT_PTR>(100 + i), list->GetItemAt(i)->GetTag());
    }
    // A click on a row goes to the list's own selection and marks nothing.
    ClickAt(ScreenCentre(window.GetHWND(), list->GetItemAt(1)));
    EXPECT_TRUE(PumpUntil([&] { return !list->asked.empty(); }));
    EXPECT_EQ(1, list->GetCurSel());
    EXPECT_FALSE(static_cast<CListContainerElementUI*>(list->GetItemAt(1))->IsSelected());
    // Moved while the window still exists, so the pointer is not left over the place where the
    // next test may open one.
    Xdo("mousemove 1279 1023");
  }
  CPaintManagerUI::SetResourcePath(savedPath);
  CPaintManagerUI::SetResourceZip(savedZip);
}

// The menus' commands and notifications in a main window of the test
// process: which names are skin items, what a skin item may name, the
// favourites menu's owner and its elements, the address bar's Enter, and a
// browser that arrives while the application closes.
#include <gtest/gtest.h>

#include <cstring>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "frame_fixture.h"
#include "store/app_settings.h"
#include "store/favorites.h"

namespace {

using frametest::FrameTest;

MenuCommandRecord* Record(const char16_t* name, const char16_t* text) {
  return DuiLib::MakeMenuCommandRecord(name, u"", text, false);
}

TEST(MenuCommand, SkinItemNames) {
  struct Case {
    const char16_t* name;
    bool skin;
  } cases[] = {
      {u"menu_skin", true}, {u"menu_skin_blue", true}, {u"MENU_SKIN", true}, {u"menu_t", true},
      {u"zzz", true},       {u"menu_a", false},        {u"menu_fav", false}, {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.skin, CWndMainFrame::IsSkinItem(c.name)) << win32::Utf16ToUtf8(c.name);
}

class MenuFrameTest : public FrameTest {
 protected:
  void SetUp() override {
    g_FavoriteList.Clear();
    FrameTest::SetUp();
  }
  void TearDown() override {
    FrameTest::TearDown();
    g_FavoriteList.Clear();
  }
  bool TakePosted(UINT message) {
    MSG msg;
    return PeekMessageW(&msg, hwnd_, message, message, PM_REMOVE) != 0;
  }
  void AddStored(const std::string& path, const char16_t* title) {
    FavoriteRecord record;
    record.url = CStringW(Server().Url(path).c_str());
    record.title = title;
    g_FavoriteList.Add(record);
  }
};

TEST_F(MenuFrameTest, CommandsByName) {
  struct Case {
    const char16_t* name;
    const char16_t* text;
    bool devtools;       // posts WM_SHOW_DEVTOOLS
    const char16_t* skin;  // the Skin setting afterwards
  } cases[] = {
      {u"menu_devtools", u"", true, u"skin.zip"},
      {u"menu_fav", u"", false, u"skin.zip"},
      {u"menu_a", u"blue", false, u"skin.zip"},
      {u"unknown_item", u"", false, u"skin.zip"},
      // Skin items only name an archive that exists in the skin folder.
      {u"menu_skin_none", u"no-such-skin", false, u"skin.zip"},
      {u"menu_skin_up", u"../skin", false, u"skin.zip"},
      {u"menu_skin_abs", u"/tmp/skin", false, u"skin.zip"},
      {u"menu_skin_back", u"..\\skin", false, u"skin.zip"},
      {u"menu_skin_empty", u"", false, u"skin.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::Utf16ToUtf8(c.name));
    g_AppSettings.Skin = u"skin.zip";
    while (TakePosted(WM_SHOW_DEVTOOLS)) {}
    frame_->OnMenuCommand(Record(c.name, c.text));
    EXPECT_EQ(c.devtools, TakePosted(WM_SHOW_DEVTOOLS));
    EXPECT_EQ(CStringW(c.skin), g_AppSettings.Skin);
  }
  frame_->OnMenuCommand(nullptr);  // nothing to free
}

TEST_F(MenuFrameTest, FavouritesMenuOwnsItsElements) {
  AddStored("/home", u"Home page");
  AddStored("/start", u"Start page");
  ASSERT_EQ(2u, g_FavoriteList.items.size());
  FavoriteRecord* home = g_FavoriteList.items[0];

  // Before any favourites menu: an element carrying a record opens nothing.
  DuiLib::CMenuElementUI stray;
  stray.SetName(u"menu_fav_element");
  stray.SetTag(reinterpret_cast<UINT_PTR>(home));
  int homeRequests = Server().CountRequests("/home");
  Notify(u"itemclick", &stray);
  Notify(u"itemhover", &stray);
  PumpFor(600);
  EXPECT_EQ(1, TabCount());

  Notify(u"click", Find(u"toolfav"));
  DuiLib::CMenuWnd* first = frame_->OpenFavoritesMenuWindow();
  ASSERT_TRUE(first) << "the favourites menu is open and kept";
  HWND firstWindow = first->GetHWND();
  DuiLib::CMenuUI* list = first->GetMenuUI();
  ASSERT_TRUE(list);
  ASSERT_EQ(3, list->GetCount()) << "the skin's item and two favourites";
  DuiLib::CControlUI* element = list->GetItemAt(1);
  EXPECT_EQ(30, element->GetFixedHeight());
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(home), element->GetTag());
  DuiLib::CControlUI* desc = first->GetPaintManager().FindSubControlByName(element, u"favmenu_item_desc");
  ASSERT_TRUE(desc);
  EXPECT_EQ(DuiLib::CDuiString(u"Home page"), desc->GetText());

  // An element outside the favourites menu is not a favourite, whatever its tag.
  Notify(u"itemclick", &stray);
  PumpFor(600);
  EXPECT_EQ(1, TabCount());

  // Hover: only the hovered favourite's delete button.
  Notify(u"itemhover", list->GetItemAt(2));
  auto deleteOf = [&](int i) {
    return first->GetPaintManager().FindSubControlByName(list->GetItemAt(i), u"favmenu_item_delete");
  };
  EXPECT_FALSE(deleteOf(1)->IsVisible());
  EXPECT_TRUE(deleteOf(2)->IsVisible());
  Notify(u"itemhover", list->GetItemAt(0));
  EXPECT_FALSE(deleteOf(2)->IsVisible()) << "another item hides them all";

  // Its own element opens the page in a new tab.
  Notify(u"itemclick", element);
  ASSERT_TRUE(PumpUntil([&] { return TabCount() == 2; })) << "a new tab";
  EXPECT_TRUE(PumpUntil([&] { return Server().CountRequests("/home") > homeRequests; }));

  // A second opening replaces the first menu, which is gone.
  Notify(u"click", Find(u"toolfav"));
  DuiLib::CMenuWnd* second = frame_->OpenFavoritesMenuWindow();
  ASSERT_TRUE(second);
  EXPECT_FALSE(IsWindow(firstWindow));
  ASSERT_EQ(3, second->GetMenuUI()->GetCount());

  // Delete: the record leaves the list, the element the menu; the menu stays.
  DuiLib::CControlUI* button =
      second->GetPaintManager().FindSubControlByName(second->GetMenuUI()->GetItemAt(1), u"favmenu_item_delete");
  ASSERT_TRUE(button);
  Notify(u"itemclick", button);  // the press on the delete button opens nothing
  Notify(u"click", button);
  PumpFor(300);
  EXPECT_EQ(2, TabCount());
  ASSERT_EQ(1u, g_FavoriteList.items.size());
  EXPECT_EQ(CStringW(u"Start page"), g_FavoriteList.items[0]->title);
  EXPECT_EQ(2, second->GetMenuUI()->GetCount());
  EXPECT_EQ(second, frame_->OpenFavoritesMenuWindow());
}

TEST_F(MenuFrameTest, AddingTheCurrentPage) {
  std::vector<std::u16string> boxes;
  win32::SetMessageBoxHook([&](HWND, const std::u16string& text, const std::u16string& caption, UINT) {
    boxes.push_back(caption + u"|" + text);
    return IDNO;  // also the answer to an overwrite question
  });
  TabRecord* tab = frame_->GetCurrentTab();
  ASSERT_TRUE(PumpUntil([&] { return !tab->url.IsEmpty() && !tab->title.IsEmpty(); }));
  std::u16string url = tab->url.GetString();

  frame_->OnMenuCommand(Record(u"menu_fav_add", u""));
  EXPECT_TRUE(boxes.empty()) << "not while the menu may still be open";
  PumpUntil([&] { return !g_FavoriteList.items.empty(); }, 3000);
  ASSERT_EQ(1u, g_FavoriteList.items.size());
  EXPECT_EQ(tab->url, g_FavoriteList.items[0]->url);
  EXPECT_EQ(tab->title, g_FavoriteList.items[0]->title);
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(u"添加收藏夹|" + url + u"\r\n已添加到收藏夹", boxes[0]);

  // Stored already, not overwritten: no confirmation.
  ::SendMessageW(hwnd_, WM_ADD_FAVORITE, 0, 0);
  EXPECT_EQ(1u, g_FavoriteList.items.size());
  EXPECT_EQ(2u, boxes.size()) << "only the overwrite question";
  win32::SetMessageBoxHook([](HWND, const std::u16string&, const std::u16string&, UINT) { return IDOK; });
}

TEST_F(MenuFrameTest, EnterInAnAddressEditLoadsItsText) {
  DuiLib::CEditUI* edit = frame_->GetAddressEdit();
  ASSERT_TRUE(edit);
  EXPECT_FALSE(edit->IsEnabled()) << "the address bar is a display";
  // The start page's address and title first: a title arriving later
  // would replace the edit's text.
  ASSERT_TRUE(PumpUntil([&] { return !frame_->GetCurrentTab()->title.IsEmpty(); }));
  PumpFor(200);
  int before = Server().CountRequests("/home");
  edit->SetText(CStringW(Server().Url("/home").c_str()));
  for (const char16_t* type : {u"ShowAddressList", u"HideAddressList", u"Select2List"}) Notify(type, edit, 1);
  PumpFor(300);
  EXPECT_EQ(before, Server().CountRequests("/home")) << "no list, nothing loaded";
  Notify(u"return", edit);
  EXPECT_TRUE(PumpUntil([&] { return Server().CountRequests("/home") > before; }));
}

TEST_F(MenuFrameTest, BrowserArrivingWhileClosingIsNotATab) {
  AppClosing = true;
  HWND host = AddFakeTab(9500);
  EXPECT_EQ(1, TabCount()) << "no tab for it";
  EXPECT_NE(hwnd_, GetParent(host)) << "detached";
  AppClosing = false;
}

}  // namespace

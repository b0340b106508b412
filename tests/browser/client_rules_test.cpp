// Rules of the main-window client that need no page: the context menu, the
// error page, the zoom steps and the popup placement.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "Cef3/browser/browser_services.h"

namespace {

// A menu model that keeps its items in a list.
class ListMenuModel : public CefMenuModel {
 public:
  struct Item {
    int id;  // -1 for a separator
    std::u16string label;
  };
  // Public so that a test can load the starting menu and read the result without going through the
  // interface.
  std::vector<Item> items;

  bool Clear() override { items.clear(); return true; }
  int GetCount() override { return (int)items.size(); }
  bool AddSeparator() override { items.push_back({-1, u""}); return true; }
  bool AddItem(int id, const CefString& label) override { items.push_back({id, label.ToString16()}); return true; }
  // Check and radio items are stored as plain ones, so their kind and group are lost and only id
  // and label can be compared.
  bool AddCheckItem(int id, const CefString& label) override { return AddItem(id, label); }
  bool AddRadioItem(int id, const CefString& label, int) override { return AddItem(id, label); }
  // Submenus and positional changes are refused in this model; a handler that came to rely on them
  // would show no effect here.
  CefRefPtr<CefMenuModel> AddSubMenu(int, const CefString&) override { return nullptr; }
  bool InsertSeparatorAt(int) override { return false; }
  bool InsertItemAt(int, int, const CefString&) override { return false; }
  // Drops the first item with this id and reports false when there is none, leaving the list as it
  // was.
  bool Remove(int id) override {
    int i = GetIndexOf(id);
    if (i < 0) return false;
    items.erase(items.begin() + i);
    return true;
  }
  bool RemoveAt(int) override { return false; }
  // Gives the first match or -1. Separators share the id -1, so looking up -1 finds the first
  // separator.
  int GetIndexOf(int id) override {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].id == id) return (int)i;
    return -1;
  }
  int GetCommandIdAt(int i) override { return items[i].id; }
  bool SetCommandIdAt(int, int) override { return false; }
  CefString GetLabel(int id) override { int i = GetIndexOf(id); return i < 0 ? CefString() : CefString(items[i].label); }
  CefString GetLabelAt(int i) override { return items[i].label; }
  // Changes an existing item only and never adds one. The rows about relabelling depend on this:
  // renaming an absent command must not make it appear.
  bool SetLabel(int id, const CefString& label) override {
    int i = GetIndexOf(id);
    if (i < 0) return false;
    items[i].label = label.ToString16();
    return true;
  }
  bool SetLabelAt(int, const CefString&) override { return false; }
  MenuItemType GetType(int) override { return MenuItemType(); }
  MenuItemType GetTypeAt(int) override { return MenuItemType(); }
  CefRefPtr<CefMenuModel> GetSubMenu(int) override { return nullptr; }
  CefRefPtr<CefMenuModel> GetSubMenuAt(int) override { return nullptr; }
  bool IsVisible(int) override { return true; }
  bool SetVisible(int, bool) override { return false; }
  bool IsEnabled(int) override { return true; }
  bool SetEnabled(int, bool) override { return false; }
  bool IsChecked(int) override { return false; }
  bool SetChecked(int, bool) override { return false; }
  IMPLEMENT_REFCOUNTING(ListMenuModel);
};

// Supplies just the type flags and a link address; the other getters return empty or default
// values, so the flags alone tell the menu rows apart.
class FlagParams : public CefContextMenuParams {
 public:
  explicit FlagParams(int flags, std::u16string link = u"http://127.0.0.1/link") : flags_(flags), link_(link) {}
  int GetXCoord() override { return 0; }
  int GetYCoord() override { return 0; }
  TypeFlags GetTypeFlags() override { return TypeFlags(flags_); }
  CefString GetLinkUrl() override { return link_; }
  CefString GetUnfilteredLinkUrl() override { return GetLinkUrl(); }
  CefString GetSourceUrl() override { return CefString(); }
  bool HasImageContents() override { return false; }
  CefString GetPageUrl() override { return CefString(); }
  CefString GetFrameUrl() override { return CefString(); }
  CefString GetFrameCharset() override { return CefString(); }
  MediaType GetMediaType() override { return MediaType(); }
  CefString GetSelectionText() override { return CefString(); }
  bool IsEditable() override { return false; }
  EditStateFlags GetEditStateFlags() override { return EditStateFlags(); }

 private:
  int flags_;
  std::u16string link_;
  IMPLEMENT_REFCOUNTING(FlagParams);
};

using Items = std::vector<ListMenuModel::Item>;
// Equal to what AddSeparator stores, so a separator is compared like an ordinary item.
const ListMenuModel::Item kSep = {-1, u""};

TEST(ClientContextMenu, ItemsByTypeFlags) {
  // What the engine offers before the client changes it.
  const Items page_items = {{MENU_ID_BACK, u"Back"}, {MENU_ID_FORWARD, u"Forward"},
                            {MENU_ID_STOPLOAD, u"Stop"}, {MENU_ID_REDO, u"Redo"}, {MENU_ID_PRINT, u"Print"}};
  const Items edit_items = {{MENU_ID_UNDO, u"Undo"}, {MENU_ID_CUT, u"Cut"}, {MENU_ID_COPY, u"Copy"},
                            {MENU_ID_PASTE, u"Paste"}, {MENU_ID_DELETE, u"Delete"}, {MENU_ID_SELECT_ALL, u"All"}};
  // Before is the menu handed to the handler, after the exact list expected, order included. The
  // client's added items use literal ids, so renumbering them breaks this table. With a link on a
  // page, Back and Print become Back, a separator and four client items; the same link flag on an
  // empty menu gives no separator, as there is nothing to divide.
  struct Case {
    const char* what;
    int flags;
    Items before;
    Items after;
  } cases[] = {
      {"link on a page with the engine's items", CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK,
       {{MENU_ID_BACK, u"Back"}, {MENU_ID_PRINT, u"Print"}},
       {{MENU_ID_BACK, u"Back"}, kSep, {26502, u"在新标签打开网页"}, {26503, u"添加到收藏夹"},
        {26501, u"显示调试窗口"}, {MENU_ID_RELOAD, u"刷新"}}},
      {"link on an empty menu: no separator", CM_TYPEFLAG_LINK, {},
       {{26502, u"在新标签打开网页"}, {MENU_ID_RELOAD, u"刷新"}}},
      {"page: relabels what is there, print removed", CM_TYPEFLAG_PAGE, page_items,
       {{MENU_ID_BACK, u"Back"}, {MENU_ID_FORWARD, u"Forward"}, {MENU_ID_STOPLOAD, u"停止加载"},
        {MENU_ID_REDO, u"重复"}, {26503, u"添加到收藏夹"}, {26501, u"显示调试窗口"}, {MENU_ID_RELOAD, u"刷新"}}},
      {"frame", CM_TYPEFLAG_FRAME, {},
       {{26503, u"添加到收藏夹"}, {26501, u"显示调试窗口"}, {MENU_ID_RELOAD, u"刷新"}}},
      {"editable", CM_TYPEFLAG_EDITABLE, edit_items,
       {{MENU_ID_UNDO, u"撤销"}, {MENU_ID_CUT, u"剪切"}, {MENU_ID_COPY, u"复制"}, {MENU_ID_PASTE, u"粘贴"},
        {MENU_ID_DELETE, u"删除"}, {MENU_ID_SELECT_ALL, u"全选"}, {MENU_ID_RELOAD, u"刷新"}}},
      {"selection relabels only what exists", CM_TYPEFLAG_SELECTION, {{MENU_ID_COPY, u"Copy"}},
       {{MENU_ID_COPY, u"复制"}, {MENU_ID_RELOAD, u"刷新"}}},
  };
  CefRefPtr<CCefBrowserEventHandler> handler = new CCefBrowserEventHandler();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CefRefPtr<ListMenuModel> model = new ListMenuModel();
    model->items = c.before;
    // Browser and frame are null, so building the menu must not depend on either. The new
    // parameter object is owned by the reference pointer it is passed as.
    handler->OnBeforeContextMenu(nullptr, nullptr, new FlagParams(c.flags), model.get());
    // Stops the test on a size mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(model->items.size(), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(model->items[i].id, c.after[i].id) << "item " << i;
      EXPECT_EQ(model->items[i].label, c.after[i].label) << "item " << i;
    }
  }
}

TEST(ClientContextMenu, CommandsPostToTheMainWindow) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = u"MenuCommandTestWindow";
  RegisterClassExW(&wc);
  // A message-only window is never shown but has a queue on this thread, so whatever the handler
  // posts to MainWindowHandle waits there to be read.
  MainWindowHandle = CreateWindowExW(0, wc.lpszClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     wc.hInstance, nullptr);
  ASSERT_NE(MainWindowHandle, nullptr);
  // The fixed part is 17 characters long, which makes the whole link exactly 2000 characters, well
  // over what is passed on.
  const std::u16string long_link = u"http://127.0.0.1/" + std::u16string(2000 - 17, u'l');
  struct Case {
    int command;
    // Expected return value, independent of posting: opening a tab and adding a favorite both post
    // a message and still return false.
    bool handled;
    UINT posted;  // 0: nothing
  } cases[] = {
      {MENU_ID_SHOW_DEVTOOLS, true, WM_SHOW_DEVTOOLS},
      {MENU_ID_OPEN_IN_NEW_TAB, false, WM_OPEN_IN_NEW_TAB},
      {MENU_ID_ADD_FAVORITE, false, WM_ADD_FAVORITE},
      {MENU_ID_RELOAD, false, 0},
      {MENU_ID_USER_FIRST + 4, false, 0},
  };
  CefRefPtr<CCefBrowserEventHandler> handler = new CCefBrowserEventHandler();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(handler->OnContextMenuCommand(nullptr, nullptr, new FlagParams(CM_TYPEFLAG_LINK, long_link), c.command,
                                            EVENTFLAG_NONE),
              c.handled);
    MSG msg;
    // Returns at once if the queue is empty, and removes what it finds so that the next row starts
    // clean.
    bool got = PeekMessageW(&msg, MainWindowHandle, 0, 0, PM_REMOVE);
    ASSERT_EQ(got, c.posted != 0);
    if (!got) continue;
    EXPECT_EQ(msg.message, c.posted);
    EXPECT_EQ(msg.lParam, 0);
    if (c.posted == WM_OPEN_IN_NEW_TAB) {
      // The link travels as a heap array in wParam and the receiver owns it, so it must be
      // released with delete[] after reading.
      WCHAR* link = reinterpret_cast<WCHAR*>(msg.wParam);
      // Only the first 1023 of the 2000 characters arrive; longer links are cut, not rejected.
      EXPECT_EQ(std::u16string(link), long_link.substr(0, 1023));
      delete[] link;
    } else {
      EXPECT_EQ(msg.wParam, 0u);
    }
  }
  DestroyWindow(MainWindowHandle);
  // The handle is a global shared with the other tests in this process, so it must not keep
  // pointing at a destroyed window.
  MainWindowHandle = nullptr;
}

TEST(ClientErrorPage, AddressAndTextAreEscaped) {
  EXPECT_EQ(BuildLoadErrorPage(-105, "ERR_NAME_NOT_RESOLVED", "http://a<b>&\"c/").ToString16(),
            u"<html><body bgcolor=\"white\"><h2>Failed to load URL http://a&lt;b&gt;&amp;&quot;c/ with error "
            u"ERR_NAME_NOT_RESOLVED (-105).</h2></body></html>");
  // The error text is escaped as well as the address. An empty address leaves two spaces in a row
  // in the sentence.
  EXPECT_EQ(BuildLoadErrorPage(7, "<i>x</i>", "").ToString16(),
            u"<html><body bgcolor=\"white\"><h2>Failed to load URL  with error &lt;i&gt;x&lt;/i&gt; (7)."
            u"</h2></body></html>");
}

TEST(ClientZoom, StepSequences) {
  // The step grows with the zoom: 0.3 up to 2.2, then 0.6 up to 3.4, then 1.0. Each result feeds
  // the next call, so one wrong step shifts the rest of the sequence.
  const double plus[] = {1.3, 1.6, 1.9, 2.2, 2.8, 3.4, 4.4, 5.4};
  float z = 1.0f;
  for (double expected : plus) {
    z = browser::ZoomInStep(z);
    EXPECT_NEAR(z, expected, 1e-5);
  }
  // Steps of 0.2 down to 0.4, then 0.1 down to 0.2, where the zoom stays. The repeated last entry
  // checks that lower limit.
  const double minus[] = {0.8, 0.6, 0.4, 0.3, 0.2, 0.2};
  z = 1.0f;
  for (double expected : minus) {
    z = browser::ZoomOutStep(z);
    EXPECT_NEAR(z, expected, 1e-5);
  }
  // Above 1.01 the step is half a unit; there is no upper bound.
  EXPECT_NEAR(browser::ZoomOutStep(3.0f), 2.5, 1e-6);
  EXPECT_NEAR(browser::ZoomInStep(100.0f), 101.0, 1e-4);
}

TEST(ClientPopups, PlacementByDisposition) {
  // A made-up handle that is only stored and compared; the test creates no window for it.
  HWND main = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
  MainWindowHandle = main;
  struct Case {
    WindowOpenDisposition disposition;
    int size;
    // Expected NewWindowMode after the call: 0 for popups and new windows, 1 for the tab
    // dispositions.
    int mode;
    bool app_window_toggled;
  } cases[] = {
      {WOD_NEW_POPUP, 1, 0, true},
      {WOD_NEW_WINDOW, 1, 0, true},
      {WOD_NEW_FOREGROUND_TAB, 1000, 1, false},
      {WOD_NEW_BACKGROUND_TAB, 1000, 1, false},
      {WOD_CURRENT_TAB, 1000, 1, false},
  };
  CefRefPtr<CCefBrowserEventHandler> handler = new CCefBrowserEventHandler();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.disposition));
    // Neither expected value is 2, so a row passes only if the handler really wrote the mode.
    NewWindowMode = 2;
    CefWindowInfo info;
    // Both bits are set beforehand: where WS_EX_APPWINDOW is toggled it disappears and
    // WS_EX_TOOLWINDOW remains, otherwise both survive.
    info.ex_style = WS_EX_APPWINDOW | WS_EX_TOOLWINDOW;
    CefRefPtr<CefClient> client = handler.get();
    CefBrowserSettings settings;
    bool no_js = false;
    // In CEF a false return lets the popup go ahead, so the placement written into info takes
    // effect.
    EXPECT_FALSE(handler->OnBeforePopup(nullptr, nullptr, "http://127.0.0.1/", "", c.disposition, true,
                                        CefPopupFeatures(), info, client, settings, &no_js));
    EXPECT_EQ(info.style, 0x56010000u);
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 0);
    EXPECT_EQ(info.width, c.size);
    EXPECT_EQ(info.height, c.size);
    EXPECT_EQ(info.parent_window, main);
    EXPECT_EQ(info.ex_style, c.app_window_toggled ? DWORD(WS_EX_TOOLWINDOW) : DWORD(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW));
    EXPECT_EQ(NewWindowMode.load(), c.mode);
    EXPECT_EQ(client.get(), static_cast<CefClient*>(handler.get())) << "the opener's client stays";
  }
  MainWindowHandle = nullptr;
  // Overwrites the mode left by the last row with a fixed value, as this global also outlives the
  // test.
  NewWindowMode = 1;
}

}  // namespace

// The main window in the test process: hit testing, the two looks, the tab
// list and its removals, browser events and the toolbar's notifications.
#include <algorithm>
#include <cstring>
#include <vector>
#include <functional>
#include <string>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "frame_fixture.h"
#include "slow_server.h"
#include "click_spacing.h"
#include "win32/gtk_bridge.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

using namespace DuiLib;

namespace frametest {
namespace {

const CStringW kVersion = u"(Ver:2.0.0.256)";

// Copies the text with its terminator into a new[] buffer. The callers pass the pointer in a
// message's WPARAM and neither free nor read it afterwards. A posted message may be handled after
// the caller's own string is gone, so a pointer to a local would not do.
WCHAR* NewText(const char16_t* text) {
  size_t n = std::char_traits<char16_t>::length(text);
  WCHAR* buffer = new WCHAR[n + 1];
  memcpy(buffer, text, (n + 1) * sizeof(WCHAR));
  return buffer;
}

// WM_NCHITTEST carries screen coordinates packed into LPARAM, while the test tables are written in
// client coordinates, so the point is converted first.
LPARAM ScreenPoint(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ClientToScreen(hwnd, &pt);
  return MAKELPARAM(pt.x, pt.y);
}

using FrameWindowTest = FrameTest;

TEST_F(FrameWindowTest, HitTestFollowsSizeBoxAndCaption) {
  PumpFor(100);  // laid out and painted
  // The coordinates 2, 1022 and 766 lie in the sizing border, which wins over what is under it:
  // (500, 2) is HTTOP although the caption band starts there. Inside the band the control under
  // the point decides, so the empty strip at (700, 20) drags while the tab at (110, 25) stays
  // client area.
  struct Case {
    int x, y;
    LRESULT expected;
  } cases[] = {
      {2, 2, HTTOPLEFT},     {500, 2, HTTOP},          {1022, 2, HTTOPRIGHT}, {2, 400, HTLEFT},
      {1022, 400, HTRIGHT},  {2, 766, HTBOTTOMLEFT},   {500, 766, HTBOTTOM},  {1022, 766, HTBOTTOMRIGHT},
      {500, 400, HTCLIENT},  // the page area, below the caption band
      {700, 20, HTCAPTION},  // the empty part of the tab strip
      {110, 25, HTCLIENT},   // the first tab's option
      {960, 15, HTCLIENT},   // a caption button
  };
  for (const Case& c : cases) {
    // Looked up only for the failure text, which names the control class under the point, or "-"
    // when there is none.
    CControlUI* control = frame_->GetPaintManager().FindControl(POINT{c.x, c.y});
    EXPECT_EQ(c.expected, ::SendMessageW(hwnd_, WM_NCHITTEST, 0, ScreenPoint(hwnd_, c.x, c.y)))
        << "at " << c.x << "," << c.y << " over " << (control ? CStringW(control->GetClass()).ToUtf8() : "-");
  }
  ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  ASSERT_TRUE(IsZoomed(hwnd_));
  // The same two points gave HTTOPLEFT and HTLEFT before. A maximised window has no sizing border,
  // so the first falls to the caption and the second to the page.
  EXPECT_EQ(HTCAPTION, ::SendMessageW(hwnd_, WM_NCHITTEST, 0, ScreenPoint(hwnd_, 2, 2))) << "maximised: caption only";
  EXPECT_EQ(HTCLIENT, ::SendMessageW(hwnd_, WM_NCHITTEST, 0, ScreenPoint(hwnd_, 2, 400)));
}

TEST_F(FrameWindowTest, LooksFollowShowStateAndSystemCommands) {
  // Finds the controls anew on each call and packs the whole look into one tuple: maxbtn visible,
  // restorebtn visible, then the frame's left, top, right and bottom padding. The normal look is
  // therefore true, false, 3, 3, 3, 0.
  auto look = [&] {
    RECT padding = Find(u"frame")->GetPadding();
    return std::make_tuple(Find(u"maxbtn")->IsVisible(), Find(u"restorebtn")->IsVisible(), padding.left,
                           padding.top, padding.right, padding.bottom);
  };
  const auto normal = std::make_tuple(true, false, 3L, 3L, 3L, 0L);
  const auto maximised = std::make_tuple(false, true, 0L, 0L, 0L, 0L);
  EXPECT_EQ(normal, look()) << "the window starts in the normal look";

  struct Case {
    WPARAM wParam;
    bool normal;
  } cases[] = {{3, false}, {1, true}, {0, false}, {1, true}, {2, false}};
  // Only wParam 1 gives the normal look; 0, 2 and 3 give the maximised one. The order alternates
  // the looks, so each message must change something: were 0 ignored, the normal look set by the 1
  // before it would remain and the check would fail.
  for (const Case& c : cases) {
    ::SendMessageW(hwnd_, WM_SHOWSTATE_CHANGED, c.wParam, 0);
    EXPECT_EQ(c.normal ? normal : maximised, look()) << "wParam " << c.wParam;
  }
  ::SendMessageW(hwnd_, WM_SHOWSTATE_CHANGED, 1, 0);

  ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(normal, look()) << "minimising changes no look";
  ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
  ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(IsZoomed(hwnd_));
  EXPECT_EQ(maximised, look());
  ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(hwnd_));
  EXPECT_EQ(normal, look());
}

// Records what reaches the toolkit's message handling of the window.
struct ToolkitMessages : DuiLib::IMessageFilterUI {
  std::vector<UINT> seen;
  // Leaves the bool argument as it found it, so recording a message does not claim it and the
  // toolkit goes on handling it.
  LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool&) override {
    seen.push_back(uMsg);
    return 0;
  }
  bool Saw(UINT msg) const { return std::find(seen.begin(), seen.end(), msg) != seen.end(); }
};

TEST_F(FrameWindowTest, MessagesTheWindowKeepsToItself) {
  ToolkitMessages toolkit;
  // The manager holds a pointer to a local object until RemoveMessageFilter below. Only EXPECT
  // checks stand in between, because a failing ASSERT would return early and leave that pointer
  // dangling.
  frame_->GetPaintManager().AddMessageFilter(&toolkit);
  struct Case {
    UINT msg;
    WPARAM wParam;
  } kept[] = {{WM_CLOSE, 0}, {WM_MOUSEWHEEL, MAKEWPARAM(0, 120)}, {WM_CHAR, 'a'}, {WM_NCCALCSIZE, 0}};
  for (const Case& c : kept) {
    // Cleared for each case, so that a message recorded earlier cannot count for this one.
    // SendMessageW returns after the handling, so no pumping is needed before the check.
    toolkit.seen.clear();
    EXPECT_EQ(0, ::SendMessageW(hwnd_, c.msg, c.wParam, 0)) << c.msg;
    EXPECT_FALSE(toolkit.Saw(c.msg)) << "the toolkit never sees message " << c.msg;
  }
  EXPECT_TRUE(IsWindow(hwnd_)) << "WM_CLOSE does nothing while tabs exist";
  // A message the window leaves to the toolkit does reach it.
  toolkit.seen.clear();
  ::SendMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_TRUE(toolkit.Saw(WM_MOUSEMOVE));
  frame_->GetPaintManager().RemoveMessageFilter(&toolkit);
  EXPECT_EQ(0, ::SendMessageW(hwnd_, WM_DOWNLOAD_UPDATED, 1, 0)) << "no download dialog yet";
  EXPECT_EQ(hwnd_, MainWindowHandle);
  EXPECT_FALSE(frame_->GetAddressEdit()->IsEnabled()) << "the address edit stays disabled";
}

TEST_F(FrameWindowTest, LayoutTabsSharesTheStripWidth) {
  // A tab's share is (strip width - 30) / tabs, rounded down and capped at 220. 970 / 3 = 323
  // becomes 220, 470 / 4 gives 117 and 70 / 10 gives 7. The close button is expected at share - 20
  // for the wide tabs (200, 97), but at share - 4 for the narrow one (3).
  struct Case {
    int stripWidth, tabs, width, closeX;
  } cases[] = {{1000, 3, 220, 200}, {500, 4, 117, 97}, {100, 10, 7, 3}};
  // Tabs are only ever added here, so the cases must be ordered by rising tab count. The count
  // also makes each fake browser id unique: 9001, 9002 and so on after the fixture's own tab.
  for (const Case& c : cases) {
    while (TabCount() < c.tabs) AddFakeTab(9000 + TabCount());
    CContainerUI* strip = static_cast<CContainerUI*>(Find(u"tabitemContainer"));
    ASSERT_EQ(c.tabs + 1, strip->GetCount()) << "tabs stand before the strip's last item";
    // Sets the strip's width directly. The loop pumps no messages between this and the checks, so
    // a pending layout of the window gets no chance to put the real width back.
    strip->SetPos(RECT{0, 0, c.stripWidth, 38});
    frame_->LayoutTabs();
    for (int i = 0; i < c.tabs; ++i) {
      CControlUI* item = strip->GetItemAt(i);
      EXPECT_EQ(c.width, item->GetFixedWidth()) << c.stripWidth << "/" << c.tabs;
      CControlUI* close = frame_->GetPaintManager().FindSubControlByName(item, u"tabitemclose");
      ASSERT_TRUE(close);
      EXPECT_EQ(c.closeX, close->GetFixedXY().cx);
      EXPECT_EQ(6, close->GetFixedXY().cy);
      EXPECT_EQ(16, close->GetFixedWidth());
    }
  }
  // A width below 30 gives a negative share; the close button still moves.
  CContainerUI* strip = static_cast<CContainerUI*>(Find(u"tabitemContainer"));
  while (TabCount() > 1) ::SendMessageW(hwnd_, WM_REMOVE_TAB, Tab(TabCount() - 1)->browserId, 0);
  // One tab is left, so the share is (20 - 30) / 1 = -10 and the close button goes to -10 - 4 =
  // -14.
  strip->SetPos(RECT{0, 0, 20, 38});
  frame_->LayoutTabs();
  CControlUI* close = frame_->GetPaintManager().FindSubControlByName(strip->GetItemAt(0), u"tabitemclose");
  EXPECT_EQ(-14, close->GetFixedXY().cx);
}

TEST_F(FrameWindowTest, NewTabsAreAppendedAndSelected) {
  TabRecord* first = Tab(0);
  HWND host = AddFakeTab(9001);
  ASSERT_EQ(2, TabCount());
  EXPECT_EQ(Tab(1), frame_->GetCurrentTab());
  EXPECT_TRUE(IsWindowVisible(host));
  EXPECT_FALSE(IsWindowVisible(first->host)) << "only the selected tab's browser is shown";
  CContainerUI* strip = static_cast<CContainerUI*>(Find(u"tabitemContainer"));
  // Index 1 belongs to the new tab and index 2 to the new-tab button: a tab is inserted before the
  // button, not at the very end of the strip.
  EXPECT_EQ(Tab(1)->item, strip->GetItemAt(1));
  EXPECT_TRUE(strip->GetItemAt(2)->GetName() == u"tabnewpage");

  // Selecting the option is enough to switch tabs; the checks below see the current tab and both
  // browser windows change without a further call.
  static_cast<COptionUI*>(first->option)->Selected(true);
  EXPECT_EQ(first, frame_->GetCurrentTab());
  EXPECT_TRUE(IsWindowVisible(first->host));
  EXPECT_FALSE(IsWindowVisible(host));
}

// Every way of asking for a tab ends in a new, selected tab once the engine
// has created its browser.
TEST_F(FrameWindowTest, NewTabRequestsBecomeSelectedTabs) {
  std::string url = Server().Url("/home");
  // The openlink requests pass this object's address, and the lambdas capture by reference, so url
  // and link have to outlive the whole loop, including its pumping.
  CefString link(url);
  struct Case {
    const char* what;
    std::function<void()> request;
  } cases[] = {
      {"link opened in a new tab",
       [&] {
         ::PostMessageW(hwnd_, WM_OPEN_IN_NEW_TAB, reinterpret_cast<WPARAM>(NewText(CStringW(url.c_str()))), 0);
       }},
      {"new-tab button", [&] { Notify(u"click", Find(u"tabnewpage")); }},
      {"browser control link", [&] { Notify(u"openlink", nullptr, reinterpret_cast<WPARAM>(&link)); }},
      {"the same link again", [&] { Notify(u"openlink", nullptr, reinterpret_cast<WPARAM>(&link)); }},
  };
  for (const Case& c : cases) {
    // Tabs are appended, so the old count is also the index of the tab that the request will add.
    int before = TabCount();
    c.request();
    ASSERT_TRUE(PumpUntil([&] { return TabCount() == before + 1; })) << c.what;
    EXPECT_EQ(Tab(before), frame_->GetCurrentTab()) << c.what;
    EXPECT_TRUE(IsWindowVisible(Tab(before)->host)) << c.what;
  }
}

TEST_F(FrameWindowTest, PageCloseAndRemoveTabFollowTheirRules) {
  TabRecord* first = Tab(0);
  AddFakeTab(9001);
  HWND third = AddFakeTab(9002);
  // WM_PAGE_CLOSE writes its answer through the pointer in LPARAM: 0 when no tab shows the
  // browser, 1 when one was closed. Starting at -1 shows whether anything was written at all. The
  // pointer is to a local, so the message must be sent, not posted.
  int answer = -1;

  ::SendMessageW(hwnd_, WM_PAGE_CLOSE, 4242, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(0, answer) << "no tab shows that browser";
  EXPECT_EQ(3, TabCount());

  // The second of three: the tab before it is selected.
  HWND second = Tab(1)->host;
  ::SendMessageW(hwnd_, WM_PAGE_CLOSE, 9001, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(1, answer);
  ASSERT_EQ(2, TabCount());
  EXPECT_EQ(first, Tab(0));
  // The third tab was current, being the last one added. Closing the second still moves the
  // selection, to the tab before the closed one.
  EXPECT_EQ(first, frame_->GetCurrentTab());
  EXPECT_EQ(nullptr, GetParent(second)) << "the browser window is detached";

  // Another process takes the last tab away: the browser window stays.
  ::SendMessageW(hwnd_, WM_REMOVE_TAB, 9002, 0);
  ASSERT_EQ(1, TabCount());
  // Here the two removals differ: WM_PAGE_CLOSE detaches the browser window from the main window,
  // while WM_REMOVE_TAB leaves it a child and takes away just the tab.
  EXPECT_EQ(hwnd_, GetParent(third));

  // The first tab closes itself: a home-page tab takes its place.
  int homeBefore = Server().CountRequests("/home");
  ::SendMessageW(hwnd_, WM_PAGE_CLOSE, first->browserId, reinterpret_cast<LPARAM>(&answer));
  EXPECT_EQ(1, answer);
  // The strip is empty as soon as the message returns. The replacement needs the engine to create
  // a browser, so it appears only while messages are pumped. Code running in between must cope
  // with no tabs at all.
  EXPECT_EQ(0, TabCount());
  ASSERT_TRUE(PumpUntil([&] { return TabCount() == 1 && Server().CountRequests("/home") > homeBefore; }));
  EXPECT_EQ(Tab(0), frame_->GetCurrentTab());
}

// Closing the browser of the current tab removes the tab but keeps its record as the current one,
// with item and option set to null. Whatever goes through the current tab must therefore expect
// null controls. The record has to stay alive too, as the checks read it after the removal.
TEST_F(FrameWindowTest, RemovedCurrentTabNoLongerNamesItsItem) {
  TabRecord* first = Tab(0);
  AddFakeTab(9001);
  static_cast<COptionUI*>(first->option)->Selected(true);
  ASSERT_EQ(first, frame_->GetCurrentTab());

  ::SendMessageW(hwnd_, WM_BROWSER_CLOSED, 0, first->browserId);
  ASSERT_EQ(1, TabCount());
  EXPECT_EQ(first, frame_->GetCurrentTab()) << "the current tab still names the removed record";
  EXPECT_EQ(nullptr, first->item);
  EXPECT_EQ(nullptr, first->option);
  // Tab(0) is now the fake tab, which moved up when the first one went. It stays hidden because
  // this removal selects no neighbour, unlike WM_PAGE_CLOSE.
  EXPECT_FALSE(IsWindowVisible(Tab(0)->host)) << "nothing was selected";

  // Look-ups through the stale current tab do nothing.
  Notify(u"click", Find(u"toolgoto"));
  ::SendMessageW(hwnd_, WM_BROWSER_LOADSTART, 0, first->browserId);
  frame_->NavigateCurrentTab(u"about:blank");
  EXPECT_EQ(1, TabCount());

  ::SendMessageW(hwnd_, WM_BROWSER_CLOSED, 0, first->browserId);
  EXPECT_EQ(1, TabCount()) << "a browser without a tab changes nothing";
}

TEST_F(FrameWindowTest, TitlesAndAddressesReachTheEditAndTheirTab) {
  TabRecord* first = Tab(0);
  AddFakeTab(9001);
  TabRecord* background = first;  // the fake tab is current now
  CDuiString currentText = Tab(1)->option->GetText();

  struct Case {
    const char16_t* title;
    // Not a browser id but a choice: 0 means the background tab's browser, and -1 means that the
    // message is sent with id 0, which belongs to no tab.
    int id;
  } cases[] = {{u"News", 0}, {u"", 0}, {u"Only the edit", -1}};
  for (const Case& c : cases) {
    int id = c.id == 0 ? background->browserId : 0;
    ::SendMessageW(hwnd_, WM_BROWSER_TITLECHANGE, reinterpret_cast<WPARAM>(NewText(c.title)), id);
    // The edit takes a title from any sender, even from a background tab or from none, while the
    // tab's own title and option text change only for a matching id.
    EXPECT_EQ(CStringW(c.title) + kVersion, EditText());
    if (id) {
      EXPECT_EQ(CStringW(c.title), background->title);
      EXPECT_EQ(CDuiString(c.title), background->option->GetText());
    }
  }
  EXPECT_EQ(currentText, Tab(1)->option->GetText()) << "the current tab's text is unchanged";
  // The empty title comes from the second case, so the third case's text went to the edit alone.
  EXPECT_EQ(u"", background->title) << "a message without a tab changes none";

  ::SendMessageW(hwnd_, WM_BROWSER_ADDRESSCHANGE, reinterpret_cast<WPARAM>(NewText(u"http://127.0.0.1/x")), 9001);
  EXPECT_EQ(u"http://127.0.0.1/x", EditText());
  EXPECT_EQ(u"http://127.0.0.1/x", Tab(1)->url);
  ::SendMessageW(hwnd_, WM_BROWSER_ADDRESSCHANGE, reinterpret_cast<WPARAM>(NewText(u"about:blank")), 0);
  EXPECT_EQ(u"about:blank", EditText());

  // Selecting a tab shows its address.
  background->url = u"http://127.0.0.1/back";
  // Writing url directly leaves the edit at about:blank, so the new text can only come from the
  // selection.
  static_cast<COptionUI*>(background->option)->Selected(true);
  EXPECT_EQ(u"http://127.0.0.1/back", EditText());
}

TEST_F(FrameWindowTest, ControlTextsArePostedBounded) {
  // A title of 5000 characters is cut to 3999. The version is added after the cut and so is never
  // lost.
  std::u16string longTitle(5000, u'a');
  Notify(u"titlechange", nullptr, reinterpret_cast<WPARAM>(longTitle.data()), 5000);
  ASSERT_TRUE(PumpUntil([&] { return EditText().GetLength() > 0 && EditText().Find(u"(Ver:") >= 0; }));
  EXPECT_EQ(CStringW(std::u16string(3999, u'a')) + kVersion, EditText());

  Notify(u"titlechange", nullptr, reinterpret_cast<WPARAM>(u""), 0);
  ASSERT_TRUE(PumpUntil([&] { return EditText() == kVersion; }));

  std::u16string address = u"http://127.0.0.1/page#rest";
  Notify(u"addresschange", nullptr, reinterpret_cast<WPARAM>(address.data()), 21);
  ASSERT_TRUE(PumpUntil([&] { return EditText() == u"http://127.0.0.1/page"; }));
  Notify(u"Titlechange", nullptr, reinterpret_cast<WPARAM>(address.data()), 5);
  // Texts arrive through posted messages, and a text that should not arrive gives nothing to wait
  // for. Pumping for a while gives a wrongly accepted "http:" the time to show up.
  PumpFor(50);
  EXPECT_EQ(u"http://127.0.0.1/page", EditText()) << "types are compared case-sensitively";
}

// A real load through "toolgoto": the loading icon while it runs, then the
// page's address and title in the edit and the tab, and back enabled.
TEST_F(FrameWindowTest, GoLoadsTheEditTextIntoTheCurrentTab) {
  TabRecord* tab = Tab(0);
  // The first page has to be finished with its title before the next load starts; a late "Start"
  // could otherwise overwrite what the later checks read.
  ASSERT_TRUE(PumpUntil([&] { return tab->title == u"Start"; }));
  EXPECT_EQ(CStringW(u"Start") + kVersion, EditText());
  EXPECT_FALSE(Find(u"toolbackword")->IsEnabled());

  CPaintManagerUI& pm = frame_->GetPaintManager();
  CControlUI* png = pm.FindSubControlByName(tab->item, u"tabitemiconpng");
  CControlUI* gif = pm.FindSubControlByName(tab->item, u"tabitemicongif");
  CStringW slow(Server().Url("/slow").c_str());
  frame_->GetAddressEdit()->SetText(slow);
  Notify(u"click", Find(u"toolgoto"));
  EXPECT_TRUE(PumpUntil([&] { return gif->IsVisible() && !png->IsVisible(); })) << "loading";
  // The title can arrive while the page is still loading, so the wait also asks for the still
  // icon, which returns at the end of the load.
  ASSERT_TRUE(PumpUntil([&] { return tab->title == u"Slow" && png->IsVisible(); })) << "loaded";
  EXPECT_FALSE(gif->IsVisible());
  EXPECT_EQ(slow, tab->url);
  EXPECT_EQ(CDuiString(u"Slow"), tab->option->GetText());
  // Both the address and the title go to the edit. The title comes last and stays, while the tab
  // keeps the address in url.
  EXPECT_EQ(CStringW(u"Slow") + kVersion, EditText());
  EXPECT_TRUE(Find(u"toolbackword")->IsEnabled());

  Notify(u"click", Find(u"toolbackword"));
  EXPECT_TRUE(PumpUntil([&] { return tab->title == u"Start"; })) << "back";
}

int g_sentinels = 0;
// Counts one private message and leaves everything else to the default handling. The counter is
// global because a window procedure has no access to the test's locals.
LRESULT CALLBACK SentinelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP + 7) ++g_sentinels;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// A link to a download, clicked: the edit keeps the page's title and the
// tab its address.
TEST_F(FrameWindowTest, ADownloadLinkLeavesTheTitleInTheEdit) {
  // The content type and the attachment header make the engine treat the answer as a download, so
  // the click starts a navigation that never replaces the page.
  Server().Route("/file.bin", [](const testsupport::HttpRequest&) {
    testsupport::HttpResponse r;
    r.content_type = "application/octet-stream";
    r.body = std::string(20000, 'x');
    r.headers["Content-Disposition"] = "attachment; filename=\"file.bin\"";
    return r;
  });
  // The link is a block of 3000 by 3000 pixels with no margin around it, so a click at (100, 100)
  // in the browser window is sure to hit it.
  Server().Page("/links", "<html><head><title>Links</title></head><body style='margin:0'>"
                          "<a href='/file.bin' style='display:block;width:3000px;height:3000px'>get</a></body></html>");
  TabRecord* tab = Tab(0);
  ASSERT_TRUE(PumpUntil([&] { return tab->title == u"Start"; }));
  CStringW links(Server().Url("/links").c_str());
  frame_->GetAddressEdit()->SetText(links);
  Notify(u"click", Find(u"toolgoto"));
  ASSERT_TRUE(PumpUntil([&] { return EditText() == CStringW(u"Links") + kVersion; })) << EditText().ToUtf8();
  CefRefPtr<CefBrowser> browser = frame_->FindBrowserById(tab->browserId);
  ASSERT_TRUE(browser);
  // The page must be at rest before the click. Otherwise the later wait for IsLoading() to turn
  // false could be met by this load's end.
  ASSERT_TRUE(PumpUntil([&] { return !browser->IsLoading(); }));
  int asked = Server().CountRequests("/file.bin");

  Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  int rx = 0, ry = 0;
  Window child;
  // XTest moves the pointer in root window coordinates, so the point inside the browser's X window
  // is translated first.
  XTranslateCoordinates(d, Win32GetXWindow(browser->GetHost()->GetWindowHandle()), DefaultRootWindow(d), 100, 100,
                        &rx, &ry, &child);
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  testsupport::SpaceSingleClick(rx, ry);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XFlush(d);
  ASSERT_TRUE(PumpUntil([&] { return Server().CountRequests("/file.bin") > asked && !browser->IsLoading(); }, 30000));
  // What the engine posted before its load ended has been handled once a
  // later post has.
  static bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = SentinelProc;
    wc.lpszClassName = u"FrameTestSentinel";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  HWND sentinel = CreateWindowExW(0, u"FrameTestSentinel", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // Compared with the count so far and not with zero, since the counter keeps its value when the
  // test is repeated.
  int seen = g_sentinels;
  PostMessageW(sentinel, WM_APP + 7, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return g_sentinels > seen; }));
  DestroyWindow(sentinel);
  EXPECT_EQ(CStringW(u"Links") + kVersion, EditText()) << EditText().ToUtf8();
  EXPECT_EQ(links, tab->url);
}

// A page still loading that is stopped ("停止加载"): its tab's loading icon
// goes, as for a load that ends.
TEST_F(FrameWindowTest, StoppingALoadEndsTheLoadingIcon) {
  TabRecord* tab = Tab(0);
  ASSERT_TRUE(PumpUntil([&] { return tab->title == u"Start"; }));
  CPaintManagerUI& pm = frame_->GetPaintManager();
  CControlUI* png = pm.FindSubControlByName(tab->item, u"tabitemiconpng");
  CControlUI* gif = pm.FindSubControlByName(tab->item, u"tabitemicongif");
  // The server sends the title and the start of the body but does not finish, so "Endless" in the
  // tab shows a visible page whose load is still open.
  testsupport::SlowServer slow("<html><head><title>Endless</title></head><body>first part " + std::string(2000, 'x'));
  frame_->GetAddressEdit()->SetText(CStringW(slow.Url("/endless").c_str()));
  Notify(u"click", Find(u"toolgoto"));
  ASSERT_TRUE(PumpUntil([&] { return tab->title == u"Endless"; })) << "the page shows";
  EXPECT_TRUE(gif->IsVisible() && !png->IsVisible()) << "still loading";
  CefRefPtr<CefBrowser> browser = frame_->FindBrowserById(tab->browserId);
  ASSERT_TRUE(browser);
  browser->StopLoad();
  EXPECT_TRUE(PumpUntil([&] { return png->IsVisible() && !gif->IsVisible(); })) << "the loading icon goes";
  EXPECT_FALSE(browser->IsLoading());
}

TEST_F(FrameWindowTest, LoadingIconSwitches) {
  TabRecord* tab = Tab(0);
  CPaintManagerUI& pm = frame_->GetPaintManager();
  CControlUI* png = pm.FindSubControlByName(tab->item, u"tabitemiconpng");
  CControlUI* gif = pm.FindSubControlByName(tab->item, u"tabitemicongif");
  ASSERT_TRUE(png && gif);
  // A repeated start keeps the loading icon. Messages with id 0 belong to no tab, so the end with
  // id 0 leaves the icon running and the last start leaves the still icon in place.
  struct Step {
    UINT message;
    int id;
    bool pngVisible;
  } steps[] = {{WM_BROWSER_LOADSTART, tab->browserId, false},
               {WM_BROWSER_LOADSTART, tab->browserId, false},
               {WM_BROWSER_LOADEND, 0, false},
               {WM_BROWSER_LOADEND, tab->browserId, true},
               {WM_BROWSER_LOADSTART, 0, true}};
  for (const Step& s : steps) {
    ::SendMessageW(hwnd_, s.message, 0, s.id);
    EXPECT_EQ(s.pngVisible, png->IsVisible());
    EXPECT_EQ(!s.pngVisible, gif->IsVisible());
  }
}

TEST_F(FrameWindowTest, DoubleClicksOpenDeveloperToolsExceptOnCaptionButtons) {
  for (LPCWSTR name : {u"closebtn", u"minbtn", u"maxbtn", u"restorebtn"}) {
    Notify(u"dblclick", Find(name));
    MSG msg;
    // The request is posted, so it can be looked for in the queue. PM_REMOVE takes it out, which
    // also keeps a developer tools window from opening later in the test.
    EXPECT_FALSE(PeekMessageW(&msg, hwnd_, WM_SHOW_DEVTOOLS, WM_SHOW_DEVTOOLS, PM_REMOVE)) << CStringW(name).ToUtf8();
  }
  Notify(u"dblclick", Find(u"toolbackword"));
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, hwnd_, WM_SHOW_DEVTOOLS, WM_SHOW_DEVTOOLS, PM_REMOVE));
}

TEST_F(FrameWindowTest, DeveloperToolsWindowIsReusedPerTab) {
  ::SendMessageW(hwnd_, WM_SHOW_DEVTOOLS, 0, 0);
  HWND devtools = Tab(0)->devtoolsWindow;
  ASSERT_TRUE(devtools && IsWindow(devtools));
  EXPECT_EQ(2, NewWindowMode.load());
  WCHAR caption[64] = {};
  GetWindowTextW(devtools, caption, 64);
  EXPECT_EQ(CStringW(u"调试窗口"), CStringW(caption));
  EXPECT_TRUE(IsWindowVisible(devtools));

  ::SendMessageW(hwnd_, WM_SHOW_DEVTOOLS, 0, 0);
  EXPECT_EQ(devtools, Tab(0)->devtoolsWindow) << "no second window while the first is open";

  DestroyWindow(devtools);
  ::SendMessageW(hwnd_, WM_SHOW_DEVTOOLS, 0, 0);
  // The record still holds the destroyed window's handle, so the handler has to notice that it is
  // no window any more and make a new one.
  EXPECT_NE(devtools, Tab(0)->devtoolsWindow);
  EXPECT_TRUE(IsWindow(Tab(0)->devtoolsWindow));
  DestroyWindow(Tab(0)->devtoolsWindow);
}

TEST_F(FrameWindowTest, DockingMovesTheGivenWindowOntoTheDockArea) {
  ::SendMessageW(hwnd_, WM_DOCK_DEVTOOLS, 0x7ffffff0, 0);
  EXPECT_TRUE(Find(u"dockdevtools")->IsVisible()) << "a handle that is no window moves nothing";
  HWND other = AddFakeTab(9001);
  PumpFor(50);
  ::SendMessageW(hwnd_, WM_DOCK_DEVTOOLS, reinterpret_cast<WPARAM>(other), 0);
  RECT dock = Find(u"dockdevtools")->GetPos();
  RECT rc;
  GetWindowRect(other, &rc);
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  // GetWindowRect answers in screen coordinates and the dock area is in client coordinates, so the
  // client origin is subtracted before comparing.
  EXPECT_EQ(dock.left, rc.left - origin.x);
  EXPECT_EQ(dock.top, rc.top - origin.y);
  EXPECT_EQ(dock.right - dock.left, rc.right - rc.left);
}

// A maximise click runs what waits in the queue, but not the window's own
// close, and leaves a quit message for the main loop.
TEST_F(FrameWindowTest, MaximisePumpStopsBeforeCloseAndKeepsQuit) {
  ::PostMessageW(hwnd_, WM_TABS_RELAYOUT, 0, 0);
  ::PostMessageW(hwnd_, WM_CLOSE_REQUEST, 0, 0);
  // The click handler pumps the queue itself. The relayout message lies before the close request,
  // so the pump has something to run before it must stop.
  Notify(u"click", Find(u"maxbtn"));
  EXPECT_TRUE(IsWindow(hwnd_)) << "the window outlives its click";
  EXPECT_TRUE(IsZoomed(hwnd_));
  MSG msg;
  // PM_NOREMOVE leaves the close request queued, so the restore click below meets it as well.
  EXPECT_TRUE(PeekMessageW(&msg, hwnd_, WM_CLOSE_REQUEST, WM_CLOSE_REQUEST, PM_NOREMOVE));

  PostQuitMessage(7);
  Notify(u"click", Find(u"restorebtn"));
  EXPECT_FALSE(IsZoomed(hwnd_));
  bool sawQuit = false;
  // Plays the part of the main loop: it drains the queue until the quit message with its code 7
  // turns up.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      sawQuit = true;
      EXPECT_EQ(7, (int)msg.wParam);
      break;
    }
    if (msg.message == WM_CLOSE_REQUEST) continue;  // the test closes the window itself
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(sawQuit) << "the quit message is not swallowed";
}

TEST_F(FrameWindowTest, ComponentUpdateSignalsOnlyALiveEvent) {
  // Manual reset and not signalled at first. The wait with timeout 0 only asks for the state, so
  // it succeeds only if the message has set the event before returning.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SendMessageW(hwnd_, WM_COMPONENT_UPDATE, reinterpret_cast<WPARAM>(event), 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));

  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  // Null, a number that is no handle and a handle of another kind: each must be turned down
  // without an effect, since the WPARAM comes from the sender unchecked.
  for (WPARAM value : {WPARAM(0), WPARAM(0x12345678), reinterpret_cast<WPARAM>(mutex)})
    EXPECT_EQ(0, ::SendMessageW(hwnd_, WM_COMPONENT_UPDATE, value, 0));
  // A successful wait also takes ownership of the mutex, hence the ReleaseMutex before the handle
  // is closed.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex, 0)) << "the mutex is untouched and free";
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  CloseHandle(event);
}

}  // namespace
}  // namespace frametest

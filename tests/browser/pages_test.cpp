// Real pages in real browsers of the main-window client: the page API, the
// lists, popups, window state, the error page, the context menu and keys.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "include/cef_app.h"
#include "page_fixture.h"
#include "slow_server.h"
#include "closed_port.h"

namespace pagetest {
namespace {

using testsupport::ClosedPort;

using Args = std::vector<std::string>;

// Follows one tab from creation to close and checks the window, the global lists and the messages
// against each other.
TEST_F(PageTest, TabIsAdoptedListedAndAnnounced) {
  server_.Page("/tab",
               "<html><head><title>A tab</title>"
               "<link rel='icon' href='/icons/logo.png'><link rel='shortcut icon' href='/site/favicon.ico'>"
               "</head><body>tab</body></html>");
  int id = OpenTab("/tab");
  // OpenTab answers 0 when no browser was announced, so stop before using the id.
  ASSERT_GT(id, 0);
  const Record* created = Last(WM_BROWSER_CREATED);
  HWND host = reinterpret_cast<HWND>(created->wParam);
  CefRefPtr<CefBrowser> browser = Browser(id);
  ASSERT_TRUE(browser);
  EXPECT_EQ(host, browser->GetHost()->GetWindowHandle());
  EXPECT_EQ(GetParent(host), main_);
  EXPECT_TRUE(GetWindowLongW(host, GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(Listed(TabBrowsers, id));
  EXPECT_FALSE(Listed(PopupBrowsers, id));
  EXPECT_FALSE(IsPopupId(id));
  {
    std::lock_guard<std::mutex> guard(BrowserListsLock);
    EXPECT_NE(std::find(BrowserHostWindows.begin(), BrowserHostWindows.end(), host), BrowserHostWindows.end());
  }
  bool saw_title = false, saw_address = false;
  // The title can come after the load end. The result is not checked here because the scan below
  // decides, and reports title and address separately.
  PumpUntil([&] {
    for (const Record& r : records_)
      if (r.message == WM_BROWSER_TITLECHANGE && r.lParam == id && r.text == u"A tab") return true;
    return false;
  });
  for (const Record& r : records_) {
    if (r.message == WM_BROWSER_TITLECHANGE && r.lParam == id && r.text == u"A tab") saw_title = true;
    if (r.message == WM_BROWSER_ADDRESSCHANGE && r.lParam == id &&
        r.text == CefString(server_.Url("/tab")).ToString16())
      saw_address = true;
  }
  EXPECT_TRUE(saw_title);
  EXPECT_TRUE(saw_address);
  EXPECT_GT(CountFor(WM_BROWSER_LOADSTART, id), 0);
  // The first icon address that names a favicon file is reported.
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_FAVICON, id) > 0; }, 5000));
  // The page names /icons/logo.png first, so this also shows that the first icon link is not
  // simply taken.
  EXPECT_EQ(Last(WM_BROWSER_FAVICON)->text, CefString(server_.Url("/site/favicon.ico")).ToString16());

  // Closed: unlisted, announced, the main window stays.
  browser->GetHost()->CloseBrowser(true);
  // Drops the test's own reference, so it does not keep the closing browser alive.
  browser = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_CLOSED, id) == 1; }));
  EXPECT_FALSE(Listed(TabBrowsers, id));
  EXPECT_TRUE(IsWindow(main_));
  // Locked only now, because Listed above takes the same mutex itself.
  std::lock_guard<std::mutex> guard(BrowserListsLock);
  EXPECT_EQ(std::find(BrowserHostWindows.begin(), BrowserHostWindows.end(), host), BrowserHostWindows.end());
}

// Compares what page script passes with what arrives in the client, one call at a time. The
// expected arguments use the typed form built by Entry.
TEST_F(PageTest, EachWindowFunctionSendsOneMessageWithTypedArguments) {
  int id = OpenTab("/");
  struct Case {
    const char* script;
    const char* name;
    Args args;
  } cases[] = {
      {"showWindow(7)", "showWindow", {"i:7"}},
      {"setProhibitClose(true)", "setProhibitClose", {"b:true"}},
      {"closeToMin('1')", "closeToMin", {"s:1"}},
      {"closeToMin(-4)", "closeToMin", {"i:-4"}},
      {"closeme()", "closeme", {}},
      {"PlayRecord(1, 'a', false)", "PlayRecord", {"i:1", "s:a", "b:false"}},
      {"refreshopener()", "refreshopener", {}},
      {"window.setCloseTabItemAsk(true)", "setCloseTabItemAsk", {"b:true"}},
      {"Setting.setCloseTabItemAsk('a', 'b')", "setCloseTabItemAsk", {"s:a", "-"}},
      {"Setting.setCloseTabItemAsk()", "setCloseTabItemAsk", {}},
      {"Setting.CloseWindow(1, 2)", "CloseWindow", {}},
  };
  // The table covers missing arguments, which send an empty list, an unexpected type, which is
  // sent as "-", and Setting.CloseWindow, whose arguments are dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    size_t before = handler_->calls.size();
    RunAndSettle(id, c.script);
    // Exactly two new calls also show that nothing was sent twice. The call under test is then the
    // one at index before.
    ASSERT_EQ(handler_->calls.size(), before + 2) << "one message per call, then the marker";
    const PageCall& call = handler_->calls[before];
    EXPECT_EQ(call.browser_id, id);
    EXPECT_EQ(call.name, c.name);
    EXPECT_EQ(call.args, c.args);
  }
  // A fraction is no integer: it travels as a string.
  size_t before = handler_->calls.size();
  RunAndSettle(id, "closeToMin(1.5)");
  ASSERT_GE(handler_->calls[before].args.size(), 1u);
  // Only the type prefix is fixed; how the fraction is written out is left open.
  EXPECT_EQ(handler_->calls[before].args[0].substr(0, 2), "s:");

  // Every function returns undefined and never throws; window.close is ours.
  before = handler_->calls.size();
  // ExecuteJavaScript returns no value, so the page reports through setCloseTabItemAsk: eight
  // results from the loop and one for the Setting object make nine times true.
  RunAndSettle(id,
               "var r = [];"
               "for (var n of ['PlayRecord','PauseRecord','StopRecord','PlayWord','StopWord','PauseWord',"
               "'ReturnChoose','refreshopener']) r.push(typeof window[n] === 'function' && window[n]() === undefined);"
               "r.push(typeof Setting.CloseWindow === 'function' && typeof Setting.setCloseTabItemAsk === 'function');"
               "setCloseTabItemAsk(r.join(','))");
  bool found = false;
  // The functions tried by the script send calls of their own first, so the report is searched for
  // by name.
  for (size_t i = before; i < handler_->calls.size(); ++i)
    if (handler_->calls[i].name == "setCloseTabItemAsk") {
      found = true;
      EXPECT_EQ(handler_->calls[i].args, (Args{"s:true,true,true,true,true,true,true,true,true"}));
    }
  EXPECT_TRUE(found);
  RunAndSettle(id, "window.close()");
  // RunAndSettle coming back already shows that the page still runs scripts; the list shows that
  // its browser was kept.
  EXPECT_TRUE(Listed(TabBrowsers, id)) << "the engine's own window closing does not run";
}

// Checks the effect of page calls: preferences stored under the browser's id, and requests that
// reach the main window as messages.
TEST_F(PageTest, PageCallsSetClosePreferencesAndPostRequests) {
  int id = OpenTab("/");
  // Two calls in a row, where the later text must replace the earlier one. The second also takes
  // non-ASCII text through the conversions.
  RunAndSettle(id, "setCloseTabItemAsk('first'); setCloseTabItemAsk('第二')");
  RunAndSettle(id, "closeToMin(2); setProhibitClose(true)");
  {
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    EXPECT_EQ(CefString(CloseAskTexts[id].GetString()).ToString(), "第二");
    EXPECT_EQ(CloseToMinModes[id], 2);
    EXPECT_TRUE(ProhibitCloseFlags[id]);
  }
  // The flag was true just before, so the false below shows that this call changed it.
  RunAndSettle(id, "setProhibitClose('true')");  // a string reads as false
  {
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    EXPECT_FALSE(ProhibitCloseFlags[id]);
  }
  RunAndSettle(id, "Setting.setCloseTabItemAsk('via Setting')");
  {
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    EXPECT_EQ(CefString(CloseAskTexts[id].GetString()).ToString(), "via Setting");
  }
  RunAndSettle(id, "Setting.CloseWindow()");
  // Can be read straight away, because RunAndSettle empties the window's queue after the marker
  // has arrived.
  EXPECT_EQ(Count(WM_CLOSE_REQUEST), 1);
  RunAndSettle(id, "showDevTools()");
  EXPECT_EQ(Count(WM_SHOW_DEVTOOLS), 1);

  // From an ordinary tab "closeme" and "close" do nothing.
  RunAndSettle(id, "closeme(); close(); refreshopener()");
  // Allows time for a close that should not come, since the checks below expect nothing to have
  // happened.
  PumpFor(200);
  EXPECT_EQ(Count(WM_PAGE_CLOSE), 0);
  EXPECT_EQ(CountFor(WM_BROWSER_CLOSED, id), 0);
  EXPECT_TRUE(Listed(TabBrowsers, id));
}

TEST_F(PageTest, SubFramesHaveTheApiAndSpeakForTheirBrowser) {
  server_.Page("/inner", "<html><body>inner</body></html>");
  server_.Page("/outer", "<html><body><iframe src='/inner'></iframe></body></html>");
  int id = OpenTab("/outer");
  // Called on the inner frame's window, yet stored under the browser's id, because preferences
  // belong to a browser and not to a frame.
  RunAndSettle(id, "frames[0].closeToMin(5)");
  std::lock_guard<std::mutex> guard(ClosePreferencesLock);
  EXPECT_EQ(CloseToMinModes[id], 5);
}

TEST_F(PageTest, ACallThroughAGoneFrameDoesNothing) {
  server_.Page("/inner", "<html><body>inner</body></html>");
  server_.Page("/outer", "<html><body><iframe src='/inner'></iframe></body></html>");
  int id = OpenTab("/outer");
  size_t before = handler_->calls.size();
  // Keeps a function of the frame, removes the frame, then calls it. The catch lets the marker run
  // whether or not the call throws.
  RunAndSettle(id,
               "var f = frames[0].closeToMin; document.querySelector('iframe').remove();"
               "try { f(9); } catch (e) {}");
  // The page lives on and the marker arrived; nothing came from the gone frame.
  for (size_t i = before; i < handler_->calls.size(); ++i) EXPECT_NE(handler_->calls[i].name, "closeToMin");
  std::lock_guard<std::mutex> guard(ClosePreferencesLock);
  // Uses count, because operator[] would create the entry that is being looked for.
  EXPECT_EQ(CloseToMinModes.count(id), 0u);
}

TEST_F(PageTest, ApiIsBackAfterANavigation) {
  server_.Page("/second", "<html><head><title>second</title></head><body>2</body></html>");
  int id = OpenTab("/");
  // OpenTab has already counted one load end, so the wait below must go beyond this number.
  int loads = CountFor(WM_BROWSER_LOADEND, id);
  // A navigation gives the page a new script context; the call after it works only if the
  // functions were put in there again.
  Browser(id)->GetMainFrame()->LoadURL(server_.Url("/second"));
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, id) > loads; }));
  RunAndSettle(id, "closeToMin(3)");
  std::lock_guard<std::mutex> guard(ClosePreferencesLock);
  EXPECT_EQ(CloseToMinModes[id], 3);
}

// Calls the handler directly, so addresses and titles can be tried that no test page could easily
// produce.
TEST_F(PageTest, TitlesAndAddressesBesidesTheDeveloperToolsPageArePosted) {
  int id = OpenTab("/");
  CefRefPtr<CefBrowser> browser = Browser(id);
  // The page's own title first, so that only the calls below post.
  PumpUntil([&] {
    const Record* r = Last(WM_BROWSER_TITLECHANGE);
    return r && r->text == u"start";
  });
  PumpFor(200);
  // length is the number of characters expected to arrive, checked for posted texts only. The 5000
  // character text arrives as 3999, while the 41 character address arrives whole. The upper-case
  // address is posted, so the scheme is compared with regard to case.
  struct Case {
    std::u16string text;
    bool posted;
    size_t length;
  } cases[] = {
      {u"chrome-devtools://devtools/inspector.html", false, 0},
      {u"CHROME-DEVTOOLS://devtools/inspector.html", true, 41},
      {u"", true, 0},
      {std::u16string(5000, u'x'), true, 3999},
  };
  for (const Case& c : cases) {
    // Cut to 50 characters to keep the long case readable in a failure report.
    SCOPED_TRACE(CefString(c.text.substr(0, 50)).ToString());
    int titles = CountFor(WM_BROWSER_TITLECHANGE, id), addresses = CountFor(WM_BROWSER_ADDRESSCHANGE, id);
    handler_->OnTitleChange(browser, c.text);
    handler_->OnAddressChange(browser, browser->GetMainFrame(), c.text);
    // The handler posts its messages, so they are counted only after a short pump.
    PumpFor(50);
    ASSERT_EQ(CountFor(WM_BROWSER_TITLECHANGE, id), titles + (c.posted ? 1 : 0));
    ASSERT_EQ(CountFor(WM_BROWSER_ADDRESSCHANGE, id), addresses + (c.posted ? 1 : 0));
    if (c.posted) {
      EXPECT_EQ(Last(WM_BROWSER_TITLECHANGE)->text, c.text.substr(0, c.length));
      EXPECT_EQ(Last(WM_BROWSER_ADDRESSCHANGE)->text, c.text.substr(0, c.length));
    }
  }
}

// With NewWindowMode at 2 the client neither lists nor announces a new browser, though its close
// is still reported.
TEST_F(PageTest, ADeveloperToolsBrowserIsNeitherListedNorATab) {
  // Set before the browser is created, and OpenTab is avoided because it would set the mode back
  // to 1 and wait for an announcement that does not come.
  NewWindowMode = 2;
  CefWindowInfo info;
  RECT rc = {0, 0, 300, 200};
  info.SetAsChild(main_, rc);
  int created = Count(WM_BROWSER_CREATED);
  // The synchronous call returns the browser, which is needed here: with no announcement and no
  // list entry, Browser(id) could not find it.
  CefRefPtr<CefBrowser> browser =
      CefBrowserHost::CreateBrowserSync(info, handler_.get(), server_.Url("/"), CefBrowserSettings(), nullptr);
  ASSERT_TRUE(browser);
  int id = browser->GetIdentifier();
  PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, id) > 0; });
  EXPECT_EQ(Count(WM_BROWSER_CREATED), created);
  EXPECT_FALSE(Listed(TabBrowsers, id));
  EXPECT_FALSE(Listed(PopupBrowsers, id));
  EXPECT_EQ(NewWindowMode.load(), 2) << "the announcement stays";
  // Closed by the test itself, because the wait in TearDown looks at the lists and this browser is
  // in none.
  browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_CLOSED, id) == 1; })) << "closed is posted all the same";
  NewWindowMode = 1;
}

// ---- window state ------------------------------------------------------------

TEST_F(PageTest, ShowWindowChangesTheMainWindowState) {
  // State 2 hides the window and makes it a tool window, 1 brings it back, 7 leaves it as it is,
  // and 0 minimises.
  int id = OpenTab("/");
  RunAndSettle(id, "showWindow(2)");
  EXPECT_FALSE(IsWindowVisible(main_));
  // Compares the whole extended style, so other bits left set would fail too.
  EXPECT_EQ(GetWindowLongW(main_, GWL_EXSTYLE), (LONG)WS_EX_TOOLWINDOW);

  RunAndSettle(id, "showWindow(1)");
  EXPECT_TRUE(IsWindowVisible(main_));
  EXPECT_FALSE(GetWindowLongW(main_, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  ASSERT_NE(Last(WM_SHOWSTATE_CHANGED), nullptr);
  EXPECT_EQ(Last(WM_SHOWSTATE_CHANGED)->wParam, 1u);

  // Counted first, since the check is that an unknown state reports nothing.
  int state_changes = Count(WM_SHOWSTATE_CHANGED);
  RunAndSettle(id, "showWindow(7)");
  EXPECT_EQ(Count(WM_SHOWSTATE_CHANGED), state_changes);
  EXPECT_TRUE(IsWindowVisible(main_));

  RunAndSettle(id, "showWindow()");  // no argument reads as 0: minimise
  EXPECT_TRUE(IsIconic(main_));
  RunAndSettle(id, "showWindow(1)");
  EXPECT_FALSE(IsIconic(main_));
}

TEST_F(PageTest, ShowWindowThreeMaximisesAndIsTopMostForHalfASecond) {
  int id = OpenTab("/");
  // The marker is handled after showWindow has returned, so the measured time includes the call's
  // own half second of pumping. The bound of 450 leaves some room for timer precision.
  auto start = std::chrono::steady_clock::now();
  RunAndSettle(id, "showWindow(3)");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 450);
  EXPECT_TRUE(IsZoomed(main_));
  ASSERT_NE(Last(WM_SHOWSTATE_CHANGED), nullptr);
  EXPECT_EQ(Last(WM_SHOWSTATE_CHANGED)->wParam, 3u);
  // MainProc starts a 150 ms timer on WM_SHOWSTATE_CHANGED with state 3. The one result shows that
  // the timer ran, and its value that the window was top-most in the middle of the call.
  ASSERT_EQ(topmost_probes_.size(), 1u) << "the page call's pump ran the main window's timer";
  EXPECT_TRUE(topmost_probes_[0]);
  EXPECT_FALSE(GetWindowLongW(main_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  RECT rc;
  GetWindowRect(main_, &rc);
  EXPECT_EQ(rc.left, 0);
  EXPECT_EQ(rc.top, 0);
}

TEST_F(PageTest, ShowWindowThreeLeavesAQuitForTheLoop) {
  int id = OpenTab("/");
  // The quit arrives while the page call pumps: the pump stops, the window is
  // not left top-most and the loop still gets the quit with its code.
  quit_on_showstate_ = 5;
  auto start = std::chrono::steady_clock::now();
  // RunAndSettle cannot be used: PumpUntil would remove the WM_QUIT and lose its code.
  Browser(id)->GetMainFrame()->ExecuteJavaScript("showWindow(3)", server_.Url("/"), 0);
  MSG msg = {};
  bool quit = false;
  auto deadline = start + std::chrono::seconds(10);
  while (!quit && std::chrono::steady_clock::now() < deadline) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        // Leaves msg holding the quit, whose wParam is checked below; one more peek could
        // overwrite it.
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!quit) CefDoMessageLoopWork();
    usleep(1000);
  }
  // Reset before the checks, so that a later state change does not post another quit.
  quit_on_showstate_ = 0;
  ASSERT_TRUE(quit);
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_EQ(Count(WM_SHOWSTATE_CHANGED), 1);
  EXPECT_FALSE(GetWindowLongW(main_, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The full pump lasts about half a second, so finishing under 450 ms means it was cut short.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            450) << "the pump stopped at the quit";
}

// ---- popups --------------------------------------------------------------------

class PopupTest : public PageTest {
 protected:
  void SetUp() override {
    // The base part comes first, since it creates the window and the handler that the popups need.
    PageTest::SetUp();
    server_.Page("/popup", "<html><head><title>popup</title></head><body>popup</body></html>");
    // The page's own script opens the popup when its fragment changes.
    server_.Page("/opener",
                 "<html><body><a id='blank' href='/popup' target='_blank'>new tab</a>"
                 "<script>onhashchange = function () { window.open('/popup', 'p', 'width=300,height=200'); };"
                 "</script></body></html>");
  }
  // Has the tab's page open a popup of its own accord; answers its id.
  int OpenPopup(int opener) {
    // Numbers the fragments #open1, #open2 and so on. Loading an address with an unchanged
    // fragment would not fire hashchange, so a repeated number would open nothing.
    static int asked = 0;
    int before = Count(WM_BROWSER_CREATED);
    // The address differs from the open page only in its fragment, so the page stays and its
    // hashchange handler calls window.open.
    Browser(opener)->GetMainFrame()->LoadURL(server_.Url("/opener") + "#open" + std::to_string(++asked));
    EXPECT_TRUE(PumpUntil([&] { return Count(WM_BROWSER_CREATED) > before; })) << "popup created";
    int id = (int)Last(WM_BROWSER_CREATED)->lParam;
    EXPECT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, id) > 0; }));
    return id;
  }
};

// Checks how a popup opened by page script differs from a tab: its own list and id list, mode 0,
// and a host window with the client's procedure.
TEST_F(PopupTest, WindowOpenMakesAListedSubclassedPopup) {
  int opener = OpenTab("/opener");
  int id = OpenPopup(opener);
  ASSERT_NE(id, opener);
  ASSERT_FALSE(handler_->dispositions.empty());
  EXPECT_EQ(handler_->dispositions.back(), WOD_NEW_POPUP);
  EXPECT_EQ(NewWindowMode.load(), 0);
  EXPECT_TRUE(IsPopupId(id));
  EXPECT_TRUE(Listed(PopupBrowsers, id));
  EXPECT_FALSE(Listed(TabBrowsers, id));
  HWND host = Browser(id)->GetHost()->GetWindowHandle();
  EXPECT_EQ(GetParent(host), main_);
  // The host window's procedure was replaced by the client's, which is what lets the client see
  // clicks inside the popup.
  EXPECT_EQ(GetWindowLongPtrW(host, GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&CCefBrowserEventHandler::PopupHostWindowProc));
  // The popup shares the opener's client, so its messages reach the same handler and the same
  // records.
  EXPECT_EQ(Browser(id)->GetHost()->GetClient().get(), static_cast<CefClient*>(handler_.get()));
  // While the last request was a page popup no load start is reported.
  int starts = Count(WM_BROWSER_LOADSTART);
  Browser(opener)->Reload();
  // The first load end came from OpenTab, so the second marks the end of the reload. Without this
  // wait an unchanged start count would prove nothing.
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, opener) >= 2; }));
  EXPECT_EQ(Count(WM_BROWSER_LOADSTART), starts);
}

// The page's closeme sends WM_PAGE_CLOSE, MainProc finds the id in tabs_ and answers 1, and the
// browser is then closed by the posted message.
TEST_F(PopupTest, CloseMeWithATabGoesThroughTheMainWindow) {
  int opener = OpenTab("/opener");
  int id = OpenPopup(opener);
  ASSERT_TRUE(tabs_.count(id));
  // No settle marker: the page may be gone before it could answer.
  Browser(id)->GetMainFrame()->ExecuteJavaScript("closeme()", server_.Url("/popup"), 0);
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_CLOSED, id) == 1; }));
  ASSERT_EQ(Count(WM_PAGE_CLOSE), 1);
  // The id is in wParam here, so it is compared directly and not through CountFor.
  EXPECT_EQ(Last(WM_PAGE_CLOSE)->wParam, (WPARAM)id);
  EXPECT_FALSE(IsPopupId(id));
  EXPECT_FALSE(Listed(PopupBrowsers, id));
  EXPECT_TRUE(Listed(TabBrowsers, opener));
}

TEST_F(PopupTest, CloseMeWithoutATabClosesThePopupItself) {
  int opener = OpenTab("/opener");
  // Switched off after the opener was added, so only the popup is missing from tabs_ and its close
  // request is answered with 0.
  add_tabs_ = false;
  int id = OpenPopup(opener);
  ASSERT_FALSE(tabs_.count(id));
  Browser(id)->GetMainFrame()->ExecuteJavaScript("closeme()", server_.Url("/popup"), 0);
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_CLOSED, id) == 1; }));
  // The main window was asked once; since it declined, the close came from the client itself.
  EXPECT_EQ(Count(WM_PAGE_CLOSE), 1);
  EXPECT_FALSE(IsPopupId(id));
}

TEST_F(PopupTest, CloseFromAPopupClosesItsBrowser) {
  int opener = OpenTab("/opener");
  int id = OpenPopup(opener);
  Browser(id)->GetMainFrame()->ExecuteJavaScript("close()", server_.Url("/popup"), 0);
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_CLOSED, id) == 1; }));
  // Unlike closeme, close does not ask the main window at all.
  EXPECT_EQ(Count(WM_PAGE_CLOSE), 0);
  EXPECT_FALSE(Listed(PopupBrowsers, id));
  EXPECT_TRUE(IsWindow(main_));
}

// A target=_blank link is not a script popup: the new browser counts as a tab and the mode goes to
// 1.
TEST_F(PopupTest, LinkToANewTabIsATabBrowser) {
  int opener = OpenTab("/opener");
  int before = Count(WM_BROWSER_CREATED);
  Browser(opener)->GetMainFrame()->ExecuteJavaScript("document.getElementById('blank').click()",
                                                     server_.Url("/opener"), 0);
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_BROWSER_CREATED) > before; }));
  int id = (int)Last(WM_BROWSER_CREATED)->lParam;
  EXPECT_NE(handler_->dispositions.back(), WOD_NEW_POPUP);
  EXPECT_EQ(NewWindowMode.load(), 1);
  EXPECT_TRUE(Listed(TabBrowsers, id));
  EXPECT_FALSE(IsPopupId(id));
  // Not a page popup: it may not close itself.
  RunAndSettle(id, "closeme()");
  // closeme is ignored here although the id is in tabs_, so the client goes by how the browser was
  // opened.
  EXPECT_EQ(Count(WM_PAGE_CLOSE), 0);
}

// Opened as tab, popup, tab, so creation order and the expected closing order differ and cannot be
// mistaken for each other.
TEST_F(PopupTest, CloseAllBrowsersFromAnotherThreadClosesTabsFirst) {
  int first = OpenTab("/opener");
  int popup = OpenPopup(first);
  int second = OpenTab("/");
  std::thread([&] { handler_->CloseAllBrowsers(true); }).join();
  // Nothing has been pumped since the thread was joined, so a close reported by now would have
  // been done on the calling thread.
  EXPECT_EQ(Count(WM_BROWSER_CLOSED), 0) << "closed later, on the engine's thread";
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_BROWSER_CLOSED) == 3; }));
  std::vector<int> order;
  for (const Record& r : records_)
    if (r.message == WM_BROWSER_CLOSED) order.push_back((int)r.lParam);
  // Both tabs go in the order they were opened, then the popup, although it was opened before the
  // second tab.
  EXPECT_EQ(order, (std::vector<int>{first, second, popup}));
  std::lock_guard<std::mutex> guard(BrowserListsLock);
  EXPECT_TRUE(TabBrowsers.empty());
  EXPECT_TRUE(PopupBrowsers.empty());
  EXPECT_TRUE(PopupBrowserIds.empty());
  EXPECT_TRUE(BrowserHostWindows.empty());
}

// ---- failed loads ----------------------------------------------------------------

TEST_F(PageTest, FailedHostLookupShowsTheErrorPage) {
  int id = OpenTab("/");
  // A label longer than 63 characters fails the lookup before any query leaves
  // the machine.
  std::string url = "http://" + std::string(70, 'a') + ".test/x<y";
  // Two more load ends are awaited: one for the failed address and one for the error page that
  // replaces it.
  int loads = CountFor(WM_BROWSER_LOADEND, id);
  Browser(id)->GetMainFrame()->LoadURL(url);
  // The failed load ends, then the error page's own load.
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, id) > loads + 1; }, 15000));
  PumpFor(300);
  // The page text is brought out through a page call, which stores it in CloseAskTexts for the
  // test to read.
  RunAndSettle(id, "setCloseTabItemAsk(document.body.innerHTML)");
  std::string body;
  {
    std::lock_guard<std::mutex> guard(ClosePreferencesLock);
    body = CefString(CloseAskTexts[id].GetString()).ToString();
  }
  EXPECT_NE(body.find("<h2>Failed to load URL http://" + std::string(70, 'a') + ".test/x"), std::string::npos)
      << body;
  EXPECT_NE(body.find(" with error "), std::string::npos) << body;
  EXPECT_NE(body.find("(-105)"), std::string::npos) << "the lookup error's number: " << body;
  // The address contains "<y". Had it been inserted as markup, the serialised body would contain a
  // tag beginning that way.
  EXPECT_EQ(body.find("<y"), std::string::npos) << "no markup from the address: " << body;
}

// A page with two frames, one of which fails: each of the three ends its
// load, the good frame's start and address are told, and the error page goes
// into the failed frame, under the page that stays.
TEST_F(PageTest, FramesEndTheirLoadsAndAFailedFrameShowsTheErrorPage) {
  // The test relies on nothing listening at this port; the engine then reports a refused
  // connection, which is the -102 checked below.
  std::string bad = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/gone";
  server_.Page("/frame", "<p>frame</p>");
  // The page looks into its bad frame every 50 ms and copies the frame's text into its own title,
  // so the error page can be read from a title message.
  server_.Page("/two-frames",
               "<title>frames</title><iframe name=good src='/frame'></iframe><iframe name=bad src='" + bad +
                   "'></iframe><script>var poll = setInterval(function () { var f = frames['bad'];"
                   " var h = f && f.document.body ? f.document.body.innerHTML : '';"
                   " if (h.indexOf('Failed to load URL') >= 0) { clearInterval(poll); document.title = h; } }, 50);"
                   "</script>");
  int id = OpenTab("/two-frames");
  ASSERT_TRUE(PumpUntil([&] {
    const Record* t = Last(WM_BROWSER_TITLECHANGE);
    return t && t->text.find(u"Failed to load URL") != std::u16string::npos;
  })) << "the error page in the failed frame";
  // Copied out at once, because the record may move when more messages arrive.
  std::string text = CefString(Last(WM_BROWSER_TITLECHANGE)->text).ToString();
  EXPECT_NE(text.find("Failed to load URL " + bad + " with error "), std::string::npos) << text;
  EXPECT_NE(text.find("(-102)"), std::string::npos) << text;
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, id) >= 3; }));
  // The script itself does nothing. It is run for its marker, so that late messages are handled
  // before the exact counts are checked.
  RunAndSettle(id, "1");
  EXPECT_EQ(CountFor(WM_BROWSER_LOADEND, id), 3);
  // Three ends but two starts: the failed frame ends its load without having started a document.
  EXPECT_EQ(CountFor(WM_BROWSER_LOADSTART, id), 2) << "the page and the frame that got a document";
  int frame_addresses = 0;
  for (const Record& r : records_)
    if (r.message == WM_BROWSER_ADDRESSCHANGE && int(r.lParam) == id && r.text == CefString(server_.Url("/frame")).ToString16())
      ++frame_addresses;
  EXPECT_EQ(frame_addresses, 1);
  // The error page went into the frame, so the main frame must still show its own address.
  EXPECT_EQ(CefString(Browser(id)->GetMainFrame()->GetURL()).ToString(), server_.Url("/two-frames"));
}

// A frame whose request went out but has no answer yet still holds its
// initial empty document: its parent's script looking into it tells neither
// a start nor the address asked for.
TEST_F(PageTest, AFrameWaitingForItsAnswerHasNotStarted) {
  int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // The port stays 0, which lets the system choose a free one; getsockname below reads back which.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The system completes connections up to the backlog without accept, so the engine connects and
  // sends its request, then waits.
  ASSERT_EQ(listen(silent, 4), 0);  // never accepted: the request waits
  socklen_t len = sizeof addr;
  getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string waiting = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/waiting";
  // Counts ten looks into the frame at 20 ms intervals before the title changes, so the parent's
  // script has really touched the waiting document.
  server_.Page("/waiting-frame",
               "<title>frames</title><iframe name=w src='" + waiting +
                   "'></iframe><script>var looks = 0; var poll = setInterval(function () { var f = frames['w'];"
                   " if (f && f.document && f.document.body) ++looks;"
                   " if (looks == 10) { clearInterval(poll); document.title = 'looked'; } }, 20);</script>");
  // The browser is created by hand because OpenTab waits for a load end, and one frame of this
  // page gets no answer.
  NewWindowMode = 1;
  CefWindowInfo info;
  info.SetAsChild(main_, RECT{0, 0, 800, 600});
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler_.get(), server_.Url("/waiting-frame"), CefBrowserSettings(),
                                            nullptr));
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_BROWSER_CREATED) > 0; }));
  int id = int(Last(WM_BROWSER_CREATED)->lParam);
  ASSERT_TRUE(PumpUntil([&] {
    const Record* t = Last(WM_BROWSER_TITLECHANGE);
    return t && t->text == u"looked";
  })) << "the page looked into the waiting frame";
  RunAndSettle(id, "1");
  // A start for the waiting frame would make this two.
  EXPECT_EQ(CountFor(WM_BROWSER_LOADSTART, id), 1) << "the page only";
  for (const Record& r : records_)
    EXPECT_FALSE(r.message == WM_BROWSER_ADDRESSCHANGE && r.text == CefString(waiting).ToString16());
  // Closed while the socket is still open, so the frame's request stays unanswered until the
  // browser has gone.
  Browser(id)->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_CLOSED, id) == 1; }));
  close(silent);
}

// A slow page stopped ("停止加载", error -3): its load ends, so its tab's
// loading look goes; no error page.
TEST_F(PageTest, AStoppedLoadEnds) {
  // The markup is left without closing tags, so the document is unfinished when the load is
  // stopped.
  testsupport::SlowServer slow("<html><head><title>slow</title></head><body>first part " + std::string(2000, 'x'));
  // OpenTab is no use here, since the load end it waits for should come only from the StopLoad
  // below.
  NewWindowMode = 1;
  CefWindowInfo info;
  info.SetAsChild(main_, RECT{0, 0, 800, 600});
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, handler_.get(), slow.Url("/slow"), CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return Count(WM_BROWSER_CREATED) > 0; }));
  int id = int(Last(WM_BROWSER_CREATED)->lParam);
  // Stopping is meaningful only once the load has started; with an earlier stop there might be no
  // document to end.
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADSTART, id) > 0; }));
  // Shows that the load is still running, so the end counted below can be put down to StopLoad.
  EXPECT_EQ(CountFor(WM_BROWSER_LOADEND, id), 0);
  Browser(id)->StopLoad();
  ASSERT_TRUE(PumpUntil([&] { return CountFor(WM_BROWSER_LOADEND, id) == 1; }));
  // Gives a wrongly loaded error page the chance to report a start or an end before both counts
  // are checked again.
  RunAndSettle(id, "1");
  EXPECT_EQ(CountFor(WM_BROWSER_LOADEND, id), 1);
  EXPECT_EQ(CountFor(WM_BROWSER_LOADSTART, id), 1) << "no error page loaded";
  // The engine's own state must agree with the messages, not just the counts.
  EXPECT_FALSE(Browser(id)->IsLoading());
}

}  // namespace
}  // namespace pagetest

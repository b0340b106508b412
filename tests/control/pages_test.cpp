// "Cef" controls in a real toolkit window showing real WebKitGTK pages from a
// loopback server: what a person sees and does, and what the main window hears.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Cef3/browser/browser_messages.h"
#include "control_fixture.h"
#include "http_server.h"

#include <gdk/gdkx.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#undef None
#undef Bool

using namespace DuiLib;
using namespace controltest;

namespace {

// One flat colour over the whole page, so any pixel inside the control can be compared exactly.
const char kGreenPage[] =
    "<html><head><title>Green page</title></head>"
    "<body style='margin:0;background:#00ff00'></body></html>";
// Red until pressed, then blue.
const char kClickPage[] =
    "<html><head><title>Click me</title></head>"
    "<body style='margin:0;height:100%;background:#ff0000' "
    "onmousedown=\"document.body.style.background='#0000ff';document.title='pressed'\"></body></html>";
// Links and a popup opener, each a 100-pixel band.
const char kLinksPage[] =
    "<html><head><title>Links</title><link rel='icon' href='/img/favicon.ico'></head>"
    "<body style='margin:0'>"
    "<a href='/green' target='_blank' style='display:block;height:100px;background:#ffff00'>tab</a>"
    "<div style='height:100px;background:#00ffff' "
    "onclick=\"window.open('/popup','','width=300,height=200')\">popup</div></body></html>";
// The 400 ms leave time for the popup's creation and title to be reported before it closes itself.
const char kPopupPage[] =
    "<html><head><title>Popup</title></head><body>"
    "<script>setTimeout(function(){window.close()}, 400)</script></body></html>";
// Larger than the control both ways, so either direction could scroll. The title tells which one
// did: 'scrolled false true' means down only.
const char kTallPage[] =
    "<html><head><title>Tall</title></head><body style='margin:0;height:5000px;width:5000px'>"
    "<script>window.onscroll=function(){document.title='scrolled '+(window.scrollX>0)+' '+(window.scrollY>0)}"
    "</script></body></html>";
// Copies the field's text into the title, which is how a test reads what arrived in the page.
const char kTypingPage[] =
    "<html><head><title>Type</title></head><body style='margin:0'>"
    "<input id='i' style='width:200px;height:40px' oninput='document.title=\"typed:\"+this.value'>"
    "</body></html>";

// Tests watch a page from two sides: title notices tell what its script has seen, and screen
// pixels tell what was really drawn. Both arrive asynchronously, so they are waited for by pumping
// messages and not by sleeping.
class PagesTest : public testing::Test {
 protected:
  void SetUp() override {
    server_.Page("/green", kGreenPage);
    server_.Page("/click", kClickPage);
    server_.Page("/type", kTypingPage);
    server_.Page("/links", kLinksPage);
    server_.Page("/popup", kPopupPage);
    server_.Page("/tall", kTallPage);
    // Sent as an attachment of 2048 bytes, the length the download test later finds on disk.
    server_.Route("/file", [](const testsupport::HttpRequest&) {
      testsupport::HttpResponse r;
      r.content_type = "application/octet-stream";
      r.headers["Content-Disposition"] = "attachment; filename=\"report.bin\"";
      r.body = std::string(2048, 'x');
      return r;
    });
    // A global, so it is set for each test and not taken over from whatever ran before.
    NewWindowMode = 1;
  }
  void TearDown() override {
    if (window_) {
      window_->Destroy();
      // Messages still queued by Destroy run here, while the window object that records them
      // exists.
      PumpFor(100);
      window_.reset();
    }
  }
  // A 400 x 300 window (grey) with the control at (20, 30)-(320, 230).
  void Open(const std::string& path, const std::u16string& extra) {
    // The skin needs a full address, since the server's paths mean nothing to the control; extra
    // goes into the Cef element as further attributes.
    std::u16string url = CefString(server_.Url(path)).ToString16();
    std::u16string skin = u"<Window size=\"400,300\"><VerticalLayout name=\"root\" bkcolor=\"#FF808080\">"
                          u"<Cef name=\"web\" float=\"true\" pos=\"20,30,320,230\" homepage=\"" +
                          url + u"\" " + extra + u"/></VerticalLayout></Window>";
    window_.reset(new HostWindow(skin));
    window_->Open(0, 0);
    ASSERT_NE(window_->Cef(), nullptr);
  }
  // Compares only the latest titlechange, so it suits titles a page stays on; one replaced quickly
  // can be missed. Titles of popups count too, as they reach the same window.
  bool WaitTitle(const std::u16string& title, int timeout_ms = 15000) {
    return PumpUntil(
        [&] {
          const Notice* n = window_->LastNotice("titlechange");
          return n && n->text == title;
        },
        timeout_ms);
  }
  // Coordinates are those of the window, not of the control: the point (170, 130) used below is
  // the middle of the rectangle (20, 30)-(320, 230). The colour must match exactly, as 0xRRGGBB.
  bool WaitPixel(int x, int y, uint32_t rgb, int timeout_ms = 10000) {
    return PumpUntil([&] { return ScreenPixel(window_->GetHWND(), x, y) == rgb; }, timeout_ms);
  }
  HWND hwnd() { return window_->GetHWND(); }

  // Outlives window_, since members are destroyed in reverse order, so a page still loading at the
  // end finds its server.
  testsupport::HttpServer server_;
  std::unique_ptr<HostWindow> window_;
};

TEST_F(PagesTest, WindowedControlShowsThePageAndReportsItInOrder) {
  Open("/green", u"");
  CCefCommonUI* control = window_->Cef();
  EXPECT_FALSE(control->GetBrowser()) << "creation is asynchronous";
  ASSERT_TRUE(WaitTitle(u"Green page"));
  // The end of the load is a posted message and the title a notice, so having one does not prove
  // the other.
  ASSERT_TRUE(PumpUntil([&] { return window_->CountPosted(WM_BROWSER_LOADEND) > 0; }));
  CefRefPtr<CefBrowser> browser = control->GetBrowser();
  ASSERT_TRUE(browser);
  EXPECT_FALSE(browser->GetHost()->IsWindowRenderingDisabled());
  EXPECT_NE(control->GetHostWindow(), nullptr);

  std::vector<std::string> types = window_->NoticeTypes();
  ASSERT_FALSE(types.empty());
  // The creation has to be the first thing reported, because its wParam carries the browser's
  // identifier that later notices refer to.
  EXPECT_EQ(types.front(), "onaftercreated");
  EXPECT_EQ(window_->notices.front().wParam, (WPARAM)browser->GetIdentifier());
  auto address = std::find(types.begin(), types.end(), "addresschange");
  auto title = std::find(types.begin(), types.end(), "titlechange");
  ASSERT_NE(address, types.end());
  EXPECT_LT(address - types.begin(), title - types.begin()) << "the address comes before the title";
  EXPECT_EQ(window_->LastNotice("addresschange")->text, CefString(server_.Url("/green")).ToString16());
  const Posted& start = *std::find_if(window_->posted.begin(), window_->posted.end(),
                                      [](const Posted& p) { return p.message == WM_BROWSER_LOADSTART; });
  // Load messages name the control itself in wParam, where the creation notice has the browser's
  // identifier.
  EXPECT_EQ(start.wParam, reinterpret_cast<WPARAM>(control));

  // The page itself is on the screen, on the control's rectangle only.
  EXPECT_TRUE(WaitPixel(170, 130, 0x00FF00));
  EXPECT_TRUE(WaitPixel(25, 35, 0x00FF00));
  // This point lies left of and above the control, the next one 10 pixels past its right edge;
  // both keep the grey of the layout.
  EXPECT_EQ(ScreenPixel(hwnd(), 10, 10), 0x808080u);
  EXPECT_EQ(ScreenPixel(hwnd(), 330, 130), 0x808080u);

  // A page window hidden by something else comes back with the next paint.
  HWND host = control->GetHostWindow();
  // (Hiding it exposes the window, whose paint is such a paint.)
  ShowWindow(host, SW_HIDE);
  // Read before anything is pumped, since the next paint shows the window again.
  EXPECT_FALSE(IsWindowVisible(host));
  control->Invalidate();
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(host) != FALSE; }));
  EXPECT_TRUE(WaitPixel(170, 130, 0x00FF00));

  // Hiding the control hides the page's window at once.
  control->SetVisible(false);
  // Grey is the layout's own background, so the page's window is gone and the toolkit has painted
  // the place it covered.
  EXPECT_TRUE(WaitPixel(170, 130, 0x808080));
  control->SetVisible(true);
  EXPECT_TRUE(WaitPixel(170, 130, 0x00FF00));
}

TEST_F(PagesTest, OffscreenControlPaintsThePageAndTakesAClick) {
  Open("/click", u"offscreen=\"true\"");
  CCefCommonUI* control = window_->Cef();
  ASSERT_TRUE(WaitTitle(u"Click me"));
  CefRefPtr<CefBrowser> browser = control->GetBrowser();
  ASSERT_TRUE(browser);
  EXPECT_TRUE(browser->GetHost()->IsWindowRenderingDisabled());
  // An off-screen page has no window of its own; its picture is drawn into the toolkit's window.
  EXPECT_EQ(control->GetHostWindow(), nullptr);

  // The page's red, drawn by the toolkit on the control's rectangle.
  ASSERT_TRUE(WaitPixel(170, 130, 0xFF0000));
  // One pixel inside two opposite corners, and then one pixel outside them, which pins the picture
  // to the control's exact rectangle.
  EXPECT_TRUE(WaitPixel(21, 31, 0xFF0000));
  EXPECT_TRUE(WaitPixel(319, 229, 0xFF0000));
  EXPECT_EQ(ScreenPixel(hwnd(), 19, 31), 0x808080u);
  EXPECT_EQ(ScreenPixel(hwnd(), 321, 229), 0x808080u);

  // A real click inside the control reaches the page.
  Click(hwnd(), 170, 130);
  // The title proves that the press reached the script, the blue pixel that the changed page was
  // painted again.
  EXPECT_TRUE(WaitTitle(u"pressed"));
  EXPECT_TRUE(WaitPixel(170, 130, 0x0000FF));
}

TEST_F(PagesTest, OffscreenControlGrowsWithItsWindow) {
  std::u16string url = CefString(server_.Url("/click")).ToString16();
  // Without float and pos the layout stretches the control over the whole window, so resizing the
  // window resizes the page.
  std::u16string skin = u"<Window size=\"400,300\"><VerticalLayout name=\"root\" bkcolor=\"#FF808080\">"
                        u"<Cef name=\"web\" offscreen=\"true\" homepage=\"" + url + u"\"/></VerticalLayout></Window>";
  window_.reset(new HostWindow(skin));
  window_->Open(0, 0);
  ASSERT_TRUE(WaitTitle(u"Click me"));
  ASSERT_TRUE(WaitPixel(390, 290, 0xFF0000));
  MoveWindow(hwnd(), 0, 0, 500, 360, TRUE);
  // The point lies outside the old 400 x 300 area, so a picture kept at its old size could not
  // colour it.
  EXPECT_TRUE(WaitPixel(490, 350, 0xFF0000)) << "the page fills the larger control";
}

TEST_F(PagesTest, TypedKeysWithShiftReachTheOffscreenPage) {
  Open("/type", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Type"));
  ASSERT_TRUE(PumpUntil([&] { return window_->Cef()->GetBrowser() != nullptr; }));
  PumpFor(300);
  // The field is 200 x 40 at the page's corner; adding the control's offset makes the point (70,
  // 50) in the window.
  Click(hwnd(), 20 + 50, 30 + 20);  // into the field
  PumpFor(300);
  TypeKey("a");
  PumpFor(100);
  // The second argument holds Shift, so the field must end as "aB": the capital shows that the
  // modifier came through with the key.
  TypeKey("b", true);
  EXPECT_TRUE(WaitTitle(u"typed:aB", 5000)) << CefString(window_->LastNotice("titlechange")->text).ToString();
}

// One key as a person presses it: modifiers held (keysym names, looked up
// in the layout in force), the key, then the modifiers let go.
struct KeyStroke {
  std::vector<const char*> held;
  const char* key;
};

struct LayoutCase {
  const char* name;
  const char* layout;  // for setxkbmap
  // Runs parallel to texts: the test looks up texts by stroke number, so both lists need the same
  // length.
  std::vector<KeyStroke> strokes;
  // The field's text after each stroke; null: not looked at (a stroke
  // that types nothing leaves nothing to wait for).
  std::vector<const char16_t*> texts;
};

// Picked up by the test framework to print a failing parameter by name instead of as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Shares GDK's connection, so keys are looked up on the same display the toolkit uses; GDK must
// have opened it first.
Display* KeyDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Sets the keyboard layout of the test's own X server; true once the
// toolkit sees it.
bool SetLayout(const char* layout, KeySym proof) {
  // The command returning does not mean that this process has seen the new layout. It therefore
  // pumps until both GDK's keymap and Xlib's know a key for proof, a keysym the layout is sure to
  // have, such as odiaeresis for "de".
  std::string command = std::string("setxkbmap -layout ") + layout;
  int status = 0;
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) || status != 0) return false;
  return PumpUntil([&] {
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    bool known = gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                                   guint(proof), &keys, &n) && n > 0;
    g_free(keys);
    return known && XKeysymToKeycode(KeyDisplay(), proof) != 0;
  });
}

// Looks up the key that bears the symbol in the current layout, so "z" presses a different key
// under "de" than under "us". No modifier is added: the caller holds Shift itself. Without the
// flush the event could wait in Xlib's buffer.
void Press(const char* keysym, bool down) {
  Display* d = KeyDisplay();
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XStringToKeysym(keysym)), down ? True : False, 0);
  XFlush(d);
}

class LayoutTest : public PagesTest, public testing::WithParamInterface<LayoutCase> {
 protected:
  void TearDown() override {
    // Caps Lock belongs to the X server, not to the window. A test that stops between its two
    // presses would leave it on for the next one, so it is tapped once more here.
    if (caps_on_) {
      Press("Caps_Lock", true);
      Press("Caps_Lock", false);
    }
    // The layout is shared in the same way and goes back to "us" before the base class takes the
    // window down.
    SetLayout("us", XK_a);
    PagesTest::TearDown();
  }
  bool caps_on_ = false;
};

// Real keys into the off-screen page type each character once, in the
// layout in force, with Caps Lock and AltGr, and a dead key's accent.
TEST_P(LayoutTest, TypedTextAppearsOnce) {
  const LayoutCase& c = GetParam();
  if (!SetLayout(c.layout, c.layout == std::string("us") ? XK_a : XK_odiaeresis))
    GTEST_SKIP() << "no " << c.layout << " layout in this X server";
  // The title set on focus tells the test when typing can begin; keys sent earlier could miss the
  // field.
  server_.Page("/field",
               "<html><head><title>Field</title></head><body style='margin:0'>"
               "<input style='width:200px;height:40px' onfocus=\"document.title='focused'\""
               " oninput='document.title=\"typed:\"+this.value'></body></html>");
  Open("/field", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Field"));
  ASSERT_TRUE(PumpUntil([&] { return window_->Cef()->GetBrowser() != nullptr; }));
  // Into the field, until it has the focus.
  ASSERT_TRUE(PumpUntil([&] {
    // A single click may come before the page takes input, so it is repeated, with a second's wait
    // for the title after each.
    Click(hwnd(), 20 + 50, 30 + 20);
    return WaitTitle(u"focused", 1000);
  }));
  std::u16string base = u"typed:";
  // In the CapsLock case stroke 0 has no text to check, "a" then gives "typed:A", and Shift with
  // "b" gives a small b, since Shift undoes the lock: "typed:Ab". The whole text is compared, so a
  // character typed twice fails at its own stroke or at the next one that is checked.
  for (size_t i = 0; i < c.strokes.size(); ++i) {
    SCOPED_TRACE(i);
    const KeyStroke& k = c.strokes[i];
    for (const char* m : k.held) Press(m, true);
    Press(k.key, true);
    Press(k.key, false);
    // Modifiers come up in the reverse of the order they went down, and only after the key itself.
    for (auto m = k.held.rbegin(); m != k.held.rend(); ++m) Press(*m, false);
    // Tracked before the check for a null text, because the Caps_Lock strokes are the very ones
    // without a text.
    if (std::string(k.key) == "Caps_Lock") caps_on_ = !caps_on_;
    if (!c.texts[i]) continue;
    std::u16string expected = base + c.texts[i];
    ASSERT_TRUE(WaitTitle(expected, 10000)) << CefString(window_->LastNotice("titlechange")->text).ToString();
  }
}

// The DeadKey case types x after the accented letter to show that the accent was used up by the e
// and does not stay pending.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    testing::Values(
        LayoutCase{"CapsLock", "us", {{{}, "Caps_Lock"}, {{}, "a"}, {{"Shift_L"}, "b"}, {{}, "Caps_Lock"}, {{}, "c"}},
                   {nullptr, u"A", u"Ab", nullptr, u"Abc"}},
        // German: o-umlaut has a key of its own, Shift+2 is a double quote,
        // and the keys of Y and Z change places.
        LayoutCase{"German", "de", {{{}, "odiaeresis"}, {{"Shift_L"}, "2"}, {{}, "z"}},
                   {u"\u00f6", u"\u00f6\"", u"\u00f6\"z"}},
        LayoutCase{"AltGr", "de", {{{"ISO_Level3_Shift"}, "q"}, {{"ISO_Level3_Shift"}, "e"}},
                   {u"@", u"@\u20ac"}},
        // The accent key types nothing until the letter after it.
        LayoutCase{"DeadKey", "de", {{{}, "dead_circumflex"}, {{}, "e"}, {{}, "x"}},
                   {nullptr, u"\u00ea", u"\u00eax"}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST_F(PagesTest, F5ReloadsTheOffscreenPageOnce) {
  Open("/click", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Click me"));
  PumpFor(300);
  int before = server_.CountRequests("/click");
  // The pointer is only moved over the page, not clicked, so F5 has to work without a press inside
  // it.
  MoveMouse(hwnd(), 170, 130);
  PumpFor(100);
  TypeKey("F5");
  EXPECT_TRUE(PumpUntil([&] { return server_.CountRequests("/click") > before; }, 5000));
  // Once the first reload is seen, this gives a second one time to arrive; the exact count below
  // would then catch a key handled twice.
  PumpFor(500);
  EXPECT_EQ(server_.CountRequests("/click"), before + 1);
}

TEST_F(PagesTest, PageCallCloseClosesTheControlsBrowser) {
  for (const char16_t* mode : {u"", u"offscreen=\"true\""}) {
    Open("/green", mode);
    ASSERT_TRUE(WaitTitle(u"Green page"));
    // The test's own reference keeps the browser object usable after the control has let go of it,
    // so its window handle can still be asked for.
    CefRefPtr<CefBrowser> browser = window_->Cef()->GetBrowser();
    ASSERT_TRUE(browser);
    browser->GetMainFrame()->ExecuteJavaScript(u"window.close()", u"", 0);
    // Open makes a new HostWindow on each pass, so one close is expected in both modes.
    EXPECT_TRUE(PumpUntil([&] { return window_->page_closes == 1; }));
    EXPECT_TRUE(PumpUntil([&] { return !window_->Cef()->GetBrowser(); })) << "the control let go of it";
    // Either the handle is already null or it no longer names a window.
    EXPECT_FALSE(browser->GetHost()->GetWindowHandle() && IsWindow(browser->GetHost()->GetWindowHandle()));
    window_->Destroy();
    PumpFor(100);
    window_.reset();
  }
}

TEST_F(PagesTest, LinksAndPopupsOfThePageReachTheListeners) {
  Open("/links", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Links"));
  ASSERT_TRUE(WaitPixel(170, 80, 0xFFFF00));
  int id = window_->Cef()->GetBrowser()->GetIdentifier();

  // The page's icon address goes to the main window.
  ASSERT_TRUE(PumpUntil([&] { return window_->CountPosted(WM_BROWSER_FAVICON) > 0; }));
  auto favicon = std::find_if(window_->posted.begin(), window_->posted.end(),
                              [](const Posted& p) { return p.message == WM_BROWSER_FAVICON; });
  // The page gives only a path, so the address has been completed before it is posted.
  EXPECT_EQ(favicon->text, server_.Url("/img/favicon.ico"));
  EXPECT_EQ(favicon->lParam, id);

  // A link for a new tab opens nothing and becomes "openlink".
  Click(hwnd(), 170, 80);
  // The click at y = 80 is 50 pixels down the page, as the control starts at 30, and so hits the
  // first band.
  ASSERT_TRUE(PumpUntil([&] { return window_->CountNotices("openlink") == 1; }));
  EXPECT_EQ(window_->LastNotice("openlink")->text, CefString(server_.Url("/green")).ToString16());
  EXPECT_EQ(window_->LastNotice("openlink")->lParam, id);

  // A popup with features opens a window of its own, served by the control's
  // client; its own "close" call ends it.
  int created = window_->CountNotices("onaftercreated");
  // This click at y = 180 is 150 pixels down the page, in the second band. The control's own
  // creation is already counted, hence the comparison with created.
  Click(hwnd(), 170, 180);
  ASSERT_TRUE(PumpUntil([&] { return window_->CountNotices("onaftercreated") == created + 1; }));
  EXPECT_NE(window_->LastNotice("onaftercreated")->wParam, (WPARAM)id);
  EXPECT_TRUE(WaitTitle(u"Popup"));
  // Comes from the popup's own script after its 400 ms; the check that follows makes sure that it
  // did not take the control's browser along.
  EXPECT_TRUE(PumpUntil([&] { return window_->page_closes == 1; }));
  EXPECT_TRUE(window_->Cef()->GetBrowser()) << "the control's own browser stays";
  PumpFor(200);
}

TEST_F(PagesTest, WheelScrollsTheOffscreenPage) {
  Open("/tall", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Tall"));
  PumpFor(300);
  MoveMouse(hwnd(), 170, 130);
  PumpFor(100);
  for (int i = 0; i < 3; ++i) {
    // Button 5 is a wheel step down in X11, with a press and a release for each step. Only the
    // vertical offset may change, so the title must end in 'false true'.
    PressButton(5, true);
    PressButton(5, false);
    PumpFor(50);
  }
  EXPECT_TRUE(WaitTitle(u"scrolled false true", 5000));
}

// The download manager's hooks, recording where the updates go.
HWND g_download_window = nullptr;
bool g_download_complete = false;
void BeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString& name,
                    CefRefPtr<CefBeforeDownloadCallback> callback) {
  // Goes on with a fixed path and no dialog (false), which would otherwise wait for a person. HOME
  // has to be set.
  callback->Continue(CefString(std::string(getenv("HOME")) + "/" + name.ToString()), false);
}
void DownloadUpdated(HWND window, CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem> item,
                     CefRefPtr<CefDownloadItemCallback>) {
  // Overwritten by each update, so the window of the last one is what the test compares.
  g_download_window = window;
  if (item->IsComplete()) g_download_complete = true;
}

TEST_F(PagesTest, DownloadsAreReportedToTheHostingWindow) {
  BrowserDownloadHooks hooks;
  hooks.before_download = BeforeDownload;
  hooks.download_updated = DownloadUpdated;
  // The hooks are set for the controls as a whole, not for one of them, so the test puts empty
  // ones back at its end.
  SetCefControlDownloadHooks(hooks);
  Open("/green", u"");
  ASSERT_TRUE(WaitTitle(u"Green page"));
  window_->Cef()->GetBrowser()->GetHost()->StartDownload(CefString(server_.Url("/file")));
  EXPECT_TRUE(PumpUntil([&] { return g_download_complete; }));
  // The window reported is the main one, even though a windowed page has a host window of its own.
  EXPECT_EQ(g_download_window, hwnd());
  FILE* f = fopen((std::string(getenv("HOME")) + "/report.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  // The whole body sent by the /file route, not just a file created under the right name.
  EXPECT_EQ(ftell(f), 2048);
  fclose(f);
  SetCefControlDownloadHooks(BrowserDownloadHooks());
}

TEST_F(PagesTest, CreationIsSynchronousOnlyOnTheEnginesThread) {
  Open("/green", u"");
  ASSERT_TRUE(WaitTitle(u"Green page"));
  RECT rc = {0, 0, 100, 80};
  CefRefPtr<CefClient> client = new CCefCommonUI::ClientHandlerCommon(nullptr);
  CefRefPtr<CefBrowser> here;
  // The test's thread is the engine's thread, so the reference is filled in before the call
  // returns.
  CreateBrowserOnUiThread(&here, client, hwnd(), rc, CefString(server_.Url("/green")), false, false);
  ASSERT_TRUE(here) << "made before the call returned";
  EXPECT_NE(here->GetHost()->GetWindowHandle(), nullptr);

  CefRefPtr<CefBrowser> posted;
  std::thread other([&] {
    CreateBrowserOnUiThread(&posted, client, hwnd(), rc, CefString(server_.Url("/green")), true, false);
  });
  // Joining pumps no messages, so the posted creation cannot have run yet and posted is still
  // empty. The variable must live until it does, because the creation writes to its address.
  other.join();
  EXPECT_FALSE(posted) << "another thread only posts the creation";
  ASSERT_TRUE(PumpUntil([&] { return posted != nullptr; }));
  EXPECT_TRUE(posted->GetHost()->IsWindowRenderingDisabled());
  CreateBrowserOnUiThread(nullptr, client, hwnd(), rc, u"about:blank", false, false);  // nothing to store into
  // No control owns these two browsers, so the test closes them itself.
  here->GetHost()->CloseBrowser(true);
  posted->GetHost()->CloseBrowser(true);
  PumpFor(100);
}

TEST_F(PagesTest, PointerOverALinkOfTheOffscreenPageShowsTheHand) {
  Open("/links", u"offscreen=\"true\"");
  ASSERT_TRUE(WaitTitle(u"Links"));
  ASSERT_TRUE(WaitPixel(170, 80, 0xFFFF00));
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  // Starting off the link makes sure that the hand seen later comes from the move and was not
  // there already.
  MoveMouse(hwnd(), 170, 180);  // the popup band: no link
  PumpFor(200);
  EXPECT_NE((HCURSOR)GetClassLongPtrW(hwnd(), GCLP_HCURSOR), hand);
  MoveMouse(hwnd(), 171, 81);  // the link
  // The cursor is read from the main window's class, since an off-screen page has no window to
  // carry one.
  EXPECT_TRUE(PumpUntil([&] { return (HCURSOR)GetClassLongPtrW(hwnd(), GCLP_HCURSOR) == hand; }, 5000));
  MoveMouse(hwnd(), 170, 180);
  // Moving back has to take the hand away again; otherwise it would stay over the rest of the
  // window.
  EXPECT_TRUE(PumpUntil([&] { return (HCURSOR)GetClassLongPtrW(hwnd(), GCLP_HCURSOR) != hand; }, 5000));
}

}  // namespace

// The window protocol's numbers, buffer bounds and post-or-free rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Cef3/browser/browser_messages.h"

// Counts array deletions so a test can see that a failed post freed its buffer.
static std::atomic<int> g_array_deletes{0};
// Null is skipped before counting because deleting a null array pointer is legal and would blur
// the before-and-after difference that FailedPostFreesTheBuffer takes. The block itself goes to
// free, which matches the malloc in the replacement operator new[] below.
void operator delete[](void* p) noexcept {
  if (p) g_array_deletes++;
  free(p);
}
// The sized form forwards to the unsized one, so a deletion counts once whichever overload the
// compiler picks.
void operator delete[](void* p, size_t) noexcept { operator delete[](p); }
void* operator new[](size_t n) {
  // A zero-length request still asks for one byte: malloc(0) may return null, which the next line
  // would report as an exhausted heap.
  void* p = malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

// Checked while compiling, so renumbering a message stops the build. The values lie above WM_USER
// (1024), where private window messages start: 1025 is WM_USER + 1.
static_assert(WM_BROWSER_TITLECHANGE == 1025 && WM_DOWNLOAD_CREATED == 1027 && WM_DOWNLOAD_UPDATED == 1028 &&
                  WM_COMPONENT_UPDATE == 1029 && WM_TABS_RELAYOUT == 1030 && WM_BROWSER_ADDRESSCHANGE == 1031 &&
                  WM_SHOW_DEVTOOLS == 1032 && WM_BROWSER_LOADSTART == 1033 && WM_BROWSER_LOADEND == 1034 &&
                  WM_BROWSER_CLOSED == 1036 && WM_PAGE_CLOSE == 1037 && WM_BROWSER_FAVICON == 1039 &&
                  WM_ADD_FAVORITE == 1040 && WM_BROWSER_CREATED == 1125 && WM_OPEN_IN_NEW_TAB == 1126 &&
                  WM_FAVICON_READY == 1127 && WM_FOCUS_ADDRESS == 1128 && WM_DOCK_DEVTOOLS == 1130 &&
                  WM_REMOVE_TAB == 1134 && WM_CLOSE_REQUEST == 1135 && WM_SHOWSTATE_CHANGED == 1136 &&
                  WM_MENU_COMMAND == 1145,
              "message numbers");
// offsetof counts bytes while the record is laid out in two-byte units, hence the * 2. For
// example, text starts at unit 1280 (byte 2560) and checked at unit 2304 (byte 4608), 1024 units
// later.
static_assert(offsetof(MenuCommandRecord, userData) == 256 * 2 && offsetof(MenuCommandRecord, text) == 1280 * 2 &&
                  offsetof(MenuCommandRecord, checked) == 2304 * 2,
              "menu record layout");

namespace {

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

struct TextCase {
  const char* what;
  size_t units;       // buffer size
  std::u16string in;
  size_t expected;    // delivered length
};

TEST(BrowserProtocol, TextBuffersAreCutAndZeroFilled) {
  const TextCase cases[] = {
      {"long title", browser::kTitleBufferUnits, Repeat(u'a', 5000), 3999},
      {"title that just fits", browser::kTitleBufferUnits, Repeat(u'b', 3999), 3999},
      {"title one too long", browser::kTitleBufferUnits, Repeat(u'c', 4000), 3999},
      {"empty title", browser::kTitleBufferUnits, u"", 0},
      {"long link", browser::kLinkBufferUnits, Repeat(u'd', 2000), 1023},
      {"non-ASCII title", browser::kTitleBufferUnits, u"新闻 – Ünïcode", 13},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    WCHAR* buffer = browser::MakeTextBuffer(c.in, c.units);
    // Building the string from the bare pointer reads up to the first zero, so this checks the
    // terminator's place along with the text.
    EXPECT_EQ(std::u16string(buffer), c.in.substr(0, c.expected));
    // ASSERT rather than EXPECT, so a dirty tail fails once instead of once per unit.
    for (size_t i = c.expected; i < c.units; ++i) ASSERT_EQ(buffer[i], 0) << "unit " << i;
    delete[] buffer;
  }
}

TEST(BrowserProtocol, FaviconBufferIsCutTo255AnsiBytes) {
  std::u16string url = u"http://127.0.0.1/" + Repeat(u'x', 300 - 17);
  char* buffer = browser::MakeFaviconBuffer(url);
  ASSERT_NE(buffer, nullptr);
  // The prefix has 17 units and the filler 283, so 300 ASCII bytes go in and 255 come out.
  EXPECT_EQ(strlen(buffer), 255u);
  EXPECT_EQ(std::string(buffer, 17), "http://127.0.0.1/");
  free(buffer);

  // The ANSI code page is UTF-8 here: "图" takes three bytes.
  buffer = browser::MakeFaviconBuffer(u"http://h/图.ico");
  EXPECT_STREQ(buffer, "http://h/\xE5\x9B\xBE.ico");
  free(buffer);
}

// The result is an index into the list, or -1 when no entry qualifies. When two qualify the
// earlier wins: the last but one case answers 1, not 2.
TEST(BrowserProtocol, FaviconPickRule) {
  struct Case {
    std::vector<std::u16string> urls;
    int picked;
  } cases[] = {
      {{u"http://h/favicon.ico"}, 0},
      {{u"favicon.ico"}, -1},                      // at the very start
      {{u"http://h/favicon.ico?v=2"}, -1},         // not ending in .ico
      {{u"http://h/FAVICON.ICO"}, -1},             // case-sensitive
      {{u"http://h/icon.png", u"http://h/a/favicon.ico", u"http://h/b/favicon.ico"}, 1},
      {{}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(browser::PickFaviconUrl(c.urls), c.picked);
}

TEST(BrowserProtocol, FailedPostFreesTheBuffer) {
  HWND nowhere = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7ffffff0));
  struct Case {
    const char* what;
    bool (*post)(HWND);
  } cases[] = {
      {"title", [](HWND h) { return browser::PostTitle(h, u"t", 1); }},
      {"address", [](HWND h) { return browser::PostAddress(h, u"http://127.0.0.1/", 1); }},
      {"link", [](HWND h) { return browser::PostOpenInNewTab(h, u"http://127.0.0.1/x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int before = g_array_deletes.load();
    EXPECT_FALSE(c.post(nowhere));
    // Exactly one more deletion: no change would mean a leak, two a double free. The strings made
    // on the way don't disturb the count, since std::u16string takes its storage from plain
    // operator new.
    EXPECT_EQ(g_array_deletes.load(), before + 1);
  }
  // This buffer is released with free, as the receivers in this file do, so the deletion counter
  // can't see it and just the result is checked.
  EXPECT_FALSE(browser::PostFavicon(nowhere, u"http://h/favicon.ico", 1));
}

// A message-only window of this thread receives what the helpers post.
class ProtocolWindow : public testing::Test {
 protected:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // lParam is the address of the sender's int, which stays alive because a send waits for this
    // procedure to return. Answering 1 for 7 and 0 otherwise shows that wParam arrived too.
    if (m == WM_PAGE_CLOSE) {
      *reinterpret_cast<int*>(l) = (w == 7) ? 1 : 0;
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  }
  void SetUp() override {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = u"ProtocolTestWindow";
    // The result is not checked: the fixture is set up once per test, and from the second test on
    // the class already exists.
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, u"ProtocolTestWindow", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            wc.hInstance, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override { DestroyWindow(hwnd_); }
  HWND hwnd_ = nullptr;
};

TEST_F(ProtocolWindow, PostedBufferReachesTheReceiver) {
  ASSERT_TRUE(browser::PostTitle(hwnd_, Repeat(u'z', 5000), 42));
  ASSERT_TRUE(browser::PostFavicon(hwnd_, u"http://127.0.0.1/favicon.ico", 43));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_BROWSER_TITLECHANGE);
  EXPECT_EQ(msg.lParam, 42);
  WCHAR* title = reinterpret_cast<WCHAR*>(msg.wParam);
  EXPECT_EQ(std::u16string(title), Repeat(u'z', 3999));
  // Once the message is taken, the buffer belongs to the receiver. The title is released with
  // delete[] and the icon below with free, so the two must not be swapped.
  delete[] title;
  ASSERT_TRUE(PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, (UINT)WM_BROWSER_FAVICON);
  EXPECT_EQ(msg.lParam, 43);
  char* icon = reinterpret_cast<char*>(msg.wParam);
  EXPECT_STREQ(icon, "http://127.0.0.1/favicon.ico");
  free(icon);
}

TEST_F(ProtocolWindow, HandledFlagComesBackFromTheReceiver) {
  EXPECT_EQ(browser::SendHandledFlagMessage(hwnd_, WM_PAGE_CLOSE, 7), 1);
  EXPECT_EQ(browser::SendHandledFlagMessage(hwnd_, WM_PAGE_CLOSE, 8), 0);
  // A send that reaches no window leaves the flag at 1.
  HWND gone = hwnd_;
  DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  // A delivered 8 would have set the flag to 0, so the 1 shows that the procedure did not run.
  EXPECT_EQ(browser::SendHandledFlagMessage(gone, WM_PAGE_CLOSE, 8), 1);
}

}  // namespace

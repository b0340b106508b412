// Builds the skin's windows with the toolkit, paints them into images and
// checks what a person sees at chosen pixels: the light skin from the folder,
// the dark one from its archive. With SKIN_SHOT_DIR set the images are kept
// there as PNG files.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "UIlib.h"
#include "win32/gdi_bridge.h"
#include "win32/gtk_bridge.h"

using namespace DuiLib;

namespace {

// Converts UTF-8 to the UTF-16 text the toolkit takes. 深 is E6 B7 B1: the first byte gives 6, the
// next two add six bits each, and the result is 0x6DF1.
std::u16string U16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    char32_t cp;
    int n;
    // The top bits of the first byte tell the length: 110 (6) starts two bytes, 1110 (14) three,
    // and the rest are taken as four.
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else { cp = c & 0x07; n = 4; }
    // The bound on i + k keeps a sequence cut off at the end of the string from reading past it.
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      // Code points beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
      // splits into 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Tags the browser adds to the toolkit, stood in for by plain containers.
class StandIns : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(LPCTSTR tag, CPaintManagerUI*) override {
    std::u16string t(tag);
    if (t == u"CefContainerUI" || t == u"PageTabItem" || t == u"Cef") return new CHorizontalLayoutUI;
    // A real list is needed here, because the Dialogs test casts this control to CListUI and adds
    // rows to it.
    if (t == u"DownloadFileList") return new CListUI;
    return nullptr;
  }
};

// A window that shows one layout. Open builds it, the test then changes controls through m_pm, and
// Snapshot paints the result. m_root stays null if the layout could not be built, so tests check
// it right after Open.
class SkinWindow : public CWindowWnd {
 public:
  explicit SkinWindow(const char16_t* skin) : m_skin(skin) {}
  CPaintManagerUI m_pm;
  CControlUI* m_root = nullptr;

  void Open(SIZE size = {0, 0}) {
    // WM_CREATE is handled before Create returns, so the layout is built by the next line. The
    // window starts at size zero because its size is known only then.
    Create(nullptr, u"skin", WS_POPUP, 0, 0, 0, 0, 0);
    // A given size replaces the layout's own; a width of 0 keeps the latter.
    if (size.cx) m_pm.SetInitSize(size.cx, size.cy);
    SIZE sz = m_pm.GetInitSize();
    ::MoveWindow(GetHWND(), 0, 0, sz.cx, sz.cy, FALSE);
  }

  // The window painted into an ARGB image of its initial size.
  cairo_surface_t* Snapshot() {
    SIZE sz = m_pm.GetInitSize();
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = sz.cx;
    // A negative height makes the bitmap top-down, so row 0 is the top row, as in the cairo image
    // and in Pixel.
    bi.bmiHeader.biHeight = -sz.cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT rc = {0, 0, sz.cx, sz.cy};
    m_pm.PaintTo(mem, rc);
    // The bitmap must be out of the device context before it is deleted below.
    SelectObject(mem, old);
    cairo_surface_t* s = Win32GetBitmapSurface(bmp);
    // The picture is copied because the bitmap is deleted before returning. The caller owns the
    // copy and must destroy it. Without a source surface it stays fully transparent, and the
    // pixels read as black.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sz.cx, sz.cy);
    cairo_t* cr = cairo_create(copy);
    if (s) {
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
    }
    cairo_destroy(cr);
    DeleteObject(bmp);
    DeleteDC(mem);
    return copy;
  }

 protected:
  LPCTSTR GetWindowClassName() const override { return u"SkinRenderTest"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      m_pm.Init(GetHWND());
      StandIns standIns;
      CDialogBuilder builder;
      // The layout name is resolved through the resource path and archive set at that moment, so
      // both must be chosen before Open.
      m_root = builder.Create(m_skin, nullptr, &standIns, &m_pm, nullptr);
      if (m_root) m_pm.AttachDialog(m_root);
      return 0;
    }
    LRESULT res = 0;
    // The paint manager sees each message first; what it does not handle goes to the base window.
    if (m_pm.MessageHandler(msg, wParam, lParam, res)) return res;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  // Only the pointer is kept, so the text must outlive the window. The tests pass literals.
  const char16_t* m_skin;
};

struct Rgb {
  int r, g, b;
};

Rgb Pixel(cairo_surface_t* s, int x, int y) {
  // Drawing that cairo still holds back must reach memory before the bytes are read directly.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Rows are stride bytes apart, which may be more than four times the width. The pixel is one
  // native 32-bit word with alpha on top, so the shifts work in either byte order.
  uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

::testing::AssertionResult Near(Rgb got, uint32_t want, int tolerance = 6) {
  // Each channel may differ by the tolerance: for 0xFFFFFF and 6, values from 0xF9 up pass. This
  // leaves room for small differences in blending.
  Rgb w{static_cast<int>((want >> 16) & 0xFF), static_cast<int>((want >> 8) & 0xFF), static_cast<int>(want & 0xFF)};
  if (std::abs(got.r - w.r) <= tolerance && std::abs(got.g - w.g) <= tolerance && std::abs(got.b - w.b) <= tolerance)
    return ::testing::AssertionSuccess();
  char buf[96];
  std::snprintf(buf, sizeof buf, "got #%02X%02X%02X, want #%06X", got.r, got.g, got.b, want & 0xFFFFFF);
  return ::testing::AssertionFailure() << buf;
}

void Keep(cairo_surface_t* s, const std::string& name) {
  const char* dir = std::getenv("SKIN_SHOT_DIR");
  // Without SKIN_SHOT_DIR the picture is written to the current folder.
  cairo_surface_write_to_png(s, ((dir ? std::string(dir) : std::string(".")) + "/" + name + ".png").c_str());
}

class SkinRender : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Win32Initialize()) GTEST_SKIP() << "no display";
    CPaintManagerUI::SetResourcePath(U16(std::string(SKIN_BIN_DIR) + "/").c_str());
    // Path and archive are static toolkit settings shared by all tests. The archive is reset
    // before and after each test, so the dark skin does not carry over.
    CPaintManagerUI::SetResourceZip(u"");
  }
  void TearDown() override { CPaintManagerUI::SetResourceZip(u""); }

  // Puts tabs into the strip as the main window does: before its last item.
  static void AddTabs(SkinWindow& w, int count) {
    CContainerUI* strip = static_cast<CContainerUI*>(w.m_pm.FindControl(u"tabitemContainer"));
    ASSERT_TRUE(strip);
    for (int i = 0; i < count; ++i) {
      CHorizontalLayoutUI* item = new CHorizontalLayoutUI;
      CDialogBuilder b;
      CControlUI* root = b.Create(u"pagetabitem.xml", nullptr, nullptr, nullptr, nullptr);
      ASSERT_TRUE(root);
      item->Add(root);
      // The fixed width puts the tabs at known places; the sample points in CheckMainWindow, such
      // as x = 30 in the first and x = 250 in the second, depend on it.
      item->SetAttribute(u"width", u"200");
      // The index of the last item is GetCount() - 1, so inserting there pushes that item back.
      // Starting with one item, the tabs go to 0 and 1 and tabnewpage ends at 2.
      strip->AddAt(item, strip->GetCount() - 1);
      COptionUI* option = static_cast<COptionUI*>(w.m_pm.FindSubControlByName(item, u"taboption"));
      ASSERT_TRUE(option);
      option->SetText(i == 0 ? u"起始页" : u"弹出窗口示例");
      if (i == 0) option->Selected(true);
      if (i == 1) {  // loading: the animation instead of the icon
        w.m_pm.FindSubControlByName(item, u"tabitemiconpng")->SetVisible(false);
        w.m_pm.FindSubControlByName(item, u"tabitemicongif")->SetVisible(true);
      }
    }
  }

  // Samples the same points for both skins; only the three expected colours differ. A change to
  // the layout's positions can move a point onto another control.
  void CheckMainWindow(const char* shot, uint32_t strip, uint32_t surface, uint32_t field) {
    SkinWindow w(u"WndMainFrame.xml");
    w.Open();
    ASSERT_TRUE(w.m_root);
    AddTabs(w, 2);
    CEditUI* edit = static_cast<CEditUI*>(w.m_pm.FindControl(u"addressedit"));
    ASSERT_TRUE(edit);
    edit->SetText(u"file:///pages/start.html");
    cairo_surface_t* s = w.Snapshot();
    Keep(s, shot);
    EXPECT_TRUE(Near(Pixel(s, 760, 20), strip)) << "tab strip";
    EXPECT_TRUE(Near(Pixel(s, 30, 34), surface)) << "selected tab";
    EXPECT_TRUE(Near(Pixel(s, 250, 34), strip)) << "other tab";
    EXPECT_TRUE(Near(Pixel(s, 600, 40), surface)) << "toolbar";
    EXPECT_TRUE(Near(Pixel(s, 700, 58), field)) << "address field";
    EXPECT_TRUE(Near(Pixel(s, 500, 400), surface)) << "page area";
    Rgb cross = Pixel(s, 1004, 15);  // the close button's cross
    Rgb bg = Pixel(s, 994, 4);
    // Compared with the background beside it and not with a fixed colour, so the check suits a
    // dark cross on light and a light one on dark.
    EXPECT_GT(std::abs(cross.r - bg.r), 60) << "close glyph drawn";
    // The loading animation's first frame: an arc starting at its right.
    Rgb spin = Pixel(s, 233, 23);
    // Looks for clearly blue pixels. The bare strip is nearly grey: blue exceeds red by 8 in
    // 0xDEE1E6 and by 4 in 0x202124.
    EXPECT_GT(spin.b - spin.r, 60) << "loading animation drawn";
    cairo_surface_destroy(s);
    // The window is destroyed while w still exists, since the closing messages go to its
    // HandleMessage.
    DestroyWindow(w.GetHWND());
  }
};

TEST_F(SkinRender, MainWindowLightFromTheFolder) { CheckMainWindow("main-light", 0xDEE1E6, 0xFFFFFF, 0xF1F3F4); }

TEST_F(SkinRender, MainWindowDarkFromItsArchive) {
  // Must come after SetUp, which clears the archive, and before the window loads its layout.
  CPaintManagerUI::SetResourceZip(u"深色.zip");
  CheckMainWindow("main-dark", 0x202124, 0x35363A, 0x282A2D);
}

TEST_F(SkinRender, Dialogs) {
  struct Case {
    const char16_t* skin;
    const char* shot;
  } cases[] = {{u"MessageBoxDialog.xml", "message"}, {u"About.xml", "about"}, {u"downloaddialog.xml", "downloads"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    SkinWindow w(c.skin);
    w.Open();
    ASSERT_TRUE(w.m_root);
    // One loop serves three dialogs. FindControl returns null for a control the current layout
    // lacks, and that step is skipped.
    if (CControlUI* t = w.m_pm.FindControl(u"text")) t->SetText(u"有2个网页正在打开，是否要关闭浏览器？");
    if (CControlUI* t = w.m_pm.FindControl(u"LProductName")) t->SetText(u"澜翊浏览器 Beta 2.0.0.256(x86)");
    if (CControlUI* l = w.m_pm.FindControl(u"download_file_list")) {
      CListUI* list = static_cast<CListUI*>(l);
      for (int i = 0; i < 2; ++i) {
        CDialogBuilder b;
        CControlUI* row = b.Create(u"download_list_element.xml", nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(row);
        row->SetFixedHeight(60);
        list->Add(row);
        w.m_pm.FindSubControlByName(row, u"down_name")->SetText(i ? u"report.pdf" : u"archive.zip");
        w.m_pm.FindSubControlByName(row, u"down_desc")->SetText(i ? u"已完成 1.2 MB" : u"45%  3.4 MB / 7.5 MB");
        static_cast<CProgressUI*>(w.m_pm.FindSubControlByName(row, u"down_progress"))->SetValue(i ? 100 : 45);
        // Row 0 is a running download at 45 percent. Row 1 is finished: progress and resume are
        // hidden, open and folder appear.
        if (i) {
          w.m_pm.FindSubControlByName(row, u"down_progress")->SetVisible(false);
          w.m_pm.FindSubControlByName(row, u"down_resume")->SetVisible(false);
          w.m_pm.FindSubControlByName(row, u"down_open")->SetVisible(true);
          w.m_pm.FindSubControlByName(row, u"down_folder")->SetVisible(true);
        }
      }
    }
    cairo_surface_t* s = w.Snapshot();
    Keep(s, c.shot);
    SIZE sz = w.m_pm.GetInitSize();
    // The point lies in the middle, 6 pixels above the bottom edge, for whatever size the dialog
    // has.
    EXPECT_TRUE(Near(Pixel(s, sz.cx / 2, sz.cy - 6), 0xFFFFFF)) << "dialog surface";
    if (std::string(c.shot) == "message") EXPECT_TRUE(Near(Pixel(s, 45, 88), 0x1A73E8)) << "information mark";
    cairo_surface_destroy(s);
    DestroyWindow(w.GetHWND());
  }
}

// The main window loads its icon from the folder by the skin's name.
TEST_F(SkinRender, WindowIconsLoadAsTheMainWindowLoadsThem) {
  for (const char* stem : {"skin", "浅色", "深色"}) {
    std::u16string path = U16(std::string(SKIN_BIN_DIR) + "/" + stem + ".ico");
    // Loading from a file takes no module handle. Sizes of 0 leave the choice of size to the icon
    // file.
    HANDLE icon = LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE);
    EXPECT_TRUE(icon) << stem;
    if (icon) DestroyIcon(static_cast<HICON>(icon));
  }
}

// Menus are sized by their items; here they get a fixed size to be painted.
TEST_F(SkinRender, Menus) {
  {
    SkinWindow w(u"Menu_Main.xml");
    w.Open({200, 204});
    ASSERT_TRUE(w.m_root);
    cairo_surface_t* s = w.Snapshot();
    Keep(s, "menu-main");
    // With a height of 204, y = 200 lies 4 pixels above the bottom edge.
    EXPECT_TRUE(Near(Pixel(s, 100, 200), 0xFFFFFF)) << "menu surface";
    cairo_surface_destroy(s);
    DestroyWindow(w.GetHWND());
  }
  SkinWindow w(u"Menu_Fav.xml");
  w.Open({280, 104});
  ASSERT_TRUE(w.m_root);
  CListUI* list = static_cast<CListUI*>(w.m_pm.FindControl(u"menu_fav_add")->GetParent()->GetInterface(u"List"));
  // GetInterface returns null when a control is not a list. The root is tried if the item's parent
  // is none.
  if (!list) list = static_cast<CListUI*>(w.m_root->GetInterface(u"List"));
  ASSERT_TRUE(list);
  const char16_t* titles[] = {u"起始页", u"一个标题很长很长很长很长很长很长很长很长很长很长的网页"};
  for (int i = 0; i < 2; ++i) {
    CDialogBuilder b;
    CControlUI* e = b.Create(u"favmenu_element.xml", nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(e);
    e->SetFixedHeight(30);
    list->Add(e);
    w.m_pm.FindSubControlByName(e, u"favmenu_item_desc")->SetText(titles[i]);
    // Only the second entry shows its delete button, so the picture holds both states.
    if (i == 1) w.m_pm.FindSubControlByName(e, u"favmenu_item_delete")->SetVisible(true);
  }
  cairo_surface_t* s = w.Snapshot();
  // No pixel is compared for this menu; beyond building it, the saved picture is the result to
  // look at.
  Keep(s, "menu-fav");
  cairo_surface_destroy(s);
  DestroyWindow(w.GetHWND());
}

}  // namespace

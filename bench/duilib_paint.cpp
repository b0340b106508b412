// Build, full paint and hover repaint of a 1024x768 skin with about 60
// controls, into a 32-bit DIB. Targets: full paint < 4 ms, hover < 0.5 ms.
#include <UIlib.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// Builds the skin XML: a title bar with a label and six image buttons, a strip of twelve options,
// and three columns of ten rows. With the layouts that makes 56 controls.
std::u16string MakeSkin() {
  std::u16string s =
      u"<Window size='1024,768'><Font name='Sans' size='13'/>"
      u"<VerticalLayout bkcolor='#FFF0F2F5'>"
      u"<HorizontalLayout height='36' bkcolor='#FF2E5C8A' inset='8,4,8,4' childpadding='4'>"
      u"<Label text='标题 Title' textcolor='#FFFFFFFF'/>";
  for (int i = 0; i < 6; ++i) s += u"<Button width='28' normalimage='btn.png' hotimage='file=\"btn.png\" fade=\"160\"'/>";
  s += u"</HorizontalLayout><HorizontalLayout height='34' inset='4,2,4,2' childpadding='2'>";
  for (int i = 0; i < 12; ++i)
    s += u"<Option group='tabs' width='80' text='标签页 Tab' bkcolor='#FFE4E8EE' selectedbkcolor='#FFFFFFFF' "
         u"normalimage='file=\"btn.png\" corner=\"4,4,4,4\"'/>";
  s += u"</HorizontalLayout><HorizontalLayout inset='8,8,8,8' childpadding='8'>";
  for (int col = 0; col < 3; ++col) {
    s += u"<VerticalLayout childpadding='6' bordersize='1' bordercolor='#FFB0B8C4' inset='6,6,6,6'>";
    for (int row = 0; row < 10; ++row) {
      // Rows cycle by remainder: 0, 3, 6 and 9 are buttons, 1, 4 and 7 labels, 2, 5 and 8 progress
      // bars. A button is named by column then row, so column 1, row 3 gives "b13", the name main
      // looks up for the hover test; changing the row pattern can take that button away.
      if (row % 3 == 0)
        s += u"<Button name='b" + std::u16string(1, u'0' + col) + std::u16string(1, u'0' + row) +
             u"' height='28' text='按钮 Button' bkcolor='#FFE4E8EE' hotbkcolor='#FFCCD6E4' bordersize='1' "
             u"bordercolor='#FFB0B8C4'/>";
      else if (row % 3 == 1)
        s += u"<Label height='22' text='这是一段说明文字 A line of text' endellipsis='true'/>";
      else
        s += u"<Progress height='8' value='40' bkcolor='#FFDDE2E8' forecolor='#FF2E5C8A'/>";
    }
    s += u"</VerticalLayout>";
  }
  s += u"</HorizontalLayout></VerticalLayout></Window>";
  return s;
}

// Counts c and, recursively, whatever it contains. A control without the Container interface
// counts as 1; c must not be null.
int CountControls(CControlUI* c) {
  int n = 1;
  if (auto* box = static_cast<CContainerUI*>(c->GetInterface(u"Container")))
    for (int i = 0; i < box->GetCount(); ++i) n += CountControls(box->GetItemAt(i));
  return n;
}

template <class F>
double MedianMs(int runs, F f) {
  // Runs f the given number of times and takes the element at size / 2 after sorting, so an even
  // count yields the upper of the two middle values (index 10 of 20). At least one run is needed,
  // or the index has no element.
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto a = std::chrono::steady_clock::now();
    f();
    auto b = std::chrono::steady_clock::now();
    t.push_back(std::chrono::duration<double, std::milli>(b - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  char dir[] = "/tmp/duibenchXXXXXX";
  // mkdtemp writes the chosen name over the X's, so dir has to be a writable array.
  if (!mkdtemp(dir)) return 1;
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 24, 24);
  // The fill value is RGBA, so the low byte FF makes the image opaque.
  gdk_pixbuf_fill(pb, 0x3080C0FF);
  gdk_pixbuf_save(pb, (std::string(dir) + "/btn.png").c_str(), "png", nullptr, nullptr);
  g_object_unref(pb);
  std::string d(dir);
  CPaintManagerUI::SetResourcePath(std::u16string(d.begin(), d.end()).c_str());

  std::u16string skin = MakeSkin();
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 1024;
  // A negative height makes the DIB top-down: row 0 is the top one, which the PNG export below
  // relies on when it indexes bits by y * 1024 + x.
  bi.bmiHeader.biHeight = -768;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 1024, 768};

  int controls = 0;
  double build = MedianMs(20, [&] {
    // The manager and the builder are local to the lambda, so each run starts from a new pair and
    // their destruction is part of the measured time.
    CPaintManagerUI pm;
    pm.Init(nullptr);
    CDialogBuilder b;
    CControlUI* root = b.Create(skin.c_str(), nullptr, nullptr, &pm);
    pm.AttachDialog(root);
    controls = CountControls(root);
  });

  CPaintManagerUI pm;
  pm.Init(nullptr);
  CDialogBuilder b;
  CControlUI* root = b.Create(skin.c_str(), nullptr, nullptr, &pm);
  pm.AttachDialog(root);
  pm.PaintTo(dc, all);  // first paint: layout, fonts and images loaded
  double full = MedianMs(50, [&] { pm.PaintTo(dc, all); });

  CControlUI* button = pm.FindControl(u"b13");
  // Read after the first paint, because the layout done there gives the button its position.
  RECT rc = button->GetPos();
  bool hot = false;
  double hover = MedianMs(200, [&] {
    TEventUI e;
    // The event alternates between enter and leave, starting with enter, so each run changes the
    // hover state; 200 runs make 100 of each. Handling the event is timed together with the
    // repaint, which covers just the button's rectangle.
    e.Type = hot ? UIEVENT_MOUSELEAVE : UIEVENT_MOUSEENTER;
    e.pSender = button;
    button->Event(e);
    hot = !hot;
    pm.PaintTo(dc, rc);
  });

  if (getenv("DUILIB_BENCH_PNG")) {
    // The painted frame, to look at.
    GdkPixbuf* shot = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1024, 768);
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) {
        uint32_t p = static_cast<uint32_t*>(bits)[y * 1024 + x];
        // Rows are found through the rowstride, since a pixbuf may pad them beyond width * 3
        // bytes.
        guchar* q = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * 3;
        // A DIB pixel reads as 0xAARRGGBB, while the pixbuf wants the bytes in the order R, G, B:
        // 0x00FF8040 becomes FF, 80, 40.
        q[0] = (p >> 16) & 0xFF, q[1] = (p >> 8) & 0xFF, q[2] = p & 0xFF;
      }
    gdk_pixbuf_save(shot, getenv("DUILIB_BENCH_PNG"), "png", nullptr, nullptr);
    g_object_unref(shot);
  }
  printf("controls in the skin     %d\n", controls);
  printf("build (parse + attach)   %.3f ms\n", build);
  printf("full paint 1024x768      %.3f ms   (target < 4 ms)\n", full);
  printf("hover repaint one button %.3f ms   (target < 0.5 ms)\n", hover);

  // The bitmap has to be deselected before it is deleted, as GDI does not delete one still
  // selected into a DC.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  std::string cmd = "rm -rf '" + d + "'";
  return system(cmd.c_str()) == 0 ? 0 : 0;
}

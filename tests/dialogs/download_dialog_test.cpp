/*
 * Tests the download dialog with real clicks against a global download manager filled with made-up
 * items. A test adds items, opens the dialog, and then checks the rows, the calls recorded by the
 * fake callback and the manager's items. Clicks run on the fixture's worker while the test's
 * thread pumps messages. Reports posted to the sink window are passed on to RefreshDownloadDialog
 * by the fixture, in the place of the main window. Files that the dialog opens go to a recorder
 * script registered as the desktop's handler.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dialog_fixture.h"
#include "download/download_manager.h"
#include "fakes.h"
#include "frame/about_dialog.h"
#include "frame/download_dialog.h"

#include <X11/Xutil.h>
#include <cairo.h>
#include <X11/extensions/XTest.h>

namespace fs = std::filesystem;

namespace dialogtest {
namespace {

using DuiLib::CControlUI;
using downloadtest::MessageSink;
using downloadtest::RecordingCallback;

// Holds one dialog and the home folder's test files. The manager is global and shared by the
// tests, so SetUp empties it before each one. HOME must be set, since the download folder and the
// handler registration are written below it.
class DownloadDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (!g_DownloadManager) g_DownloadManager = new DownloadManager();
    g_DownloadManager->items.clear();
    home_ = getenv("HOME");
    folder_ = home_ / "VIZuverirUrorezid";
    fs::create_directories(folder_);
    InstallRecorder();
  }
  void TearDown() override {
    // A test may have closed the dialog already or never opened one, so both are checked. The
    // short pump then lets the messages of the destruction run.
    if (dialog_ && ::IsWindow(dialog_->GetHWND())) ::DestroyWindow(dialog_->GetHWND());
    Pump(50);
    DialogTest::TearDown();
  }

  // The desktop's default handler for the test: records what it was handed.
  void InstallRecorder() {
    opened_ = home_ / "opened.txt";
    fs::path apps = home_ / ".local/share/applications";
    fs::create_directories(apps);
    fs::path script = home_ / "recorder.sh";
    // The script appends its first argument and a newline to opened.txt, so a launch leaves a
    // trace that Opened can wait for.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << opened_.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    std::ofstream(apps / "recorder.desktop") << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
                                           << " %u\nMimeType=application/zip;inode/directory;application/x-shellscript;\n";
    // Makes the recorder the default for the three types used here: zip files, folders and shell
    // scripts.
    std::ofstream(apps / "mimeapps.list") << "[Default Applications]\napplication/zip=recorder.desktop\n"
                                             "inode/directory=recorder.desktop\n"
                                             "application/x-shellscript=recorder.desktop\n";
  }
  // Waits until the recorder has written something and returns it with the newline that echo adds,
  // or an empty string on timeout.
  std::string Opened(int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(opened_);
      std::string all((std::istreambuf_iterator<char>(in)), {});
      if (!all.empty()) {
        // Removed once read, so that the next call sees only the next launch.
        fs::remove(opened_);
        // A handler is given a local file as a path or a file URI.
        if (all.rfind("file://", 0) == 0) all = all.substr(7);
        return all;
      }
      Pump(20);
    }
    return "";
  }

  // Puts a download straight into the manager, without the engine. In these tests state 1 is
  // running, 2 paused and 3 complete. The returned pointer is owned by the manager's map and is
  // valid only until that entry is erased or the map is cleared.
  DownloadItem* AddItem(uint32_t id, int state, const std::u16string& name, CefRefPtr<RecordingCallback> cb) {
    std::lock_guard<std::recursive_mutex> guard(g_DownloadManager->lock);
    auto item = std::make_unique<DownloadItem>(id);
    item->state = state;
    item->percent = 40;
    item->receivedMB = 4;
    item->totalMB = 10;
    // The drive path maps to the home folder: C:\VIZuverirUrorezid\a.zip is the file a.zip in
    // folder_, as the desktop handler test shows.
    item->SetFullPath(CStringW(u"C:\\VIZuverirUrorezid\\") + CStringW(name));
    item->callback = cb;
    item->reportWindow = sink_.hwnd();
    DownloadItem* raw = item.get();
    g_DownloadManager->items[id] = std::move(item);
    return raw;
  }
  CControlUI* Row(DownloadItem* item) { return dialog_->GetList()->RowOf(item); }
  CControlUI* In(DownloadItem* item, const char16_t* name) {
    return dialog_->GetPaintManager().FindSubControlByName(Row(item), name);
  }
  // Gives one digit per part, 1 when visible, in the order of the list below. For example, "01100"
  // means that only the open and folder buttons show.
  std::string Shown(DownloadItem* item) {
    std::string out;
    for (const char16_t* n : {u"down_progress", u"down_open", u"down_folder", u"down_pause", u"down_resume"})
      out += In(item, n)->IsVisible() ? '1' : '0';
    return out;
  }
  // Clicks a row's button for real and lets the dialog and the refreshes run.
  void ClickIn(DownloadItem* item, const char16_t* name) {
    HWND hwnd = dialog_->GetHWND();
    // Laid out with its current buttons.
    Pump(2000, [&] {
      // A button that has just become visible has an empty rectangle until the next layout, and
      // its centre would not be a point on it.
      RECT r = In(item, name)->GetPos();
      return r.right > r.left;
    });
    Pump(100);
    // Worked out here, on the thread that owns the controls; the worker gets only the window
    // handle and the point.
    POINT at = CenterOf(In(item, name));
    bool done = false;
    Later([&, hwnd, at](Screen& screen) {
      screen.Click(screen.ToRoot(hwnd, at));
      done = true;
    });
    Pump(5000, [&] { return done; });
    // The worker writes to done, a local of this call, so it must finish before the call returns.
    worker_.join();
    Pump(100);
    // What the main window does with the manager's reports.
    for (auto& p : sink_.Take())
      if (p.message == WM_USER + 4) RefreshDownloadDialog(dialog_, static_cast<uint32_t>(p.wParam));
    Pump(100);
  }
  // Closes the open dialog with a real click on its close button; returns
  // the window it had.
  HWND CloseWithItsButton() {
    // Kept before the click, because the callers compare or check the handle after the window is
    // gone.
    HWND hwnd = dialog_->GetHWND();
    LayOut(hwnd);
    POINT close = CenterOf(dialog_->GetPaintManager().FindControl(u"closebtn"));
    bool clicked = false;
    Later([&, hwnd, close](Screen& screen) {
      screen.Click(screen.ToRoot(hwnd, close));
      clicked = true;
    });
    // Waits for the window to vanish as well as for the click, since the close is handled by this
    // thread's messages after the input arrives.
    Pump(5000, [&] { return clicked && !::IsWindow(hwnd); });
    worker_.join();
    return hwnd;
  }
  void OpenAndWait(bool foreground = true) {
    ASSERT_TRUE(OpenDownloadDialog(dialog_, foreground));
    HWND hwnd = dialog_->GetHWND();
    bool viewable = false;
    // Asked from the worker so that this thread can go on pumping; the window needs its messages
    // handled to be painted.
    Later([&, hwnd](Screen& screen) { viewable = screen.WaitViewable(hwnd); });
    // Six seconds outlast the worker's longest wait, which is 5000 ms of polling plus the 300 ms
    // for painting.
    Pump(6000, [&] { return viewable; });
    worker_.join();
    ASSERT_TRUE(viewable);
  }

  MessageSink sink_;
  // OpenDownloadDialog takes this by reference and sets it, so after a reopening it points to the
  // new dialog.
  CDownloadDialog* dialog_ = nullptr;
  fs::path home_, folder_, opened_;
};

TEST_F(DownloadDialogTest, RowsShowTheirStateAndTheDialogIsReused) {
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  DownloadItem* running = AddItem(1, 1, u"run.zip", cb);
  DownloadItem* paused = AddItem(2, 2, u"pause.zip", cb);
  DownloadItem* done = AddItem(3, 3, u"done.zip", cb);
  OpenAndWait();
  ASSERT_TRUE(dialog_->GetList());
  EXPECT_EQ(3, dialog_->GetList()->GetCount());
  // progress, open, folder, pause, resume
  EXPECT_EQ("10001", Shown(running));
  // A paused row shows the progress bar and down_pause, a running one the bar and down_resume:
  // each button is named for the state and not for what a click does.
  EXPECT_EQ("10010", Shown(paused));
  EXPECT_EQ("01100", Shown(done));
  EXPECT_EQ(u"run.zip", std::u16string(In(running, u"down_name")->GetText().GetData()));
  // A complete row describes the total size, 10 MB from AddItem, and not the 4 MB received.
  EXPECT_EQ(u"10.00MB", std::u16string(In(done, u"down_desc")->GetText().GetData()));
  EXPECT_EQ(40, static_cast<DuiLib::CProgressUI*>(In(running, u"down_progress"))->GetValue());

  EXPECT_EQ(dialog_->GetHWND(), dialog_->GetShadow().GetParent());
  EXPECT_EQ(4, dialog_->GetShadow().GetParams().size);
  EXPECT_EQ(1, dialog_->GetShadow().GetParams().xOffset);
  EXPECT_EQ(1, dialog_->GetShadow().GetParams().yOffset);

  CDownloadDialog* first = dialog_;
  EXPECT_EQ(first, OpenDownloadDialog(dialog_, true)) << "an open dialog is reused";

  // Its close button; the next opening makes a new one with every item.
  HWND hwnd = CloseWithItsButton();
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(3u, g_DownloadManager->items.size()) << "closing touches no download";
  OpenAndWait();
  EXPECT_NE(hwnd, dialog_->GetHWND());
  EXPECT_EQ(3, dialog_->GetList()->GetCount());
}

TEST_F(DownloadDialogTest, EachReopeningReplacesTheClosedDialogObject) {
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  AddItem(1, 3, u"done.zip", cb);
  // Counted from a baseline, since dialog objects of earlier tests in this process may still be
  // alive.
  int before = CDownloadDialog::LiveCount();
  for (int round = 1; round <= 3; ++round) {
    OpenAndWait();
    // The count stays at one more than the baseline in every round: opening again replaces the
    // closed object instead of adding to it.
    EXPECT_EQ(before + 1, CDownloadDialog::LiveCount()) << "one dialog object, round " << round;
    // Closed with its close button, as a person closes it.
    HWND hwnd = CloseWithItsButton();
    ASSERT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(before + 1, CDownloadDialog::LiveCount()) << "closing keeps the object for the main window";
  }
  OpenAndWait();
  EXPECT_EQ(before + 1, CDownloadDialog::LiveCount());
  EXPECT_EQ(1, dialog_->GetList()->GetCount()) << "the new dialog lists the download";
}

TEST_F(DownloadDialogTest, PauseAndResumeActAtOnce) {
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  DownloadItem* item = AddItem(1, 1, u"run.zip", cb);
  OpenAndWait();
  ClickIn(item, u"down_resume");  // shown while running: pauses
  // The recorded calls add up over the test, so the later check expects both names in order.
  EXPECT_EQ(std::vector<std::string>{"Pause"}, cb->calls);
  EXPECT_EQ(2, item->state);
  EXPECT_EQ("10010", Shown(item)) << "the row shows the paused state";
  ClickIn(item, u"down_pause");  // shown while paused: resumes, with no report in between
  EXPECT_EQ((std::vector<std::string>{"Pause", "Resume"}), cb->calls);
  EXPECT_EQ(1, item->state);
  EXPECT_EQ("10001", Shown(item));
  EXPECT_TRUE(cb->lockWasFree);
}

// The tooltip popup while it is shown, else null.
HWND ShownTooltip() {
  // The tooltip's window can exist while hidden, so finding it is not enough.
  HWND h = ::FindWindowW(u"DuiToolTipWnd", nullptr);
  return h && ::IsWindowVisible(h) ? h : nullptr;
}

// The pause button's tooltip goes when the download completes under the
// pointer; the delete button's, at the dialog's right edge, shows whole
// beyond the dialog.
TEST_F(DownloadDialogTest, TooltipsGoWithTheirButtonAndShowWholeBeyondTheDialog) {
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  DownloadItem* item = AddItem(1, 1, u"run.zip", cb);
  OpenAndWait();
  HWND hwnd = dialog_->GetHWND();
  // Rests the pointer on a row's button and returns whether a tooltip appeared within five
  // seconds.
  auto rest = [&](const char16_t* name) {
    Pump(2000, [&] {
      RECT r = In(item, name)->GetPos();
      return r.right > r.left;
    });
    POINT at = CenterOf(In(item, name));
    bool moved = false;
    Later([&, at](Screen& screen) {
      // Starting from a point off the buttons makes the second move a fresh entry into the button,
      // even if the pointer was on it before.
      screen.Move(screen.ToRoot(hwnd, POINT{40, 200}));  // off the buttons first
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      screen.Move(screen.ToRoot(hwnd, at));
      moved = true;
    });
    Pump(5000, [&] { return moved; });
    worker_.join();
    return Pump(5000, [] { return ShownTooltip() != nullptr; });
  };
  auto text = [](HWND tip) {
    WCHAR buf[64] = {};
    ::GetWindowTextW(tip, buf, 64);
    return std::u16string(buf);
  };

  ASSERT_TRUE(rest(u"down_resume")) << "the pause button's tooltip";
  EXPECT_EQ(u"暂停", text(ShownTooltip()));
  {
    // The state is changed under the manager's lock, as AddItem does, and the lock is released
    // before the refresh.
    std::lock_guard<std::recursive_mutex> guard(g_DownloadManager->lock);
    item->state = 3;
  }
  // The pointer stays where it is, so the tooltip has to go because its button does and not
  // because of a mouse move.
  RefreshDownloadDialog(dialog_, 1);
  EXPECT_EQ("01100", Shown(item)) << "complete: no pause button";
  EXPECT_TRUE(Pump(3000, [] { return ShownTooltip() == nullptr; })) << "its tooltip goes with it";

  ASSERT_TRUE(rest(u"down_delete")) << "the delete button's tooltip";
  HWND tip = ShownTooltip();
  EXPECT_EQ(u"从列表中删除", text(tip));
  // Where the X server shows it.
  XWindowAttributes xa{}, xd{};
  bool read = false;
  Later([&](Screen& screen) {
    // The x and y given by X count from the parent window, so they serve as screen positions only
    // while both windows sit directly on the root.
    xa = screen.Geometry(tip);
    xd = screen.Geometry(hwnd);
    read = true;
  });
  Pump(3000, [&] { return read; });
  worker_.join();
  EXPECT_GT(xa.x + xa.width, xd.x + xd.width) << "reaches beyond the dialog";
  Rgb end{-1, -1, -1};
  read = false;
  Later([&](Screen& screen) {
    // At most 100 tries 30 ms apart, about three seconds, which fits in the six seconds pumped
    // below. Pumping has to go on meanwhile, because this thread paints the tooltip.
    for (int i = 0; i < 100; ++i) {
      // Three pixels in from the right edge at half height, a part that lies past the dialog if
      // the tooltip is not cut off.
      end = screen.Pixel(POINT{xa.x + xa.width - 3, xa.y + xa.height / 2});
      if (end.r == 255 && end.g == 255 && end.b == 225) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    read = true;
  });
  Pump(6000, [&] { return read; });
  worker_.join();
  EXPECT_TRUE(end.r == 255 && end.g == 255 && end.b == 225)
      << "its far end is drawn, outside the dialog: " << end.r << "," << end.g << "," << end.b;
  bool away = false;
  // Leaves the pointer in the screen's corner, so that it does not rest on this spot when the next
  // test opens its dialog.
  Later([&](Screen& screen) {
    screen.Move(POINT{5, 5});
    away = true;
  });
  Pump(3000, [&] { return away; });
  worker_.join();
}

TEST_F(DownloadDialogTest, DeleteCancelsOnceAndNeverBringsTheDownloadBack) {
  // Each case gives the item's state, whether a cancel is already pending, the callback calls
  // expected from the click, and whether the row and the item remain.
  struct Case {
    int state;
    bool cancelPending;
    std::vector<std::string> calls;
    bool rowStays;
  } cases[] = {
      {1, false, {"Cancel"}, false},
      {2, false, {"Cancel"}, false},  // paused: no report would ever come
      {3, false, {}, false},
      {1, true, {}, true},  // a cancel on its way: the second delete waits for it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    g_DownloadManager->items.clear();
    auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
    DownloadItem* item = AddItem(1, c.state, u"x.zip", cb);
    if (c.cancelPending) {
      // Sets the item up as if a cancel had been asked for and not yet answered. The click must
      // then add no second Cancel call.
      item->command = 3;
      item->state = 4;
    }
    OpenAndWait();
    // Without a pending cancel the item leaves the list at once, and a complete one goes without
    // any call, as there is nothing to cancel.
    ClickIn(item, u"down_delete");
    EXPECT_EQ(c.calls, cb->calls);
    EXPECT_EQ(c.rowStays ? 1 : 0, dialog_->GetList()->GetCount());
    EXPECT_EQ(c.rowStays ? 1u : 0u, g_DownloadManager->items.size());
    // A report of the engine after the cancel (no longer running) brings nothing back.
    CefRefPtr<downloadtest::FakeDownload> report = new downloadtest::FakeDownload();
    report->id = 1;
    report->inProgress = false;
    report->canceled = true;
    // The report carries the deleted item's id 1, so it would show up as a new entry if the update
    // created one. In the last case the item is still there after it.
    OnDownloadUpdated(sink_.hwnd(), nullptr, report.get(), cb.get());
    EXPECT_EQ(c.rowStays ? 1u : 0u, g_DownloadManager->items.size());
    ::DestroyWindow(dialog_->GetHWND());
    // Lets the destruction finish before the next case clears the items that the rows belong to.
    Pump(50);
  }
}

TEST_F(DownloadDialogTest, OpenAndFolderGoToTheDesktopHandler) {
  std::ofstream(folder_ / "a.zip") << "PK";
  fs::path script = folder_ / "run.sh";
  fs::path ran = home_ / "ran-directly.txt";
  // If this script were run itself it would create the file ran; handed to the recorder it leaves
  // only its path in opened.txt.
  std::ofstream(script) << "#!/bin/sh\ntouch '" << ran.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  DownloadItem* zip = AddItem(1, 3, u"a.zip", cb);
  DownloadItem* sh = AddItem(2, 3, u"run.sh", cb);
  OpenAndWait();

  ClickIn(zip, u"down_open");
  // The newline comes from the recorder's echo.
  EXPECT_EQ((folder_ / "a.zip").string() + "\n", Opened());
  ClickIn(zip, u"down_folder");
  // The folder button hands over the folder that holds the file, not the file.
  EXPECT_EQ(folder_.string() + "\n", Opened());
  ClickIn(sh, u"down_open");
  EXPECT_EQ(script.string() + "\n", Opened());
  EXPECT_FALSE(fs::exists(ran)) << "a downloaded program is handed over, never run";
}

TEST_F(DownloadDialogTest, RefreshAddsRowsAndComesToTheFrontOnce) {
  OpenAndWait(false);
  EXPECT_EQ(0, dialog_->GetList()->GetCount()) << "nothing downloaded yet";
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  DownloadItem* a = AddItem(1, 1, u"a.zip", cb);
  RefreshDownloadDialog(dialog_, 1);
  EXPECT_FALSE(a->bringToFront);
  EXPECT_EQ(1, dialog_->GetList()->GetCount());
  // An id the manager does not know must add no row and leave the others alone.
  RefreshDownloadDialog(dialog_, 99);  // no such download
  EXPECT_EQ(1, dialog_->GetList()->GetCount());
  DownloadItem* b = AddItem(2, 1, u"b.zip", cb);
  RefreshDownloadDialog(dialog_, 2);
  // The second refresh for the same id finds the row already there, so the count below is two and
  // not three.
  RefreshDownloadDialog(dialog_, 2);
  EXPECT_EQ(2, dialog_->GetList()->GetCount());
  EXPECT_FALSE(b->bringToFront);

  // Clicking a row marks nothing.
  LayOut(dialog_->GetHWND());
  // The name is a plain part of the row and not a button, so this click reaches the row itself.
  ClickIn(a, u"down_name");
  EXPECT_FALSE(static_cast<DuiLib::CListContainerElementUI*>(Row(a))->IsSelected());
}

// The dialog with its rows as the X server shows it, once painting is done;
// kept as a PNG in SKIN_SHOT_DIR when that is set.
std::vector<uint32_t> Shot(HWND hwnd, const std::string& name) {
  Display* d = XOpenDisplay(nullptr);
  XWindowAttributes a{};
  XGetWindowAttributes(d, (Window)(uintptr_t)hwnd, &a);
  auto grab = [&] {
    std::vector<uint32_t> px;
    XImage* image = XGetImage(d, (Window)(uintptr_t)hwnd, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return px;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) px.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    XDestroyImage(image);
    return px;
  };
  // The picture counts as settled when two grabs in a row, at least 150 ms apart, are equal.
  std::vector<uint32_t> last = grab(), now;
  EXPECT_TRUE(Pump(8000, [&] {
    // Time for pending paints to run between the grabs; without it two quick grabs could match
    // before any painting.
    Pump(150);
    now = grab();
    // Two failed grabs would be equal too, so an empty one does not count.
    bool same = now == last && !now.empty();
    last = now;
    return same;
  })) << name << " keeps changing";
  XCloseDisplay(d);
  if (const char* dir = getenv("SKIN_SHOT_DIR"); dir && !now.empty()) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    // Copied row by row, because cairo's stride may be wider than the four bytes per pixel of the
    // row.
    for (int y = 0; y < a.height; ++y)
      memcpy(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), &now[size_t(y) * a.width],
             a.width * 4);
    // Cairo must be told that its pixels were written directly, before it uses the surface again.
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, (std::string(dir) + "/rows-" + name + ".png").c_str());
    cairo_surface_destroy(s);
  }
  return now;
}

// A skin chosen while the dialog is open: its rows look as in a dialog opened
// with that skin, and keep their downloads and states.
TEST_F(DownloadDialogTest, RowsTakeASkinChosenWhileOpen) {
  Display* d = XOpenDisplay(nullptr);
  // A row under the pointer could be drawn highlighted and upset the pixel comparison. Closing the
  // connection also sends the queued motion.
  XTestFakeMotionEvent(d, -1, 1279, 1023, CurrentTime);  // no row under the pointer
  XCloseDisplay(d);
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  DownloadItem* running = AddItem(1, 1, u"run.zip", cb);
  DownloadItem* paused = AddItem(2, 2, u"pause.zip", cb);
  DownloadItem* done = AddItem(3, 3, u"done.zip", cb);
  struct Case {
    const char* skin;
    const char* name;
  } cases[] = {{"深色.zip", "dark"}, {"浅色.zip", "light"}};
  // Starts with the light skin so that the first case, the dark one, is a real change.
  DuiLib::CPaintManagerUI::SetResourceZip(u"浅色.zip");
  OpenAndWait();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skin);
    CStringW zip(c.skin);
    DuiLib::CPaintManagerUI::SetResourceZip(zip);
    // Naming the zip comes first, as the reload is what brings the open dialog over to it.
    DuiLib::CPaintManagerUI::ReloadSkin();
    std::vector<uint32_t> switched = Shot(dialog_->GetHWND(), std::string(c.name) + "-switched");
    EXPECT_EQ(3, dialog_->GetList()->GetCount()) << "the rows stay";
    EXPECT_EQ("10001", Shown(running));
    EXPECT_EQ("10010", Shown(paused));
    EXPECT_EQ("01100", Shown(done));
    EXPECT_EQ(u"run.zip", std::u16string(In(running, u"down_name")->GetText().GetData()));

    // The old window is destroyed so that the next opening builds its rows with the skin from the
    // start, which gives the picture to compare with.
    HWND old = dialog_->GetHWND();
    ::DestroyWindow(old);
    Pump(200);
    OpenAndWait();
    ASSERT_NE(old, dialog_->GetHWND());
    std::vector<uint32_t> fresh = Shot(dialog_->GetHWND(), std::string(c.name) + "-opened");
    // Must stop here on a difference, since the loop below uses one index for both pictures.
    ASSERT_EQ(fresh.size(), switched.size());
    size_t differ = 0;
    // Each comparison adds 0 or 1, so the sum is the number of differing pixels.
    for (size_t i = 0; i < fresh.size(); ++i) differ += fresh[i] != switched[i];
    EXPECT_EQ(0u, differ) << "pixels that differ from a dialog opened with the skin";
  }
  DuiLib::CPaintManagerUI::SetResourceZip(u"");
}

TEST_F(DownloadDialogTest, MissingSkinsShowNoDialogAndLoseNothing) {
  fs::path empty = home_ / "no-skin";
  fs::create_directories(empty);
  // Points the toolkit at a folder without skins. The setting is process-wide, and the base SetUp
  // puts the real path back for the next test.
  DuiLib::CPaintManagerUI::SetResourcePath(CStringW((empty.string() + "/").c_str()));
  int boxes = 0;
  // Counts the message boxes and answers OK at once; a real box would wait for a person and block
  // the test.
  win32::SetMessageBoxHook([&](HWND, const std::u16string&, const std::u16string&, UINT) { return ++boxes, IDOK; });
  auto cb = CefRefPtr<RecordingCallback>(new RecordingCallback());
  AddItem(1, 1, u"a.zip", cb);
  EXPECT_EQ(nullptr, OpenDownloadDialog(dialog_, true));
  EXPECT_EQ(nullptr, dialog_) << "no dialog object kept";
  EXPECT_EQ(1, boxes) << "the failure is told once";
  // Called with a null dialog here, which must neither crash nor drop the download.
  RefreshDownloadDialog(dialog_, 1);
  EXPECT_EQ(1u, g_DownloadManager->items.size()) << "the download is still listed for later";

  // The about box, opened as the main menu opens it, goes by without a window.
  CAboutDialog about;
  EXPECT_EQ(nullptr, about.Create(nullptr, u"皮肤与窗口调整", WS_POPUP | WS_VISIBLE, WS_EX_WINDOWEDGE));
  about.CenterWindow();
  // With no window there is nothing to wait for, so the modal call returns 0 straight away.
  EXPECT_EQ(0u, about.ShowModal());
  // The hook holds a reference to the local boxes, so it has to be removed before this test
  // returns.
  win32::SetMessageBoxHook(nullptr);
}

}  // namespace
}  // namespace dialogtest

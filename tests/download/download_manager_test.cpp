/*
 * Checks the download manager without a browser engine: a fake download holds the figures, a
 * recording callback notes the calls made to the engine, and a message sink takes the place of the
 * window that is told of changes. A test sets the fake's fields, calls Report, then looks at the
 * item, the messages and the recorded calls. Messages empties the sink, so one left over from an
 * earlier report would count in the next check; the tests therefore drain it between steps. The
 * manager is a global shared by the tests, and SetUp empties its list.
 */
#include <gtest/gtest.h>

#include "Cef3/browser/browser_messages.h"
#include "download/download_manager.h"
#include "fakes.h"

namespace downloadtest {
namespace {

class DownloadManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Created by the first test that needs it and kept for the rest; clearing the items is what
    // separates one test from the next.
    if (!g_DownloadManager) g_DownloadManager = new DownloadManager();
    g_DownloadManager->items.clear();
    ASSERT_TRUE(sink_.hwnd());
  }
  DownloadItem* Item(uint32_t id) {
    // The lock covers the lookup alone. The returned pointer is used after it is released, which
    // works here because the reports and commands are issued by the test itself, one after
    // another. The result is null for an unknown id.
    std::lock_guard<std::recursive_mutex> guard(g_DownloadManager->lock);
    return g_DownloadManager->Find(id);
  }
  void Report() { OnDownloadUpdated(sink_.hwnd(), nullptr, download_, callback_); }
  std::vector<UINT> Messages() {
    std::vector<UINT> out;
    for (auto& p : sink_.Take()) {
      // Each message must carry the download's id in wParam, the key by which the receiver can
      // find the item.
      EXPECT_EQ(download_->id, p.wParam);
      EXPECT_EQ(0, p.lParam);
      out.push_back(p.message);
    }
    return out;
  }

  MessageSink sink_;
  CefRefPtr<FakeDownload> download_ = new FakeDownload();
  CefRefPtr<RecordingCallback> callback_ = new RecordingCallback();
};

TEST(DownloadItemTest, FileNameIsWhatFollowsTheLastBackslash) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
  } cases[] = {
      {u"C:\\VIZuverirUrorezid\\report.pdf", u"report.pdf"},
      {u"report.pdf", u"report.pdf"},
      {u"", u""},
      {u"C:\\dir\\", u""},
  };
  for (const Case& c : cases) {
    DownloadItem item(1);
    item.SetFullPath(c.path);
    EXPECT_EQ(CStringW(c.path), item.fullPath);
    EXPECT_EQ(CStringW(c.name), item.fileName) << CStringW(c.path).ToUtf8();
  }
}

// The figures stay the same and just the state changes: 1 gives progress and speed, 2 progress and
// a paused mark, 3 the total alone. Other values, such as 4, 0 or an unknown 9, give an empty
// text.
TEST(DownloadItemTest, DescriptionByState) {
  DownloadItem item(1);
  item.receivedMB = 1.5f;
  item.totalMB = 10.0f;
  item.speedKB = 200.0f;
  struct Case {
    int state;
    std::u16string text;
  } cases[] = {
      {1, u"1.50MB/10.00MB" + std::u16string(20, u' ') + u"200.00KB/S"},
      {2, u"1.50MB/10.00MB \u3000" + std::u16string(13, u' ') + u"已暂停"},
      {3, u"10.00MB"},
      {4, u""},
      {0, u""},
      {9, u""},
  };
  for (const Case& c : cases) {
    item.state = c.state;
    EXPECT_EQ(c.text, item.GetDownloadDescription().str()) << "state " << c.state;
  }
}

TEST(DownloadItemTest, StartsCompleteWithNoCommandAndComesToFront) {
  DownloadItem item(42);
  EXPECT_EQ(42u, item.id);
  EXPECT_EQ(3, item.state);
  EXPECT_EQ(0, item.command);
  EXPECT_TRUE(item.bringToFront);
  EXPECT_EQ(0, item.percent);
}

// Both kinds of slash end a folder part, so "a/b\c.txt" leaves c.txt. Control characters are
// dropped, while characters not allowed in Windows names each become an underscore: six of them in
// the "what" case. Trailing dots and spaces go, and an empty result or a bare "." or ".." becomes
// "download".
TEST(SafeDownloadFileNameTest, OneFileNameInsideTheFolder) {
  struct Case {
    const char16_t* suggested;
    const char16_t* name;
  } cases[] = {
      {u"report.pdf", u"report.pdf"},
      {u"..\\..\\evil.exe", u"evil.exe"},
      {u"../../.bashrc", u".bashrc"},
      {u"a/b\\c.txt", u"c.txt"},
      {u"..", u"download"},
      {u".", u"download"},
      {u"dir\\..", u"download"},
      {u"", u"download"},
      {u"C:x.txt", u"C_x.txt"},
      {u"bad\nna\tme\x01.txt", u"badname.txt"},
      {u"what?*<>|\".zip", u"what______.zip"},
      {u"trailing. ", u"trailing"},
      {u"报告.pdf", u"报告.pdf"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CStringW(c.name), SafeDownloadFileName(c.suggested)) << CStringW(c.suggested).ToUtf8();
}

TEST_F(DownloadManagerTest, BeforeDownloadProposesTheDownloadFolderWithTheSaveDialog) {
  struct Case {
    const char16_t* suggested;
    const char16_t* path;
  } cases[] = {
      {u"report.pdf", u"C:\\VIZuverirUrorezid\\report.pdf"},
      {u"..\\..\\Windows\\x.dll", u"C:\\VIZuverirUrorezid\\x.dll"},
      {u"", u"C:\\VIZuverirUrorezid\\download"},
  };
  for (const Case& c : cases) {
    CefRefPtr<RecordingCallback> cb = new RecordingCallback();
    OnBeforeDownload(nullptr, download_.get(), CefString(std::u16string(c.suggested)), cb.get());
    EXPECT_EQ(std::u16string(c.path), cb->continuedPath);
    EXPECT_TRUE(cb->showDialog);
  }
  // Items come from progress reports alone, so a save dialog that is cancelled leaves no row
  // behind.
  EXPECT_TRUE(g_DownloadManager->items.empty()) << "no item before progress";
}

TEST_F(DownloadManagerTest, FirstPositiveReportCreatesTheItemWithItsFigures) {
  download_->percent = 15;
  // 1572864 bytes, which is 1.5 MB at 1048576 bytes each; the speed is divided by 1024 to give 200
  // KB.
  download_->received = 3 * 512 * 1024;
  download_->total = 10 * 1024 * 1024;
  download_->speed = 200 * 1024;
  Report();
  // The order matters: the receiver learns of the item before it is asked to refresh it.
  EXPECT_EQ((std::vector<UINT>{WM_DOWNLOAD_CREATED, WM_DOWNLOAD_UPDATED}), Messages());
  DownloadItem* item = Item(7);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(1, item->state);
  EXPECT_EQ(15, item->percent);
  EXPECT_FLOAT_EQ(1.5f, item->receivedMB);
  EXPECT_FLOAT_EQ(10.0f, item->totalMB);
  EXPECT_FLOAT_EQ(200.0f, item->speedKB);
  EXPECT_EQ(CStringW(u"a.zip"), item->fileName);

  Report();
  EXPECT_EQ((std::vector<UINT>{WM_DOWNLOAD_UPDATED}), Messages()) << "created once";
}

// The list stays empty through all four cases. A completion still posts an update although there
// is no item, so a receiver must cope with an id that it cannot find.
TEST_F(DownloadManagerTest, ReportsWithoutAPositivePercentageMakeNoItem) {
  struct Case {
    bool inProgress, complete;
    int percent;
    std::vector<UINT> messages;
  } cases[] = {
      {true, false, 0, {}},
      {true, false, -1, {}},
      {false, false, 50, {}},                    // cancelled or interrupted
      {false, true, 100, {WM_DOWNLOAD_UPDATED}}, // completion without an item
  };
  for (const Case& c : cases) {
    download_->inProgress = c.inProgress;
    download_->complete = c.complete;
    download_->percent = c.percent;
    Report();
    EXPECT_EQ(c.messages, Messages());
    EXPECT_EQ(nullptr, Item(7));
  }
}

TEST_F(DownloadManagerTest, CompletionKeepsTheLastTotal) {
  download_->total = 10 * 1024 * 1024;
  Report();
  download_->inProgress = false;
  download_->complete = true;
  // A different total on the final report shows that the item keeps the 10 MB it had, while the
  // file name does follow the new path.
  download_->total = 99 * 1024 * 1024;
  download_->path = u"C:\\VIZuverirUrorezid\\b.zip";
  Messages();
  Report();
  EXPECT_EQ((std::vector<UINT>{WM_DOWNLOAD_UPDATED}), Messages());
  DownloadItem* item = Item(7);
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(3, item->state);
  EXPECT_FLOAT_EQ(10.0f, item->totalMB);
  EXPECT_EQ(CStringW(u"b.zip"), item->fileName);
  EXPECT_EQ(u"10.00MB", item->GetDownloadDescription().str());
}

// Command 1 pauses and leads to state 2, 2 resumes and leads to state 1, 3 cancels and leads to
// state 4. Resetting the command to 0 is what keeps it from being applied again.
TEST_F(DownloadManagerTest, CommandsAreAppliedOnceOutsideTheLock) {
  struct Case {
    int command;
    int state;
    const char* call;
  } cases[] = {{1, 2, "Pause"}, {2, 1, "Resume"}, {3, 4, "Cancel"}};
  for (const Case& c : cases) {
    // An empty list and a new callback per case make the first report create a fresh item, and
    // leave one call to be recorded.
    g_DownloadManager->items.clear();
    CefRefPtr<RecordingCallback> cb = new RecordingCallback();
    callback_ = cb;
    Report();
    Messages();
    Item(7)->command = c.command;
    // At the next report, as the engine reports it.
    Report();
    EXPECT_EQ(c.state, Item(7)->state);
    EXPECT_EQ(0, Item(7)->command);
    EXPECT_EQ(std::vector<std::string>{c.call}, cb->calls);
    EXPECT_EQ((std::vector<UINT>{WM_DOWNLOAD_UPDATED}), Messages());
    EXPECT_TRUE(cb->lockWasFree);
  }
}

TEST_F(DownloadManagerTest, ACommandActsAtOnceWithoutAnotherReport) {
  Report();
  Messages();
  // Paused: the engine sends nothing more until it is resumed.
  Item(7)->command = 1;
  // ApplyCommand gets an id and no callback, so it has to use the one kept from an earlier report.
  // Without that, a paused download could not be resumed, as no further report would come to carry
  // the command.
  g_DownloadManager->ApplyCommand(7);
  EXPECT_EQ(2, Item(7)->state);
  Item(7)->command = 2;
  g_DownloadManager->ApplyCommand(7);
  EXPECT_EQ(1, Item(7)->state);
  Item(7)->command = 3;
  g_DownloadManager->ApplyCommand(7);
  EXPECT_EQ(4, Item(7)->state);
  EXPECT_EQ((std::vector<std::string>{"Pause", "Resume", "Cancel"}), callback_->calls);
  EXPECT_EQ((std::vector<UINT>{WM_DOWNLOAD_UPDATED, WM_DOWNLOAD_UPDATED, WM_DOWNLOAD_UPDATED}), Messages())
      << "each change refreshes the row";
  EXPECT_TRUE(callback_->lockWasFree);

  // Applied already: the next report calls nothing again.
  Report();
  EXPECT_EQ(3u, callback_->calls.size());
  // The command was cleared when it was applied, so calling again does nothing.
  g_DownloadManager->ApplyCommand(7);
  EXPECT_EQ(3u, callback_->calls.size());
}

// An engine that cannot pause a download (a form's reply) keeps it running
// and says so with the speed of its next report; a paused one reports none.
TEST_F(DownloadManagerTest, APausedItemThatKeepsMovingShowsAsRunning) {
  download_->received = 1024 * 1024;
  download_->total = 10 * 1024 * 1024;
  Report();
  Messages();
  Item(7)->command = 1;
  g_DownloadManager->ApplyCommand(7);
  ASSERT_EQ(2, Item(7)->state);
  // The fake's speed is still zero here, which is what separates a late report on a paused
  // download from one that is moving.
  Report();
  EXPECT_EQ(2, Item(7)->state) << "no speed: still paused";
  download_->speed = 100 * 1024;
  download_->received = 2 * 1024 * 1024;
  Report();
  EXPECT_EQ(1, Item(7)->state);
  EXPECT_EQ(u"2.00MB/10.00MB                    100.00KB/S", Item(7)->GetDownloadDescription().str());
  EXPECT_EQ((std::vector<UINT>{WM_DOWNLOAD_UPDATED, WM_DOWNLOAD_UPDATED, WM_DOWNLOAD_UPDATED}), Messages());
  // The state went back to 1 without a Resume call: the item was brought in line with the engine,
  // which had never stopped.
  EXPECT_EQ(std::vector<std::string>{"Pause"}, callback_->calls);
}

}  // namespace
}  // namespace downloadtest

/*
 * Keeps a record of each download that has reported progress and carries commands to the engine.
 * Reports arrive in OnDownloadUpdated, which fills the record and posts a message to the window.
 * Commands go the other way: SetCommand stores one in the record, and ApplyCommand or the next
 * progress report takes it, whichever comes first. The records are shared between threads, so they
 * are touched under the manager's lock, while Pause, Resume, Cancel and the window messages wait
 * until it is released.
 */
#include "download/download_manager.h"

#include <algorithm>
#include <functional>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "include/cef_task.h"
#ifdef BROWSER_DOWNLOAD_HAS_CONTROL
#include "Cef3/control/cef_common_ui.h"
#endif

DownloadManager* g_DownloadManager = nullptr;

namespace {
class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(std::function<void()> f) : f_(std::move(f)) {}
  void Execute() override { f_(); }

 private:
  std::function<void()> f_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

void CallEngine(const CefRefPtr<CefDownloadItemCallback>& callback, int command) {
  if (!callback) return;
  if (command == kPauseCommand)
    callback->Pause();
  else if (command == kResumeCommand)
    callback->Resume();
  else if (command == kCancelCommand)
    callback->Cancel();
}

// Takes the pending command of an item: its new state, command back to 0.
int TakeCommand(DownloadItem* item) {
  // Taking resets the command, so when a posted task and a progress report both come for it, the
  // first acts and the other gets kNoCommand. Call it with the manager's lock held.
  int taken = item->command;
  if (taken == kPauseCommand)
    item->state = kPaused;
  else if (taken == kResumeCommand)
    item->state = kDownloading;
  else if (taken == kCancelCommand)
    item->state = kRemoved;
  else
    return kNoCommand;
  item->command = kNoCommand;
  return taken;
}

// A megabyte here is 1024 x 1024 bytes: 1572864 bytes give 1.5.
double ToMB(int64 bytes) { return static_cast<double>(bytes) * (1.0 / 1024) * (1.0 / 1024); }
}  // namespace

DownloadItem::DownloadItem(uint32_t downloadId) : id(downloadId) {}

void DownloadItem::SetFullPath(const CStringW& path) {
  fullPath = path;
  int slash = path.ReverseFind(u'\\');
  fileName = slash >= 0 ? path.Mid(slash + 1) : path;
}

// Removed and unknown states give an empty text. A finished download shows the total from its last
// progress report, since the completing report does not update the figures. The fields change
// under the manager's lock, so hold it while calling.
CStringW DownloadItem::GetDownloadDescription() const {
  CStringW text;
  switch (state) {
    case kPaused:
      text.Format(u"%.02fMB/%.02fMB \u3000             已暂停", static_cast<double>(receivedMB),
                  static_cast<double>(totalMB));
      break;
    case kDownloading:
      text.Format(u"%.02fMB/%.02fMB                    %.02fKB/S", static_cast<double>(receivedMB),
                  static_cast<double>(totalMB), static_cast<double>(speedKB));
      break;
    case kComplete:
      text.Format(u"%.02fMB", static_cast<double>(totalMB));
      break;
    default:
      break;
  }
  return text;
}

DownloadManager::DownloadManager() : folder(u"C:\\VIZuverirUrorezid") {}

DownloadItem* DownloadManager::Find(uint32_t id) {
  auto it = items.find(id);
  return it == items.end() ? nullptr : it->second.get();
}

void DownloadManager::SetCommand(uint32_t id, int command) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    DownloadItem* item = Find(id);
    if (!item) return;
    // A command not yet applied is overwritten: a pause followed quickly by a resume may reach the
    // engine as the resume alone.
    item->command = command;
  }
  // Without a running engine thread there is nobody else to apply it.
  if (!CefPostTask(TID_UI, new ClosureTask([this, id] { ApplyCommand(id); }))) ApplyCommand(id);
}

void DownloadManager::ApplyCommand(uint32_t id) {
  CefRefPtr<CefDownloadItemCallback> callback;
  HWND target = nullptr;
  int taken = kNoCommand;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    DownloadItem* item = Find(id);
    // Without an engine handle yet the command waits for the next report.
    if (!item || !item->callback) return;
    taken = TakeCommand(item);
    // The copied reference keeps the handle alive once the lock is gone, even if a completing
    // report clears the item's own.
    callback = item->callback;
    target = item->reportWindow;
  }
  if (taken == kNoCommand) return;
  CallEngine(callback, taken);
  // A cancelled download gets no report of its own; its row goes now.
  if (target) ::PostMessageW(target, WM_DOWNLOAD_UPDATED, id, 0);
}

CStringW SafeDownloadFileName(const CStringW& suggested) {
  CStringW name = suggested;
  // Both separators count, whichever stands last: "a\b/c.txt" gives "c.txt". A name ending in one
  // is left empty here and becomes "download" below.
  int cut = name.FindOneOf(u"\\/") >= 0 ? std::max(name.ReverseFind(u'\\'), name.ReverseFind(u'/')) : -1;
  if (cut >= 0) name = name.Mid(cut + 1);
  CStringW clean;
  for (int i = 0; i < name.GetLength(); ++i) {
    char16_t c = name[i];
    if (c < 0x20 || c == 0x7f) continue;
    if (std::u16string(u":*?\"<>|").find(c) != std::u16string::npos) c = u'_';
    clean += c;
  }
  // Windows drops trailing dots and blanks; a name of dots alone names a folder.
  while (!clean.IsEmpty() && (clean[clean.GetLength() - 1] == u' ' || clean[clean.GetLength() - 1] == u'.'))
    clean.Truncate(clean.GetLength() - 1);
  while (!clean.IsEmpty() && clean[0] == u' ') clean = clean.Mid(1);
  if (clean.IsEmpty()) clean = u"download";
  return clean;
}

void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString& suggested_name,
                      CefRefPtr<CefBeforeDownloadCallback> callback) {
  if (!g_DownloadManager || !callback) return;
  CStringW path = g_DownloadManager->folder + u"\\" + SafeDownloadFileName(CStringW(suggested_name.ToString16()));
  // With true the engine asks the user where to save and this path is only the proposal, so the
  // real one is read from the later reports.
  callback->Continue(CefString(path.str()), true);
}

void OnDownloadUpdated(HWND target, CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download,
                       CefRefPtr<CefDownloadItemCallback> callback) {
  DownloadManager* manager = g_DownloadManager;
  if (!manager || !download) return;
  const uint32_t id = download->GetId();
  const bool inProgress = download->IsInProgress();
  const int percent = download->GetPercentComplete();
  const bool complete = download->IsComplete();
  const CStringW path(download->GetFullPath().ToString16());
  const int64 speed = download->GetCurrentSpeed();
  const int64 received = download->GetReceivedBytes();
  const int64 total = download->GetTotalBytes();

  // At 0 percent, or at the engine's -1 for an unknown size, nothing is listed yet; unless it is
  // complete, such a report falls through to the last block, which changes known items only.
  if (inProgress && percent > 0) {
    bool created = false;
    int taken = kNoCommand;
    {
      std::lock_guard<std::recursive_mutex> guard(manager->lock);
      DownloadItem* item = manager->Find(id);
      if (!item) {
        auto fresh = std::make_unique<DownloadItem>(id);
        item = fresh.get();
        manager->items[id] = std::move(fresh);
        item->state = kDownloading;
        created = true;
      }
      item->percent = percent;
      item->SetFullPath(path);
      item->speedKB = static_cast<float>(static_cast<double>(speed) * (1.0 / 1024));
      item->receivedMB = static_cast<float>(ToMB(received));
      item->totalMB = static_cast<float>(ToMB(total));
      item->callback = callback;
      item->reportWindow = target;
      // A download the engine cannot pause runs on: its reports show it moving.
      if (item->state == kPaused && speed > 0) item->state = kDownloading;
      // After the check above, not before it: a pause taken here sets kPaused, and the speed still
      // measured in this report would turn it back to downloading at once.
      taken = TakeCommand(item);
    }
    // Created goes first so that the window has heard of the id when the update arrives.
    if (created) ::PostMessageW(target, WM_DOWNLOAD_CREATED, id, 0);
    CallEngine(callback, taken);
    ::PostMessageW(target, WM_DOWNLOAD_UPDATED, id, 0);
    return;
  }
  if (complete) {
    {
      std::lock_guard<std::recursive_mutex> guard(manager->lock);
      if (DownloadItem* item = manager->Find(id)) {
        item->state = kComplete;
        item->SetFullPath(path);
        item->callback = nullptr;
      }
    }
    ::PostMessageW(target, WM_DOWNLOAD_UPDATED, id, 0);
    // A popup still without a document has nothing to show once its download is done; true closes
    // it by force, without asking the page.
    if (browser && browser->IsPopup() && !browser->HasDocument()) browser->GetHost()->CloseBrowser(true);
    return;
  }
  // A paused download's report: keep the engine handle for the commands.
  std::lock_guard<std::recursive_mutex> guard(manager->lock);
  if (DownloadItem* item = manager->Find(id)) {
    if (download->IsCanceled()) {
      item->callback = nullptr;
    } else if (callback) {
      item->callback = callback;
      item->reportWindow = target;
    }
  }
}

DownloadManager* CreateDownloadManager() {
  if (g_DownloadManager) return g_DownloadManager;
  // Set before the hooks go in, because the callbacks read the global and return when it is null.
  g_DownloadManager = new DownloadManager();
  BrowserDownloadHooks hooks;
  hooks.before_download = &OnBeforeDownload;
  hooks.download_updated = &OnDownloadUpdated;
  SetBrowserDownloadHooks(hooks);
#ifdef BROWSER_DOWNLOAD_HAS_CONTROL
  SetCefControlDownloadHooks(hooks);
#endif
  return g_DownloadManager;
}

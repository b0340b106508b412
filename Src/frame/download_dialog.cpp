/*
 * Keeps a list of rows in step with the download manager's items and turns clicks on a row into
 * commands for it. OpenDownloadDialog makes the window, whose InitWindow fills the list; later
 * changes run from RefreshDownloadDialog through RefreshItem and UpdateItem to RefreshDownloadRow,
 * which also drops the row of a removed item. Clicks go the other way, from Notify to OnRowButton
 * and SetCommand. Row and item are tied by the item's address, kept as the row's tag and as the
 * key in m_rows, so work on items is done under the manager's lock.
 */
#include "frame/download_dialog.h"

#include <vector>

#include "download/download_manager.h"
#include "frame/message_dialog.h"

using namespace DuiLib;

namespace {
const char16_t kRowSkin[] = u"download_list_element.xml";

// The mutex has to be recursive: UpdateItem, AddItemRow, RefreshDownloadRow and RemoveItemRow each
// take it while their caller already holds it. Without a manager a private mutex stands in, so
// callers need no special case.
std::unique_lock<std::recursive_mutex> LockDownloads() {
  static std::recursive_mutex none;
  return std::unique_lock<std::recursive_mutex>(g_DownloadManager ? g_DownloadManager->lock : none);
}

void SetVisible(CPaintManagerUI* manager, CControlUI* row, const char16_t* name, bool visible) {
  if (CControlUI* control = manager->FindSubControlByName(row, name)) control->SetVisible(visible);
}

// "C:\dl\a.zip" gives "C:\dl". A path without a backslash gives an empty string, on which
// OnRowButton stops.
CStringW FolderOf(const CStringW& path) {
  int slash = path.ReverseFind(u'\\');
  return slash >= 0 ? path.Left(slash) : CStringW();
}
}  // namespace

// ---- list -------------------------------------------------------------------

CDownloadListUI::CDownloadListUI(CPaintManagerUI* manager) : m_manager(manager) {}
CDownloadListUI::~CDownloadListUI() = default;

// Only stores the index and does not call the base class, so no row takes on a selected look.
bool CDownloadListUI::SelectItem(int iIndex, bool) {
  m_iCurSel = iIndex;
  return true;
}

CControlUI* CDownloadListUI::CreateControl(LPCTSTR, CPaintManagerUI*) { return nullptr; }

void CDownloadListUI::FillFromManager() {
  if (!g_DownloadManager) return;
  auto guard = LockDownloads();
  // A removed item leaves the map while its row is refreshed: walk a copy.
  std::vector<DownloadItem*> items;
  for (auto& entry : g_DownloadManager->items) items.push_back(entry.second.get());
  for (DownloadItem* item : items) AddItemRow(item, kRowSkin);
}

CControlUI* CDownloadListUI::RowOf(DownloadItem* item) const {
  auto it = m_rows.find(item);
  return it == m_rows.end() ? nullptr : it->second;
}

void CDownloadListUI::UpdateItem(DownloadItem* item) {
  auto guard = LockDownloads();
  if (CControlUI* row = RowOf(item))
    RefreshDownloadRow(item, row, this);
  else
    AddItemRow(item, kRowSkin);
}

CControlUI* CDownloadListUI::AddItemRow(DownloadItem* item, LPCTSTR skinFile) {
  auto guard = LockDownloads();
  CControlUI* row = nullptr;
  // The first successful call parses the skin file; later calls build from the markup m_rowBuilder
  // already holds and ignore skinFile. After a failed parse the flag stays false and the next call
  // tries again.
  if (!m_rowSkinParsed) {
    row = m_rowBuilder.Create(skinFile, static_cast<LPCTSTR>(nullptr), nullptr, nullptr);
    m_rowSkinParsed = row != nullptr;
  } else {
    row = m_rowBuilder.Create(this, m_manager);
  }
  if (!row) return nullptr;
  row->SetFixedHeight(60);
  row->SetTag(reinterpret_cast<UINT_PTR>(item));
  if (!Add(row)) {
    // A row the list did not accept still belongs to this method.
    delete row;
    return nullptr;
  }
  // Must come before the refresh, which may remove the row again through RemoveItemRow; a later
  // insert would leave an entry for a row that is gone.
  m_rows[item] = row;
  // After Add the row has the dialog's manager to find its controls with.
  RefreshDownloadRow(item, row, this);
  // Null when the refresh dropped the row at once. The item may be gone by then, so its address
  // serves only as a key.
  return RowOf(item);
}

void CDownloadListUI::RemoveItemRow(DownloadItem* item) {
  auto guard = LockDownloads();
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* row = GetItemAt(i);
    if (row->GetTag() != reinterpret_cast<UINT_PTR>(item)) continue;
    // Copied first, because erasing the map entry can end the item's life. The row goes before the
    // item its tag points to.
    const uint32_t id = item->id;
    Remove(row);
    m_rows.erase(item);
    if (g_DownloadManager) g_DownloadManager->items.erase(id);
    return;
  }
}

void RefreshDownloadRow(DownloadItem* item, CControlUI* row, CDownloadListUI* list) {
  auto guard = LockDownloads();
  CPaintManagerUI* manager = row->GetManager();
  if (!manager) return;
  // The search stays inside this row, since the rows share their control names. Without a progress
  // control the buttons are left as they are too.
  if (auto* progress = static_cast<CProgressUI*>(manager->FindSubControlByName(row, u"down_progress"))) {
    progress->SetValue(item->percent);
    if (item->state == kComplete) {
      progress->SetVisible(false);
      SetVisible(manager, row, u"down_open", true);
      SetVisible(manager, row, u"down_folder", true);
      SetVisible(manager, row, u"down_pause", false);
      SetVisible(manager, row, u"down_resume", false);
    } else {
      progress->SetVisible(true);
      // The names run against the effect: "down_pause" is the button of a paused download and
      // sends kResumeCommand in OnRowButton, while "down_resume" shows during a download and sends
      // kPauseCommand. Other states leave both buttons unchanged.
      if (item->state == kPaused) {
        SetVisible(manager, row, u"down_pause", true);
        SetVisible(manager, row, u"down_resume", false);
      } else if (item->state == kDownloading) {
        SetVisible(manager, row, u"down_pause", false);
        SetVisible(manager, row, u"down_resume", true);
      }
    }
  }
  if (CControlUI* name = manager->FindSubControlByName(row, u"down_name")) name->SetText(item->fileName);
  if (CControlUI* desc = manager->FindSubControlByName(row, u"down_desc"))
    desc->SetText(item->GetDownloadDescription());
  // A cancel still on its way keeps the item until the engine has it.
  if (item->state == kRemoved && item->command != kCancelCommand && list) {
    list->RemoveItemRow(item);
    Sleep(10);
  }
}

// ---- dialog -----------------------------------------------------------------

LPCTSTR CDownloadDialog::GetWindowClassName() const { return u"UIDownloadDialog"; }
// Leaves the object alive after its window is destroyed. The owner's pointer stays valid, and
// OpenDownloadDialog deletes the object once it has a replacement.
void CDownloadDialog::OnFinalMessage(HWND) {}
CDuiString CDownloadDialog::GetSkinFile() { return u"downloaddialog.xml"; }
CDuiString CDownloadDialog::GetSkinFolder() { return u""; }

CControlUI* CDownloadDialog::CreateControl(LPCTSTR pstrClass, CPaintManagerUI* pManager) {
  // The one skin tag this dialog builds itself, matched without regard to case; null leaves other
  // tags to the builder.
  if (CDuiString(pstrClass).CompareNoCase(u"DownloadFileList") == 0) return new CDownloadListUI(pManager);
  return nullptr;
}

void CDownloadDialog::InitWindow() {
  m_list = static_cast<CDownloadListUI*>(m_PaintManager.FindControl(u"download_file_list"));
  // A control of another kind under this name is dropped. The dialog then shows no rows, and
  // RefreshItem returns early.
  if (m_list && m_list->GetClass() != CDuiString(u"ListUI")) m_list = nullptr;
  if (m_list) m_list->FillFromManager();
  CastDialogShadow(m_shadow, m_hWnd);
}

LRESULT CDownloadDialog::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  BOOL zoomed = ::IsZoomed(m_hWnd);
  LRESULT result = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  // The command may have destroyed the window, hence the IsWindow test. The two title buttons are
  // swapped only when the maximised state really changed.
  if (::IsWindow(m_hWnd) && ::IsZoomed(m_hWnd) != zoomed) {
    bool now = ::IsZoomed(m_hWnd) != FALSE;
    if (CControlUI* max = m_PaintManager.FindControl(u"maxbtn")) max->SetVisible(!now);
    if (CControlUI* restore = m_PaintManager.FindControl(u"restorebtn")) restore->SetVisible(now);
  }
  bHandled = TRUE;
  (void)result;
  return 0;
}

void CDownloadDialog::RefreshItem(uint32_t id) {
  if (!g_DownloadManager || !m_list) return;
  auto guard = LockDownloads();
  if (DownloadItem* item = g_DownloadManager->Find(id)) m_list->UpdateItem(item);
}

void CDownloadDialog::Notify(TNotifyUI& msg) {
  if (msg.sType != u"click" || !msg.pSender) return;
  CDuiString name = msg.pSender->GetName();
  if (name == u"closebtn") {
    Close(kDialogClosedByClose);
  } else if (name == u"cancelbtn") {
    Close(kDialogClosedByCancel);
  } else if (name.Left(5) == u"down_") {
    OnRowButton(name, msg.pSender);
  }
}

void CDownloadDialog::OnRowButton(const CDuiString& name, CControlUI* sender) {
  CControlUI* row = sender;
  while (row && CDuiString(row->GetClass()) != u"ListContainerElementUI") row = row->GetParent();
  if (!row || !g_DownloadManager) return;
  DownloadItem* tagged = reinterpret_cast<DownloadItem*>(row->GetTag());

  // The values are copied under the lock and used after its release, so opening a file or folder
  // does not hold up other users of the manager.
  uint32_t id = 0;
  CStringW path;
  int state = 0;
  int command = 0;
  {
    auto guard = LockDownloads();
    // Only an item the manager still holds.
    bool known = false;
    // The tag is only compared here, not followed, because the item behind it may be gone; its
    // fields are read after a match.
    for (auto& entry : g_DownloadManager->items) known = known || entry.second.get() == tagged;
    if (!known) return;
    id = tagged->id;
    path = tagged->fullPath;
    state = tagged->state;
    command = tagged->command;
  }

  if (name == u"down_folder" || name == u"down_open") {
    CStringW target = name == u"down_open" ? path : FolderOf(path);
    if (target.IsEmpty()) return;
    DWORD attributes = GetFileAttributesW(target);
    bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    // The desktop's handler opens it; only a file for "open", a folder for the folder.
    if (attributes == INVALID_FILE_ATTRIBUTES || isFolder != (name == u"down_folder")) return;
    ::ShellExecuteW(nullptr, u"open", target, nullptr, nullptr, SW_SHOWNORMAL);
  } else if (name == u"down_pause") {
    g_DownloadManager->SetCommand(id, kResumeCommand);
  } else if (name == u"down_resume") {
    g_DownloadManager->SetCommand(id, kPauseCommand);
  } else if (name == u"down_delete") {
    if (command == kCancelCommand) return;  // the cancel is still on its way
    if (state == kDownloading || state == kPaused) {
      {
        auto guard = LockDownloads();
        // The state is set before the cancel command goes out. RefreshDownloadRow keeps the row of
        // a removed item while its command is still kCancelCommand, and drops it on a refresh
        // after that.
        tagged->state = kRemoved;
      }
      g_DownloadManager->SetCommand(id, kCancelCommand);
    } else {
      {
        auto guard = LockDownloads();
        tagged->state = kRemoved;
      }
      // There is no transfer to cancel here, so this refresh takes out row and item directly: no
      // pending cancel holds them back.
      RefreshItem(id);
    }
  }
}

// ---- the main window's calls -------------------------------------------------

CDownloadDialog* OpenDownloadDialog(CDownloadDialog*& member, bool foreground) {
  // An open window is reused; only a missing object or a dead window leads to a new dialog.
  if (!member || !::IsWindow(member->GetHWND())) {
    auto* dialog = new CDownloadDialog();
    if (!dialog->Create(nullptr, u"DownloadDialog",
                        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                            WS_MAXIMIZEBOX,
                        0, 0, 0, 0, 0)) {
      // The skin is missing: no dialog; the previous object, if any, stays.
      delete dialog;
      return nullptr;
    }
    delete member;  // its window is gone; the new dialog replaces it
    member = dialog;
    dialog->CenterWindow();
  }
  ::ShowWindow(member->GetHWND(), SW_SHOW);
  if (foreground) ::SetForegroundWindow(member->GetHWND());
  return member;
}

void RefreshDownloadDialog(CDownloadDialog* member, uint32_t id) {
  if (!member || !::IsWindow(member->GetHWND()) || !g_DownloadManager) return;
  {
    auto guard = LockDownloads();
    if (!g_DownloadManager->Find(id)) return;
  }
  member->RefreshItem(id);
  bool bring = false;
  {
    auto guard = LockDownloads();
    // Looked up again because the refresh above may have removed the item.
    DownloadItem* item = g_DownloadManager->Find(id);
    if (item && item->bringToFront) {
      // Cleared when used, so one request raises the window once and later progress updates do not
      // take the focus again.
      item->bringToFront = false;
      bring = true;
    }
  }
  // Called after the lock is released, as activating a window can run message handlers.
  if (bring) ::SetForegroundWindow(member->GetHWND());
}

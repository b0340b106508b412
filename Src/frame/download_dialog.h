// The download dialog ("downloaddialog.xml"): a non-modal window listing the
// downloads of the download manager, one row per download
// ("download_list_element.xml") with pause, resume, open, folder and delete.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

#include "UIlib.h"
#include "WindowImplBase.h"
#include "WndShadow.h"

class DownloadItem;

class CDownloadListUI : public DuiLib::CListUI, public DuiLib::IDialogBuilderCallback {
 public:
  explicit CDownloadListUI(DuiLib::CPaintManagerUI* manager);
  ~CDownloadListUI() override;

  void FillFromManager();
  void UpdateItem(DownloadItem* item);
  DuiLib::CControlUI* AddItemRow(DownloadItem* item, LPCTSTR skinFile);
  void RemoveItemRow(DownloadItem* item);
  // The row of an item, or null.
  DuiLib::CControlUI* RowOf(DownloadItem* item) const;

  // Rows are never marked.
  bool SelectItem(int iIndex, bool bTakeFocus = false) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass, DuiLib::CPaintManagerUI* pManager) override;

 private:
  DuiLib::CPaintManagerUI* m_manager;
  DuiLib::CDialogBuilder m_rowBuilder;
  bool m_rowSkinParsed = false;
  std::map<DownloadItem*, DuiLib::CControlUI*> m_rows;
};

// Refreshes the controls of one row from its item (manager lock held).
void RefreshDownloadRow(DownloadItem* item, DuiLib::CControlUI* row, CDownloadListUI* list);

class CDownloadDialog : public DuiLib::WindowImplBase {
 public:
  CDownloadDialog() { ++s_live; }
  ~CDownloadDialog() override { --s_live; }
  // Dialog objects alive in the process (for tests).
  static int LiveCount() { return s_live; }

  LPCTSTR GetWindowClassName() const override;
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override;
  DuiLib::CDuiString GetSkinFolder() override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass, DuiLib::CPaintManagerUI* pManager) override;

  void RefreshItem(uint32_t id);
  CDownloadListUI* GetList() const { return m_list; }
  DuiLib::CPaintManagerUI& GetPaintManager() { return m_PaintManager; }
  const CWndShadow& GetShadow() const { return m_shadow; }

 private:
  void OnRowButton(const DuiLib::CDuiString& name, DuiLib::CControlUI* sender);

  CDownloadListUI* m_list = nullptr;
  CWndShadow m_shadow;
  static inline int s_live = 0;
};

// The main window's opening of the dialog (toolbar, menu: foreground true;
// a new download: false). member is the main window's dialog member.
// Returns the dialog, or null when its skin cannot be loaded.
CDownloadDialog* OpenDownloadDialog(CDownloadDialog*& member, bool foreground);
// WM_DOWNLOAD_UPDATED: refreshes the download's row in an open dialog.
void RefreshDownloadDialog(CDownloadDialog* member, uint32_t id);

// The page downloads the download dialog lists: one item per download that
// reported progress, with its figures, its state and the command the dialog
// leaves for the engine side.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "include/cef_browser.h"
#include "include/cef_download_handler.h"
#include "include/cef_download_item.h"

enum DownloadState { kDownloading = 1, kPaused = 2, kComplete = 3, kRemoved = 4 };
enum DownloadCommand { kNoCommand = 0, kPauseCommand = 1, kResumeCommand = 2, kCancelCommand = 3 };

class DownloadItem {
 public:
  explicit DownloadItem(uint32_t downloadId);

  // fullPath := path; fileName := what follows its last "\".
  void SetFullPath(const CStringW& path);
  // The progress text of the download's row.
  CStringW GetDownloadDescription() const;

  uint32_t id;
  int percent = 0;
  CStringW fileName;
  CStringW fullPath;
  float receivedMB = 0;
  float totalMB = 0;
  float speedKB = 0;
  int state = kComplete;
  int command = kNoCommand;
  bool bringToFront = true;

  // The engine's latest handle on the transfer and the window its reports go
  // to, so that a command acts at once, without waiting for another report.
  CefRefPtr<CefDownloadItemCallback> callback;
  HWND reportWindow = nullptr;
};

class DownloadManager {
 public:
  DownloadManager();

  // Under lock only.
  DownloadItem* Find(uint32_t id);

  // Leaves a command for the download and applies it at once on the
  // engine's thread; a paused download gets no further report to wait for.
  void SetCommand(uint32_t id, int command);
  // Applies a pending command now (runs on the engine's thread).
  void ApplyCommand(uint32_t id);

  std::unordered_map<uint32_t, std::unique_ptr<DownloadItem>> items;
  const CStringW folder;
  // The dialog takes it again while it refreshes a row it is changing.
  std::recursive_mutex lock;
};

// Created by the process entry before the main window; lives until the end.
extern DownloadManager* g_DownloadManager;

// Creates the manager (once) and hands both engine clients its callbacks.
DownloadManager* CreateDownloadManager();

// The name a server suggests, reduced to one plain file name: its last path
// element, without control characters or characters no file name may hold,
// never "." or ".."; "download" when nothing is left.
CStringW SafeDownloadFileName(const CStringW& suggested);

// The engine callbacks; the window receives WM_DOWNLOAD_CREATED/UPDATED.
void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item, const CefString& suggested_name,
                      CefRefPtr<CefBeforeDownloadCallback> callback);
void OnDownloadUpdated(HWND target, CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> item,
                       CefRefPtr<CefDownloadItemCallback> callback);

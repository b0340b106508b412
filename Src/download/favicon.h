// Site icons for tabs: a favicon address reported by a page is downloaded on
// a worker thread into the cache folder (or taken from the domain-icon
// store), and the main window gets WM_FAVICON_READY with the file.
#pragma once

#include <windows.h>

#include <list>
#include <mutex>
#include <string>

#include "UIlib.h"

// "scheme://host" of an address with a path, the host of one without, the
// text before the first "/" of an address without "://".
CStringW GetUrlHost(const CStringW& address);
// The site key the domain-icon store files icons under.
CStringW GetDomainKey(const CStringW& address);
// The cache file name of an icon address: "https", "http", ":", "//" and "/"
// removed, then anything but letters, digits, ".", "_" and "-" replaced by
// "_"; empty when nothing usable is left (no download then).
CStringW FaviconCacheName(const CStringW& url);
// The cache folder, with a trailing "\"; a download makes it when it is missing
// (the application-data folder above it is not made).
CStringW FaviconCacheFolder();

class CDownloader {
 public:
  virtual ~CDownloader() = default;
  virtual bool Download(const std::string& url) = 0;
};

class CDownloader2 : public CDownloader {
 public:
  // True when the cache file is there: a non-empty regular file that was
  // already cached, or one that was just downloaded whole over http(s).
  bool Download(const std::string& url) override;
  CStringW localPath;
};

class MyDownloadFileCompletionCallback {
 public:
  virtual ~MyDownloadFileCompletionCallback() = default;
  virtual void OnComplete(const CStringW& localFilePath) = 0;
};

class MyDownloadFaviconCompletionCallback : public MyDownloadFileCompletionCallback {
 public:
  MyDownloadFaviconCompletionCallback(int id, const CStringW& domainKey) : domain(domainKey), browserId(id) {}
  // Worker thread: records the icon and hands this object to the main window.
  void OnComplete(const CStringW& localFilePath) override;

  CStringW domain;
  CStringW iconPath;
  int browserId;
};

struct FaviconTask {
  FaviconTask(const std::string& address, MyDownloadFaviconCompletionCallback* done)
      : url(address), completion(done) {}
  ~FaviconTask() { delete downloader; }
  // Starts the worker; the task belongs to it from then on.
  void Start();

  std::string url;
  CDownloader2* downloader = nullptr;
  MyDownloadFaviconCompletionCallback* completion;
};

// Valid until the process ends (workers may outlive main).
extern std::list<FaviconTask*>& FaviconTasks;
extern std::mutex& FaviconLock;

DWORD WINAPI FaviconThreadProc(LPVOID task);

// The main window's WM_BROWSER_FAVICON: buffer is the C-heap address text,
// freed here; pageUrl the address of the tab that shows the browser, or
// null when no tab does.
void FetchTabFavicon(char* buffer, int browserId, const CStringW* pageUrl);
// The main window's WM_FAVICON_READY: shows the icon on the tab's item (null
// when no tab matched) and on "logo1", and deletes the record.
void ShowTabFavicon(MyDownloadFaviconCompletionCallback* ready, DuiLib::CControlUI* tabItem,
                    DuiLib::CPaintManagerUI& manager);

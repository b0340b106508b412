/*
 * Finds the icon for a page's tab, from the domain store when it knows one, otherwise by a
 * download into the cache folder on a worker thread. FetchTabFavicon starts the work and
 * FaviconThreadProc carries it through; both ways post a completion object to the main window, and
 * ShowTabFavicon takes that object and puts the picture in place. The object changes hands on the
 * way: a failed download or post deletes it, otherwise ShowTabFavicon does. FaviconLock guards the
 * list of tasks.
 */
#include "download/favicon.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "Cef3/browser/browser_event_handler.h"
#include "Cef3/browser/browser_messages.h"
#include "store/domain_icons.h"
#include "util/win_util.h"

// Never destroyed: a worker may still run while the process ends.
std::list<FaviconTask*>& FaviconTasks = *new std::list<FaviconTask*>;
std::mutex& FaviconLock = *new std::mutex;

namespace {
const char16_t* const kSuffixes[] = {u".com.cn", u".com", u".net", u".org", u".gov",
                                     u".edu",    u".int", u".mil", u".biz", u".info"};

// A server that never ends the transfer must not keep a worker for ever.
constexpr int kMaxStopWaits = 300;

bool IsNonEmptyRegularFile(const CStringW& path) {
  struct stat st;
  return stat(win32::ToPosixPath(path.str()).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool IsWebAddress(const std::string& url) {
  return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

// The object lives on the stack of the downloading thread, so Release only counts and does not
// delete. The events belong to Download, which closes them after the transfer.
class CBSCallbackImpl : public IBindStatusCallback {
 public:
  CBSCallbackImpl(HANDLE finish, HANDLE stop) : finishEvent(finish), stopEvent(stop) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *object = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count; }
  ULONG STDMETHODCALLTYPE Release() override { return --count; }
  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG, ULONG, ULONG, LPCWSTR) override {
    // E_ABORT cancels the transfer, so a closing program is not held up by a slow server.
    if (finishEvent && AppClosing.load()) {
      if (stopEvent) SetEvent(stopEvent);
      return E_ABORT;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override {
    if (stopEvent) SetEvent(stopEvent);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  ULONG count = 1;
  HANDLE finishEvent;
  HANDLE stopEvent;
};
}  // namespace

CStringW GetUrlHost(const CStringW& address) {
  CStringW s = address;
  int cut = 0;
  int i = address.Find(u"://");
  if (i >= 1) {
    s = address.Mid(i + 3);
    cut = i + 3;
  }
  int j = s.Find(u'/');
  if (j >= 1) return address.Left(cut + j);
  return s;
}

CStringW GetDomainKey(const CStringW& address) {
  CStringW host = GetUrlHost(address);
  for (const char16_t* suffix : kSuffixes) {
    if (host.Replace(suffix, u"") > 0) {
      int dot = host.ReverseFind(u'.');
      if (dot >= 1) return host.Mid(dot + 1) + suffix;
      return CStringW();
    }
  }
  return host;
}

CStringW FaviconCacheName(const CStringW& url) {
  CStringW name = url;
  for (const char16_t* part : {u"https", u"http", u":", u"//", u"/"}) name.Replace(part, u"");
  CStringW safe;
  for (int i = 0; i < name.GetLength() && safe.GetLength() < 200; ++i) {
    char16_t c = name[i];
    bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                 c == u'_' || c == u'-';
    safe += plain ? c : u'_';
  }
  // These two name folders; the empty result makes Download give up.
  if (safe == u"." || safe == u"..") safe.Empty();
  return safe;
}

CStringW FaviconCacheFolder() { return GetAppDataFolder() + u"\\ZURudovuvUra\\"; }

bool CDownloader2::Download(const std::string& url) {
  HANDLE finishEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  CBSCallbackImpl callback(finishEvent, stopEvent);

  CStringW wideUrl(url);
  CStringW name = FaviconCacheName(wideUrl);
  bool ok = false;
  if (!name.IsEmpty()) {
    CStringW path = FaviconCacheFolder() + name;
    localPath = path;
    if (IsNonEmptyRegularFile(path)) {
      ok = true;
    } else if (IsWebAddress(url)) {
      // On a first run the stores have not saved yet, so the folder may not
      // exist: make it (only it, inside the application-data folder).
      if (!GetAppDataFolder().IsEmpty()) CreateDirectoryW(FaviconCacheFolder(), nullptr);
      HRESULT hr = URLDownloadToFileW(nullptr, wideUrl, path, 0, &callback);
      ok = SUCCEEDED(hr) && IsNonEmptyRegularFile(path);
      if (!ok) DeleteFileW(path);  // an empty body is no icon
      if (SUCCEEDED(hr) && finishEvent && stopEvent) {
        DWORD finished = WaitForSingleObject(finishEvent, 100);
        // A round waits about 300 ms at most, so 300 rounds hold the worker for some 90 seconds at
        // the longest; the stop signal ends the loop sooner.
        for (int waits = 0; finished != WAIT_OBJECT_0 && waits < kMaxStopWaits; ++waits) {
          if (WaitForSingleObject(stopEvent, 100) == WAIT_OBJECT_0) break;
          Sleep(100);
          finished = WaitForSingleObject(finishEvent, 100);
        }
      }
    }
  }
  if (finishEvent) CloseHandle(finishEvent);
  if (stopEvent) CloseHandle(stopEvent);
  return ok;
}

void MyDownloadFaviconCompletionCallback::OnComplete(const CStringW& localFilePath) {
  iconPath = localFilePath;
  AddDomainIcon(domain, iconPath);
  // Once posted, the object belongs to the window side and may already be gone, so neither this
  // method nor its caller may touch it afterwards.
  if (!::PostMessageW(MainWindowHandle, WM_FAVICON_READY, reinterpret_cast<WPARAM>(this), 0)) delete this;
}

void FaviconTask::Start() {
  downloader = new CDownloader2();
  HANDLE thread = CreateThread(nullptr, 0, &FaviconThreadProc, this, 0, nullptr);
  if (thread) CloseHandle(thread);
}

DWORD WINAPI FaviconThreadProc(LPVOID param) {
  FaviconTask* task = static_cast<FaviconTask*>(param);
  bool ok = task->downloader->Download(task->url);
  if (ok) task->completion->OnComplete(task->downloader->localPath);
  {
    std::lock_guard<std::mutex> guard(FaviconLock);
    // The task leaves the list before it is deleted, so no dead pointer stays behind for others
    // who take the lock.
    for (auto it = FaviconTasks.begin(); it != FaviconTasks.end(); ++it) {
      if (*it == task) {
        FaviconTasks.erase(it);
        break;
      }
    }
  }
  if (!ok) delete task->completion;
  delete task;
  return 0;
}

void FetchTabFavicon(char* buffer, int browserId, const CStringW* pageUrl) {
  // The buffer is owned here and released with free, so it must come from malloc; at most 256
  // characters are read, with or without a terminator.
  std::string url = buffer ? std::string(buffer, strnlen(buffer, 256)) : std::string();
  free(buffer);
  CStringW domain;
  CStringW icon;
  if (pageUrl) {
    domain = GetDomainKey(*pageUrl);
    icon = FindDomainIcon(domain);
  }
  if (!icon.IsEmpty()) {
    auto* ready = new MyDownloadFaviconCompletionCallback(browserId, domain);
    ready->iconPath = icon;
    if (!::PostMessageW(MainWindowHandle, WM_FAVICON_READY, reinterpret_cast<WPARAM>(ready), 0)) delete ready;
    return;
  }
  auto* task = new FaviconTask(url, new MyDownloadFaviconCompletionCallback(browserId, domain));
  {
    // Listed before the thread starts: a quick worker would otherwise look for itself in vain and
    // be added after its deletion.
    std::lock_guard<std::mutex> guard(FaviconLock);
    FaviconTasks.push_back(task);
  }
  task->Start();
}

void ShowTabFavicon(MyDownloadFaviconCompletionCallback* ready, DuiLib::CControlUI* tabItem,
                    DuiLib::CPaintManagerUI& manager) {
  if (!ready) return;
  DWORD attributes = ready->iconPath.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(ready->iconPath);
  bool usable = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // An unusable icon leaves the controls as they are; without a tab item only the logo changes.
  if (usable && tabItem) {
    if (auto* png = static_cast<DuiLib::CButtonUI*>(manager.FindSubControlByName(tabItem, u"tabitemiconpng"))) {
      png->SetNormalImage(ready->iconPath);
      png->SetVisible(true);
    }
    if (auto* gif = manager.FindSubControlByName(tabItem, u"tabitemicongif")) gif->SetVisible(false);
  }
  if (usable) {
    if (auto* logo = static_cast<DuiLib::CButtonUI*>(manager.FindControl(u"logo1"))) {
      logo->SetNormalImage(ready->iconPath);
      logo->SetVisible(true);
    }
  }
  delete ready;
}

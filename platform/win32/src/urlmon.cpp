// URLDownloadToFileW over libcurl, reporting through IBindStatusCallback.
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "win32/com.h"
#include "win32/file.h"
#include "win32/strings.h"

namespace {

// The binding handed to OnStartBinding: Abort stops the transfer.
class Binding : public IBinding {
 public:
  // A successful query takes a reference through AddRef, which the caller has to give back with
  // Release.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBinding)) {
      *object = static_cast<IBinding*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the download's stack; the count only keeps the protocol.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
  // Only raises a flag. Progress, OnData and OnXfer test it, so the transfer ends at the next of
  // their calls and not inside Abort.
  HRESULT STDMETHODCALLTYPE Abort() override {
    aborted_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPriority(LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override {
    if (priority) *priority = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) override { return E_NOTIMPL; }
  bool aborted() const { return aborted_; }
  void abort() { aborted_ = true; }

 private:
  std::atomic<ULONG> refs_{1};
  std::atomic<bool> aborted_{false};
};

struct Transfer {
  IBindStatusCallback* callback = nullptr;
  Binding binding;
  std::u16string url;
  FILE* out = nullptr;
  bool writeFailed = false;
  bool begun = false;
  curl_off_t received = 0;
};

// OnProgress takes 32-bit counts, so a 5 GiB size (5368709120) is reported as 4294967295, and a
// negative one as 0.
ULONG Clamp(curl_off_t v) { return v < 0 ? 0 : v > 0xFFFFFFFF ? 0xFFFFFFFFu : ULONG(v); }

// Returns false when the transfer has to stop. Of the callback's results just E_ABORT counts;
// other failure codes let the download go on.
bool Progress(Transfer* t, ULONG status, curl_off_t now, curl_off_t total) {
  if (!t->callback) return !t->binding.aborted();
  HRESULT hr = t->callback->OnProgress(Clamp(now), Clamp(total), status, t->url.c_str());
  if (hr == E_ABORT) t->binding.abort();
  return !t->binding.aborted();
}

// libcurl takes a return value other than the byte count as a failure and ends with
// CURLE_WRITE_ERROR, so returning 0 is how this function stops the transfer.
size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t bytes = size * count;
  if (t->binding.aborted()) return 0;
  if (!t->begun) {
    t->begun = true;
    if (!Progress(t, BINDSTATUS_BEGINDOWNLOADDATA, 0, 0)) return 0;
  }
  if (fwrite(data, 1, bytes, t->out) != bytes) {
    // An abort and a failed write both reach the caller as CURLE_WRITE_ERROR; this flag tells them
    // apart.
    t->writeFailed = true;
    return 0;
  }
  t->received += curl_off_t(bytes);
  return bytes;
}

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. Waiting for begun keeps
// DOWNLOADINGDATA from being reported before BEGINDOWNLOADDATA.
int OnXfer(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->binding.aborted()) return 1;
  if (dlnow > 0 && t->begun) return Progress(t, BINDSTATUS_DOWNLOADINGDATA, dlnow, dltotal) ? 0 : 1;
  return 0;
}

HRESULT ResultOf(CURLcode code, long status) {
  switch (code) {
    case CURLE_OK: return status >= 400 ? INET_E_DOWNLOAD_FAILURE : S_OK;
    case CURLE_UNSUPPORTED_PROTOCOL: return INET_E_UNKNOWN_PROTOCOL;
    case CURLE_URL_MALFORMAT: return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_COULDNT_CONNECT: return INET_E_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return INET_E_CONNECTION_TIMEOUT;
    case CURLE_TOO_MANY_REDIRECTS: return INET_E_REDIRECT_FAILED;
    case CURLE_HTTP_RETURNED_ERROR: return INET_E_DOWNLOAD_FAILURE;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR: return E_ABORT;
    default: return INET_E_DOWNLOAD_FAILURE;
  }
}

bool IsHttpUrl(const std::string& url) {
  auto starts = [&](const char* prefix) { return strncasecmp(url.c_str(), prefix, strlen(prefix)) == 0; };
  return starts("http://") || starts("https://");
}

// Gives back the reference URLDownloadToFileW took, so it has to be the last use of the callback.
// Each return after that AddRef goes through here once.
HRESULT Finish(Transfer& t, HRESULT hr) {
  if (t.callback) {
    t.callback->OnStopBinding(hr, nullptr);
    t.callback->Release();
  }
  return hr;
}

}  // namespace

HRESULT URLDownloadToFileW(LPUNKNOWN, LPCWSTR url, LPCWSTR file, DWORD, LPBINDSTATUSCALLBACK callback) {
  if (!url || !file || !*file) return E_INVALIDARG;
  static std::once_flag curl_once;
  std::call_once(curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Transfer t;
  t.url = url;
  t.callback = callback;
  if (callback) {
    callback->AddRef();
    HRESULT hr = callback->OnStartBinding(0, &t.binding);
    if (FAILED(hr)) return Finish(t, hr == E_ABORT ? E_ABORT : hr);
    LONG priority;
    callback->GetPriority(&priority);
    DWORD flags = 0;
    BINDINFO info = {};
    info.cbSize = sizeof info;
    callback->GetBindInfo(&flags, &info);
  }
  std::string u = win32::Utf16ToUtf8(url, wcslen(url));
  if (!IsHttpUrl(u)) return Finish(t, INET_E_UNKNOWN_PROTOCOL);
  // The callback may have called Abort during the notifications above; stopping here leaves no
  // file behind.
  if (t.binding.aborted()) return Finish(t, E_ABORT);

  std::string target = win32::ToPosixPath(file);
  // Data goes to a side file that is renamed at the end, so a failed download leaves an existing
  // target as it was.
  std::string part = target + ".part";
  t.out = fopen(part.c_str(), "wbe");
  if (!t.out) return Finish(t, HRESULT_FROM_WIN32(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED));

  CURL* curl = curl_easy_init();
  if (!curl) {
    fclose(t.out);
    unlink(part.c_str());
    return Finish(t, E_OUTOFMEMORY);
  }
  curl_easy_setopt(curl, CURLOPT_URL, u.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // IsHttpUrl checked just the first address; this holds redirects to the same two schemes.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // With this set, a 404 ends as CURLE_HTTP_RETURNED_ERROR and its error page is not saved as the
  // file.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // There is no limit on the total time. A transfer slower than 1 byte per second for 60 seconds
  // times out, which ResultOf turns into INET_E_CONNECTION_TIMEOUT.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/5.0 (X11; Linux x86_64)");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnXfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // libcurl leaves progress reporting off by default; without this line OnXfer would not be
  // called.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  CURLcode code = CURLE_OK;
  if (Progress(&t, BINDSTATUS_CONNECTING, 0, 0)) code = curl_easy_perform(curl);
  else code = CURLE_ABORTED_BY_CALLBACK;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  // Buffered bytes may reach the disk only now, so a failing close counts as a failed write below.
  bool closed = fclose(t.out) == 0;
  // The abort flag goes first, so a cancelled download gives E_ABORT whatever libcurl returned.
  HRESULT hr = t.binding.aborted() ? E_ABORT : ResultOf(code, status);
  if (hr == E_ABORT && code == CURLE_WRITE_ERROR && t.writeFailed) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  if (SUCCEEDED(hr) && !closed) hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  if (SUCCEEDED(hr) && rename(part.c_str(), target.c_str()) != 0) hr = HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
  if (FAILED(hr)) {
    unlink(part.c_str());
  } else if (t.callback) {
    // An empty body never reaches OnData, so the begin notice is sent here to keep begin before
    // end.
    if (!t.begun) Progress(&t, BINDSTATUS_BEGINDOWNLOADDATA, 0, 0);
    Progress(&t, BINDSTATUS_ENDDOWNLOADDATA, Clamp(t.received), Clamp(t.received));
  }
  return Finish(t, hr);
}

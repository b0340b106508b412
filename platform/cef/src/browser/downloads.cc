// Downloads. WebKit's transfer cannot pause, so the layer takes each
// download over: WebKit's own is stopped and the file is fetched again with
// the page's cookies by a transfer of the layer (libsoup). Pause stops
// reading (the server waits on a full socket); Resume reads on, or asks for
// the rest with a Range request when the connection was lost meanwhile
// (the whole file again when the server cannot give a part).
#include "browser_impl.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <set>

#include "common/threads.h"
#include "include/base/cef_logging.h"
#include "win32/gtk_bridge.h"

namespace cef_internal {

namespace {

SoupSession* g_session = nullptr;
std::set<class Download*> g_active;
uint32 g_next_id = 1;

constexpr gsize kChunk = 64 * 1024;
constexpr gint64 kReportIntervalUs = 100 * 1000;

std::string DefaultDownloadFolder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

std::string SafeFileName(std::string name) {
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name)
    if (c == '\0' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
  if (name.empty() || name == "." || name == "..") name = "download";
  return name;
}

class Download : public CefDownloadItem, public CefDownloadItemCallback, public CefBeforeDownloadCallback {
 public:
  Download(CefRefPtr<BrowserImpl> browser, const std::string& url, const std::string& user_agent,
           const std::string& referer)
      : browser_(browser), url_(url), original_url_(url), user_agent_(user_agent), referer_(referer) {
    id_ = g_next_id++;
    start_time_.Now();
  }

  // CefDownloadItem: live figures.
  bool IsValid() override { return true; }
  bool IsInProgress() override { return state_ == State::kStarting || state_ == State::kRunning; }
  bool IsComplete() override { return state_ == State::kComplete; }
  bool IsCanceled() override { return state_ == State::kCanceled; }
  int64 GetCurrentSpeed() override {
    if (paused_ || !IsInProgress()) return 0;
    TrimSamples(g_get_monotonic_time());
    if (samples_.size() < 2) return 0;
    gint64 dt = samples_.back().first - samples_.front().first;
    int64 db = samples_.back().second - samples_.front().second;
    return dt > 0 ? db * 1000000 / dt : 0;
  }
  int GetPercentComplete() override {
    if (state_ == State::kComplete) return 100;
    if (total_ <= 0) return -1;
    return int(received_ * 100 / total_);
  }
  int64 GetTotalBytes() override { return total_; }
  int64 GetReceivedBytes() override { return received_; }
  CefTime GetStartTime() override { return start_time_; }
  CefTime GetEndTime() override { return end_time_; }
  CefString GetFullPath() override { return path_.empty() ? CefString() : CefString(ToBrowserPath(path_)); }
  uint32 GetId() override { return id_; }
  CefString GetURL() override { return CefString(url_); }
  CefString GetOriginalUrl() override { return CefString(original_url_); }
  CefString GetSuggestedFileName() override { return CefString(suggested_); }
  CefString GetContentDisposition() override { return CefString(disposition_); }
  CefString GetMimeType() override { return CefString(mime_); }

  // CefDownloadItemCallback: each takes effect at once.
  void Cancel() override { OnMain([](Download* d) { d->DoCancel(); }); }
  void Pause() override { OnMain([](Download* d) { d->DoPause(); }); }
  void Resume() override { OnMain([](Download* d) { d->DoResume(); }); }

  // CefBeforeDownloadCallback
  void Continue(const CefString& download_path, bool show_dialog) override {
    std::u16string path = download_path.str();
    OnMain([path, show_dialog](Download* d) { d->DoContinue(path, show_dialog); });
  }

  void Start() {
    g_active.insert(this);
    AddRef();  // held while active
    cancellable_ = g_cancellable_new();
    WebKitCookieManager* cookies =
        EngineRunning() ? webkit_website_data_manager_get_cookie_manager(Engine().data_manager) : nullptr;
    if (!cookies) {
      Send(std::string());
      return;
    }
    AddRef();
    webkit_cookie_manager_get_cookies(
        cookies, url_.c_str(), cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          Download* d = static_cast<Download*>(data);
          GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          std::string header;
          if (list) {
            GSList* slist = nullptr;
            for (GList* l = list; l; l = l->next) slist = g_slist_append(slist, l->data);
            char* h = soup_cookies_to_cookie_header(slist);
            if (h) header = h;
            g_free(h);
            g_slist_free(slist);
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          }
          if (d->state_ == State::kStarting) d->Send(header);
          d->Release();
        },
        this);
  }

  void Abandon() {
    if (IsInProgress()) DoCancel();
  }

 private:
  enum class State { kStarting, kRunning, kComplete, kCanceled, kInterrupted };

  template <typename F>
  void OnMain(F f) {
    CefRefPtr<Download> self = this;
    if (IsMainThread())
      f(this);
    else
      PostToMain([self, f] { f(self.get()); });
  }

  void Send(const std::string& cookie_header, int64 from = 0) {
    SoupMessage* msg = soup_message_new("GET", url_.c_str());
    if (!msg) {
      Fail();
      return;
    }
    SoupMessageHeaders* h = soup_message_get_request_headers(msg);
    if (!cookie_header.empty()) soup_message_headers_replace(h, "Cookie", cookie_header.c_str());
    if (!user_agent_.empty()) soup_message_headers_replace(h, "User-Agent", user_agent_.c_str());
    if (!referer_.empty()) soup_message_headers_replace(h, "Referer", referer_.c_str());
    if (from > 0) soup_message_headers_set_range(h, from, -1);
    cookie_header_ = cookie_header;
    g_clear_object(&message_);
    message_ = msg;
    AddRef();
    soup_session_send_async(g_session, msg, G_PRIORITY_DEFAULT, cancellable_, OnSent, this);
  }

  static void OnSent(GObject* source, GAsyncResult* result, gpointer data) {
    Download* d = static_cast<Download*>(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (error) g_error_free(error);
    if (d->state_ == State::kCanceled || d->state_ == State::kComplete) {
      g_clear_object(&stream);
    } else if (!stream) {
      d->Fail();
    } else {
      d->OnResponse(stream);
    }
    d->Release();
  }

  void OnResponse(GInputStream* stream) {
    guint status = soup_message_get_status(message_);
    SoupMessageHeaders* h = soup_message_get_response_headers(message_);
    bool resuming = state_ == State::kRunning;
    if (resuming) {
      if (status == SOUP_STATUS_PARTIAL_CONTENT) {
        // The rest follows.
      } else if (SOUP_STATUS_IS_SUCCESSFUL(status)) {
        received_ = 0;  // the whole file again
        if (fd_ >= 0 && ftruncate(fd_, 0) == 0) lseek(fd_, 0, SEEK_SET);
        goffset length = soup_message_headers_get_content_length(h);
        total_ = length > 0 ? length : total_;
      } else {
        g_object_unref(stream);
        Fail();
        return;
      }
      stream_ = stream;
      if (!paused_) ReadMore();
      return;
    }
    if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
      g_object_unref(stream);
      Fail();
      return;
    }
    stream_ = stream;
    goffset length = soup_message_headers_get_content_length(h);
    total_ = length > 0 ? length : 0;
    const char* type = soup_message_headers_get_content_type(h, nullptr);
    mime_ = type ? type : "";
    char* disposition = nullptr;
    GHashTable* params = nullptr;
    std::string name;
    if (soup_message_headers_get_content_disposition(h, &disposition, &params)) {
      const char* cd = soup_message_headers_get_one(h, "Content-Disposition");
      disposition_ = cd ? cd : "";
      const char* filename = params ? static_cast<const char*>(g_hash_table_lookup(params, "filename")) : nullptr;
      if (filename) name = filename;
      g_free(disposition);
      if (params) g_hash_table_destroy(params);
    }
    if (name.empty()) {
      GUri* uri = g_uri_parse(url_.c_str(), G_URI_FLAGS_NONE, nullptr);
      if (uri) {
        char* base = g_path_get_basename(g_uri_get_path(uri));
        if (base && strcmp(base, "/") != 0 && strcmp(base, ".") != 0) {
          char* unescaped = g_uri_unescape_string(base, nullptr);
          name = unescaped ? unescaped : base;
          g_free(unescaped);
        }
        g_free(base);
        g_uri_unref(uri);
      }
    }
    suggested_ = SafeFileName(name);
    state_ = State::kRunning;
    // Nothing is read until the application says where the file goes.
    CefRefPtr<CefClient> client = browser_ ? browser_->GetClient() : nullptr;
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    if (!handler) {
      DoCancel();
      return;
    }
    browser_->EnsureAfterCreated();
    handler->OnBeforeDownload(browser_.get(), this, CefString(suggested_), this);
    if (path_.empty() && !continued_ && IsInProgress()) {
      // No answer yet: it may come later; keep waiting.
    }
  }

  void DoContinue(const std::u16string& download_path, bool show_dialog) {
    if (continued_ || !IsInProgress()) return;
    std::string path = download_path.empty() ? DefaultDownloadFolder() + "/" + suggested_
                                             : FromBrowserPath(download_path);
    if (!path.empty() && path.back() == '/') path += suggested_;
    if (show_dialog) {
      GtkWidget* dialog = gtk_file_chooser_dialog_new("Save File", nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                      GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
      gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
      char* folder = g_path_get_dirname(path.c_str());
      char* base = g_path_get_basename(path.c_str());
      g_mkdir_with_parents(folder, 0755);
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), base);
      g_free(folder);
      g_free(base);
      CefRefPtr<Download> self = this;
      gint response = Win32RunDialog(GTK_DIALOG(dialog));
      char* chosen = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
      gtk_widget_destroy(dialog);
      if (!chosen) {
        DoCancel();
        return;
      }
      path = chosen;
      g_free(chosen);
      if (!IsInProgress()) return;
    }
    char* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0755);
    g_free(folder);
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      LOG(ERROR) << "download: cannot write " << path;
      Fail();
      return;
    }
    path_ = path;
    continued_ = true;
    Report(true);
    if (!paused_) ReadMore();
  }

  void ReadMore() {
    if (reading_ || paused_ || !stream_ || state_ != State::kRunning || !continued_) return;
    reading_ = true;
    AddRef();
    g_input_stream_read_bytes_async(stream_, kChunk, G_PRIORITY_DEFAULT, cancellable_, OnRead, this);
  }

  static void OnRead(GObject* source, GAsyncResult* result, gpointer data) {
    Download* d = static_cast<Download*>(data);
    d->reading_ = false;
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (d->state_ != State::kRunning) {
      if (bytes) g_bytes_unref(bytes);
      if (error) g_error_free(error);
      d->Release();
      return;
    }
    if (!bytes) {
      g_error_free(error);
      // The connection went (a long pause, say): ask for the rest.
      g_clear_object(&d->stream_);
      d->Send(d->cookie_header_, d->received_);
      d->Release();
      return;
    }
    gsize size = 0;
    const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size == 0) {
      g_bytes_unref(bytes);
      d->Finish();
      d->Release();
      return;
    }
    gsize written = 0;
    while (written < size) {
      ssize_t n = write(d->fd_, p + written, size - written);
      if (n <= 0) break;
      written += gsize(n);
    }
    g_bytes_unref(bytes);
    if (written < size) {
      d->Fail();
      d->Release();
      return;
    }
    d->received_ += int64(size);
    gint64 now = g_get_monotonic_time();
    d->samples_.push_back({now, d->received_});
    d->TrimSamples(now);
    d->Report(false);
    d->ReadMore();
    d->Release();
  }

  void TrimSamples(gint64 now) {
    while (samples_.size() > 2 && now - samples_.front().first > 1000000) samples_.pop_front();
  }

  void Finish() {
    state_ = State::kComplete;
    if (total_ <= 0 || total_ < received_) total_ = received_;
    end_time_.Now();
    CloseAll();
    Report(true);
    Done();
  }

  void Fail() {
    if (!IsInProgress()) return;
    state_ = State::kInterrupted;
    end_time_.Now();
    CloseAll();
    Report(true);
    Done();
  }

  void DoCancel() {
    if (!IsInProgress()) return;
    state_ = State::kCanceled;
    end_time_.Now();
    g_cancellable_cancel(cancellable_);
    CloseAll();
    if (!path_.empty()) unlink(path_.c_str());
    Report(true);
    Done();
  }

  void DoPause() {
    if (!IsInProgress() || paused_) return;
    paused_ = true;
    Report(true);
  }

  void DoResume() {
    if (!IsInProgress() || !paused_) return;
    paused_ = false;
    samples_.clear();
    samples_.push_back({g_get_monotonic_time(), received_});
    Report(true);
    ReadMore();
  }

  void CloseAll() {
    if (stream_) {
      g_input_stream_close_async(stream_, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
      g_clear_object(&stream_);
    }
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

  void Report(bool now) {
    if (!continued_ && state_ != State::kCanceled && state_ != State::kInterrupted) return;
    gint64 t = g_get_monotonic_time();
    if (!now && t - last_report_ < kReportIntervalUs) return;
    last_report_ = t;
    CefRefPtr<CefClient> client = browser_ ? browser_->GetClient() : nullptr;
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    if (handler) handler->OnDownloadUpdated(browser_.get(), this, this);
  }

  void Done() {
    if (g_active.erase(this)) {
      g_clear_object(&message_);
      Release();
    }
  }

  ~Download() {
    // The last reference may go on any thread; GLib objects go on the main one.
    GInputStream* stream = stream_;
    GCancellable* cancellable = cancellable_;
    SoupMessage* message = message_;
    int fd = fd_;
    auto release = [stream, cancellable, message, fd] {
      if (stream) g_object_unref(stream);
      if (cancellable) g_object_unref(cancellable);
      if (message) g_object_unref(message);
      if (fd >= 0) close(fd);
    };
    if (IsMainThread())
      release();
    else
      PostToMain(release);
  }

  CefRefPtr<BrowserImpl> browser_;
  uint32 id_ = 0;
  std::string url_, original_url_, user_agent_, referer_, cookie_header_;
  std::string suggested_, disposition_, mime_, path_;
  State state_ = State::kStarting;
  bool paused_ = false;
  bool continued_ = false;
  bool reading_ = false;
  int64 received_ = 0;
  int64 total_ = 0;
  CefTime start_time_, end_time_;
  std::deque<std::pair<gint64, int64>> samples_;
  gint64 last_report_ = 0;
  GCancellable* cancellable_ = nullptr;
  SoupMessage* message_ = nullptr;
  GInputStream* stream_ = nullptr;
  int fd_ = -1;

  friend void OnDownloadStarted(WebKitWebContext*, WebKitDownload*, gpointer);
  IMPLEMENT_REFCOUNTING(Download);
};

}  // namespace

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  std::string url = request ? webkit_uri_request_get_uri(request) : "";
  WebKitWebView* view = webkit_download_get_web_view(download);
  CefRefPtr<BrowserImpl> browser = BrowserImpl::FromView(view);
  std::string referer, agent;
  if (request) {
    if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request)) {
      const char* r = soup_message_headers_get_one(h, "Referer");
      if (r) referer = r;
    }
  }
  if (view) agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
  // Taken over (see the top of this file).
  webkit_download_cancel(download);
  if (!browser || url.empty() || (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)) return;
  CefRefPtr<Download> d = new Download(browser, url, agent, referer);
  d->Start();
}

void InitDownloads(WebKitWebContext* context) {
  if (!g_session) g_session = soup_session_new_with_options("timeout", 60, nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

void ShutdownDownloads() {
  std::set<Download*> active = g_active;
  for (Download* d : active) d->Abandon();
  g_clear_object(&g_session);
}

}  // namespace cef_internal

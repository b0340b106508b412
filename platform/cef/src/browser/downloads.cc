// Downloads. WebKit's own transfer is the download: one request, the bytes
// of its reply (a POST reply, data: and blob: included). WebKit's transfer
// cannot pause, so Pause keeps the bytes written so far under a hard link,
// stops WebKit's transfer (which removes its files) and puts the kept bytes
// at the target; Resume asks for the rest with a Range request of the layer
// (libsoup), with the page's cookies, user agent and referrer, and starts
// over when the server sends the whole file. A download that cannot be asked
// for again (not a GET over http or https) keeps running when paused. The
// received figure is what the file on disk holds.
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

// Shared by the range requests of all downloads. InitDownloads creates it and ShutdownDownloads
// drops it after the active downloads have been cancelled.
SoupSession* g_session = nullptr;
// Holds raw pointers. An entry stays valid because Start takes a reference when it inserts and
// Done gives it back when it erases.
std::set<class Download*> g_active;
uint32 g_next_id = 1;

constexpr gsize kChunk = 64 * 1024;
// In microseconds, the unit of g_get_monotonic_time, so progress reports that are not forced come
// at most ten times a second.
constexpr gint64 kReportIntervalUs = 100 * 1000;

std::string DefaultDownloadFolder() {
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

// Keeps what follows the last slash or backslash, so a suggested name cannot lead into another
// folder, and replaces the listed characters with an underscore. "a/b:c.txt" becomes "b_c.txt";
// "dir/" leaves nothing and becomes "download", as do "." and "..".
std::string SafeFileName(std::string name) {
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  for (char& c : name)
    if (c == '\0' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') c = '_';
  if (name.empty() || name == "." || name == "..") name = "download";
  return name;
}

bool IsHttp(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Gives 0 for a closed descriptor or a failing fstat as well as for an empty file.
int64 FileSize(int fd) {
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 ? int64(st.st_size) : 0;
}

// One object serves as the item and as both callbacks, so the application can hold it long after
// the transfer is over. Start takes one reference for the active time and Done returns it; each
// asynchronous call adds another that its callback releases. state_ says how the download stands,
// transfer_ says who writes the file, and paused_ is separate from both. A pause moves transfer_
// from kWebKit through kReleasing to kHeld, and a resume from there to kOwn, where it stays
// through later pauses.
class Download : public CefDownloadItem, public CefDownloadItemCallback, public CefBeforeDownloadCallback {
 public:
  Download(CefRefPtr<BrowserImpl> browser, WebKitDownload* download) : browser_(browser) {
    id_ = g_next_id++;
    start_time_.Now();
    wk_ = WEBKIT_DOWNLOAD(g_object_ref(download));
    WebKitURIRequest* request = webkit_download_get_request(download);
    if (request) {
      url_ = webkit_uri_request_get_uri(request);
      const char* method = webkit_uri_request_get_http_method(request);
      // A request without a method counts as GET. Resumable depends on this, since a range request
      // can only repeat a GET.
      get_ = !method || g_ascii_strcasecmp(method, "GET") == 0;
      if (SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request)) {
        const char* r = soup_message_headers_get_one(h, "Referer");
        if (r) referer_ = r;
      }
    }
    original_url_ = url_;
    if (WebKitWebView* view = webkit_download_get_web_view(download))
      user_agent_ = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
  }

  // CefDownloadItem: live figures.
  bool IsValid() override { return true; }
  bool IsInProgress() override { return state_ == State::kStarting || state_ == State::kRunning; }
  bool IsComplete() override { return state_ == State::kComplete; }
  bool IsCanceled() override { return state_ == State::kCanceled; }
  // Bytes per second between the oldest and newest sample kept. 500000 bytes over 250000
  // microseconds give 500000 * 1000000 / 250000 = 2000000. Fewer than two samples, or two with the
  // same time, give 0.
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
    // Without a known size there is no percentage, and -1 says so. With 300 of 1200 bytes the
    // result is 300 * 100 / 1200 = 25.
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
    // Balanced by the Release in Done. The signal handlers below get a bare pointer, which this
    // reference keeps valid until DropWebKit disconnects them.
    AddRef();  // held while active
    cancellable_ = g_cancellable_new();
    g_signal_connect(wk_, "decide-destination", G_CALLBACK(OnDecideDestination), this);
    g_signal_connect(wk_, "created-destination", G_CALLBACK(OnCreatedDestination), this);
    g_signal_connect(wk_, "received-data", G_CALLBACK(OnReceivedData), this);
    g_signal_connect(wk_, "finished", G_CALLBACK(OnFinished), this);
    g_signal_connect(wk_, "failed", G_CALLBACK(OnFailed), this);
  }

  void Abandon() {
    if (IsInProgress()) DoCancel();
  }

 private:
  // kStarting lasts until WebKit asks for a destination. A paused download is still kRunning. The
  // other three are final: Finish, Fail and DoCancel set them, and callbacks that arrive later
  // check for them.
  enum class State { kStarting, kRunning, kComplete, kCanceled, kInterrupted };
  // Who writes the file: WebKit; nobody while WebKit lets go of a paused
  // download, or while it is held; the layer's own request.
  enum class Transfer { kWebKit, kReleasing, kHeld, kOwn };

  template <typename F>
  void OnMain(F f) {
    // The reference travels with the posted task, so the object outlives a caller on another
    // thread that lets go of it at once. On the main thread f runs before OnMain returns, which
    // means a command given inside a report takes effect inside that report.
    CefRefPtr<Download> self = this;
    if (IsMainThread())
      f(this);
    else
      PostToMain([self, f] { f(self.get()); });
  }

  // Both addresses must be http or https, because the range request goes to fetch_url_, which
  // TakeResponse fills. DoPause checks continued_ first, so by then it is set.
  bool Resumable() const { return get_ && IsHttp(url_) && IsHttp(fetch_url_); }

  // ---- WebKit's transfer ----------------------------------------------------

  static gboolean OnDecideDestination(WebKitDownload*, char* name, gpointer data) {
    Download* d = static_cast<Download*>(data);
    // A second signal, or one after a cancel, must not ask the application again.
    if (d->state_ != State::kStarting) return TRUE;
    d->TakeResponse(name ? name : "");
    d->state_ = State::kRunning;
    // Asked from the main loop, not inside WebKit's signal: the answer may run
    // a dialog. WebKit waits for the destination meanwhile.
    d->AddRef();
    g_idle_add(
        [](gpointer data) -> gboolean {
          Download* d = static_cast<Download*>(data);
          d->AskWhere();
          d->Release();
          return G_SOURCE_REMOVE;
        },
        d);
    return TRUE;
  }

  // Gathers what the application is shown and what a later range request needs. fetch_url_ starts
  // as the requested address and is replaced by the one that answered, if the response names it.
  void TakeResponse(const std::string& name) {
    WebKitURIResponse* response = webkit_download_get_response(wk_);
    fetch_url_ = url_;
    if (response) {
      if (const char* uri = webkit_uri_response_get_uri(response)) fetch_url_ = uri;
      total_ = int64(webkit_uri_response_get_content_length(response));
      if (const char* type = webkit_uri_response_get_mime_type(response)) mime_ = type;
      if (SoupMessageHeaders* h = webkit_uri_response_get_http_headers(response)) {
        if (const char* cd = soup_message_headers_get_one(h, "Content-Disposition")) disposition_ = cd;
        // Only a strong entity tag or a date proves the rest is of the same file.
        const char* etag = soup_message_headers_get_one(h, "ETag");
        const char* modified = soup_message_headers_get_one(h, "Last-Modified");
        // A weak tag falls through to the date: with ETag W/"x1" and a Last-Modified header,
        // validator_ becomes the date. With neither it stays empty and Send leaves out If-Range.
        if (etag && strncmp(etag, "W/", 2) != 0)
          validator_ = etag;
        else if (modified)
          validator_ = modified;
      }
    }
    suggested_ = SafeFileName(name);
  }

  void AskWhere() {
    // The download may have been cancelled between WebKit's signal and this idle call.
    if (state_ != State::kRunning || continued_) return;
    // Nothing is written until the application says where the file goes.
    CefRefPtr<CefClient> client = browser_ ? browser_->GetClient() : nullptr;
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    // With no handler nobody can choose a target, so the download is cancelled instead of leaving
    // WebKit waiting.
    if (!handler) {
      DoCancel();
      return;
    }
    browser_->EnsureAfterCreated();
    handler->OnBeforeDownload(browser_.get(), this, CefString(suggested_), this);
  }

  // Turns the application's answer into path_ and lets WebKit start writing. Only the first answer
  // counts. An empty path means the download folder with the suggested name.
  void DoContinue(const std::u16string& download_path, bool show_dialog) {
    if (continued_ || state_ != State::kRunning) return;
    std::string path = download_path.empty() ? DefaultDownloadFolder() + "/" + suggested_
                                             : FromBrowserPath(download_path);
    // A trailing slash names a folder: "/tmp/" with the suggestion "a.zip" becomes "/tmp/a.zip".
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
      // The dialog runs the main loop, where other events may end this download and drop its
      // active reference. This one keeps the members usable afterwards.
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
      // While the dialog was open the download may have been cancelled or continued by another
      // call, so the checks made on entry are repeated.
      if (!IsInProgress() || continued_) return;
    }
    char* folder = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(folder, 0755);
    g_free(folder);
    path_ = path;
    continued_ = true;
    // Must come before the destination is set, as WebKit otherwise fails a download whose target
    // already exists.
    webkit_download_set_allow_overwrite(wk_, TRUE);
    webkit_download_set_destination(wk_, path_.c_str());
    Report(true);
  }

  static void OnCreatedDestination(WebKitDownload*, char*, gpointer data) {
    Download* d = static_cast<Download*>(data);
    if (d->transfer_ != Transfer::kWebKit || !d->IsInProgress()) return;
    // WebKit writes beside the target and moves the file there at the end.
    std::string partial = d->path_ + ".wkdownload";
    // If no such file is there, WebKit is taken to write straight to the target.
    if (!g_file_test(partial.c_str(), G_FILE_TEST_IS_REGULAR)) partial = d->path_;
    d->partial_path_ = partial;
    // Opened only to ask for the size. A descriptor follows the file and not its name, so it stays
    // good when WebKit moves the file to the target.
    d->partial_fd_ = open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    d->Sample();
    if (d->paused_ && d->partial_fd_ >= 0) d->StopWebKit();  // paused before it began
    d->Report(true);
  }

  static void OnReceivedData(WebKitDownload*, guint64, gpointer data) {
    Download* d = static_cast<Download*>(data);
    if (d->transfer_ != Transfer::kWebKit || !d->IsInProgress() || !d->continued_) return;
    d->Sample();
    d->Report(false);
  }

  static void OnFinished(WebKitDownload*, gpointer data) {
    Download* d = static_cast<Download*>(data);
    // WebKit emits "finished" after "failed" too. webkit_failed_ keeps that second signal from
    // turning a failed or paused download into a complete one.
    if (!d->IsInProgress() || d->webkit_failed_) return;
    if (d->transfer_ == Transfer::kReleasing) {
      // It ended before the pause reached WebKit.
      unlink(d->keep_.c_str());
      d->keep_.clear();
      d->transfer_ = Transfer::kWebKit;
    }
    if (d->transfer_ != Transfer::kWebKit) return;
    struct stat st;
    // The last size comes from the target itself, since bytes may have been written after the
    // latest sample.
    if (stat(d->path_.c_str(), &st) == 0) d->received_ = int64(st.st_size);
    d->Finish();
  }

  static void OnFailed(WebKitDownload*, GError*, gpointer data) {
    // Holds a reference, because Released and Fail can both end in Done, which gives up the active
    // one.
    CefRefPtr<Download> d = static_cast<Download*>(data);
    // Set before anything else so that Fail does not cancel a transfer that has already stopped.
    d->webkit_failed_ = true;
    if (d->transfer_ == Transfer::kReleasing)
      d->Released();
    else if (d->transfer_ == Transfer::kWebKit)
      d->Fail();
  }

  // Bytes on disk; a sample for the speed.
  void Sample() {
    // The size is read from disk only while WebKit writes. For the layer's own transfer OnRead has
    // already added the bytes to received_.
    if (transfer_ == Transfer::kWebKit) received_ = FileSize(partial_fd_);
    gint64 now = g_get_monotonic_time();
    samples_.push_back({now, received_});
    TrimSamples(now);
  }

  // WebKit's transfer has stopped and removed its files; the kept bytes go to
  // the target.
  void Released() {
    // Disconnects the handlers first, so the "finished" that WebKit sends after this failure no
    // longer reaches the object.
    DropWebKit();
    transfer_ = Transfer::kHeld;
    struct stat kept, target;
    // Two names for one file need their own case: rename does nothing and reports success when
    // both are links to the same file, which would leave the kept name behind.
    if (stat(keep_.c_str(), &kept) == 0 && stat(path_.c_str(), &target) == 0 && kept.st_ino == target.st_ino &&
        kept.st_dev == target.st_dev)
      unlink(keep_.c_str());  // WebKit had finished and moved it there
    else if (rename(keep_.c_str(), path_.c_str()) != 0) {
      unlink(keep_.c_str());
      keep_.clear();
      Fail();
      return;
    }
    keep_.clear();
    fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) {
      Fail();
      return;
    }
    // What came between the pause and WebKit's stop is dropped: the figure
    // stays as the pause left it.
    if (FileSize(fd_) > kept_size_ && ftruncate(fd_, kept_size_) != 0) {
      Fail();
      return;
    }
    received_ = FileSize(fd_);
    Report(true);
    // Resume may have been called while WebKit was still letting go. DoResume sends nothing in
    // that state, so the request starts here.
    if (!paused_) SendRange();
  }

  void DropWebKit() {
    if (partial_fd_ >= 0) {
      close(partial_fd_);
      partial_fd_ = -1;
    }
    if (wk_) {
      g_signal_handlers_disconnect_by_data(wk_, this);
      g_clear_object(&wk_);
    }
  }

  // ---- the layer's own request for the rest -----------------------------

  void SendRange() {
    // Set before the cookies are fetched. A pause and resume during that wait then lead to
    // ReadMore, which does nothing without a stream, and not to a second request.
    transfer_ = Transfer::kOwn;
    WebKitCookieManager* cookies =
        EngineRunning() ? webkit_website_data_manager_get_cookie_manager(Engine().data_manager) : nullptr;
    if (!cookies) {
      Send(std::string());
      return;
    }
    // Released at the end of the cookie callback, which runs even when the lookup was cancelled.
    AddRef();
    webkit_cookie_manager_get_cookies(
        cookies, fetch_url_.c_str(), cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          Download* d = static_cast<Download*>(data);
          GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
          std::string header;
          if (list) {
            GSList* slist = nullptr;
            // The second list only borrows the cookies, because libsoup wants a GSList. Its nodes
            // are freed alone below, and the cookies go with the first list.
            for (GList* l = list; l; l = l->next) slist = g_slist_append(slist, l->data);
            char* h = soup_cookies_to_cookie_header(slist);
            if (h) header = h;
            g_free(h);
            g_slist_free(slist);
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          }
          // A cancel or failure during the lookup has closed fd_ and ended the download, so
          // nothing may be sent.
          if (d->state_ == State::kRunning) d->Send(header);
          d->Release();
        },
        this);
  }

  void Send(const std::string& cookie_header) {
    SoupMessage* msg = soup_message_new("GET", fetch_url_.c_str());
    if (!msg || fd_ < 0) {
      g_clear_object(&msg);
      Fail();
      return;
    }
    // The file decides where to continue, so this serves a first resume and a retry after a broken
    // connection alike. With 1000 bytes on disk the request asks for byte 1000 onwards; an empty
    // file is asked for without a Range header.
    range_from_ = FileSize(fd_);
    lseek(fd_, range_from_, SEEK_SET);
    received_ = range_from_;
    SoupMessageHeaders* h = soup_message_get_request_headers(msg);
    if (!cookie_header.empty()) soup_message_headers_replace(h, "Cookie", cookie_header.c_str());
    if (!user_agent_.empty()) soup_message_headers_replace(h, "User-Agent", user_agent_.c_str());
    if (!referer_.empty()) soup_message_headers_replace(h, "Referer", referer_.c_str());
    if (range_from_ > 0) {
      soup_message_headers_set_range(h, range_from_, -1);
      if (!validator_.empty()) soup_message_headers_replace(h, "If-Range", validator_.c_str());
    }
    g_clear_object(&message_);
    // Takes over the reference from soup_message_new. OnResponse reads the status and headers from
    // it.
    message_ = msg;
    AddRef();
    soup_session_send_async(g_session, msg, G_PRIORITY_DEFAULT, cancellable_, OnSent, this);
  }

  static void OnSent(GObject* source, GAsyncResult* result, gpointer data) {
    Download* d = static_cast<Download*>(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (error) g_error_free(error);
    // The download ended while the request was under way. A stream that still arrived is dropped,
    // and no state is touched.
    if (d->state_ != State::kRunning) {
      g_clear_object(&stream);
    } else if (!stream) {
      d->Fail();
    } else {
      d->OnResponse(stream);
    }
    d->Release();
  }

  // Owns the stream it is given: it either stores it in stream_ or unrefs it before returning.
  void OnResponse(GInputStream* stream) {
    guint status = soup_message_get_status(message_);
    SoupMessageHeaders* h = soup_message_get_response_headers(message_);
    goffset start = 0, end = 0, length = 0;
    // A partial reply is used only if it begins exactly where the file ends; any other start would
    // put bytes in the wrong place. For "bytes 1000-4999/5000" with range_from_ 1000, length is
    // 5000 and becomes the total.
    if (status == SOUP_STATUS_PARTIAL_CONTENT && range_from_ > 0 &&
        soup_message_headers_get_content_range(h, &start, &end, &length) && start == range_from_) {
      // The rest follows.
      if (length > 0) total_ = length;
    } else if (status == SOUP_STATUS_OK) {
      // The whole file again: a fresh transfer.
      if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) {
        g_object_unref(stream);
        Fail();
        return;
      }
      received_ = 0;
      goffset size = soup_message_headers_get_content_length(h);
      total_ = size > 0 ? size : 0;
      start_time_.Now();
      samples_.clear();
      Sample();
      Report(true);
    } else if (status == SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE && total_ > 0 && range_from_ == total_) {
      g_object_unref(stream);
      Finish();  // it was all there
      return;
    } else {
      g_object_unref(stream);
      Fail();
      return;
    }
    stream_ = stream;
    ReadMore();
  }

  // Starts the next read if nothing forbids it, so callers need not check first. reading_ keeps it
  // to one read at a time, as a GInputStream allows no second pending operation. A pause works by
  // not starting another read; one already under way still delivers its bytes.
  void ReadMore() {
    if (reading_ || paused_ || !stream_ || state_ != State::kRunning || transfer_ != Transfer::kOwn) return;
    reading_ = true;
    AddRef();
    g_input_stream_read_bytes_async(stream_, kChunk, G_PRIORITY_DEFAULT, cancellable_, OnRead, this);
  }

  static void OnRead(GObject* source, GAsyncResult* result, gpointer data) {
    Download* d = static_cast<Download*>(data);
    d->reading_ = false;
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    // Comes before the error check because cancelling the read also reports an error, which must
    // not lead to a new request.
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
      d->SendRange();
      d->Release();
      return;
    }
    gsize size = 0;
    const char* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // An empty block without an error is the end of the stream.
    if (size == 0) {
      g_bytes_unref(bytes);
      d->Finish();
      d->Release();
      return;
    }
    gsize written = 0;
    // write may take fewer bytes than offered, so the rest is offered again. A block that cannot
    // be written whole fails the download, after received_ has counted the part that was.
    while (written < size) {
      ssize_t n = write(d->fd_, p + written, size - written);
      if (n <= 0) break;
      written += gsize(n);
    }
    g_bytes_unref(bytes);
    d->received_ += int64(written);
    if (written < size) {
      d->Fail();
      d->Release();
      return;
    }
    d->Sample();
    d->Report(false);
    // The application may have paused or cancelled inside the report. ReadMore checks for both.
    d->ReadMore();
    d->Release();
  }

  // Drops samples older than one second but leaves two, since a speed needs a difference.
  void TrimSamples(gint64 now) {
    while (samples_.size() > 2 && now - samples_.front().first > 1000000) samples_.pop_front();
  }

  // ---- end and commands ---------------------------------------------------

  void Finish() {
    state_ = State::kComplete;
    // An unknown or too small total is raised to what arrived, so a reply without a length that
    // brought 7340 bytes ends with a total of 7340.
    if (total_ <= 0 || total_ < received_) total_ = received_;
    end_time_.Now();
    CloseAll();
    Report(true);
    // Must stay last, as it may release the final reference and destroy the object.
    Done();
  }

  // Ends the download as interrupted. Unlike DoCancel it does not remove a file the layer holds or
  // writes at path_.
  void Fail() {
    if (!IsInProgress()) return;
    // Set before anything is cancelled. Callbacks set off by the cancelling then find the download
    // over and do not end it a second time.
    state_ = State::kInterrupted;
    end_time_.Now();
    g_cancellable_cancel(cancellable_);
    if (wk_ && transfer_ == Transfer::kWebKit && !webkit_failed_) webkit_download_cancel(wk_);
    CloseAll();
    Report(true);
    Done();
  }

  void DoCancel() {
    if (!IsInProgress()) return;
    state_ = State::kCanceled;
    end_time_.Now();
    g_cancellable_cancel(cancellable_);
    // WebKit removes its own files; the layer's are removed here.
    if (wk_ && transfer_ == Transfer::kWebKit && !webkit_failed_) webkit_download_cancel(wk_);
    CloseAll();
    if (!keep_.empty()) unlink(keep_.c_str());
    // Only in these two states does the file at path_ belong to the layer. Before that, WebKit's
    // cancel clears up.
    if (transfer_ == Transfer::kHeld || transfer_ == Transfer::kOwn) unlink(path_.c_str());
    Report(true);
    Done();
  }

  void DoPause() {
    // Before the application has answered there is no file to keep, so a pause then has no effect.
    if (!IsInProgress() || paused_ || !continued_) return;
    if (!Resumable()) {
      // It could not be asked for again: it keeps running.
      Report(true);
      return;
    }
    paused_ = true;  // the layer's own transfer: the server waits on a full socket
    // If WebKit has not created its file yet, paused_ alone is set and OnCreatedDestination stops
    // the transfer when the file appears.
    if (transfer_ == Transfer::kWebKit && partial_fd_ >= 0) StopWebKit();
    Report(true);
  }

  // Keeps what is on disk under a link, then stops WebKit's transfer (its
  // cancel removes its files).
  void StopWebKit() {
    char* dir = g_path_get_dirname(path_.c_str());
    char* base = g_path_get_basename(path_.c_str());
    // Lies in the target's folder, so the later rename stays on one file system. For "/tmp/a.iso",
    // process 4242 and id 3 it is "/tmp/.a.iso.kept.4242.3"; process and id keep downloads apart.
    std::string keep = std::string(dir) + "/." + base + ".kept." + std::to_string(getpid()) + "." + std::to_string(id_);
    g_free(dir);
    g_free(base);
    unlink(keep.c_str());
    if (link(partial_path_.c_str(), keep.c_str()) != 0) {
      LOG(WARNING) << "download: cannot keep " << partial_path_ << "; it runs on";
      paused_ = false;
      return;
    }
    keep_ = keep;
    // Must run while transfer_ is still kWebKit, or Sample would not read the size from disk and
    // kept_size_ would be out of date.
    Sample();
    kept_size_ = received_;
    // Set before the cancel, so that OnFailed takes the stop for a pause and calls Released
    // instead of Fail.
    transfer_ = Transfer::kReleasing;
    webkit_download_cancel(wk_);
  }

  void DoResume() {
    if (!IsInProgress() || !paused_) return;
    paused_ = false;
    // Measuring starts afresh, so the paused time does not pull the speed down.
    samples_.clear();
    samples_.push_back({g_get_monotonic_time(), received_});
    Report(true);
    if (transfer_ == Transfer::kHeld)
      SendRange();
    else if (transfer_ == Transfer::kOwn)
      ReadMore();
    // Releasing: the request goes once WebKit has let go.
  }

  void CloseAll() {
    if (stream_) {
      // The asynchronous close holds its own reference to the stream, so ours can be dropped right
      // after.
      g_input_stream_close_async(stream_, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
      g_clear_object(&stream_);
    }
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    if (partial_fd_ >= 0) {
      close(partial_fd_);
      partial_fd_ = -1;
    }
  }

  void Report(bool now) {
    // Before the application has chosen a target it hears only of a cancel or a failure.
    if (!continued_ && state_ != State::kCanceled && state_ != State::kInterrupted) return;
    gint64 t = g_get_monotonic_time();
    // Forced reports skip the interval but also restart it.
    if (!now && t - last_report_ < kReportIntervalUs) return;
    last_report_ = t;
    CefRefPtr<CefClient> client = browser_ ? browser_->GetClient() : nullptr;
    CefRefPtr<CefDownloadHandler> handler = client ? client->GetDownloadHandler() : nullptr;
    if (handler) handler->OnDownloadUpdated(browser_.get(), this, this);
  }

  void Done() {
    // erase returns 0 if the download was already taken out, so the active reference is given back
    // once only. Release comes last, as nothing may touch the object after it.
    if (g_active.erase(this)) {
      DropWebKit();
      g_clear_object(&message_);
      Release();
    }
  }

  ~Download() {
    // The last reference may go on any thread; GLib objects go on the main one.
    GInputStream* stream = stream_;
    GCancellable* cancellable = cancellable_;
    SoupMessage* message = message_;
    WebKitDownload* wk = wk_;
    int fd = fd_, partial_fd = partial_fd_;
    // Copies the handles and not this, because the task may run after the object is gone.
    auto release = [stream, cancellable, message, wk, fd, partial_fd] {
      if (stream) g_object_unref(stream);
      if (cancellable) g_object_unref(cancellable);
      if (message) g_object_unref(message);
      if (wk) g_object_unref(wk);
      if (fd >= 0) close(fd);
      if (partial_fd >= 0) close(partial_fd);
    };
    if (IsMainThread())
      release();
    else
      PostToMain(release);
  }

  CefRefPtr<BrowserImpl> browser_;
  uint32 id_ = 0;
  // url_ is what was asked for; fetch_url_ is what answered and is used for the cookies and the
  // range request.
  std::string url_, original_url_, fetch_url_, user_agent_, referer_, validator_;
  // keep_ is filled only between StopWebKit and the end of the release, so DoCancel can tell by it
  // whether a kept link needs removing.
  std::string suggested_, disposition_, mime_, path_, partial_path_, keep_;
  bool get_ = true;
  State state_ = State::kStarting;
  Transfer transfer_ = Transfer::kWebKit;
  bool paused_ = false;
  bool continued_ = false;
  bool reading_ = false;
  bool webkit_failed_ = false;
  int64 received_ = 0;
  int64 total_ = 0;
  int64 range_from_ = 0;
  int64 kept_size_ = 0;
  CefTime start_time_, end_time_;
  // Pairs of monotonic time in microseconds and bytes received by then, oldest first.
  std::deque<std::pair<gint64, int64>> samples_;
  gint64 last_report_ = 0;
  WebKitDownload* wk_ = nullptr;
  int partial_fd_ = -1;
  GCancellable* cancellable_ = nullptr;
  SoupMessage* message_ = nullptr;
  GInputStream* stream_ = nullptr;
  // Write handle on path_, opened by Released. It stays -1 while WebKit does the writing.
  int fd_ = -1;

  IMPLEMENT_REFCOUNTING(Download);
};

}  // namespace

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  CefRefPtr<BrowserImpl> browser = BrowserImpl::FromView(webkit_download_get_web_view(download));
  // A transfer that belongs to no known browser has nobody to ask for a target, so it is stopped
  // at once.
  if (!browser) {
    webkit_download_cancel(download);
    return;
  }
  CefRefPtr<Download> d = new Download(browser, download);
  // Takes the reference that keeps the object alive once d goes out of scope.
  d->Start();
}

void InitDownloads(WebKitWebContext* context) {
  if (!g_session) g_session = soup_session_new_with_options("timeout", 60, nullptr);
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

void ShutdownDownloads() {
  // Works on a copy, because each cancelled download erases itself from g_active, which would
  // break a loop over the set itself.
  std::set<Download*> active = g_active;
  for (Download* d : active) d->Abandon();
  g_clear_object(&g_session);
}

}  // namespace cef_internal

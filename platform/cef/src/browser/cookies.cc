// The cookie manager over WebKit's cookie store. Cookies are checked
// against the URL as the engine would (WebKit's store takes any cookie),
// then stored from the main thread.
#include "browser_impl.h"

#include <arpa/inet.h>
#include <libsoup/soup.h>

#include <atomic>
#include <mutex>

#include "common/threads.h"
#include "include/cef_cookie.h"
#include "include/wrapper/cef_closure_task.h"

namespace cef_internal {

namespace {

// Cookie writes begun and not yet ended; in this part of the layer SetCookie raises it. It is
// atomic because SetCookie may run on another thread while the main thread ends a write.
std::atomic<int> g_pending{0};
std::mutex g_waiters_mutex;
std::vector<std::function<void()>> g_waiters;  // main thread only

// Runs on the main thread, which owns g_waiters. The list is swapped out first, so a waiter that
// pumps the main loop and lets another one register cannot disturb the iteration, and each waiter
// runs once.
void RunWaitersIfIdle() {
  if (g_pending.load() != 0) return;
  std::vector<std::function<void()>> waiters;
  waiters.swap(g_waiters);
  for (auto& w : waiters) w();
}

// Looked up at each use rather than kept: a task posted earlier may run after CefShutdown, and
// then gets null here. The pointer is borrowed from the data manager.
WebKitCookieManager* Store() {
  if (!EngineRunning()) return nullptr;
  return webkit_website_data_manager_get_cookie_manager(Engine().data_manager);
}

// Takes an IPv6 address with or without brackets, so "[::1]" is tested as "::1". The 16 bytes of
// buf fit the larger, IPv6 form.
bool IsIpLiteral(const std::string& host) {
  unsigned char buf[16];
  std::string h = host;
  if (!h.empty() && h.front() == '[') h = h.substr(1, h.size() - 2);
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

// Changes ASCII letters only, whatever the locale, so host and scheme comparisons do not vary with
// the user's language.
std::string Lower(std::string s) {
  for (auto& c : s) c = char(g_ascii_tolower(c));
  return s;
}

// Milliseconds become a fraction of the seconds: 5 s and 250 ms give 5.25. Fields out of range,
// such as month 13, give null, which the caller must check.
GDateTime* DateTimeOf(const CefTime& t) {
  return g_date_time_new_utc(t.year, t.month, t.day_of_month, t.hour, t.minute, t.second + t.millisecond / 1000.0);
}

// Keeps whole seconds only; a null date gives a default CefTime.
CefTime CefTimeOf(GDateTime* dt) {
  CefTime t;
  if (!dt) return t;
  t.SetTimeT(time_t(g_date_time_to_unix(dt)));
  return t;
}

CefCookie CefCookieOf(SoupCookie* c) {
  CefCookie out;
  CefString(&out.name) = soup_cookie_get_name(c);
  CefString(&out.value) = soup_cookie_get_value(c);
  CefString(&out.domain) = soup_cookie_get_domain(c);
  CefString(&out.path) = soup_cookie_get_path(c);
  out.secure = soup_cookie_get_secure(c);
  out.httponly = soup_cookie_get_http_only(c);
  // A session cookie has no expiry date, so has_expires then keeps its initial value. The date
  // belongs to the cookie and is not released here.
  if (GDateTime* expires = soup_cookie_get_expires(c)) {
    out.has_expires = 1;
    out.expires = CefTimeOf(expires);
  }
  return out;
}

// Takes ownership of the list and frees it before the visitor has necessarily run, which is why
// everything the task needs is copied first. The visitor sees only the cookies left by the filter:
// of three cookies with one HTTP-only left out, it gets total 2 and indexes 0 and 1. An empty list
// leads to no Visit call.
void VisitList(GList* cookies, CefRefPtr<CefCookieVisitor> visitor, bool include_http_only) {
  std::vector<SoupCookie*> list;
  for (GList* l = cookies; l; l = l->next) {
    SoupCookie* c = static_cast<SoupCookie*>(l->data);
    if (include_http_only || !soup_cookie_get_http_only(c)) list.push_back(c);
  }
  std::vector<CefCookie> copies;
  for (SoupCookie* c : list) copies.push_back(CefCookieOf(c));
  // Visit on TID_IO, then delete what the visitor asked for on the main thread.
  auto shared = std::make_shared<std::vector<SoupCookie*>>();
  // Same order as copies, so index i names the same cookie in both. The full SoupCookie is kept
  // because deleting needs it, not the CefCookie.
  for (SoupCookie* c : list) shared->push_back(soup_cookie_copy(c));
  CefPostTask(TID_IO, base::Bind(
                          [](CefRefPtr<CefCookieVisitor> v, std::vector<CefCookie> cs,
                             std::shared_ptr<std::vector<SoupCookie*>> originals) {
                            std::vector<SoupCookie*> doomed;
                            int total = int(cs.size());
                            for (int i = 0; i < total; ++i) {
                              bool del = false;
                              bool go_on = v->Visit(cs[i], i, total, del);
                              // Noted before go_on is looked at, so a visitor can delete a cookie
                              // and stop at it in the same call. The copy outlives the originals,
                              // which are freed right after the loop.
                              if (del) doomed.push_back(soup_cookie_copy((*originals)[i]));
                              if (!go_on) break;
                            }
                            for (SoupCookie* c : *originals) soup_cookie_free(c);
                            PostToMain([doomed] {
                              for (SoupCookie* c : doomed) {
                                if (WebKitCookieManager* m = Store())
                                  webkit_cookie_manager_delete_cookie(m, c, nullptr, nullptr, nullptr);
                                soup_cookie_free(c);
                              }
                            });
                          },
                          visitor, copies, shared));
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
}

// Requests may come from any thread: the store is touched only in tasks posted to the main thread,
// while visitors and completion callbacks run on TID_IO. A true result from a visit, SetCookie or
// DeleteCookies means the work was queued, not that it succeeded.
class CookieManager : public CefCookieManager {
 public:
  void SetSupportedSchemes(const std::vector<CefString>&, CefRefPtr<CefCompletionCallback> callback) override {
    if (callback) CefPostTask(TID_IO, base::Bind(&CefCompletionCallback::OnComplete, callback));
  }

  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override {
    if (!visitor || !EngineRunning()) return false;
    PostToMain([visitor] {
      WebKitCookieManager* m = Store();
      if (!m) return;
      webkit_cookie_manager_get_all_cookies(
          m, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            // Take our own reference before dropping the one Retained added; in the other order
            // the visitor could be destroyed here.
            CefRefPtr<CefCookieVisitor> v = static_cast<CefCookieVisitor*>(data);
            v->Release();
            GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            VisitList(cookies, v, true);
          },
          Retained(visitor));
    });
    return true;
  }

  bool VisitUrlCookies(const CefString& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor) override {
    if (!visitor || !EngineRunning()) return false;
    std::string u = url.ToString();
    PostToMain([visitor, u, include_http_only] {
      WebKitCookieManager* m = Store();
      if (!m) return;
      // Carries the visitor and the filter through the C callback, which deletes it after use.
      struct Ctx {
        CefRefPtr<CefCookieVisitor> v;
        bool http_only;
      };
      webkit_cookie_manager_get_cookies(
          m, u.c_str(), nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            Ctx* ctx = static_cast<Ctx*>(data);
            GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            VisitList(cookies, ctx->v, ctx->http_only);
            delete ctx;
          },
          new Ctx{visitor, include_http_only});
    });
    return true;
  }

  // The cookie is checked on the calling thread, so a refused one returns false at once; the
  // callback still hears false, on TID_IO.
  bool SetCookie(const CefString& url, const CefCookie& cookie, CefRefPtr<CefSetCookieCallback> callback) override {
    SoupCookie* c = MakeCookie(url.ToString(), cookie);
    if (!c || !EngineRunning()) {
      if (c) soup_cookie_free(c);
      if (callback) CefPostTask(TID_IO, base::Bind(&CefSetCookieCallback::OnComplete, callback, false));
      return false;
    }
    // Counted before the post, so that anyone waiting from now on sees this write even if the main
    // thread has not reached it. Each path through the task must end it exactly once, or the
    // waiters would stay blocked.
    BeginPendingCookieWork();
    PostToMain([c, callback] {
      WebKitCookieManager* m = Store();
      if (!m) {
        soup_cookie_free(c);
        EndPendingCookieWork();
        return;
      }
      struct Ctx {
        CefRefPtr<CefSetCookieCallback> cb;
      };
      webkit_cookie_manager_add_cookie(
          m, c, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            Ctx* ctx = static_cast<Ctx*>(data);
            gboolean ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            if (ctx->cb) CefPostTask(TID_IO, base::Bind(&CefSetCookieCallback::OnComplete, ctx->cb, ok != FALSE));
            delete ctx;
            // Ended on success and failure alike: waiters need the write to be over, not to have
            // worked.
            EndPendingCookieWork();
          },
          new Ctx{callback});
      soup_cookie_free(c);
    });
    return true;
  }

  // An empty URL deletes from the whole store and ignores the name. With a URL, an empty name
  // deletes all the cookies that URL would get, and any other name only those matching it exactly,
  // case included.
  bool DeleteCookies(const CefString& url, const CefString& name, CefRefPtr<CefDeleteCookiesCallback> callback) override {
    if (!EngineRunning()) return false;
    std::string u = url.ToString(), n = name.ToString();
    PostToMain([u, n, callback] {
      WebKitCookieManager* m = Store();
      if (!m) return;
      struct Ctx {
        std::string name;
        CefRefPtr<CefDeleteCookiesCallback> cb;
      };
      GAsyncReadyCallback ready = [](GObject* source, GAsyncResult* result, gpointer data) {
        Ctx* ctx = static_cast<Ctx*>(data);
        WebKitCookieManager* mgr = WEBKIT_COOKIE_MANAGER(source);
        // The marker in ctx->name records which request was started, since each needs its own
        // finish call. Its spelling must stay the same here, in the test below and where the
        // context is made.
        GList* cookies = ctx->name == "\x01all" ? webkit_cookie_manager_get_all_cookies_finish(mgr, result, nullptr)
                                                : webkit_cookie_manager_get_cookies_finish(mgr, result, nullptr);
        // Counts the deletions asked for; their results are not awaited.
        int deleted = 0;
        for (GList* l = cookies; l; l = l->next) {
          SoupCookie* c = static_cast<SoupCookie*>(l->data);
          if (ctx->name.empty() || ctx->name == "\x01all" || ctx->name == soup_cookie_get_name(c)) {
            webkit_cookie_manager_delete_cookie(mgr, c, nullptr, nullptr, nullptr);
            ++deleted;
          }
        }
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        if (ctx->cb) CefPostTask(TID_IO, base::Bind(&CefDeleteCookiesCallback::OnComplete, ctx->cb, deleted));
        delete ctx;
      };
      if (u.empty())
        webkit_cookie_manager_get_all_cookies(m, nullptr, ready, new Ctx{"\x01all", callback});
      else
        webkit_cookie_manager_get_cookies(m, u.c_str(), nullptr, ready, new Ctx{n, callback});
    });
    return true;
  }

  // The path is not taken, hence the false result, yet the callback completes so that a caller
  // waiting on it goes on.
  bool SetStoragePath(const CefString&, bool, CefRefPtr<CefCompletionCallback> callback) override {
    // The store is the engine's (memory unless a cache path was given).
    if (callback) CefPostTask(TID_IO, base::Bind(&CefCompletionCallback::OnComplete, callback));
    return false;
  }

  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override {
    if (callback) CefPostTask(TID_IO, base::Bind(&CefCompletionCallback::OnComplete, callback));
    return true;
  }

  // The cookie the URL would be allowed to set, or null.
  static SoupCookie* MakeCookie(const std::string& url, const CefCookie& cookie) {
    // Text that does not parse as an absolute URL gives null, and so no cookie.
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return nullptr;
    std::string scheme = Lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
    std::string host = Lower(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
    g_uri_unref(uri);
    if ((scheme != "http" && scheme != "https") || host.empty()) return nullptr;
    std::string name = CefString(&cookie.name).ToString();
    std::string value = CefString(&cookie.value).ToString();
    // These characters would end a name or value in a cookie header. An equals sign is refused in
    // names only: the value "a=b" passes, the name "a=b" does not.
    if (name.find_first_of(";=\r\n") != std::string::npos || value.find_first_of(";\r\n") != std::string::npos)
      return nullptr;
    if (cookie.secure && scheme != "https") return nullptr;
    std::string domain = Lower(CefString(&cookie.domain).ToString());
    std::string stored;
    if (domain.empty()) {
      stored = host;  // host-only
    } else {
      // One leading dot makes no difference: ".example.com" and "example.com" are treated alike,
      // and a lone "." is refused.
      std::string bare = domain[0] == '.' ? domain.substr(1) : domain;
      if (bare.empty()) return nullptr;
      // The stored leading dot makes the cookie cover subdomains too. An IP address has none, so
      // it is stored as it is.
      if (bare == host) {
        stored = IsIpLiteral(host) ? host : "." + bare;
      } else if (!IsIpLiteral(host) && host.size() > bare.size() &&
                 host.compare(host.size() - bare.size(), bare.size(), bare) == 0 &&
                 host[host.size() - bare.size() - 1] == '.' && bare.find('.') != std::string::npos) {
        // For host "a.example.com" (13 characters) and domain "example.com" (11), the tail from
        // index 2 matches and index 1 is a dot, so ".example.com" is stored. "badexample.com" has
        // the same tail but a "d" before it, and is refused; so is "com", which has no dot inside.
        stored = "." + bare;
      } else {
        return nullptr;  // not the URL's host or a parent of it
      }
    }
    std::string path = CefString(&cookie.path).ToString();
    // A path that is not absolute is replaced, not refused: "docs" becomes "/".
    if (path.empty() || path[0] != '/') path = "/";
    // A maximum age of -1 makes a session cookie; it stays one unless a valid expiry date is set
    // below.
    SoupCookie* c = soup_cookie_new(name.c_str(), value.c_str(), stored.c_str(), path.c_str(), -1);
    soup_cookie_set_secure(c, cookie.secure != 0);
    soup_cookie_set_http_only(c, cookie.httponly != 0);
    if (cookie.has_expires) {
      GDateTime* expires = DateTimeOf(cookie.expires);
      if (expires) {
        soup_cookie_set_expires(c, expires);
        g_date_time_unref(expires);
      }
    }
    return c;
  }

 private:
  // Adds a reference for a raw pointer that travels through a C callback; that callback must
  // release it once.
  template <typename T>
  static T* Retained(CefRefPtr<T> p) {
    p->AddRef();
    return p.get();
  }
  IMPLEMENT_REFCOUNTING(CookieManager);
};

}  // namespace

void BeginPendingCookieWork() { g_pending.fetch_add(1); }

void EndPendingCookieWork() {
  // fetch_sub returns the count before the change, so 1 means this was the last write. The waiters
  // are posted because this may not be the main thread, and the count is tested again there in
  // case a new write has begun meanwhile.
  if (g_pending.fetch_sub(1) == 1) PostToMain([] { RunWaitersIfIdle(); });
}

// Goes through TID_IO and back to the main thread before fn is registered, so SetCookie calls made
// by tasks queued there earlier have already raised the count. If TID_IO takes no task, it goes to
// the main thread directly.
void AfterPendingCookieWork(std::function<void()> fn) {
  auto on_main = [fn] {
    g_waiters.push_back(fn);
    RunWaitersIfIdle();
  };
  // Work posted to TID_IO before now runs first.
  if (!CefPostTask(TID_IO, base::Bind([](std::function<void()> f) { PostToMain(f); },
                                      std::function<void()>(on_main))))
    PostToMain(on_main);
}

void WaitForPendingCookieWork(int timeout_ms) {
  // Shared with the task, which may still run and set it after a timeout has ended this call.
  auto done = std::make_shared<std::atomic<bool>>(false);
  if (!CefPostTask(TID_IO, base::Bind([](std::shared_ptr<std::atomic<bool>> d) { d->store(true); }, done)))
    done->store(true);
  gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  // Both are needed: the flag shows that TID_IO has worked through its earlier tasks, the count
  // that the writes they began are over. Those writes finish on the main context, so it must be
  // pumped, not slept through; the 1 ms sleep comes only when nothing was ready. Other main-thread
  // handlers can run inside this loop.
  while ((!done->load() || g_pending.load() != 0) && g_get_monotonic_time() < deadline)
    g_main_context_iteration(nullptr, FALSE) || (g_usleep(1000), true);
}

}  // namespace cef_internal

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  // Made once and given a reference that is not dropped, so it outlives every caller's pointer. It
  // holds no engine state, so it also serves an engine started again after CefShutdown.
  static cef_internal::CookieManager* global = [] {
    auto* m = new cef_internal::CookieManager;
    m->AddRef();
    return m;
  }();
  if (callback) CefPostTask(TID_IO, base::Bind(&CefCompletionCallback::OnComplete, callback));
  return global;
}

/*
 * Runs a libsoup server on a thread with its own GLib main context and lets a test register
 * answers and look up what was asked. The constructor starts the thread and waits until it has a
 * port or has failed; the destructor stops the loop and joins. Each request goes from OnRequest,
 * which translates libsoup's types, to Serve, which records it and picks the handler. Handlers
 * therefore run on the server thread, while tests call the public methods from theirs, and mutex_
 * guards the routes and the request log between them.
 */
#include "http_server.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <stdexcept>

namespace testsupport {

HttpServer::HttpServer(const std::string& address) : address_(address) {
  // Loopback only: 127.0.0.0/8, each address a site of its own for WebKit.
  if (address_.rfind("127.", 0) != 0) throw std::invalid_argument("not a loopback address: " + address_);
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  thread_ = std::thread([&] {
    context_ = g_main_context_new();
    // libsoup attaches its sources to the thread's default context. Without this push they would
    // land on the global one, which a blocked test thread does not run.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    server_ = soup_server_new("server-header", "browser-tests", nullptr);
    // The null path takes in every request, which leaves the routing and the 404 to Serve.
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer* s, SoupServerMessage* msg, const char* path, GHashTable* q, gpointer self) {
          OnRequest(s, msg, path, q, self);
        },
        this, nullptr);
    GError* error = nullptr;
    GInetAddress* lo = g_inet_address_new_from_string(address_.c_str());
    // Port 0 lets the system choose a free port; the real number is read back from the server's
    // URIs.
    GSocketAddress* addr = lo ? g_inet_socket_address_new(lo, 0) : nullptr;
    if (addr) soup_server_listen(server_, addr, (SoupServerListenOptions)0, &error);
    if (addr) g_object_unref(addr);
    if (lo) g_object_unref(lo);
    // An address that does not parse leaves error null too, but then nothing listens, the URI list
    // is empty and port_ stays 0. Both kinds of failure thus show as port_ 0.
    if (!error) {
      GSList* uris = soup_server_get_uris(server_);
      if (uris) port_ = g_uri_get_port((GUri*)uris->data);
      g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);
    } else {
      g_error_free(error);
    }
    {
      std::lock_guard<std::mutex> lock(m);
      ready = true;
    }
    cv.notify_one();
    // After a failure the loop is skipped and the thread goes straight to its cleanup, so the join
    // in the constructor can finish.
    if (port_) g_main_loop_run(loop_);
    g_object_unref(server_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  });
  std::unique_lock<std::mutex> lock(m);
  cv.wait(lock, [&] { return ready; });
  // A throwing constructor never reaches the destructor, and destroying a std::thread that is
  // still joinable ends the program, so the thread is joined first.
  if (!port_) {
    lock.unlock();
    thread_.join();
    throw std::runtime_error("loopback HTTP server failed to listen");
  }
}

HttpServer::~HttpServer() {
  // The idle source the quit goes through is released here after the loop
  // thread may already have dropped its context: keep the context alive.
  g_main_context_ref(context_);
  g_main_context_invoke(
      context_, [](gpointer loop) -> gboolean { g_main_loop_quit((GMainLoop*)loop); return G_SOURCE_REMOVE; },
      loop_);
  // The members that handlers use are destroyed after this, so the thread must be finished by
  // then.
  thread_.join();
  g_main_context_unref(context_);
}

void HttpServer::Route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second route for the same path replaces the first.
  routes_[path] = std::move(handler);
}

void HttpServer::Page(const std::string& path, const std::string& html, const std::string& content_type) {
  // The lambda holds its own copies, since it runs long after the caller's strings may be gone.
  Route(path, [html, content_type](const HttpRequest&) {
    HttpResponse r;
    r.body = html;
    r.content_type = content_type;
    return r;
  });
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + path;
}

std::vector<HttpRequest> HttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int HttpServer::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& r : requests_) n += r.path == path;
  return n;
}

void HttpServer::Serve(const HttpRequest& request, HttpResponse* response) {
  // The handler is copied under the lock and called outside it, so it may itself call Route or
  // Requests, which take the same non-recursive mutex. The request is logged first and so counts
  // even when it ends in a 404.
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    auto it = routes_.find(request.path);
    if (it != routes_.end()) handler = it->second;
  }
  if (handler) {
    *response = handler(request);
  } else {
    response->status = 404;
    response->body = "<html><body>not found</body></html>";
  }
}

void HttpServer::OnRequest(_SoupServer*, void* m, const char* path, void*, void* self) {
  auto* msg = static_cast<SoupServerMessage*>(m);
  HttpRequest request;
  request.method = soup_server_message_get_method(msg);
  request.path = path;
  GUri* uri = soup_server_message_get_uri(msg);
  if (const char* q = g_uri_get_query(uri)) request.query = q;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
  const char *name, *value;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    std::string key = name;
    for (auto& c : key) c = (char)g_ascii_tolower(c);
    auto& slot = request.headers[key];
    // Repeated headers are joined: values a and b under one name become "a, b".
    slot = slot.empty() ? std::string(value) : slot + ", " + value;
  }
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  // Copying by length keeps zero bytes inside the body.
  if (body && body->data) request.body.assign(body->data, body->length);

  HttpResponse response;
  static_cast<HttpServer*>(self)->Serve(request, &response);
  for (const auto& h : response.headers)
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), h.first.c_str(),
                                 h.second.c_str());
  soup_server_message_set_status(msg, response.status, nullptr);
  // This comes after the header loop, so content_type wins over a Content-Type among the headers.
  // The body is copied because response ends with this function.
  soup_server_message_set_response(msg, response.content_type.c_str(), SOUP_MEMORY_COPY,
                                   response.body.data(), response.body.size());
}

}  // namespace testsupport

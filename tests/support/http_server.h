// A loopback HTTP server for tests: 127.0.0.1 (or another loopback address)
// on an ephemeral port, served from a thread of its own so that a test's main
// thread may block.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _GMainContext;
struct _GMainLoop;
struct _SoupServer;

namespace testsupport {

struct HttpRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // without the "?"
  std::map<std::string, std::string> headers;  // names lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::string body;
  std::map<std::string, std::string> headers;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit HttpServer(const std::string& address = "127.0.0.1");
  ~HttpServer();

  // Routes match the exact path; an unknown path answers 404.
  void Route(const std::string& path, Handler handler);
  void Page(const std::string& path, const std::string& html,
            const std::string& content_type = "text/html; charset=utf-8");

  int port() const { return port_; }
  std::string Url(const std::string& path = "/") const;

  // Every request received so far, in order.
  std::vector<HttpRequest> Requests() const;
  int CountRequests(const std::string& path) const;

 private:
  void Serve(const HttpRequest& request, HttpResponse* response);
  static void OnRequest(_SoupServer*, void* msg, const char* path, void* query, void* self);

  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<HttpRequest> requests_;
  _GMainContext* context_ = nullptr;
  _GMainLoop* loop_ = nullptr;
  _SoupServer* server_ = nullptr;
  std::thread thread_;
  int port_ = 0;
  std::string address_;
};

}  // namespace testsupport

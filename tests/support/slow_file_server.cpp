/*
 * Serves one generated file over HTTP on a loopback port, slowly enough for a test to act in
 * mid-transfer. The constructor fills the body, binds a port and starts the accept thread, which
 * gives each connection a thread of its own. That thread reads a request, records it, then sends
 * headers and body. The mutex guards the recorded requests and the thread list; the atomic stop
 * flag ends the waits, so destruction does not sit out a long transfer.
 */
#include "slow_file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// The name must be given in lower case, since only the copy that is searched is lowered; the value
// is cut from the original text and keeps its case. A missing header and an empty one both give
// "".
std::string Header(const std::string& head, const char* name) {
  std::string lower = head;
  for (char& c : lower) c = char(tolower((unsigned char)c));
  std::string key = std::string("\r\n") + name + ":";
  size_t at = lower.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = head.find("\r\n", at);
  std::string value = head.substr(at, end - at);
  while (!value.empty() && value[0] == ' ') value.erase(0, 1);
  return value;
}

}  // namespace

SlowFileServer::SlowFileServer(size_t size, const std::string& name, bool ranges)
    : body_(size, '\0'), name_(name), ranges_(ranges) {
  // 7 * i alone would repeat every 251 bytes; i / 4096 shifts the pattern in each 4 KiB block, so
  // misplaced blocks show. Byte 4096 is 28673 % 251 = 59, not 58.
  for (size_t i = 0; i < size; ++i) body_[i] = char((i * 7 + i / 4096) % 251);
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(a);
  // The port is left at 0, so the kernel picks a free one, which getsockname then reads back for
  // Url.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || listen(fd_, 16) != 0)
    throw std::runtime_error("slow file server failed to listen");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Accept(); });
}

SlowFileServer::~SlowFileServer() {
  stop_ = true;
  // Wakes the accept thread out of its blocking accept4, so that the join below can finish.
  shutdown(fd_, SHUT_RDWR);
  close(fd_);
  thread_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The threads are joined outside the lock because Serve takes the same mutex to record its
    // request; joining with it held could deadlock.
    connections.swap(connections_);
  }
  for (auto& t : connections) t.join();
}

std::string SlowFileServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SlowFileServer::Request> SlowFileServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void SlowFileServer::Accept() {
  while (!stop_) {
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, c] { Serve(c); });
  }
}

void SlowFileServer::Serve(int c) {
  ++open_;
  // One deadline covers the whole connection, not each wait. Polling in steps of 100 ms lets a
  // stop be noticed soon.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  auto wait = [&](short events) {
    pollfd p = {c, events, 0};
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      int n = poll(&p, 1, 100);
      if (n > 0) return true;
      if (n < 0) return false;
    }
    return false;
  };
  std::string in;
  char buf[4096];
  size_t end;
  while ((end = in.find("\r\n\r\n")) == std::string::npos) {
    if (!wait(POLLIN)) break;
    ssize_t n = recv(c, buf, sizeof(buf), 0);
    if (n <= 0) break;
    in.append(buf, n);
  }
  if (end == std::string::npos) {
    close(c);
    --open_;
    return;
  }
  // Keeps the line break after the last header, so Header finds an end for every value.
  std::string head = in.substr(0, end + 2);
  Request request;
  request.method = head.substr(0, head.find(' '));
  size_t path_at = head.find(' ') + 1;
  request.path = head.substr(path_at, head.find(' ', path_at) - path_at);
  request.range = Header(head, "range");
  request.cookie = Header(head, "cookie");
  request.user_agent = Header(head, "user-agent");
  request.referer = Header(head, "referer");
  // Read the whole request body so that closing sends no reset.
  size_t length = strtoul(Header(head, "content-length").c_str(), nullptr, 10);
  // Bytes of the body may have arrived together with the headers.
  request.body = in.substr(end + 4);
  while (request.body.size() < length && wait(POLLIN)) {
    ssize_t n = recv(c, buf, sizeof(buf), 0);
    if (n <= 0) break;
    request.body.append(buf, n);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply starts, so a client that has seen any of the reply finds its
    // request in Requests.
    requests_.push_back(request);
  }
  size_t from = 0;
  if (ranges_ && request.range.rfind("bytes=", 0) == 0) from = strtoul(request.range.c_str() + 6, nullptr, 10);
  // A start at or past the end falls back to the whole file with status 200.
  if (from >= body_.size()) from = 0;
  std::string out = from ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
  out += "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" + name_ + "\"\r\n";
  out += "Content-Length: " + std::to_string(body_.size() - from) + "\r\n";
  if (from)
    out += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body_.size() - 1) + "/" +
           std::to_string(body_.size()) + "\r\n";
  if (ranges_) out += "Accept-Ranges: bytes\r\n";
  out += "Connection: close\r\n\r\n";
  size_t head_size = out.size();
  out += body_.substr(from);
  for (size_t at = 0; at < out.size();) {
    if (!wait(POLLOUT)) break;
    // The headers go out without a pause; after them each send carries at most 4096 bytes and is
    // followed by the sleep.
    size_t n = std::min<size_t>(at < head_size ? head_size - at : 4096, out.size() - at);
    // A client that hung up gives an error here instead of a SIGPIPE that would end the test
    // process.
    ssize_t sent = send(c, out.data() + at, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) break;
    at += sent;
    if (at > head_size) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  close(c);
  --open_;
}

}  // namespace testsupport

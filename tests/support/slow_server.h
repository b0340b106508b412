// A loopback server (127.0.0.1, ephemeral port) for loads that do not end by
// themselves: every request gets the headers of a page much longer than what
// follows, then the page's first part. On a path starting "/drop" the
// connection is then closed (the body breaks off); on any other the
// connection stays open until the server goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SlowServer {
 public:
  // first: what is sent of each page (the rest never comes).
  explicit SlowServer(std::string first) : first_(std::move(first)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listen_, 16);
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowServer() {
    if (write(wake_[1], "x", 1) != 1) {}
    thread_.join();
    for (int fd : open_) close(fd);
    close(listen_);
    close(wake_[0]);
    close(wake_[1]);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Requests(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      size_t start = request.find(' ') + 1, end = request.find_first_of(" ?", start);
      std::string path = start > 0 && end != std::string::npos ? request.substr(start, end - start) : "/";
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++requests_[path];
      }
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                          std::to_string(first_.size() + 100000) + "\r\n\r\n" + first_;
      if (write(fd, reply.data(), reply.size()) < 0) {}
      if (path.rfind("/drop", 0) == 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
      } else {
        open_.push_back(fd);
      }
    }
  }

  std::string first_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::vector<int> open_;
  mutable std::mutex mutex_;
  std::map<std::string, int> requests_;
  std::thread thread_;
};

}  // namespace testsupport

// A loopback server of one file, sent slowly enough to be paused on the way
// (4 KiB every 25 ms), as an attachment, for GET and POST alike. It answers
// Range requests with the rest when ranges are on, with the whole file when
// they are off. Every request is recorded.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SlowFileServer {
 public:
  struct Request {
    std::string method, path, range, body, cookie, user_agent, referer;
  };

  explicit SlowFileServer(size_t size, const std::string& name = "big.bin", bool ranges = true);
  ~SlowFileServer();

  std::string Url(const std::string& path) const;
  const std::string& body() const { return body_; }
  std::vector<Request> Requests() const;
  // Connections being served now.
  int Open() const { return open_; }

 private:
  void Accept();
  void Serve(int c);

  std::string body_, name_;
  bool ranges_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> open_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
};

}  // namespace testsupport

// The first request of the start page carries the start-up cookie: the
// configured default, or the one the "cookie" launch parameter names.
#include <gtest/gtest.h>
#include "http_server.h"
#include "program_fixture.h"

namespace {

using namespace programtest;

testsupport::HttpServer& Server() {
  static testsupport::HttpServer* server = [] {
    auto* s = new testsupport::HttpServer();
    s->Page("/start", ColorPage("Start", Rgb{32, 80, 192}));
    s->Page("/", ColorPage("Root", Rgb{32, 80, 192}));
    return s;
  }();
  return *server;
}

class StartupCookieTest : public ProgramTest {};

TEST_F(StartupCookieTest, FirstRequestCarriesTheCookie) {
  struct Case {
    std::string settings;  // extra [General] lines
    std::string path;      // "": the server's root, written without "/"
    std::string parameters;
    std::string cookie;  // expected in the first request's Cookie header; "": none
  } cases[] = {
      {"", "/start", "", "username=guest"},
      {"DefaultCookieValue=alice\n", "/start", "", "username=alice"},
      {"DefaultCookieValue=alice\n", "/start", "$cookie=sid=xyz", "sid=xyz"},
      {"", "/start", "$x=1$cookie=token=a%20b", "token=a b"},
      // No "/" after the host: the configured domain decides.
      {"DefaultCookieDomain=127.0.0.1\n", "", "", "username=guest"},
      {"DefaultCookieDomain=example.org\n", "", "", ""},
  };
  int run = 0;
  for (const Case& c : cases) {
    std::string path = c.path.empty() ? "/" : c.path;
    std::string query = "run=" + std::to_string(++run);
    std::string url = Server().Url(c.path.empty() ? "/" : c.path);
    if (c.path.empty()) url.pop_back();
    Install("[General]\n" + c.settings);
    Start({url + "?" + query + c.parameters});
    const testsupport::HttpRequest* first = nullptr;
    std::vector<testsupport::HttpRequest> requests;
    ASSERT_TRUE(WaitFor([&] {
      requests = Server().Requests();
      for (const auto& r : requests)
        if (r.path == path && r.query == query) return true;
      return false;
    })) << c.parameters;
    for (const auto& r : requests)
      if (r.path == path && r.query == query) {
        first = &r;
        break;
      }
    auto header = first->headers.find("cookie");
    if (c.cookie.empty()) {
      EXPECT_EQ(first->headers.end(), header) << "a cookie for another domain is refused: " << c.settings;
    } else {
      ASSERT_NE(first->headers.end(), header) << "no cookie with " << c.settings << c.parameters;
      EXPECT_EQ(c.cookie, header->second) << c.settings << c.parameters;
    }
    TearDown();
    SetUp();
  }
}

}  // namespace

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
    return s;
  }();
  return *server;
}

class StartupCookieTest : public ProgramTest {};

TEST_F(StartupCookieTest, FirstRequestCarriesTheCookie) {
  struct Case {
    std::string settings;  // extra [General] lines
    std::string parameters;
    std::string cookie;  // expected in the first request's Cookie header
  } cases[] = {
      {"", "", "username=guest"},
      {"DefaultCookieValue=alice\n", "", "username=alice"},
      {"DefaultCookieValue=alice\n", "$cookie=sid=xyz", "sid=xyz"},
      {"", "$x=1$cookie=token=a%20b", "token=a b"},
  };
  int run = 0;
  for (const Case& c : cases) {
    std::string path = "/start";
    std::string query = "run=" + std::to_string(++run);
    Install("[General]\n" + c.settings);
    Start({Server().Url(path) + "?" + query + c.parameters});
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
    ASSERT_NE(first->headers.end(), header) << "no cookie with " << c.settings << c.parameters;
    EXPECT_EQ(c.cookie, header->second) << c.settings << c.parameters;
    TearDown();
    SetUp();
  }
}

}  // namespace

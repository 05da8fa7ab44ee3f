/*
 * Checks the status route end to end: one server and one client serve all cases while the process
 * environment changes between requests, so a value kept from an earlier request would fail the
 * next case.
 */
#include "http_server/status.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http_server/app.h"
#include "loopback_client.h"
#include "running_server.h"

namespace http_server {
namespace {

namespace http = boost::beast::http;

void SetOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

TEST(Status, AnswersTheEnvironmentAsOneLineOfJsonOnEveryRequest) {
  App app;
  app.Route("/api/status", HandleStatus).SetLogLevel(LogLevel::kError);
  http_server_test::RunningServer server(app);
  http_server_test::HttpClient client(server.port());

  struct Case {
    std::optional<std::string> container_id;
    std::optional<std::string> git_commit;
    std::string body;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, R"({"status":"ok","c":"","g":""})"},
      {"abc", std::nullopt, R"({"status":"ok","c":"abc","g":""})"},
      {"", "0f3c9e1", R"({"status":"ok","c":"","g":"0f3c9e1"})"},
      {"web-7d9f", "0f3c9e1", R"({"status":"ok","c":"web-7d9f","g":"0f3c9e1"})"},
      // Values JSON cannot hold as they are come escaped; other bytes stay.
      {"a\"b\\c", "x\ny\t\x01\x7f\xc3\xa9",
       R"({"status":"ok","c":"a\"b\\c","g":"x\ny\t\u0001)"
       "\x7f\xc3\xa9"
       R"("})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    SetOrUnset("CONTAINER_ID", c.container_id);
    SetOrUnset("GIT_COMMIT", c.git_commit);
    const http_server_test::HttpReply reply = client.Send(http::verb::get, "/api/status");
    EXPECT_EQ(reply.result_int(), 200u);
    EXPECT_EQ(reply.body(), c.body);
    EXPECT_EQ(reply[http::field::content_length], std::to_string(c.body.size()));
    EXPECT_EQ(reply.count(http::field::content_type), 0u);
    // Indexing an absent field also yields an empty view, so the count is what shows that the
    // header was sent.
    EXPECT_EQ(reply.count(http::field::server), 1u);
    EXPECT_EQ(reply[http::field::server], "");
  }
  // The environment belongs to the whole process and would leak into later tests.
  unsetenv("CONTAINER_ID");
  unsetenv("GIT_COMMIT");
}

}  // namespace
}  // namespace http_server

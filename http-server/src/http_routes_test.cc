/*
 * Runs an App with a fixed set of routes behind a loopback connection and checks what a client
 * sees on the wire: status codes, bodies, headers and whether the connection stays open. Tests
 * that exchange requests declare the App first, start a RunningServer on it and connect clients to
 * its port, so the App outlives the server. Well-formed requests go through Send(), while
 * malformed, pipelined or split ones are written as raw bytes. The last two tests cover errors
 * thrown while configuring or starting an App.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http_server/app.h"
#include "loopback_client.h"
#include "running_server.h"
#include "stderr_capture.h"

namespace http_server {
namespace {

namespace http = boost::beast::http;
using http_server_test::HttpClient;
using http_server_test::HttpReply;
using http_server_test::RunningServer;

// An App with one route of each kind the tests need.
void AddTestRoutes(App& app) {
  // Registered without a method; the cases below expect GET to be served and POST to get 405 with
  // "Allow: GET".
  app.Route("/text", [](const Request&) { return Response{200, "text"}; });
  app.Route("/echo", Method::kPost, [](const Request& request) {
    return Response{201, request.body};
  });
  app.Route("/size", Method::kPost, [](const Request& request) {
    return Response{200, std::to_string(request.body.size())};
  });
  // The return type is spelled out because a body that only throws would deduce void.
  app.Route("/throws", [](const Request&) -> Response {
    throw std::runtime_error("handler failed on purpose");
  });
  // An int is not a std::exception, so this covers a failure that carries no message.
  app.Route("/throws-int", [](const Request&) -> Response { throw 7; });
  // Outside the accepted range of 100 to 599, so the client must see 500 instead.
  app.Route("/bad-code", [](const Request&) { return Response{1000, "x"}; });
  app.SetLogLevel(LogLevel::kCritical).SetServerName("test-name").SetConcurrency(2);
}

// All cases share one client, so an answer that closed the connection would break the cases after
// it. The repeated /text at the end shows that the connection still serves after three 500s.
TEST(HttpRoutes, AnswersEachRequestOfAKeptAliveConnectionByPathAndMethod) {
  App app;
  AddTestRoutes(app);
  RunningServer server(app);
  HttpClient client(server.port());

  struct Case {
    http::verb method;
    std::string target;
    std::string body;
    unsigned code;
    std::string reply;
    // Empty where no Allow header is expected, since looking up an absent field yields an empty
    // string.
    std::string allow;
  };
  // The query is cut off before matching, while a trailing slash makes a different path. The
  // binary body is given its length of 4 because a plain literal would end at the NUL byte.
  const std::vector<Case> cases = {
      {http::verb::get, "/text", "", 200, "text", ""},
      {http::verb::get, "/text?x=1", "", 200, "text", ""},
      {http::verb::get, "/text/", "", 404, "", ""},
      {http::verb::get, "/missing", "", 404, "", ""},
      {http::verb::post, "/text", "abc", 405, "", "GET"},
      {http::verb::get, "/echo", "", 405, "", "POST"},
      {http::verb::put, "/echo", "abc", 405, "", "POST"},
      {http::verb::post, "/echo", std::string("a\0b\xff", 4), 201, std::string("a\0b\xff", 4), ""},
      {http::verb::post, "/echo", "", 201, "", ""},
      {http::verb::get, "/throws", "", 500, "", ""},
      {http::verb::get, "/throws-int", "", 500, "", ""},
      {http::verb::get, "/bad-code", "", 500, "", ""},
      {http::verb::get, "/text", "", 200, "text", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(http::to_string(c.method)) + " " + c.target);
    const HttpReply reply = client.Send(c.method, c.target, c.body);
    EXPECT_EQ(reply.result_int(), c.code);
    EXPECT_EQ(reply.body(), c.reply);
    EXPECT_EQ(reply[http::field::server], "test-name");
    EXPECT_EQ(reply[http::field::allow], c.allow);
    EXPECT_TRUE(reply.keep_alive());
  }
}

TEST(HttpRoutes, LogsAHandlerExceptionOnlyFromLevelErrorOn) {
  for (const LogLevel level : {LogLevel::kError, LogLevel::kCritical}) {
    App app;
    AddTestRoutes(app);
    // Has to follow AddTestRoutes, which sets kCritical.
    app.SetLogLevel(level);
    orvane_testing::StderrCapture capture;
    {
      // The inner block destroys the server before the captured text is read.
      RunningServer server(app);
      EXPECT_EQ(HttpClient(server.port()).Send(http::verb::get, "/throws").result_int(), 500u);
    }
    const std::string log = capture.Text();
    if (level == LogLevel::kError) {
      EXPECT_THAT(log, testing::HasSubstr("ERROR exception in the handler of /throws: "
                                          "handler failed on purpose"));
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST(HttpRoutes, AcceptsABodyOfTheLimitAndAnswers413Beyond) {
  App app;
  AddTestRoutes(app);
  RunningServer server(app);

  HttpClient at_limit(server.port());
  const HttpReply reply = at_limit.Send(http::verb::post, "/size", std::string(kMaxBodyBytes, 'b'));
  EXPECT_EQ(reply.result_int(), 200u);
  EXPECT_EQ(reply.body(), std::to_string(kMaxBodyBytes));

  // The declared length, one byte over the limit, must bring the 413 by itself: the first client
  // sends no body at all.
  const std::string over_limit_head =
      "POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) +
      "\r\n\r\n";
  HttpClient header_only(server.port());
  header_only.WriteRaw(over_limit_head);
  EXPECT_EQ(header_only.ReadReply().result_int(), 413u);
  EXPECT_TRUE(header_only.WaitForClose());

  // A client that writes its whole body before reading still gets the answer.
  HttpClient whole_body(server.port());
  whole_body.WriteRaw(over_limit_head + std::string(kMaxBodyBytes + 1, 'b'));
  EXPECT_EQ(whole_body.ReadReply().result_int(), 413u);
}

TEST(HttpRoutes, AnswersRawRequestsAndClosesWhenAsked) {
  App app;
  AddTestRoutes(app);
  RunningServer server(app);
  struct Case {
    std::string bytes;
    std::vector<unsigned> codes;
    bool closed_after;
  };
  // HTTP/1.0 closes by default and 1.1 stays open unless told otherwise. The last case sends two
  // requests in one write and expects their answers in order.
  const std::vector<Case> cases = {
      {"GARBAGE\r\n\r\n", {400}, true},
      {"POST /echo HTTP/1.1\r\nContent-Length: x\r\n\r\n", {400}, true},
      {"GET /text HTTP/1.0\r\n\r\n", {200}, true},
      {"GET /text HTTP/1.1\r\nConnection: close\r\n\r\n", {200}, true},
      {"GET /text HTTP/1.1\r\n\r\nGET /missing HTTP/1.1\r\n\r\n", {200, 404}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    HttpClient client(server.port());
    client.WriteRaw(c.bytes);
    for (unsigned code : c.codes) EXPECT_EQ(client.ReadReply().result_int(), code);
    if (c.closed_after) {
      EXPECT_TRUE(client.WaitForClose());
    } else {
      EXPECT_EQ(client.Send(http::verb::get, "/text").result_int(), 200u);
    }
  }
}

TEST(HttpRoutes, SendsTheInterimAnswerToAClientThatWaitsBeforeItsBody) {
  App app;
  AddTestRoutes(app);
  RunningServer server(app);
  HttpClient client(server.port());
  // The body is held back until the 100 has been read, so a server that waited silently for it
  // would fail here.
  client.WriteRaw("POST /echo HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
  EXPECT_EQ(client.ReadReply().result_int(), 100u);
  client.WriteRaw("body");
  const HttpReply reply = client.ReadReply();
  EXPECT_EQ(reply.result_int(), 201u);
  EXPECT_EQ(reply.body(), "body");
}

TEST(HttpRoutes, RejectsInvalidConfiguration) {
  App app;
  app.Route("/a", [](const Request&) { return Response{}; });
  // A path holds one route whatever its method, so POST on /a clashes with the earlier
  // registration; a WebSocket route on /a clashes too.
  EXPECT_THROW(app.Route("/a", Method::kPost, [](const Request&) { return Response{}; }),
               std::invalid_argument);
  EXPECT_THROW(app.WebSocket("/a", WebSocketCallbacks{}), std::invalid_argument);
  EXPECT_THROW(app.SetConcurrency(0), std::invalid_argument);
}

TEST(HttpRoutes, RunThrowsWhenThePortIsTaken) {
  App first;
  first.SetLogLevel(LogLevel::kCritical);
  RunningServer server(first);
  App second;
  second.SetLogLevel(LogLevel::kCritical).SetBindAddress("127.0.0.1").SetPort(server.port());
  EXPECT_THROW(second.Run(), std::runtime_error);
  // After a failed start the wait reports port 0.
  EXPECT_EQ(second.WaitForListening(), 0);
}

}  // namespace
}  // namespace http_server

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "descriptor_limit.h"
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
using http_server_test::WebSocketClient;

int CountLinesWith(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Whether a new connection gets 200 for "/text" within 20 s of tries.
bool ServedAgain(std::uint16_t port) {
  for (int attempt = 0; attempt < 400; ++attempt) {
    if (HttpClient(port).Send(http::verb::get, "/text").result_int() == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Listener, RefusesConnectionsBeyondTheCapWith503AndServesOnceOneCloses) {
  App app;
  app.Route("/text",
            [](const Request&) {
              return Response{200, "text"};
            })
      .WebSocket("/ws", WebSocketCallbacks{})
      .SetLogLevel(LogLevel::kError)
      .SetMaxConnections(2);
  orvane_testing::StderrCapture capture;
  {
    RunningServer server(app);
    HttpClient kept(server.port());
    ASSERT_EQ(kept.Send(http::verb::get, "/text").result_int(), 200u);
    auto stream = std::make_unique<WebSocketClient>(server.port(), "/ws");
    for (int i = 0; i < 3; ++i) {
      HttpClient refused(server.port());
      refused.WriteRaw("GET /text HTTP/1.1\r\nHost: x\r\n\r\n");
      const HttpReply reply = refused.ReadReply();
      EXPECT_EQ(reply.result_int(), 503u);
      EXPECT_FALSE(reply.keep_alive());
      EXPECT_TRUE(refused.WaitForClose());
    }
    stream->Close("done");
    stream.reset();
    EXPECT_TRUE(ServedAgain(server.port()));
    EXPECT_EQ(kept.Send(http::verb::get, "/text").result_int(), 200u);
  }
  EXPECT_EQ(CountLinesWith(capture.Text(), "refusing connections"), 1) << capture.Text();
}

// Restores the process's open file limits when the test ends.
class FileLimitRestorer {
 public:
  FileLimitRestorer() { getrlimit(RLIMIT_NOFILE, &saved_); }
  ~FileLimitRestorer() { setrlimit(RLIMIT_NOFILE, &saved_); }
  const rlimit& saved() const { return saved_; }

 private:
  rlimit saved_{};
};

// The descriptors this process has open (inherited ones among them).
std::size_t OpenDescriptorCount() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(entries, std::filesystem::directory_iterator()));
}

// The address sanitizer builds also check dynamic types, and that check opens
// a pipe: with every descriptor taken it fails and reports a false error.
// gcc names its sanitizers by macros, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define DYNAMIC_TYPE_CHECKS_NEED_DESCRIPTORS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DYNAMIC_TYPE_CHECKS_NEED_DESCRIPTORS
#endif
#endif

TEST(Listener, RaisesTheFileLimitAndWaitsOutRunningOutOfDescriptorsWithoutSpinning) {
#if defined(DYNAMIC_TYPE_CHECKS_NEED_DESCRIPTORS)
  GTEST_SKIP() << "the sanitizer's dynamic type checks fail without free descriptors";
#endif
  constexpr std::size_t kMaxConnections = 8;
  // A low limit above what is open already, so that the test's own files still open.
  const std::size_t low_limit = OpenDescriptorCount() + 32;
  if (low_limit >= kMaxConnections + kDescriptorMargin) {
    GTEST_SKIP() << "the process starts with too many open descriptors to lower the limit";
  }
  FileLimitRestorer restorer;
  rlimit low = restorer.saved();
  low.rlim_cur = low_limit;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

  App app;
  app.Route("/text",
            [](const Request&) {
              return Response{200, "text"};
            })
      .SetLogLevel(LogLevel::kError)
      .SetMaxConnections(kMaxConnections);
  orvane_testing::StderrCapture capture;
  std::string reply;
  {
    RunningServer server(app);
    rlimit raised{};
    getrlimit(RLIMIT_NOFILE, &raised);
    EXPECT_EQ(raised.rlim_cur, std::min<rlim_t>(low.rlim_max, kMaxConnections + kDescriptorMargin));

    // Made while descriptors are left; it needs none to connect later.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    std::vector<int> fillers;
    for (int fd = open("/dev/null", O_RDONLY); fd >= 0; fd = open("/dev/null", O_RDONLY)) {
      fillers.push_back(fd);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    const bool connected =
        connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const std::string request = "GET /text HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const bool sent =
        write(client, request.data(), request.size()) == static_cast<ssize_t>(request.size());
    // The server fails to accept the connection meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int fd : fillers) close(fd);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(sent);

    timeval timeout{20, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char chunk[512];
    for (ssize_t n = read(client, chunk, sizeof chunk); n > 0;
         n = read(client, chunk, sizeof chunk)) {
      reply.append(chunk, static_cast<std::size_t>(n));
    }
    close(client);
  }
  EXPECT_THAT(reply, testing::StartsWith("HTTP/1.1 200"));
  // Once a second at most, not once per retry.
  const int failures = CountLinesWith(capture.Text(), "accepting a connection failed");
  EXPECT_GE(failures, 1);
  EXPECT_LE(failures, 3) << capture.Text();
}

}  // namespace
}  // namespace http_server

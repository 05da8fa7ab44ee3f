/*
 * Starts the server as a child process, opens HTTP and WebSocket connections to it, sends it a
 * signal and checks how the connections close, how the process exits and what it printed. A pipe
 * carries the child's output: first the port to connect to, and at the end the lines about closed
 * streams and the stop.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_client.h"

extern char** environ;

namespace http_server {
namespace {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;

// The stop test server (see tests/stop_test_server.cc) as a child process
// whose standard output is read line by line.
class ServerProcess {
 public:
  ServerProcess() {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    // Uses the set while it is still empty, so the child starts with no signal blocked; the same
    // set is then filled for the next attribute.
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // An ignored signal stays ignored in a spawned program, so both are put back to their default
    // action.
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* argv[] = {const_cast<char*>(STOP_TEST_SERVER), nullptr};
    const int spawned = posix_spawn(&pid_, STOP_TEST_SERVER, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // As long as this process held the writing end, reading would never reach the end of output
    // after the child exits.
    close(pipe_ends[1]);
    output_ = fdopen(pipe_ends[0], "r");
    if (spawned != 0) throw std::runtime_error(std::string("spawn failed: ") + strerror(spawned));
  }

  ~ServerProcess() {
    // After a successful WaitForExit the id is -1, and kill with -1 would signal every process it
    // may reach.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fclose(output_);
  }

  // The next line of output without its line feed; "" at end of output.
  std::string ReadLine() {
    char line[256];
    if (fgets(line, sizeof line, output_) == nullptr) return "";
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  void Signal(int signal_number) { kill(pid_, signal_number); }

  // Waits up to 20 s for the process to exit; its wait status, or -1.
  int WaitForExit() {
    // 2000 rounds of 10 ms make the 20 s.
    for (int i = 0; i < 2000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
};

TEST(Stop, ASignalClosesEveryConnectionAndEndsTheProcessWithStatus0) {
  struct Case {
    int signal_number;
    // Connections that ignore the close frame; the server drops them after
    // its grace period.
    int silent_streams;
  };
  for (const Case& c : {Case{SIGTERM, 0}, Case{SIGINT, 0}, Case{SIGTERM, 1}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) + ", silent streams " +
                 std::to_string(c.silent_streams));
    ServerProcess server;
    const std::string announcement = server.ReadLine();
    // Matches only at position 0; from "port 8080" the next line takes "8080".
    ASSERT_EQ(announcement.rfind("port ", 0), 0u) << announcement;
    const auto port = static_cast<std::uint16_t>(std::stoi(announcement.substr(5)));

    http_server_test::HttpClient http_client(port);
    ASSERT_EQ(http_client.Send(http::verb::get, "/api/status").result_int(), 200u);
    std::vector<std::unique_ptr<http_server_test::WebSocketClient>> streams;
    for (int i = 0; i < 3 + c.silent_streams; ++i) {
      streams.push_back(std::make_unique<http_server_test::WebSocketClient>(port, "/stream/"));
      streams.back()->Send("ping");
      // The echo proves that the stream is open on the server before the signal is sent.
      ASSERT_EQ(streams.back()->Read().data, "ping");
    }

    server.Signal(c.signal_number);
    // Only the first three streams are read again. A silent one, last in the list, never reads the
    // close frame and so never answers it.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(streams[i]->ReadUntilClosed(), websocket::error::closed);
      EXPECT_EQ(streams[i]->CloseCode(), websocket::close_code::going_away);
    }
    EXPECT_TRUE(http_client.WaitForClose());

    const int status = server.WaitForExit();
    ASSERT_NE(status, -1) << "the server did not exit";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> lines;
    // ReadLine gives an empty string at the end of output, which ends the loop. The process has
    // exited by now, so the output is complete.
    for (std::string line = server.ReadLine(); !line.empty(); line = server.ReadLine()) {
      lines.push_back(line);
    }
    // With one silent stream this is "closed" four times and then "stopped": a dropped stream is
    // reported too, and all of them before the stop.
    std::vector<std::string> expected(3 + c.silent_streams, "closed");
    expected.push_back("stopped");
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
}  // namespace http_server

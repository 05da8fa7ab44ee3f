// The speech engine program as a child process on its fixed port, for tests
// and tools that talk to the real binary. Tests that use it bind port 17202
// and so run under the CTest resource lock "speech-engine-port".
#ifndef SPEECH_ENGINE_TESTS_SUPPORT_ENGINE_PROCESS_H_
#define SPEECH_ENGINE_TESTS_SUPPORT_ENGINE_PROCESS_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace speech_engine_test {

inline constexpr std::uint16_t kEnginePort = 17202;

// Runs `binary` with SPEECH_ENGINE_MODELS = model_root; the process is killed
// on destruction unless Terminate() has already stopped it.
class EngineProcess {
 public:
  EngineProcess(const std::string &binary, const std::string &model_root) {
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++)
      if (std::string(*e).rfind("SPEECH_ENGINE_MODELS=", 0) != 0) env.emplace_back(*e);
    env.push_back("SPEECH_ENGINE_MODELS=" + model_root);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {const_cast<char *>(binary.c_str()), nullptr};
    if (posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
      throw std::runtime_error("cannot start " + binary);
  }
  ~EngineProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  EngineProcess(const EngineProcess &) = delete;
  EngineProcess &operator=(const EngineProcess &) = delete;

  // Waits until the engine accepts connections on its port; false when it
  // exits first or does not listen within `timeout`.
  bool WaitForListening(std::chrono::seconds timeout = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(kEnginePort);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool connected =
          connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
      close(fd);
      if (connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Sends SIGTERM and returns the exit status (-1 when killed by a signal).
  int Terminate() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
};

// What a shell command printed on standard output, and its exit status as
// pclose gives it (-1 when it could not be started).
struct CommandResult {
  int status = -1;
  std::string output;
};

inline CommandResult RunCommand(const std::string &command) {
  CommandResult result;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) result.output.append(buffer, n);
  result.status = pclose(pipe);
  return result;
}

}  // namespace speech_engine_test

#endif  // SPEECH_ENGINE_TESTS_SUPPORT_ENGINE_PROCESS_H_

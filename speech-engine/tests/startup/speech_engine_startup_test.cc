// Runs orvane-speech-engine on copies of the reference model directory and
// of the demo model, and checks its exit status, its messages and its status
// route.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "write_demo_model.h"

// Starts the real engine binary as a child process, once per scenario, and judges it only from
// outside: by exit status, captured standard error and the HTTP reply on a fixed loopback port.
// ModelCopy or a fixture directory supplies the model root, Server spawns the engine on it, and
// then either GetStatus and Terminate follow for a start that succeeds, or Wait and ExceptionLine
// for one that is refused. Servers share one port and one standard error file, so a server has to
// end, and its output be read, before the next one starts.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Paths relative to a model root, used both to find the reference file and to place its link. The
// g2p model is not listed because it comes from a different location and is linked separately.
const char *kModelFiles[] = {"export/nonterm_phones_offset.int",
                             "export/ivector_extractor/final.mat",
                             "export/ivector_extractor/global_cmvn.stats",
                             "export/ivector_extractor/final.dubm",
                             "export/ivector_extractor/final.ie",
                             "export/final.mdl",
                             "export/graph/HCLG.fst",
                             "export/graph/words.txt",
                             "export/lang/const_arpa",
                             "export/lang/final_const_arpa",
                             "export/tree",
                             "export/graph/phones/disambig.int",
                             "export/lang/lexicon.txt",
                             "export/lang/phones/left_context_phones.int",
                             "export/lang/phones.txt"};

// A model root whose files link to the reference model; single files can be
// replaced or removed.
class ModelCopy {
 public:
  // Builds a directory of symbolic links, so a copy costs little however large the model is. The
  // name becomes part of the directory name and keeps copies with different names apart.
  explicit ModelCopy(const std::string &name)
      : root_(fs::path(testing::TempDir()) / ("startup_test_" + name)) {
    // A run that was cut short can leave this directory behind, and create_symlink fails on a name
    // that already exists.
    fs::remove_all(root_);
    fs::path reference = fs::path(ORVANE_SHARED_DIR) / "fixtures/kaldi-generated/model";
    for (const char *file : kModelFiles) {
      fs::create_directories((root_ / file).parent_path());
      fs::create_symlink(reference / file, root_ / file);
    }
    fs::create_directories(root_ / "g2p");
    fs::create_symlink(G2P_MODEL_FILE, root_ / "g2p/model.fst");
  }
  // Removing the tree deletes the links themselves and does not follow them, so the reference
  // model stays intact.
  ~ModelCopy() { fs::remove_all(root_); }
  std::string Path(const std::string &file) const { return (root_ / file).string(); }
  void Replace(const std::string &file, const std::string &content) const {
    // The link has to go first: opening it for writing would follow it and overwrite the shared
    // reference file. The temporary stream on the next line is flushed and closed at the end of
    // its statement, so the content is on disk before a server starts.
    fs::remove(root_ / file);
    std::ofstream(root_ / file, std::ios::binary) << content;
  }
  void Remove(const std::string &file) const { fs::remove(root_ / file); }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// A running server process with its standard error in a file.
class Server {
 public:
  // Starts the engine with SPEECH_ENGINE_MODELS = root (unset if empty) and
  // the extra environment entries.
  explicit Server(const std::string &root, std::vector<std::string> extra_env = {})
      : stderr_path_(testing::TempDir() + "/startup_test_stderr") {
    // The child gets the parent's environment minus the three variables the tests control.
    // Otherwise a CONTAINER_ID or GIT_COMMIT set on the build machine would show up in the status
    // reply, where some tests expect empty values.
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
      std::string entry = *e;
      if (entry.rfind("SPEECH_ENGINE_MODELS=", 0) == 0 || entry.rfind("CONTAINER_ID=", 0) == 0 ||
          entry.rfind("GIT_COMMIT=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    if (!root.empty()) env.push_back("SPEECH_ENGINE_MODELS=" + root);
    for (const std::string &e : extra_env) env.push_back(e);
    // These pointers refer into the strings of env, so env must not grow or change from here until
    // the spawn. The null pointer marks the end of the list.
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 2 in the child only. O_TRUNC empties it for each new server, so
    // messages of an earlier one cannot satisfy a later check, but they are also lost once the
    // next server starts.
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char *argv[] = {const_cast<char *>(SPEECH_ENGINE_BINARY), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, SPEECH_ENGINE_BINARY, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Server() {
    // Only a process not yet waited for is killed. This cleans up when a test leaves early, for
    // example through a failed assertion.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for the process to end by itself; returns its exit status.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marks the process as collected, so the destructor sends no signal. Without this it could hit
    // an unrelated process that was given the same id.
    pid_ = -1;
    // Death by a signal gives -1, which differs from every exit status the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Returns 0 only if the engine handles SIGTERM and exits by itself; being killed by the signal's
  // default action would give -1.
  int Terminate() {
    kill(pid_, SIGTERM);
    return Wait();
  }
  // Call it after Wait or Terminate, when the process can write nothing more; earlier the text may
  // be incomplete.
  std::string Stderr() const {
    std::ifstream file(stderr_path_);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = -1;
  std::string stderr_path_;
};

// The response to GET /api/status on the engine's port, waiting up to a
// minute for the server to listen; "" if it never does.
std::string GetStatus() {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each attempt takes a new socket, since one whose connect has failed cannot portably be
    // reused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(17202);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0) {
      // "Connection: close" asks the server to end the connection after its reply. The read loop
      // below relies on that, because it collects bytes until end of file and does not parse a
      // length.
      std::string request =
          "GET /api/status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
      EXPECT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
      std::string response;
      char buffer[4096];
      ssize_t n;
      while ((n = read(fd, buffer, sizeof(buffer))) > 0) response.append(buffer, n);
      close(fd);
      return response;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // An empty response makes the callers' HasSubstr checks fail, so a server that never listens is
  // reported as a failed expectation.
  return "";
}

// The line of standard error that starts with "speech-engine exception: ";
// "" when there is none.
std::string ExceptionLine(const std::string &err) {
  const std::string prefix = "speech-engine exception: ";
  // Takes the last occurrence, wherever it stands in the text. For "a\nspeech-engine exception:
  // x\n" begin is 2 and the newline is found at 28, so 26 characters are returned. If no newline
  // follows, the count becomes huge and substr stops at the end of the text.
  const size_t begin = err.rfind(prefix);
  if (begin == std::string::npos) return "";
  return err.substr(begin, err.find('\n', begin) - begin);
}

// Covers three successful starts: the linked reference model, the same copy without its word list,
// and a model in text mode. Between them they show that "c" carries CONTAINER_ID, "g" carries
// GIT_COMMIT, and both are empty when unset.
TEST(SpeechEngineStartupTest, ServesStatusAndStopsOnSigterm) {
  ModelCopy model("serves");
  {
    Server server(model.root(), {"CONTAINER_ID=abc"});
    std::string response = GetStatus();
    EXPECT_THAT(response, HasSubstr("HTTP/1.1 200"));
    // The blank line in the expected text ties the JSON to the very start of the body, right after
    // the headers.
    EXPECT_THAT(response, HasSubstr("\r\n\r\n{\"status\":\"ok\",\"c\":\"abc\",\"g\":\"\"}"));
    EXPECT_EQ(server.Terminate(), 0);
  }
  {
    // A missing word list reads as empty and start-up goes on.
    model.Remove("export/graph/words.txt");
    Server server(model.root());
    EXPECT_THAT(GetStatus(), HasSubstr("{\"status\":\"ok\",\"c\":\"\",\"g\":\"\"}"));
    EXPECT_EQ(server.Terminate(), 0);
    EXPECT_THAT(server.Stderr(), HasSubstr("speech-engine warning: " +
                                           model.Path("export/graph/words.txt") + " is missing"));
  }
  // The fixture tool's directory, with the library objects in text mode.
  std::string fixture = testing::TempDir() + "/startup_test_fixture";
  fs::remove_all(fixture);
  std::string command =
      std::string(MAKE_SPEECH_MODEL_BINARY) + " " + fixture + " --text 2>/dev/null";
  // Stops the test on failure, since the steps below need the directory this command writes.
  ASSERT_EQ(std::system(command.c_str()), 0);
  fs::create_directories(fs::path(fixture) / "g2p");
  fs::create_symlink(G2P_MODEL_FILE, fs::path(fixture) / "g2p/model.fst");
  Server server(fixture, {"GIT_COMMIT=1234"});
  EXPECT_THAT(GetStatus(), HasSubstr("{\"status\":\"ok\",\"c\":\"\",\"g\":\"1234\"}"));
  EXPECT_EQ(server.Terminate(), 0);
  fs::remove_all(fixture);
}

// Gives each case a fresh copy with one file damaged and lets the engine run until it gives up by
// itself. Wait has no time limit, so an engine that accepted the damage would block the test here.
TEST(SpeechEngineStartupTest, LoadFailures) {
  struct Case {
    std::string name;
    std::string file;  // replaced (or removed if content is absent)
    // This flag alone picks removal or replacement; content is ignored when it is true.
    bool remove;
    std::string content;
    int status;
    std::vector<std::string> messages;  // expected in standard error
  };
  // Contents with a leading zero byte are built with an explicit length, because a string made
  // from the bare literal would end at that byte and be empty. In bad_words the newline after the
  // path demands that the message line ends there.
  std::vector<Case> cases = {
      {"no_graph",
       "export/graph/HCLG.fst",
       true,
       "",
       1,
       {"Reading FST: error reading FST header from ", "/export/graph/HCLG.fst"}},
      {"bad_words",
       "export/graph/words.txt",
       false,
       "<eps> 0\nword 1 2\n",
       2,
       {"words.txt", "Could not read symbol table from file /", "/export/graph/words.txt\n"}},
      {"no_offset",
       "export/nonterm_phones_offset.int",
       false,
       "x\n",
       1,
       {"No integer could be read from ", "/export/nonterm_phones_offset.int"}},
      {"bad_header",
       "export/ivector_extractor/final.mat",
       false,
       std::string("\0X", 2),
       1,
       {"/export/ivector_extractor/final.mat"}},
      {"no_g2p", "g2p/model.fst", true, "", 1, {"std::exception"}},
      {"bad_g2p", "g2p/model.fst", false, "0 1 a b\n", 1, {"std::exception"}},
      {"no_tree", "export/tree", true, "", 1, {"ContextDependency"}},
      {"no_disambig",
       "export/graph/phones/disambig.int",
       true,
       "",
       1,
       {"/export/graph/phones/disambig.int lists no disambiguation phone ids"}},
      {"no_left_context",
       "export/lang/phones/left_context_phones.int",
       false,
       "\n",
       1,
       {"/export/lang/phones/left_context_phones.int lists no left-context phones"}},
      {"truncated_model",
       "export/final.mdl",
       false,
       std::string("\0B<TransitionModel> ", 21),
       1,
       {}},
  };
  for (const Case &c : cases) {
    ModelCopy model(c.name);
    if (c.remove)
      model.Remove(c.file);
    else
      model.Replace(c.file, c.content);
    Server server(model.root());
    EXPECT_EQ(server.Wait(), c.status) << c.name;
    // Read within the iteration, as the next server truncates the file.
    std::string err = server.Stderr();
    for (const std::string &message : c.messages) EXPECT_THAT(err, HasSubstr(message)) << c.name;
    // The line that ends start-up names the file.
    if (c.status == 1) {
      // Checks the full path in the exception line itself; a mention elsewhere in the output is
      // not enough. The case with status 2 is left out and relies on its message list.
      EXPECT_THAT(ExceptionLine(err), HasSubstr(model.Path(c.file))) << c.name;
    }
  }
  // An empty root adds no SPEECH_ENGINE_MODELS entry, and the constructor has already dropped an
  // inherited one, so the variable is truly unset.
  Server unset("");
  EXPECT_EQ(unset.Wait(), 1);
  EXPECT_THAT(unset.Stderr(), HasSubstr("SPEECH_ENGINE_MODELS is not set"));
}

// Writes the demo model, lets `damage` change the content of one file, and
// expects start-up to end with status 1 and a line naming that file.
void ExpectDemoCopyRefused(const std::string &file,
                           const std::function<void(std::string *)> &damage) {
  // The demo model is written out as real files, so damaging one in place touches nothing shared.
  // The file argument must be relative to this root.
  const fs::path root = fs::path(testing::TempDir()) / "startup_test_damaged_demo";
  fs::remove_all(root);
  demo_model::WriteDemoModel(root.string());
  const fs::path path = root / file;
  std::string content;
  {
    std::ifstream in(path, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Receives the whole file as bytes and may change its length or replace it entirely; the result
  // is written back over the original.
  damage(&content);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  Server server(root.string());
  EXPECT_EQ(server.Wait(), 1);
  const std::string err = server.Stderr();
  EXPECT_THAT(ExceptionLine(err), HasSubstr(path.string())) << err;
  fs::remove_all(root);
}

// Flips the lowest bit of one byte, which changes the file whatever that byte holds and keeps its
// length. The offset belongs to the exact bytes WriteDemoModel produces, so a change in that
// output means finding it again.
TEST(SpeechEngineStartupTest, RefusesGraphWhoseArcsLieOutsideItsArcTable) {
  ExpectDemoCopyRefused("export/graph/HCLG.fst",
                        [](std::string *content) { (*content)[975] ^= 1; });
}

// Works like the arc test, with another bit at another offset that is equally tied to the demo
// model's layout.
TEST(SpeechEngineStartupTest, RefusesGraphWithAFinalWeightThatIsNotANumber) {
  ExpectDemoCopyRefused("export/graph/HCLG.fst",
                        [](std::string *content) { (*content)[245] ^= 2; });
}

// Swaps in the complete tree of the reference model, the same file the successful start above
// loads. The refusal therefore comes from its mismatch with the rest of the demo model, not from a
// malformed file.
TEST(SpeechEngineStartupTest, RefusesTreeOfAnotherModel) {
  ExpectDemoCopyRefused("export/tree", [](std::string *content) {
    std::ifstream other(
        std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/model/export/tree",
        std::ios::binary);
    content->assign(std::istreambuf_iterator<char>(other), std::istreambuf_iterator<char>());
  });
}

}  // namespace

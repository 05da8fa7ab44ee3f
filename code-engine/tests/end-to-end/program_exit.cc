/*
 * Runs the engine program through the shell and returns its exit status with the text of its
 * standard error.
 */
#include "program_exit.h"

#include <sys/wait.h>

#include <cstdlib>

#include "model_root.h"
#include "temporary_file.h"

namespace code_engine_testing {

ProgramExit RunProgram(const std::string& environment, int seconds) {
  TemporaryFile errors("");
  const std::string command = "timeout -s KILL " + std::to_string(seconds) + " env " + environment +
                              " " + CODE_ENGINE_PROGRAM + " 2>" + errors.path() + " >/dev/null";
  int status = std::system(command.c_str());
  // std::system gives a wait status: a death by SIGKILL (9) becomes 128 + 9 = 137.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return {code, ReadFile(errors.path())};
}

}  // namespace code_engine_testing

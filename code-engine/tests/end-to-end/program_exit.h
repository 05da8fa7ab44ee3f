#ifndef CODE_ENGINE_TESTS_END_TO_END_PROGRAM_EXIT_H_
#define CODE_ENGINE_TESTS_END_TO_END_PROGRAM_EXIT_H_

#include <string>

namespace code_engine_testing {

// How a run of the engine program ended.
struct ProgramExit {
  int status;  // the exit status, or 128 + the signal that ended it
  std::string errors;
};

// Runs the engine program with `environment` (assignments for env) and its
// standard error captured, killing it after `seconds`. Meant for runs that
// end before the server starts.
ProgramExit RunProgram(const std::string& environment, int seconds = 600);

}  // namespace code_engine_testing

#endif  // CODE_ENGINE_TESTS_END_TO_END_PROGRAM_EXIT_H_

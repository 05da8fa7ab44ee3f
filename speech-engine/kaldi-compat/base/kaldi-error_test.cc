/*
 * Exercises the logging macros through what reaches standard error and what a LogCapture receives
 * in its place. The verbose level is a global shared by the tests, so the one that raises it sets
 * it back to 0.
 */
#include "base/kaldi-error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/kaldi-error-test-util.h"
#include "stderr_capture.h"

namespace kaldi {
namespace {

// A named function, so that the header can be matched against a known name.
void FailingReader() { KALDI_ERR << "bad value " << 42; }

TEST(KaldiErrorTest, ErrorWritesOneLineNamingTheFunctionAndThrows) {
  orvane_testing::StderrCapture capture;
  try {
    FailingReader();
    FAIL() << "no exception";
  } catch (const KaldiFatalError &e) {
    EXPECT_STREQ(e.what(), "kaldi::KaldiFatalError");
    EXPECT_STREQ(e.KaldiMessage(), "bad value 42");
  }
  std::string err = capture.Text();
  EXPECT_THAT(err,
              testing::MatchesRegex(
                  "ERROR \\(.*:FailingReader\\(\\):kaldi-error_test.cc:[0-9]+\\) bad value 42\n"));
}

TEST(KaldiErrorTest, WarningAndVerboseLogsRespectTheLevel) {
  orvane_testing::StderrCapture capture;
  KALDI_WARN << "careful";
  // Level 2 is above the current level 0, so the macro's condition skips the whole statement.
  KALDI_VLOG(2) << "hidden";
  SetVerboseLevel(2);
  KALDI_VLOG(2) << "shown";
  SetVerboseLevel(0);
  std::string err = capture.Text();
  EXPECT_THAT(err, testing::HasSubstr("WARNING ("));
  EXPECT_THAT(err, testing::HasSubstr("careful"));
  EXPECT_THAT(err, testing::Not(testing::HasSubstr("hidden")));
  EXPECT_THAT(err, testing::HasSubstr("VLOG[2] ("));
}

TEST(KaldiErrorTest, AnInstalledHandlerTakesTheMessagesUntilTheOldOneIsBack) {
  orvane_testing::StderrCapture stderr_capture;
  {
    LogCapture log;
    KALDI_WARN << "to the handler";
    EXPECT_THROW(KALDI_ERR << "also to the handler", KaldiFatalError);
    EXPECT_EQ(log.Text(), "to the handler\nalso to the handler\n");
  }
  // The block has ended, so the destructor of log has already put the previous handler back.
  KALDI_WARN << "to standard error";
  EXPECT_THAT(stderr_capture.Text(), testing::MatchesRegex("WARNING \\(.*\\) to standard error\n"));
}

TEST(KaldiErrorDeathTest, AssertAborts) {
  int x = 1;
  // The statement runs in a child process, whose abort leaves this one running; the pattern is
  // matched against the child's standard error.
  EXPECT_DEATH(KALDI_ASSERT(x == 2), "Assertion failed: \\(x == 2\\)");
}

}  // namespace
}  // namespace kaldi

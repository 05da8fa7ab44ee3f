/*
 * Tests kaldi-io by writing a random matrix to temporary files and reading it back in binary and
 * text mode, and by opening files that must fail.
 */
#include "util/kaldi-io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/kaldi-error-test-util.h"
#include "matrix/kaldi-matrix.h"

namespace kaldi {
namespace {

std::string TempPath(const std::string &name) {
  return testing::TempDir() + "/kaldi_io_test_" + name;
}

void WriteFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

TEST(KaldiIoTest, ObjectsRoundTripThroughFilesInBothModes) {
  Matrix<float> m(2, 3);
  m.SetRandn();
  for (bool binary : {true, false}) {
    std::string path = TempPath(binary ? "binary" : "text");
    WriteKaldiObject(m, path, binary);
    // Starts as the wrong answer, so the check below passes only if Input really stored the
    // detected mode.
    bool detected = !binary;
    Input ki(path, &detected);
    EXPECT_EQ(detected, binary);
    Matrix<float> back;
    back.Read(ki.Stream(), detected);
    EXPECT_TRUE(back.ApproxEqual(m, 1e-6));
    Matrix<float> again;
    ReadKaldiObject(path, &again);
    EXPECT_TRUE(again.ApproxEqual(m, 1e-6));
    std::remove(path.c_str());
  }
}

TEST(KaldiIoTest, OpenFailures) {
  std::string bad_header = TempPath("bad_header");
  // The explicit length is needed because the literal starts with a zero byte and would otherwise
  // give an empty string. The second byte is not the 'B' of Kaldi's binary header.
  WriteFile(bad_header, std::string("\0C", 2));
  for (const std::string &path : {TempPath("missing"), bad_header}) {
    Input ki;
    bool binary;
    EXPECT_FALSE(ki.Open(path, &binary));
    LogCapture silenced;
    try {
      Input failing(path, &binary);
      ADD_FAILURE() << "no error for " << path;
    } catch (const KaldiFatalError &e) {
      EXPECT_EQ(std::string(e.KaldiMessage()), "Error opening input stream " + path);
    }
  }
  std::remove(bad_header.c_str());
  Output out;
  // An ofstream does not create directories, so this open fails, and Open reports it without
  // raising an error.
  EXPECT_FALSE(out.Open("/nonexistent-dir/x", true, true));
}

}  // namespace
}  // namespace kaldi

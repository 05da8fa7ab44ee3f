// Helpers shared by the feature tests: reading the reference audio and
// feature archives, and comparing feature matrices.
#ifndef KALDI_FEAT_FEATURE_TEST_UTIL_H_
#define KALDI_FEAT_FEATURE_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/kaldi-common.h"
#include "itf/online-feature-itf.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

// Samples of a 16-bit PCM mono WAV file on the 16-bit integer scale.
inline Vector<BaseFloat> ReadWave16(const std::string &path) {
  std::ifstream is(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
  EXPECT_GE(bytes.size(), 12u) << path;
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0) {
      size_t n = std::min<size_t>(size, bytes.size() - pos - 8) / 2;
      Vector<BaseFloat> samples(static_cast<MatrixIndexT>(n));
      for (size_t i = 0; i < n; i++) {
        int16_t s;
        std::memcpy(&s, bytes.data() + pos + 8 + 2 * i, 2);
        samples(static_cast<MatrixIndexT>(i)) = s;
      }
      return samples;
    }
    pos += 8 + size + (size & 1);
  }
  ADD_FAILURE() << "no data chunk in " << path;
  return Vector<BaseFloat>();
}

// The single matrix of a binary archive ("key \0B" then the matrix).
inline Matrix<BaseFloat> ReadArchiveMatrix(const std::string &path) {
  std::ifstream is(path, std::ios::binary);
  std::string key;
  is >> key;
  is.get();
  EXPECT_EQ(is.get(), '\0') << path;
  EXPECT_EQ(is.get(), 'B') << path;
  Matrix<BaseFloat> m;
  m.Read(is, true);
  return m;
}

inline BaseFloat MaxAbsDiff(const MatrixBase<BaseFloat> &a, const MatrixBase<BaseFloat> &b) {
  EXPECT_EQ(a.NumRows(), b.NumRows());
  EXPECT_EQ(a.NumCols(), b.NumCols());
  BaseFloat max_diff = 0.0;
  for (MatrixIndexT r = 0; r < std::min(a.NumRows(), b.NumRows()); r++)
    for (MatrixIndexT c = 0; c < std::min(a.NumCols(), b.NumCols()); c++)
      max_diff = std::max(max_diff, std::fabs(a(r, c) - b(r, c)));
  return max_diff;
}

// A source of given frames for the online features: the first ready_ rows
// are ready, and the last of them is final once finished_ is set.
class MatrixFeature : public OnlineFeatureInterface {
 public:
  explicit MatrixFeature(const MatrixBase<BaseFloat> &frames) : frames_(frames) {}
  int32 Dim() const override { return frames_.NumCols(); }
  int32 NumFramesReady() const override { return ready_; }
  bool IsLastFrame(int32 frame) const override { return finished_ && frame == ready_ - 1; }
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override {
    KALDI_ASSERT(frame < ready_);
    feat->CopyFromVec(frames_.Row(frame));
  }
  BaseFloat FrameShiftInSeconds() const override { return 0.01; }
  int32 ready_ = 0;
  bool finished_ = false;

 private:
  Matrix<BaseFloat> frames_;
};

inline std::string FixturePath(const std::string &relative) {
  return std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/" + relative;
}

}  // namespace kaldi

#endif  // KALDI_FEAT_FEATURE_TEST_UTIL_H_

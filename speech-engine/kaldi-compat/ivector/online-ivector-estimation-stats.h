// Statistics for estimating an i-vector online: a weighted frame count and
// the linear and quadratic terms of the i-vector's posterior, with the prior
// counted once (or, past max_count, in proportion to the data, which scales
// old data down).
#ifndef KALDI_IVECTOR_ONLINE_IVECTOR_ESTIMATION_STATS_H_
#define KALDI_IVECTOR_ONLINE_IVECTOR_ESTIMATION_STATS_H_

#include <istream>
#include <ostream>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "ivector/ivector-extractor.h"
#include "matrix/matrix-lib.h"

namespace kaldi {

class OnlineIvectorEstimationStats {
 public:
  // The prior offset is kept in single precision. max_count 0: no limit.
  OnlineIvectorEstimationStats(int32 ivector_dim, BaseFloat prior_offset, BaseFloat max_count);
  OnlineIvectorEstimationStats(const OnlineIvectorEstimationStats &other) = default;
  OnlineIvectorEstimationStats &operator=(const OnlineIvectorEstimationStats &other) = default;

  // Adds a batch of frames: feature rows and, per row, (Gaussian, posterior)
  // pairs. REQUIRES: the extractor's dimensions match.
  void AccStats(const IvectorExtractor &extractor, const MatrixBase<BaseFloat> &features,
                const std::vector<std::vector<std::pair<int32, BaseFloat> > > &gauss_post);

  int32 IvectorDim() const { return linear_term_.Dim(); }

  // Solves for the i-vector by at most num_cg_iters conjugate-gradient
  // iterations from the given starting point (its element 0 replaced by the
  // prior offset when it is 0). With no data, the prior mean [offset, 0, ...].
  void GetIvector(int32 num_cg_iters, VectorBase<double> *ivector) const;

  double NumFrames() const { return num_frames_; }
  double PriorOffset() const { return prior_offset_; }

  // Scales the data part of the stats so the count is at most
  // max_remembered_frames (the prior weight follows).
  void Scale(double scale);

  void Write(std::ostream &os, bool binary) const;
  void Read(std::istream &is, bool binary);

 private:
  // Weight of the prior at count n: max(n, max_count) / max_count.
  double PriorScale(double num_frames) const;

  double prior_offset_;
  double max_count_;
  double num_frames_;
  SpMatrix<double> quadratic_term_;
  Vector<double> linear_term_;
};

}  // namespace kaldi

#endif  // KALDI_IVECTOR_ONLINE_IVECTOR_ESTIMATION_STATS_H_

// Weight matrices laid out for multiplying the few rows of one chunk: the
// output columns in blocks of 8, each block stored input-major, so that one
// pass streams the weights once for every 8 input rows (general matrix
// products would repack the whole matrix on every call).
#ifndef KALDI_NNET3_NNET_PACKED_WEIGHTS_H_
#define KALDI_NNET3_NNET_PACKED_WEIGHTS_H_

#include <vector>

#include "matrix/kaldi-matrix.h"

namespace kaldi {
namespace nnet3 {

class PackedWeights {
 public:
  // Takes W (output x input).
  void Init(const MatrixBase<BaseFloat> &weights);
  int32 InputDim() const { return in_dim_; }
  int32 OutputDim() const { return out_dim_; }

  // out = in W^T. REQUIRES: in is rows x InputDim(), out rows x OutputDim().
  void Multiply(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const;

 private:
  int32 in_dim_ = 0;
  int32 out_dim_ = 0;
  std::vector<float> packed_;  // [block][input][8], the last block zero-padded
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_PACKED_WEIGHTS_H_

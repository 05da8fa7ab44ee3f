// Weight matrices laid out for multiplying the few rows of one chunk. The
// input columns are cut into panels of up to 256; within a panel the output
// columns come in blocks of 8, each block stored input-major. The whole
// matrix is therefore read front to back exactly once per call, whatever the
// number of rows (general matrix products would repack it on every call).
#ifndef KALDI_NNET3_NNET_PACKED_WEIGHTS_H_
#define KALDI_NNET3_NNET_PACKED_WEIGHTS_H_

#include <vector>

#include "matrix/kaldi-matrix.h"
#include "matrix/kaldi-vector.h"

namespace kaldi {
namespace nnet3 {

class PackedWeights {
 public:
  // Takes W (output x input).
  void Init(const MatrixBase<BaseFloat> &weights);
  int32 InputDim() const { return in_dim_; }
  int32 OutputDim() const { return out_dim_; }

  // out = in W^T, plus `bias` on every row when it is given.
  // REQUIRES: in is rows x InputDim(), out rows x OutputDim(), bias (if not
  // null) of dimension OutputDim().
  void Multiply(const MatrixBase<BaseFloat> &in, const VectorBase<BaseFloat> *bias,
                MatrixBase<BaseFloat> *out) const;

 private:
  int32 in_dim_ = 0;
  int32 out_dim_ = 0;
  std::vector<float> packed_;  // [panel][block][input in panel][8], blocks zero-padded
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_PACKED_WEIGHTS_H_

// Weight matrices laid out for multiplying the few rows of one chunk. The
// input columns are cut into panels of up to 256 (never across the parts
// the input may come in); within a panel the output columns come in blocks
// of 8, each block stored input-major. The whole matrix is therefore read
// front to back exactly once per call, whatever the number of rows (general
// matrix products would repack it on every call). Each row's sums are taken
// in the same order whatever other rows come with it: each panel's sums
// start from zero and are then added to the output (to the bias for the
// first panel), as a general matrix product adds its sums over each stretch
// of the input to what the output holds; a part of at most 256 columns is
// thus summed as by the bias plus a product with that part alone.
//
// The translation layer packs its weights for a product of its own
// (code-engine/marian-compat/tensors/cpu/packed_gemm.h): panels of 16
// output columns, each stored k-major, for the decoder's products of a few
// rows. The two kernels stay apart: the layouts differ (here the input is
// panelled at its parts and the output blocked by 8, for a chunk's 8 to 96
// rows) and each serves a deliverable of its own.
#ifndef KALDI_NNET3_NNET_PACKED_WEIGHTS_H_
#define KALDI_NNET3_NNET_PACKED_WEIGHTS_H_

#include <vector>

#include "matrix/kaldi-matrix.h"
#include "matrix/kaldi-vector.h"

namespace kaldi {
namespace nnet3 {

class PackedWeights {
 public:
  // Takes W (output x input), whose input columns come in parts of
  // part_width columns each (one part when 0).
  // REQUIRES: part_width divides the input dimension.
  void Init(const MatrixBase<BaseFloat> &weights, int32 part_width = 0);
  int32 InputDim() const { return in_dim_; }
  int32 OutputDim() const { return out_dim_; }
  // W as given to Init, read back from the packed layout.
  Matrix<BaseFloat> Unpack() const;

  // out = in W^T, plus `bias` on every row when it is given.
  // REQUIRES: in is rows x InputDim(), out rows x OutputDim(), bias (if not
  // null) of dimension OutputDim().
  void Multiply(const MatrixBase<BaseFloat> &in, const VectorBase<BaseFloat> *bias,
                MatrixBase<BaseFloat> *out) const;
  // The same with the input's parts given side by side: parts[i] holds
  // its columns [i part_width, (i+1) part_width).
  // REQUIRES: as above, each part rows x part_width.
  void Multiply(const std::vector<const MatrixBase<BaseFloat> *> &parts,
                const VectorBase<BaseFloat> *bias, MatrixBase<BaseFloat> *out) const;

  // Input columns [first, first + depth), which are columns
  // [part_column, part_column + depth) of part `part`.
  struct Panel {
    int32 part;
    int32 part_column;
    int32 first;
    int32 depth;
  };

 private:
  int32 in_dim_ = 0;
  int32 out_dim_ = 0;
  int32 part_width_ = 0;
  std::vector<Panel> panels_;  // in storage order
  std::vector<float> packed_;  // [panel][block][input in panel][8], blocks zero-padded
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_PACKED_WEIGHTS_H_

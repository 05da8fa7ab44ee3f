// Components that splice their input over time themselves: the TDNN layer
// and the time-height convolution.
#ifndef KALDI_NNET3_NNET_CONVOLUTIONAL_COMPONENT_H_
#define KALDI_NNET3_NNET_CONVOLUTIONAL_COMPONENT_H_

#include <string>
#include <utility>
#include <vector>

#include "matrix/kaldi-matrix.h"
#include "matrix/kaldi-vector.h"
#include "nnet3/nnet-component-fields.h"
#include "nnet3/nnet-component-itf.h"
#include "nnet3/nnet-packed-weights.h"

namespace kaldi {
namespace nnet3 {

// y(t) = b + sum_i W_i x(t + o_i), where W is split column-wise into one
// block of InputDim() columns per time offset o_i; no bias when
// <BiasParams> is empty.
class TdnnComponent : public Component {
 public:
  std::string Type() const override { return "TdnnComponent"; }
  int32 InputDim() const override;
  int32 OutputDim() const override { return packed_linear_.OutputDim(); }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new TdnnComponent(*this); }
  std::vector<int32> InputTimeOffsets() const override { return time_offsets_; }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  void PropagateParts(const std::vector<const MatrixBase<BaseFloat> *> &parts,
                      MatrixBase<BaseFloat> *out) const override;

  // Read back from the packed copy, the only one kept.
  Matrix<BaseFloat> LinearParams() const { return packed_linear_.Unpack(); }
  const Vector<BaseFloat> &BiasParams() const { return bias_params_; }

 private:
  ComponentFields head_;
  std::vector<int32> time_offsets_;
  PackedWeights packed_linear_;  // the linear parameters, laid out for Propagate
  Vector<BaseFloat> bias_params_;
  ComponentFields tail_;
};

// Convolution over time and height. Features are laid out with column
// h * F + f (height h, filter f). For output height j, filter g:
//   y(t)[j F_out + g] = b[g] + sum over offsets k = (dt, dh), filters f of
//                       W[g][k F_in + f] x(t + dt)[(j s + dh) F_in + f],
// skipping heights outside [0, H_in) (s: the height subsampling).
class TimeHeightConvolutionComponent : public Component {
 public:
  std::string Type() const override { return "TimeHeightConvolutionComponent"; }
  int32 InputDim() const override { return num_filters_in_ * height_in_; }
  int32 OutputDim() const override { return num_filters_out_ * height_out_; }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new TimeHeightConvolutionComponent(*this); }
  // The distinct time offsets, ascending.
  std::vector<int32> InputTimeOffsets() const override;
  bool IsRequiredOffset(size_t i) const override;
  // Its products go through BLAS, whose summation order may depend on the
  // number of rows.
  bool PropagatesRowsAlike() const override { return false; }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;

 private:
  ComponentFields head_;
  int32 num_filters_in_ = 0;
  int32 num_filters_out_ = 0;
  int32 height_in_ = 0;
  int32 height_out_ = 0;
  int32 height_subsample_out_ = 1;
  std::vector<std::pair<int32, int32> > offsets_;  // (time, height), sorted
  std::vector<int32> required_time_offsets_;
  Matrix<BaseFloat> linear_params_;
  Vector<BaseFloat> bias_params_;
  ComponentFields tail_;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_CONVOLUTIONAL_COMPONENT_H_

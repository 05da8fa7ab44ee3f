// Normalizing components: batch normalization (computed from its stored
// statistics in test mode) and per-row RMS normalization.
#ifndef KALDI_NNET3_NNET_NORMALIZE_COMPONENT_H_
#define KALDI_NNET3_NNET_NORMALIZE_COMPONENT_H_

#include <string>

#include "matrix/kaldi-vector.h"
#include "nnet3/nnet-simple-component.h"

namespace kaldi {
namespace nnet3 {

// Each row is seen as Dim/BlockDim blocks of BlockDim columns; in test mode
// column c of every block becomes x * scale[c] + offset[c], with scale and
// offset derived from the stored mean and variance.
class BatchNormComponent : public Component {
 public:
  std::string Type() const override { return "BatchNormComponent"; }
  int32 InputDim() const override { return dim_; }
  int32 OutputDim() const override { return dim_; }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new BatchNormComponent(*this); }
  // Raises an error outside test mode (statistics from a minibatch are not
  // computed here) or without stored statistics.
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  bool PropagatesInPlace() const override { return true; }

  // Switches to or from test mode; entering it derives scale and offset
  // (with a warning, and none derived, when the stored count is 0).
  void SetTestMode(bool test_mode);
  bool TestMode() const { return test_mode_; }
  const Vector<BaseFloat> &Scale() const { return scale_; }
  const Vector<BaseFloat> &Offset() const { return offset_; }

 private:
  void ComputeDerived();

  int32 dim_ = 0;
  int32 block_dim_ = 0;
  BaseFloat epsilon_ = 0.001f;
  BaseFloat target_rms_ = 1.0f;
  bool test_mode_ = false;
  double count_ = 0.0;
  Vector<BaseFloat> stats_mean_;
  Vector<BaseFloat> stats_var_;
  Vector<BaseFloat> scale_;   // test mode only
  Vector<BaseFloat> offset_;  // test mode only
};

// Scales each block of a row to RMS target_rms:
// f = max(2^-66, sum(x^2) / (D r^2))^(-1/2), y = f x; with add-log-stddev a
// column log(r) - log(f) follows each block.
class NormalizeComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "NormalizeComponent"; }
  int32 InputDim() const override;
  int32 OutputDim() const override;
  Component *Copy() const override { return new NormalizeComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;

 private:
  int32 BlockDim() const;
  bool AddLogStddev() const { return fields_.Number("<AddLogStddev>") != 0; }
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_NORMALIZE_COMPONENT_H_

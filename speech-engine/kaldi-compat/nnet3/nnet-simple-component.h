// Per-frame components: affine and linear maps, nonlinearities, fixed
// scales and offsets, column maps and reductions, dropout variants.
#ifndef KALDI_NNET3_NNET_SIMPLE_COMPONENT_H_
#define KALDI_NNET3_NNET_SIMPLE_COMPONENT_H_

#include <map>
#include <string>
#include <vector>

#include "matrix/kaldi-matrix.h"
#include "matrix/kaldi-vector.h"
#include "nnet3/nnet-component-fields.h"
#include "nnet3/nnet-component-itf.h"
#include "nnet3/nnet-packed-weights.h"

namespace kaldi {
namespace nnet3 {

// y = W x + b. The body holds the learning-rate block, then
// <LinearParams> and <BiasParams>, then the training-only rest.
class AffineComponent : public Component {
 public:
  AffineComponent() = default;
  // A component with the given parameters and learning rate.
  AffineComponent(const Matrix<BaseFloat> &linear, const Vector<BaseFloat> &bias,
                  BaseFloat learning_rate);
  std::string Type() const override { return "AffineComponent"; }
  int32 InputDim() const override { return packed_linear_.InputDim(); }
  int32 OutputDim() const override { return packed_linear_.OutputDim(); }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new AffineComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;

  // Read back from the packed copy, the only one kept.
  Matrix<BaseFloat> LinearParams() const { return packed_linear_.Unpack(); }
  const Vector<BaseFloat> &BiasParams() const { return bias_params_; }
  // REQUIRES: bias.Dim() == linear.NumRows().
  void SetParams(const Matrix<BaseFloat> &linear, const Vector<BaseFloat> &bias);

 protected:
  ComponentFields head_;         // learning rate and the like
  PackedWeights packed_linear_;  // the linear parameters, laid out for Propagate
  Vector<BaseFloat> bias_params_;
  ComponentFields tail_;  // natural-gradient settings and the like
};

class NaturalGradientAffineComponent : public AffineComponent {
 public:
  std::string Type() const override { return "NaturalGradientAffineComponent"; }
  Component *Copy() const override { return new NaturalGradientAffineComponent(*this); }
};

// An affine map that training never changes (LDA, IDCT).
class FixedAffineComponent : public AffineComponent {
 public:
  std::string Type() const override { return "FixedAffineComponent"; }
  Component *Copy() const override { return new FixedAffineComponent(*this); }
};

// y = W x.
class LinearComponent : public Component {
 public:
  std::string Type() const override { return "LinearComponent"; }
  int32 InputDim() const override { return packed_params_.InputDim(); }
  int32 OutputDim() const override { return packed_params_.OutputDim(); }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new LinearComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  // Read back from the packed copy, the only one kept.
  Matrix<BaseFloat> Params() const { return packed_params_.Unpack(); }

 private:
  ComponentFields head_;
  PackedWeights packed_params_;  // the parameters, laid out for Propagate
  ComponentFields tail_;
};

// Element-wise nonlinearities: <Dim>, an optional <BlockDim>, then
// statistics that only training uses.
class NonlinearComponent : public Component {
 public:
  int32 InputDim() const override { return dim_; }
  int32 OutputDim() const override { return dim_; }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;

 protected:
  int32 dim_ = 0;
  int32 block_dim_ = 0;
  ComponentFields stats_;
};

class RectifiedLinearComponent : public NonlinearComponent {
 public:
  std::string Type() const override { return "RectifiedLinearComponent"; }
  Component *Copy() const override { return new RectifiedLinearComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  bool PropagatesInPlace() const override { return true; }
};

class SigmoidComponent : public NonlinearComponent {
 public:
  std::string Type() const override { return "SigmoidComponent"; }
  Component *Copy() const override { return new SigmoidComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  bool PropagatesInPlace() const override { return true; }
};

class TanhComponent : public NonlinearComponent {
 public:
  std::string Type() const override { return "TanhComponent"; }
  Component *Copy() const override { return new TanhComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  bool PropagatesInPlace() const override { return true; }
};

// Row softmax; every value is floored at 1e-20.
class SoftmaxComponent : public NonlinearComponent {
 public:
  std::string Type() const override { return "SoftmaxComponent"; }
  Component *Copy() const override { return new SoftmaxComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

class LogSoftmaxComponent : public NonlinearComponent {
 public:
  std::string Type() const override { return "LogSoftmaxComponent"; }
  Component *Copy() const override { return new LogSoftmaxComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// A component whose whole body is a list of fields, kept as read; the
// forward computation takes what it needs from them.
class FieldListComponent : public Component {
 public:
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;

 protected:
  // Kinds that differ from the common table for this type.
  virtual std::map<std::string, FieldKind> KindOverrides() const { return {}; }
  int32 Int(const char *token) const { return static_cast<int32>(fields_.Number(token)); }
  ComponentFields fields_;
};

// y = x; <Dim> then the backprop scale (or, in old files, statistics).
class NoOpComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "NoOpComponent"; }
  int32 InputDim() const override { return Int("<Dim>"); }
  int32 OutputDim() const override { return Int("<Dim>"); }
  Component *Copy() const override { return new NoOpComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  bool PassesInputThrough() const override { return true; }
};

// y = x .* scales.
class FixedScaleComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "FixedScaleComponent"; }
  int32 InputDim() const override { return Scales().Dim(); }
  int32 OutputDim() const override { return Scales().Dim(); }
  Component *Copy() const override { return new FixedScaleComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  const Vector<BaseFloat> &Scales() const { return fields_.VectorValue("<Scales>"); }
};

// y = x + bias.
class FixedBiasComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "FixedBiasComponent"; }
  int32 InputDim() const override { return fields_.VectorValue("<Bias>").Dim(); }
  int32 OutputDim() const override { return InputDim(); }
  Component *Copy() const override { return new FixedBiasComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// y = x .* params (the natural-gradient variant only trains differently).
class NaturalGradientPerElementScaleComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "NaturalGradientPerElementScaleComponent"; }
  int32 InputDim() const override { return fields_.VectorValue("<Params>").Dim(); }
  int32 OutputDim() const override { return InputDim(); }
  Component *Copy() const override { return new NaturalGradientPerElementScaleComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// Each block of dim(Scales) columns becomes x * s' + o, where s' is s with
// magnitudes below 1e-4 raised to 1e-4 (keeping the sign, + for 0).
class ScaleAndOffsetComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "ScaleAndOffsetComponent"; }
  int32 InputDim() const override { return Int("<Dim>"); }
  int32 OutputDim() const override { return Int("<Dim>"); }
  Component *Copy() const override { return new ScaleAndOffsetComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// y_j = scale * sum_i x[i * out + j].
class SumBlockComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "SumBlockComponent"; }
  int32 InputDim() const override { return Int("<InputDim>"); }
  int32 OutputDim() const override { return Int("<OutputDim>"); }
  Component *Copy() const override { return new SumBlockComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// y_j = prod_i x[i * out + j].
class ElementwiseProductComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "ElementwiseProductComponent"; }
  int32 InputDim() const override { return Int("<InputDim>"); }
  int32 OutputDim() const override { return Int("<OutputDim>"); }
  Component *Copy() const override { return new ElementwiseProductComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// y_j = sqrt(sum of x^2 over the j-th group of in/out columns).
class PnormComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "PnormComponent"; }
  int32 InputDim() const override { return Int("<InputDim>"); }
  int32 OutputDim() const override { return Int("<OutputDim>"); }
  Component *Copy() const override { return new PnormComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// y = scale * x (scale 1 when the file has none).
class BackpropTruncationComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "BackpropTruncationComponent"; }
  int32 InputDim() const override { return Int("<Dim>"); }
  int32 OutputDim() const override { return Int("<Dim>"); }
  Component *Copy() const override { return new BackpropTruncationComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// In test mode y = (1 - p) x; random otherwise (not computed here).
class DropoutComponent : public FieldListComponent, public RandomComponent {
 public:
  std::string Type() const override { return "DropoutComponent"; }
  int32 InputDim() const override { return Int("<Dim>"); }
  int32 OutputDim() const override { return Int("<Dim>"); }
  Component *Copy() const override { return new DropoutComponent(*this); }
  void SetTestMode(bool test_mode) override;
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
};

// Takes no input; every output value is 1 when p is 0 or the mask is
// continuous, else 1 - p (test mode).
class DropoutMaskComponent : public Component, public RandomComponent {
 public:
  std::string Type() const override { return "DropoutMaskComponent"; }
  int32 InputDim() const override { return 0; }
  int32 OutputDim() const override { return output_dim_; }
  std::vector<int32> InputTimeOffsets() const override { return {}; }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new DropoutMaskComponent(*this); }
  void SetTestMode(bool test_mode) override { test_mode_ = test_mode; }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;

 private:
  int32 output_dim_ = 0;
  BaseFloat dropout_proportion_ = 0.0;
  bool has_test_mode_ = false;  // whether <TestMode> is written
  bool test_mode_ = false;
  bool continuous_ = false;
};

// y[c] = x[column_map[c]].
class PermuteComponent : public Component {
 public:
  std::string Type() const override { return "PermuteComponent"; }
  int32 InputDim() const override { return static_cast<int32>(column_map_.size()); }
  int32 OutputDim() const override { return static_cast<int32>(column_map_.size()); }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new PermuteComponent(*this); }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;

 private:
  std::vector<int32> column_map_;
};

// The LSTM cell nonlinearity; read and written, not computed.
class LstmNonlinearityComponent : public FieldListComponent {
 public:
  std::string Type() const override { return "LstmNonlinearityComponent"; }
  int32 InputDim() const override;
  int32 OutputDim() const override;
  bool SupportsInference() const override { return false; }
  Component *Copy() const override { return new LstmNonlinearityComponent(*this); }

 protected:
  std::map<std::string, FieldKind> KindOverrides() const override;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_SIMPLE_COMPONENT_H_

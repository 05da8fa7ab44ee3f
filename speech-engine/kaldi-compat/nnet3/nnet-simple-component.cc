/*
 * Reads, writes and computes neural network components that work on each row of a matrix
 * separately. A component's Read parses its body up to the closing tag, Write emits the same
 * layout again, and Propagate fills an output matrix the caller has already sized. Affine and
 * linear maps keep their weights only in packed form and unpack them for writing. Simpler types
 * leave their whole body in a field list and look values up by token at compute time. Bad
 * dimensions or tokens found while reading are reported through KALDI_ERR, which throws.
 */
#include "nnet3/nnet-simple-component.h"

#include <algorithm>
#include <cmath>

namespace kaldi {
namespace nnet3 {

namespace {

// Tags come from the virtual Type(), so a subclass that inherits Read and Write still gets its own
// name in the stream.
std::string Opening(const Component &c) { return "<" + c.Type() + ">"; }
std::string Closing(const Component &c) { return "</" + c.Type() + ">"; }

// Adds bias[c] to column c of each row, in place. The lengths are not checked here, so bias needs
// at least as many elements as out has columns.
void AddBiasToRows(const Vector<BaseFloat> &bias, MatrixBase<BaseFloat> *out) {
  const BaseFloat *b = bias.Data();
  for (MatrixIndexT r = 0; r < out->NumRows(); r++) {
    BaseFloat *row = out->RowData(r);
    for (MatrixIndexT c = 0; c < out->NumCols(); c++) row[c] += b[c];
  }
}

// Applies f to every element of in, writing out.
template <typename F>
void MapElements(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out, F f) {
  // Only the shapes must match. Each element is read before the same position is written, so in
  // and out may be the same matrix, which the types that report PropagatesInPlace() rely on.
  KALDI_ASSERT(in.NumRows() == out->NumRows() && in.NumCols() == out->NumCols());
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    const BaseFloat *x = in.RowData(r);
    BaseFloat *y = out->RowData(r);
    for (MatrixIndexT c = 0; c < in.NumCols(); c++) y[c] = f(x[c]);
  }
}

}  // namespace

// Fallback for types that can be read and written but not computed, such as
// LstmNonlinearityComponent, which does not override it.
void Component::Propagate(const MatrixBase<BaseFloat> &, MatrixBase<BaseFloat> *) const {
  KALDI_ERR << "Component type " << Type() << " cannot be computed here";
}

// Places the parts side by side, each InputDim() columns wide, and hands the joined matrix to
// Propagate. With InputDim() 40 and two parts, part 0 fills columns 0 to 39 and part 1 columns 40
// to 79. Every part needs as many rows as out.
void Component::PropagateParts(const std::vector<const MatrixBase<BaseFloat> *> &parts,
                               MatrixBase<BaseFloat> *out) const {
  const int32 in_dim = InputDim();
  // kUndefined skips zero-filling, which is fine because the copies below cover every column.
  Matrix<BaseFloat> joined(out->NumRows(), in_dim * static_cast<int32>(parts.size()), kUndefined);
  for (size_t i = 0; i < parts.size(); i++)
    SubMatrix<BaseFloat>(joined, 0, joined.NumRows(), static_cast<int32>(i) * in_dim, in_dim)
        .CopyFromMat(*parts[i]);
  Propagate(joined, out);
}

// ---- affine and linear ----

AffineComponent::AffineComponent(const Matrix<BaseFloat> &linear, const Vector<BaseFloat> &bias,
                                 BaseFloat learning_rate) {
  // Stored in head_ so that Write puts the learning rate before <LinearParams>, where Read looks
  // for it.
  head_.Add("<LearningRate>", FieldKind::kFloat, learning_rate);
  SetParams(linear, bias);
}

// Replaces both parameters together, since the bias needs one element per output row of the
// matrix. The matrix is only repacked here; the caller's copy is not kept.
void AffineComponent::SetParams(const Matrix<BaseFloat> &linear, const Vector<BaseFloat> &bias) {
  KALDI_ASSERT(bias.Dim() == linear.NumRows());
  bias_params_ = bias;
  packed_linear_.Init(linear);
}

// Reads in stream order: leading fields, matrix, bias, then trailing fields up to the closing tag.
// Both field lists are kept so that Write can emit them again.
void AffineComponent::Read(std::istream &is, bool binary) {
  head_.ReadUntil(is, binary, Type(), {"<LinearParams>"});
  Matrix<BaseFloat> linear;
  linear.Read(is, binary);
  ExpectComponentToken(is, binary, Type(), "<BiasParams>");
  Vector<BaseFloat> bias;
  bias.Read(is, binary);
  tail_.ReadUntil(is, binary, Type(), {Closing(*this).c_str()});
  // Checked before SetParams so that a bad file gives an error naming the component and both sizes
  // instead of a bare assertion failure.
  if (bias.Dim() != linear.NumRows())
    KALDI_ERR << Type() << ": bias dimension " << bias.Dim() << " does not match "
              << linear.NumRows() << " output rows";
  SetParams(linear, bias);
}

void AffineComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, Opening(*this));
  head_.Write(os, binary);
  WriteToken(os, binary, "<LinearParams>");
  // Unpacks a temporary full matrix, so writing costs extra memory in proportion to the weights.
  LinearParams().Write(os, binary);
  WriteToken(os, binary, "<BiasParams>");
  bias_params_.Write(os, binary);
  tail_.Write(os, binary);
  WriteToken(os, binary, Closing(*this));
}

// The bias goes into the packed multiply together with the weights, so no separate pass over the
// output is needed.
void AffineComponent::Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const {
  packed_linear_.Multiply(in, &bias_params_, out);
}

void LinearComponent::Read(std::istream &is, bool binary) {
  head_.ReadUntil(is, binary, Type(), {"<Params>"});
  Matrix<BaseFloat> params;
  params.Read(is, binary);
  packed_params_.Init(params);
  tail_.ReadUntil(is, binary, Type(), {"</LinearComponent>"});
}

void LinearComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<LinearComponent>");
  head_.Write(os, binary);
  WriteToken(os, binary, "<Params>");
  Params().Write(os, binary);
  tail_.Write(os, binary);
  WriteToken(os, binary, "</LinearComponent>");
}

void LinearComponent::Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const {
  // nullptr takes the place of the bias, which this map does not have.
  packed_params_.Multiply(in, nullptr, out);
}

// ---- nonlinearities ----

void NonlinearComponent::Read(std::istream &is, bool binary) {
  ComponentFields opening;
  opening.ReadUntil(is, binary, Type(), {"<Dim>"});
  ReadBasicType(is, binary, &dim_);
  // A missing <BlockDim> means one block spanning the whole dimension. Write relies on the same
  // rule and omits the token when the two are equal.
  block_dim_ = dim_;
  // PeekToken gives the first letter after '<', so 'B' detects the optional token without
  // consuming it; anything else is left for the statistics.
  if (PeekToken(is, binary) == 'B') {
    ExpectComponentToken(is, binary, Type(), "<BlockDim>");
    ReadBasicType(is, binary, &block_dim_);
  }
  // Tests for positive values come first, so the remainder is never taken with a zero divisor.
  // Dimension 80 with block 40 passes, 80 with 30 fails.
  if (dim_ <= 0 || block_dim_ <= 0 || dim_ % block_dim_ != 0)
    KALDI_ERR << Type() << ": bad dimensions " << dim_ << " / " << block_dim_;
  stats_.ReadUntil(is, binary, Type(), {Closing(*this).c_str()});
}

void NonlinearComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, Opening(*this));
  WriteToken(os, binary, "<Dim>");
  WriteBasicType(os, binary, dim_);
  if (block_dim_ != dim_) {
    WriteToken(os, binary, "<BlockDim>");
    WriteBasicType(os, binary, block_dim_);
  }
  stats_.Write(os, binary);
  WriteToken(os, binary, Closing(*this));
}

void RectifiedLinearComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                         MatrixBase<BaseFloat> *out) const {
  MapElements(in, out, [](BaseFloat x) { return x > 0 ? x : 0; });
}

void SigmoidComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                 MatrixBase<BaseFloat> *out) const {
  MapElements(in, out, [](BaseFloat x) {
    // The two forms are equal in exact arithmetic. Choosing by sign keeps the argument of exp at
    // or below zero, so it cannot overflow: for x = -100 the other form would need exp(100), which
    // exceeds the float range.
    if (x > 0) return 1.0f / (1.0f + std::exp(-x));
    BaseFloat e = std::exp(x);
    return e / (1.0f + e);
  });
}

void TanhComponent::Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const {
  MapElements(in, out, [](BaseFloat x) { return std::tanh(x); });
}

void SoftmaxComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                 MatrixBase<BaseFloat> *out) const {
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    const BaseFloat *x = in.RowData(r);
    BaseFloat *y = out->RowData(r);
    const MatrixIndexT n = in.NumCols();
    // Subtracting the row maximum leaves the result unchanged but keeps every exponent at or below
    // zero. A row of {1000, 1000} becomes {1, 1} with sum 2 and gives {0.5, 0.5}, where exp(1000)
    // would overflow. The largest element adds 1, so for finite input the divisor is at least 1.
    BaseFloat max = *std::max_element(x, x + n), sum = 0;
    for (MatrixIndexT c = 0; c < n; c++) sum += (y[c] = std::exp(x[c] - max));
    // The floor keeps a later logarithm finite. Floored values are not renormalised, so a row may
    // sum to very slightly more than 1.
    for (MatrixIndexT c = 0; c < n; c++) y[c] = std::max(y[c] / sum, 1.0e-20f);
  }
}

// Works in the log domain instead of taking the log of a softmax, so very small probabilities keep
// their value. For {0, -200}, exp(-200) underflows to 0, the sum is 1 and the output is still {0,
// -200}; no floor is applied.
void LogSoftmaxComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                    MatrixBase<BaseFloat> *out) const {
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    const BaseFloat *x = in.RowData(r);
    BaseFloat *y = out->RowData(r);
    const MatrixIndexT n = in.NumCols();
    BaseFloat max = *std::max_element(x, x + n), sum = 0;
    for (MatrixIndexT c = 0; c < n; c++) sum += std::exp(x[c] - max);
    const BaseFloat log_sum = std::log(sum);
    for (MatrixIndexT c = 0; c < n; c++) y[c] = x[c] - max - log_sum;
  }
}

// ---- components kept as field lists ----

void FieldListComponent::Read(std::istream &is, bool binary) {
  // KindOverrides() is virtual, so a subclass can change how a token's value is parsed without its
  // own Read.
  fields_.ReadUntil(is, binary, Type(), {Closing(*this).c_str()}, KindOverrides());
}

void FieldListComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, Opening(*this));
  fields_.Write(os, binary);
  WriteToken(os, binary, Closing(*this));
}

void NoOpComponent::Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const {
  out->CopyFromMat(in);
}

void FixedScaleComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                    MatrixBase<BaseFloat> *out) const {
  const BaseFloat *s = Scales().Data();
  for (MatrixIndexT r = 0; r < in.NumRows(); r++)
    for (MatrixIndexT c = 0; c < in.NumCols(); c++) (*out)(r, c) = in(r, c) * s[c];
}

void FixedBiasComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                   MatrixBase<BaseFloat> *out) const {
  // The copy comes first because the bias is then added to out in place, leaving in unchanged.
  out->CopyFromMat(in);
  AddBiasToRows(fields_.VectorValue("<Bias>"), out);
}

void NaturalGradientPerElementScaleComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                                        MatrixBase<BaseFloat> *out) const {
  const BaseFloat *s = fields_.VectorValue("<Params>").Data();
  for (MatrixIndexT r = 0; r < in.NumRows(); r++)
    for (MatrixIndexT c = 0; c < in.NumCols(); c++) (*out)(r, c) = in(r, c) * s[c];
}

// Column c uses entry c % block of the scales and offsets, so one short pair of vectors serves
// every block. With block 2, columns 0, 2 and 4 share entry 0.
void ScaleAndOffsetComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                        MatrixBase<BaseFloat> *out) const {
  const Vector<BaseFloat> &scales = fields_.VectorValue("<Scales>");
  const Vector<BaseFloat> &offsets = fields_.VectorValue("<Offsets>");
  const int32 block = scales.Dim();
  if (block <= 0 || in.NumCols() % block != 0 || offsets.Dim() != block)
    KALDI_ERR << "ScaleAndOffsetComponent: bad dimensions";
  std::vector<BaseFloat> s(block);
  for (int32 i = 0; i < block; i++) {
    const BaseFloat v = scales(i);
    // Keeps the scale away from zero: 0.00005 and 0 become 0.0001, and -0.00002 becomes -0.0001.
    s[i] = std::fabs(v) < 1.0e-4f ? (v >= 0 ? 1.0e-4f : -1.0e-4f) : v;
  }
  for (MatrixIndexT r = 0; r < in.NumRows(); r++)
    for (MatrixIndexT c = 0; c < in.NumCols(); c++)
      (*out)(r, c) = in(r, c) * s[c % block] + offsets(c % block);
}

// Inputs that share an output lie out_dim columns apart. With 6 inputs and 2 outputs there are 3
// groups, and output 0 is scale * (x0 + x2 + x4).
void SumBlockComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                  MatrixBase<BaseFloat> *out) const {
  const int32 out_dim = OutputDim(), groups = InputDim() / OutputDim();
  const BaseFloat scale = static_cast<BaseFloat>(fields_.Number("<Scale>"));
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    for (int32 j = 0; j < out_dim; j++) {
      BaseFloat sum = 0;
      for (int32 i = 0; i < groups; i++) sum += in(r, i * out_dim + j);
      (*out)(r, j) = scale * sum;
    }
  }
}

// Uses the same interleaved layout as SumBlockComponent: with 6 inputs and 2 outputs, output 1 is
// x1 * x3 * x5.
void ElementwiseProductComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                            MatrixBase<BaseFloat> *out) const {
  const int32 out_dim = OutputDim(), groups = InputDim() / OutputDim();
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    for (int32 j = 0; j < out_dim; j++) {
      BaseFloat product = 1;
      for (int32 i = 0; i < groups; i++) product *= in(r, i * out_dim + j);
      (*out)(r, j) = product;
    }
  }
}

// Unlike the sum and product above, each group is a run of adjacent columns. With 6 inputs and 3
// outputs, output 1 is sqrt(x2^2 + x3^2). The norm is fixed at 2.
void PnormComponent::Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const {
  const int32 out_dim = OutputDim(), group = InputDim() / OutputDim();
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    for (int32 j = 0; j < out_dim; j++) {
      BaseFloat sum = 0;
      for (int32 i = 0; i < group; i++) sum += in(r, j * group + i) * in(r, j * group + i);
      (*out)(r, j) = std::sqrt(sum);
    }
  }
}

void BackpropTruncationComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                            MatrixBase<BaseFloat> *out) const {
  const BaseFloat scale =
      fields_.Has("<Scale>") ? static_cast<BaseFloat>(fields_.Number("<Scale>")) : 1.0f;
  MapElements(in, out, [scale](BaseFloat x) { return scale * x; });
}

void DropoutComponent::SetTestMode(bool test_mode) {
  // The mode lives in the field list itself, so Propagate sees the change and Write saves it.
  fields_.SetNumber("<TestMode>", test_mode ? 1 : 0);
}

void DropoutComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                 MatrixBase<BaseFloat> *out) const {
  if (fields_.Number("<TestMode>") == 0)
    KALDI_ERR << "DropoutComponent is computed only in test mode";
  // Scales by the share of values kept, which is the average effect of a random zero-or-one mask.
  // A proportion of 0.2 multiplies each input by 0.8.
  const BaseFloat keep = 1.0f - static_cast<BaseFloat>(fields_.Number("<DropoutProportion>"));
  MapElements(in, out, [keep](BaseFloat x) { return keep * x; });
}

// Derived from the width of <Params>, as no dimension is stored separately. With 512 columns the
// input is 2560 wide, or 2563 when <UseDropout> is set and three more columns are expected; the
// output is 1024.
int32 LstmNonlinearityComponent::InputDim() const {
  const int32 cell = fields_.MatrixValue("<Params>").NumCols();
  return 5 * cell + (fields_.Number("<UseDropout>") != 0 ? 3 : 0);
}

int32 LstmNonlinearityComponent::OutputDim() const {
  return 2 * fields_.MatrixValue("<Params>").NumCols();
}

// <Params> is a matrix here but a vector in NaturalGradientPerElementScaleComponent, so the token
// alone cannot decide the kind.
std::map<std::string, FieldKind> LstmNonlinearityComponent::KindOverrides() const {
  return {{"<Params>", FieldKind::kMatrix},
          {"<ValueAvg>", FieldKind::kMatrix},
          {"<DerivAvg>", FieldKind::kMatrix}};
}

// ---- explicitly laid out ----

void DropoutMaskComponent::Read(std::istream &is, bool binary) {
  ComponentFields opening;
  opening.ReadUntil(is, binary, Type(), {"<OutputDim>"});
  ReadBasicType(is, binary, &output_dim_);
  ExpectComponentToken(is, binary, Type(), "<DropoutProportion>");
  ReadBasicType(is, binary, &dropout_proportion_);
  // The optional tokens are handled by reading one ahead: each match consumes its own content and
  // fetches the next token, so the last one must be the closing tag. <TestMode> carries a value
  // and must precede <Continuous>, which is a bare flag.
  std::string token;
  ReadToken(is, binary, &token);
  has_test_mode_ = token == "<TestMode>";
  if (has_test_mode_) {
    ReadBasicType(is, binary, &test_mode_);
    ReadToken(is, binary, &token);
  }
  continuous_ = token == "<Continuous>";
  if (continuous_) ReadToken(is, binary, &token);
  if (token != Closing(*this))
    KALDI_ERR << "Reading " << Type() << ": expected " << Closing(*this) << ", got " << token;
}

void DropoutMaskComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, Opening(*this));
  WriteToken(os, binary, "<OutputDim>");
  WriteBasicType(os, binary, output_dim_);
  WriteToken(os, binary, "<DropoutProportion>");
  WriteBasicType(os, binary, dropout_proportion_);
  // Written if the file had the token or if test mode was switched on since, so the setting is not
  // lost on saving. Otherwise it is left out, as it was in the input.
  if (has_test_mode_ || test_mode_) {
    WriteToken(os, binary, "<TestMode>");
    WriteBasicType(os, binary, test_mode_);
  }
  if (continuous_) WriteToken(os, binary, "<Continuous>");
  WriteToken(os, binary, Closing(*this));
}

void DropoutMaskComponent::Propagate(const MatrixBase<BaseFloat> &,
                                     MatrixBase<BaseFloat> *out) const {
  // With proportion 0 or a continuous mask the output is all ones in either mode. Any other mask
  // would be random outside test mode, so it is refused; in test mode 0.25 gives 0.75 everywhere.
  if (!test_mode_ && dropout_proportion_ != 0 && !continuous_)
    KALDI_ERR << "DropoutMaskComponent is computed only in test mode";
  const BaseFloat value =
      (dropout_proportion_ == 0 || continuous_) ? 1.0f : 1.0f - dropout_proportion_;
  for (MatrixIndexT r = 0; r < out->NumRows(); r++)
    for (MatrixIndexT c = 0; c < out->NumCols(); c++) (*out)(r, c) = value;
}

void PermuteComponent::Read(std::istream &is, bool binary) {
  ComponentFields opening;
  opening.ReadUntil(is, binary, Type(), {"<ColumnMap>"});
  // A binary float vector starts with the letters FV, while a binary integer vector starts with a
  // byte giving the element size, so one peeked character tells them apart. Rounding keeps a
  // stored 2.9999 from becoming 2.
  if (binary && Peek(is, binary) == 'F') {
    // Old files store the map as a float vector.
    Vector<BaseFloat> map;
    map.Read(is, binary);
    column_map_.resize(map.Dim());
    for (int32 i = 0; i < map.Dim(); i++) column_map_[i] = static_cast<int32>(std::lround(map(i)));
  } else {
    ReadIntegerVector(is, binary, &column_map_);
  }
  ExpectComponentToken(is, binary, Type(), Closing(*this));
  // Runs after the map is complete because InputDim() is the map's own length. {2, 0, 1} passes,
  // while {0, 3, 1} fails as 3 is not below 3. Propagate indexes the input with these values
  // directly.
  for (int32 c : column_map_)
    if (c < 0 || c >= InputDim()) KALDI_ERR << "PermuteComponent: column " << c << " out of range";
}

void PermuteComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, Opening(*this));
  WriteToken(os, binary, "<ColumnMap>");
  WriteIntegerVector(os, binary, column_map_);
  WriteToken(os, binary, Closing(*this));
}

void PermuteComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                 MatrixBase<BaseFloat> *out) const {
  // The map is indexed by output column and holds the source column: {2, 0, 1} turns {10, 20, 30}
  // into {30, 10, 20}. in and out must be separate, or a source could be overwritten before it is
  // read.
  for (MatrixIndexT r = 0; r < in.NumRows(); r++)
    for (size_t c = 0; c < column_map_.size(); c++) (*out)(r, c) = in(r, column_map_[c]);
}

}  // namespace nnet3
}  // namespace kaldi

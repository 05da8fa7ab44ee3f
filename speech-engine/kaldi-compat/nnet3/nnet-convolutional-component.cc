/*
 * Reads, writes and applies two components whose input row already holds several time offsets side
 * by side. Read must fill a component before it can propagate, and it checks the sizes that the
 * later products rely on. Fields before and after the parameters are kept in head_ and tail_, and
 * Write puts them back around the parameters in the order Read expects. The TDNN layer leaves its
 * product to the packed weights, while the convolution builds its output one height at a time from
 * matrix products.
 */
#include "nnet3/nnet-convolutional-component.h"

#include <algorithm>

namespace kaldi {
namespace nnet3 {

// The packed matrix spans all time offsets, so its width is divided by their number: 120 columns
// with 3 offsets give 40. Before Read there are no offsets, and the early 0 avoids dividing by
// zero.
int32 TdnnComponent::InputDim() const {
  return time_offsets_.empty()
             ? 0
             : packed_linear_.InputDim() / static_cast<int32>(time_offsets_.size());
}

void TdnnComponent::Read(std::istream &is, bool binary) {
  head_.ReadUntil(is, binary, Type(), {"<TimeOffsets>"});
  ReadIntegerVector(is, binary, &time_offsets_);
  ExpectComponentToken(is, binary, Type(), "<LinearParams>");
  // The plain matrix lives only during Read, since the packed copy made at the end replaces it.
  Matrix<BaseFloat> linear;
  linear.Read(is, binary);
  ExpectComponentToken(is, binary, Type(), "<BiasParams>");
  bias_params_.Read(is, binary);
  tail_.ReadUntil(is, binary, Type(), {"</TdnnComponent>"});
  // The empty test comes first because it guards the remainder against a zero divisor. With 3
  // offsets, 120 columns pass and 121 are refused.
  if (time_offsets_.empty() || linear.NumCols() % static_cast<int32>(time_offsets_.size()) != 0)
    KALDI_ERR << "TdnnComponent: " << linear.NumCols() << " columns do not split into "
              << time_offsets_.size() << " time offsets";
  // A bias of dimension 0 is accepted and means no bias; Propagate then passes a null pointer.
  if (bias_params_.Dim() != 0 && bias_params_.Dim() != linear.NumRows())
    KALDI_ERR << "TdnnComponent: bias dimension " << bias_params_.Dim() << " does not match "
              << linear.NumRows();
  // Packing waits until the checks have passed, since the block width, 40 in the case of 120
  // columns and 3 offsets, is only exact then.
  packed_linear_.Init(linear, linear.NumCols() / static_cast<int32>(time_offsets_.size()));
}

void TdnnComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<TdnnComponent>");
  head_.Write(os, binary);
  WriteToken(os, binary, "<TimeOffsets>");
  WriteIntegerVector(os, binary, time_offsets_);
  WriteToken(os, binary, "<LinearParams>");
  // LinearParams unpacks a new matrix on every call, so writing costs a temporary copy of the
  // weights.
  LinearParams().Write(os, binary);
  WriteToken(os, binary, "<BiasParams>");
  bias_params_.Write(os, binary);
  tail_.Write(os, binary);
  WriteToken(os, binary, "</TdnnComponent>");
}

// Columns of `in` must follow the order of time_offsets_, one block of InputDim() for each offset.
void TdnnComponent::Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const {
  packed_linear_.Multiply(in, bias_params_.Dim() > 0 ? &bias_params_ : nullptr, out);
}

// Gives the same product as Propagate, but takes the spliced input in pieces, so no joined matrix
// has to be built first.
void TdnnComponent::PropagateParts(const std::vector<const MatrixBase<BaseFloat> *> &parts,
                                   MatrixBase<BaseFloat> *out) const {
  packed_linear_.Multiply(parts, bias_params_.Dim() > 0 ? &bias_params_ : nullptr, out);
}

void TimeHeightConvolutionComponent::Read(std::istream &is, bool binary) {
  head_.ReadUntil(is, binary, Type(), {"<Model>"});
  ExpectComponentToken(is, binary, Type(), "<ConvolutionModel>");
  ExpectComponentToken(is, binary, Type(), "<NumFiltersIn>");
  ReadBasicType(is, binary, &num_filters_in_);
  ExpectComponentToken(is, binary, Type(), "<NumFiltersOut>");
  ReadBasicType(is, binary, &num_filters_out_);
  ExpectComponentToken(is, binary, Type(), "<HeightIn>");
  ReadBasicType(is, binary, &height_in_);
  ExpectComponentToken(is, binary, Type(), "<HeightOut>");
  ReadBasicType(is, binary, &height_out_);
  ExpectComponentToken(is, binary, Type(), "<HeightSubsampleOut>");
  ReadBasicType(is, binary, &height_subsample_out_);
  ExpectComponentToken(is, binary, Type(), "<Offsets>");
  // The order of these pairs matters: pair k owns the k-th block of num_filters_in_ columns in the
  // linear parameters.
  ReadIntegerPairVector(is, binary, &offsets_);
  ExpectComponentToken(is, binary, Type(), "<RequiredTimeOffsets>");
  ReadIntegerVector(is, binary, &required_time_offsets_);
  ExpectComponentToken(is, binary, Type(), "</ConvolutionModel>");
  ExpectComponentToken(is, binary, Type(), "<LinearParams>");
  linear_params_.Read(is, binary);
  ExpectComponentToken(is, binary, Type(), "<BiasParams>");
  bias_params_.Read(is, binary);
  tail_.ReadUntil(is, binary, Type(), {"</TimeHeightConvolutionComponent>"});
  // Propagate slices its matrices by these sizes without further checks. With 4 offsets and 2
  // input filters, the weights need exactly 8 columns. Unlike in the TDNN layer, the bias must be
  // present.
  if (num_filters_in_ <= 0 || num_filters_out_ <= 0 || height_in_ <= 0 || height_out_ <= 0 ||
      height_subsample_out_ <= 0 || offsets_.empty() ||
      linear_params_.NumRows() != num_filters_out_ ||
      linear_params_.NumCols() != static_cast<int32>(offsets_.size()) * num_filters_in_ ||
      bias_params_.Dim() != num_filters_out_)
    KALDI_ERR << "TimeHeightConvolutionComponent: parameters do not match the model";
}

void TimeHeightConvolutionComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<TimeHeightConvolutionComponent>");
  head_.Write(os, binary);
  // Both tokens are needed, because Read ends the head at the first and then expects the second.
  WriteToken(os, binary, "<Model>");
  WriteToken(os, binary, "<ConvolutionModel>");
  WriteToken(os, binary, "<NumFiltersIn>");
  WriteBasicType(os, binary, num_filters_in_);
  WriteToken(os, binary, "<NumFiltersOut>");
  WriteBasicType(os, binary, num_filters_out_);
  WriteToken(os, binary, "<HeightIn>");
  WriteBasicType(os, binary, height_in_);
  WriteToken(os, binary, "<HeightOut>");
  WriteBasicType(os, binary, height_out_);
  WriteToken(os, binary, "<HeightSubsampleOut>");
  WriteBasicType(os, binary, height_subsample_out_);
  WriteToken(os, binary, "<Offsets>");
  WriteIntegerPairVector(os, binary, offsets_);
  WriteToken(os, binary, "<RequiredTimeOffsets>");
  WriteIntegerVector(os, binary, required_time_offsets_);
  WriteToken(os, binary, "</ConvolutionModel>");
  WriteToken(os, binary, "<LinearParams>");
  linear_params_.Write(os, binary);
  WriteToken(os, binary, "<BiasParams>");
  bias_params_.Write(os, binary);
  tail_.Write(os, binary);
  WriteToken(os, binary, "</TimeHeightConvolutionComponent>");
}

// Offsets that differ only in height share one time block of the input. Pairs (-1, 0), (-1, 1) and
// (0, 0) give the times -1 and 0, and a time's position in this list is the position of its block.
std::vector<int32> TimeHeightConvolutionComponent::InputTimeOffsets() const {
  std::vector<int32> times;
  for (const auto &offset : offsets_) times.push_back(offset.first);
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

// The argument `i` counts distinct times, not entries of offsets_; a position past the end makes
// at() throw.
bool TimeHeightConvolutionComponent::IsRequiredOffset(size_t i) const {
  const int32 t = InputTimeOffsets().at(i);
  return std::find(required_time_offsets_.begin(), required_time_offsets_.end(), t) !=
         required_time_offsets_.end();
}

void TimeHeightConvolutionComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                               MatrixBase<BaseFloat> *out) const {
  const std::vector<int32> times = InputTimeOffsets();
  const int32 rows = in.NumRows(), in_dim = InputDim();
  for (int32 j = 0; j < height_out_; j++) {
    // This is a view into `out`, so what is written to it lands in the columns of output height j.
    SubMatrix<BaseFloat> out_block(*out, 0, rows, j * num_filters_out_, num_filters_out_);
    // The bias overwrites whatever `out` held, and the products below are then added to it.
    for (int32 r = 0; r < rows; r++)
      for (int32 g = 0; g < num_filters_out_; g++) out_block(r, g) = bias_params_(g);
    for (size_t k = 0; k < offsets_.size(); k++) {
      // For output height 2, subsampling 2 and height offset -1, the input height is 3. For output
      // height 0 it is -1 and is skipped, which equals padding with zeros.
      const int32 h = j * height_subsample_out_ + offsets_[k].second;
      if (h < 0 || h >= height_in_) continue;
      // The search finds an exact match, because `times` was built from these same offsets.
      const int32 time_pos = static_cast<int32>(
          std::lower_bound(times.begin(), times.end(), offsets_[k].first) - times.begin());
      // With 2 filters, 40 heights, time block 1 and height 3, the view starts at column 80 + 6 =
      // 86.
      SubMatrix<BaseFloat> x(in, 0, rows, time_pos * in_dim + h * num_filters_in_, num_filters_in_);
      SubMatrix<BaseFloat> w(linear_params_, 0, num_filters_out_,
                             static_cast<int32>(k) * num_filters_in_, num_filters_in_);
      // The final factor of 1.0 keeps the sum so far, so each offset adds to the bias and to
      // earlier offsets.
      out_block.AddMatMat(1.0, x, kNoTrans, w, kTrans, 1.0);
    }
  }
}

}  // namespace nnet3
}  // namespace kaldi

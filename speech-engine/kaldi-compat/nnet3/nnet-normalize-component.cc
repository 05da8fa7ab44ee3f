/*
 * Applies two kinds of normalization to the rows of a matrix. The batch version is a fixed scale
 * and offset per column, which ComputeDerived works out from the stored statistics whenever Read
 * or SetTestMode leaves test mode on. Its Propagate only applies those two vectors, so one of
 * these calls must come first. The other version keeps no derived state: it reads its settings
 * from the parsed fields on each call and takes the gain of each block from the data itself.
 */
#include "nnet3/nnet-normalize-component.h"

#include <cmath>

namespace kaldi {
namespace nnet3 {

void BatchNormComponent::Read(std::istream &is, bool binary) {
  ComponentFields opening;
  opening.ReadUntil(is, binary, Type(), {"<Dim>"});
  ReadBasicType(is, binary, &dim_);
  ExpectComponentToken(is, binary, Type(), "<BlockDim>");
  ReadBasicType(is, binary, &block_dim_);
  ExpectComponentToken(is, binary, Type(), "<Epsilon>");
  ReadBasicType(is, binary, &epsilon_);
  ExpectComponentToken(is, binary, Type(), "<TargetRms>");
  ReadBasicType(is, binary, &target_rms_);
  ExpectComponentToken(is, binary, Type(), "<TestMode>");
  ReadBasicType(is, binary, &test_mode_);
  ExpectComponentToken(is, binary, Type(), "<Count>");
  ReadBasicType(is, binary, &count_);
  ExpectComponentToken(is, binary, Type(), "<StatsMean>");
  stats_mean_.Read(is, binary);
  ExpectComponentToken(is, binary, Type(), "<StatsVar>");
  stats_var_.Read(is, binary);
  ExpectComponentToken(is, binary, Type(), "</BatchNormComponent>");
  // The sign checks come first so that the modulo never divides by zero. Statistics cover one
  // block, not the whole row, because all blocks share them.
  if (dim_ <= 0 || block_dim_ <= 0 || dim_ % block_dim_ != 0 || stats_mean_.Dim() != block_dim_ ||
      stats_var_.Dim() != block_dim_)
    KALDI_ERR << "BatchNormComponent: inconsistent dimensions (dim " << dim_ << ", block "
              << block_dim_ << ", statistics " << stats_mean_.Dim() << ")";
  // Scale and offset are not in the stream, so they are rebuilt here, after the check that the
  // statistics have the block_dim_ entries ComputeDerived indexes.
  if (test_mode_) ComputeDerived();
}

// Tokens and values must keep the order in which Read expects them.
void BatchNormComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<BatchNormComponent>");
  WriteToken(os, binary, "<Dim>");
  WriteBasicType(os, binary, dim_);
  WriteToken(os, binary, "<BlockDim>");
  WriteBasicType(os, binary, block_dim_);
  WriteToken(os, binary, "<Epsilon>");
  WriteBasicType(os, binary, epsilon_);
  WriteToken(os, binary, "<TargetRms>");
  WriteBasicType(os, binary, target_rms_);
  WriteToken(os, binary, "<TestMode>");
  WriteBasicType(os, binary, test_mode_);
  WriteToken(os, binary, "<Count>");
  WriteBasicType(os, binary, count_);
  WriteToken(os, binary, "<StatsMean>");
  stats_mean_.Write(os, binary);
  WriteToken(os, binary, "<StatsVar>");
  stats_var_.Write(os, binary);
  WriteToken(os, binary, "</BatchNormComponent>");
}

void BatchNormComponent::SetTestMode(bool test_mode) {
  test_mode_ = test_mode;
  if (test_mode_) ComputeDerived();
}

void BatchNormComponent::ComputeDerived() {
  // Emptied first, so that a return without statistics leaves a dimension of 0, which Propagate
  // detects.
  scale_.Resize(0);
  offset_.Resize(0);
  if (count_ <= 0) {
    // Happens for branches that training never ran (e.g. an unused output);
    // computing such a component is refused in Propagate.
    KALDI_WARN << "BatchNormComponent set to test mode without statistics (count " << count_ << ")";
    return;
  }
  // Statistics are held as sums over `count` frames; the derived values are
  // computed in float from those sums.
  scale_.Resize(block_dim_);
  offset_.Resize(block_dim_);
  const float minus_inv_count = static_cast<float>(-1.0 / count_);
  const float inv_count = static_cast<float>(1.0 / count_);
  for (int32 i = 0; i < block_dim_; i++) {
    const double mean = stats_mean_(i);
    // The stored mean and variance are turned back into sums in double, then narrowed to float for
    // the steps below.
    const double sum = mean * count_;
    const double sumsq = (stats_var_(i) + mean * mean) * count_;
    // m is the negated mean, so m * scale serves directly as the offset. With mean 2, variance 4,
    // count 10 and target RMS 1: sum 20, sumsq 80, m = -2, v = 8 - 4 = 4, scale about 0.5 and
    // offset about -1, so an input of 4 gives about 1.
    const float m = static_cast<float>(sum) * minus_inv_count;
    float v = static_cast<float>(sumsq) * inv_count - m * m;
    // Float rounding can push the difference below zero for a nearly constant column.
    if (v < 0) v = 0;
    const float scale = std::pow(v + epsilon_, -0.5f) * target_rms_;
    scale_(i) = scale;
    offset_(i) = m * scale;
  }
}

void BatchNormComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                   MatrixBase<BaseFloat> *out) const {
  if (!test_mode_) KALDI_ERR << "BatchNormComponent is computed only in test mode";
  if (scale_.Dim() != block_dim_)
    KALDI_ERR << "BatchNormComponent has no statistics to normalize with";
  const BaseFloat *scale = scale_.Data(), *offset = offset_.Data();
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    const BaseFloat *x = in.RowData(r);
    BaseFloat *y = out->RowData(r);
    // Each output element depends only on the input element at the same position, which is what
    // lets this run in place.
    for (int32 b = 0; b < dim_; b += block_dim_)
      for (int32 c = 0; c < block_dim_; c++) y[b + c] = x[b + c] * scale[c] + offset[c];
  }
}

int32 NormalizeComponent::InputDim() const {
  return static_cast<int32>(fields_.Has("<InputDim>") ? fields_.Number("<InputDim>")
                                                      : fields_.Number("<Dim>"));
}

int32 NormalizeComponent::BlockDim() const {
  return fields_.Has("<BlockDim>") ? Int("<BlockDim>") : InputDim();
}

int32 NormalizeComponent::OutputDim() const {
  // With InputDim 40 and BlockDim 20, the log column of each block makes the output 42 wide.
  return InputDim() + (AddLogStddev() ? InputDim() / BlockDim() : 0);
}

void NormalizeComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                   MatrixBase<BaseFloat> *out) const {
  const int32 block = BlockDim(), num_blocks = InputDim() / block;
  const bool log_stddev = AddLogStddev();
  const BaseFloat target_rms =
      fields_.Has("<TargetRms>") ? static_cast<BaseFloat>(fields_.Number("<TargetRms>")) : 1.0f;
  // Caps the gain f at 2^33, so an all-zero block yields zeros instead of a division by zero.
  const BaseFloat floor = std::pow(2.0f, -66.0f);
  const int32 out_block = block + (log_stddev ? 1 : 0);
  for (MatrixIndexT r = 0; r < in.NumRows(); r++) {
    for (int32 b = 0; b < num_blocks; b++) {
      const BaseFloat *x = in.RowData(r) + static_cast<size_t>(b) * block;
      // Output blocks may be one column wider than input blocks, hence the separate strides.
      BaseFloat *y = out->RowData(r) + static_cast<size_t>(b) * out_block;
      BaseFloat sumsq = 0;
      for (int32 c = 0; c < block; c++) sumsq += x[c] * x[c];
      // For a block (3, 4) and target RMS 1 this is 25 / 2 = 12.5, so f is about 0.283 and the
      // output about (0.849, 1.131), whose RMS is 1.
      BaseFloat mean_sq = sumsq / (block * target_rms * target_rms);
      if (mean_sq < floor) mean_sq = floor;
      const BaseFloat f = std::pow(mean_sq, -0.5f);
      for (int32 c = 0; c < block; c++) y[c] = f * x[c];
      // Above the floor this equals the log of the block's input RMS: about 1.263 for (3, 4).
      if (log_stddev) y[block] = std::log(target_rms) - std::log(f);
    }
  }
}

}  // namespace nnet3
}  // namespace kaldi

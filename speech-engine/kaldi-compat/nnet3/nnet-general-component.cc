/*
 * Two dropout-style components are read and written with their training settings, but computing
 * them just copies input to output. Propagate raises an error when a component is outside test
 * mode and its settings would call for masking. Read and Write must agree on token order, since
 * optional fields are recognised by looking one token ahead.
 */
#include "nnet3/nnet-general-component.h"

#include "nnet3/nnet-component-fields.h"

namespace kaldi {
namespace nnet3 {

void GeneralDropoutComponent::Read(std::istream &is, bool binary) {
  // A local object, so whatever fields it gathers before the dimension are not kept for Write.
  ComponentFields opening;
  opening.ReadUntil(is, binary, Type(), {"<Dim>"});
  ReadBasicType(is, binary, &dim_);
  ExpectComponentToken(is, binary, Type(), "<BlockDim>");
  ReadBasicType(is, binary, &block_dim_);
  ExpectComponentToken(is, binary, Type(), "<TimePeriod>");
  ReadBasicType(is, binary, &time_period_);
  ExpectComponentToken(is, binary, Type(), "<DropoutProportion>");
  ReadBasicType(is, binary, &dropout_proportion_);
  // From here on, token holds the next unhandled token. Each optional field that matches reads its
  // value, if it has one, and then fetches the following token, so the fields are accepted only in
  // this order.
  std::string token;
  ReadToken(is, binary, &token);
  if (token == "<SpecAugmentMaxProportion>") {
    ReadBasicType(is, binary, &specaugment_max_proportion_);
    ReadToken(is, binary, &token);
    // The region count is recognised only directly after a maximum proportion.
    if (token == "<SpecAugmentMaxRegions>") {
      ReadBasicType(is, binary, &specaugment_max_regions_);
      ReadToken(is, binary, &token);
    }
  }
  // Flags carry no value: the presence of the token means true. Assigning the comparison also
  // clears a flag left from an earlier Read.
  test_mode_ = token == "<TestMode>";
  if (test_mode_) ReadToken(is, binary, &token);
  continuous_ = token == "<Continuous>";
  if (continuous_) ReadToken(is, binary, &token);
  if (token != "</GeneralDropoutComponent>")
    KALDI_ERR << "Reading GeneralDropoutComponent: unexpected token " << token;
  // The dimension must be a whole number of blocks: 40 with blocks of 20 passes, 40 with blocks of
  // 30 does not. Testing block_dim_ for zero first keeps the remainder from dividing by zero.
  if (dim_ <= 0 || block_dim_ <= 0 || dim_ % block_dim_ != 0)
    KALDI_ERR << "GeneralDropoutComponent: bad dimensions " << dim_ << " / " << block_dim_;
}

void GeneralDropoutComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<GeneralDropoutComponent>");
  WriteToken(os, binary, "<Dim>");
  WriteBasicType(os, binary, dim_);
  WriteToken(os, binary, "<BlockDim>");
  WriteBasicType(os, binary, block_dim_);
  WriteToken(os, binary, "<TimePeriod>");
  WriteBasicType(os, binary, time_period_);
  WriteToken(os, binary, "<DropoutProportion>");
  WriteBasicType(os, binary, dropout_proportion_);
  if (specaugment_max_proportion_ != 0.0) {
    WriteToken(os, binary, "<SpecAugmentMaxProportion>");
    WriteBasicType(os, binary, specaugment_max_proportion_);
    // Nested under the proportion because Read looks for it only there; a count of 1 is left
    // implicit.
    if (specaugment_max_regions_ != 1) {
      WriteToken(os, binary, "<SpecAugmentMaxRegions>");
      WriteBasicType(os, binary, specaugment_max_regions_);
    }
  }
  if (test_mode_) WriteToken(os, binary, "<TestMode>");
  if (continuous_) WriteToken(os, binary, "<Continuous>");
  WriteToken(os, binary, "</GeneralDropoutComponent>");
}

void GeneralDropoutComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                        MatrixBase<BaseFloat> *out) const {
  // Outside test mode a plain copy is still right when both proportions are zero, since nothing
  // would be dropped. Otherwise this stops rather than returning unmasked values.
  if (!test_mode_ && (dropout_proportion_ != 0 || specaugment_max_proportion_ != 0))
    KALDI_ERR << "GeneralDropoutComponent with dropout is computed only in test mode";
  out->CopyFromMat(in);
}

// Uses the same one-token lookahead as the dropout component, with the test mode flag as the only
// optional part.
void SpecAugmentTimeMaskComponent::Read(std::istream &is, bool binary) {
  ComponentFields opening;
  opening.ReadUntil(is, binary, Type(), {"<Dim>"});
  ReadBasicType(is, binary, &dim_);
  ExpectComponentToken(is, binary, Type(), "<ZeroedProportion>");
  ReadBasicType(is, binary, &zeroed_proportion_);
  ExpectComponentToken(is, binary, Type(), "<TimeMaskMaxFrames>");
  ReadBasicType(is, binary, &time_mask_max_frames_);
  std::string token;
  ReadToken(is, binary, &token);
  test_mode_ = token == "<TestMode>";
  if (test_mode_) ReadToken(is, binary, &token);
  if (token != "</SpecAugmentTimeMaskComponent>")
    KALDI_ERR << "Reading SpecAugmentTimeMaskComponent: unexpected token " << token;
}

void SpecAugmentTimeMaskComponent::Write(std::ostream &os, bool binary) const {
  WriteToken(os, binary, "<SpecAugmentTimeMaskComponent>");
  WriteToken(os, binary, "<Dim>");
  WriteBasicType(os, binary, dim_);
  WriteToken(os, binary, "<ZeroedProportion>");
  WriteBasicType(os, binary, zeroed_proportion_);
  WriteToken(os, binary, "<TimeMaskMaxFrames>");
  WriteBasicType(os, binary, time_mask_max_frames_);
  // Written only when set, just before the closing token, where Read checks for it.
  if (test_mode_) WriteToken(os, binary, "<TestMode>");
  WriteToken(os, binary, "</SpecAugmentTimeMaskComponent>");
}

void SpecAugmentTimeMaskComponent::Propagate(const MatrixBase<BaseFloat> &in,
                                             MatrixBase<BaseFloat> *out) const {
  // A zero proportion masks nothing, so the copy is then valid in either mode.
  if (!test_mode_ && zeroed_proportion_ != 0)
    KALDI_ERR << "SpecAugmentTimeMaskComponent is computed only in test mode";
  out->CopyFromMat(in);
}

}  // namespace nnet3
}  // namespace kaldi

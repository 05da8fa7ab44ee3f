// Dropout-like components that are identities at inference: general
// (block, time-period, spec-augment) dropout and spec-augment time masking.
#ifndef KALDI_NNET3_NNET_GENERAL_COMPONENT_H_
#define KALDI_NNET3_NNET_GENERAL_COMPONENT_H_

#include <string>

#include "nnet3/nnet-component-itf.h"

namespace kaldi {
namespace nnet3 {

// Identity in test mode, and whenever both the dropout proportion and the
// spec-augment proportion are 0.
class GeneralDropoutComponent : public Component, public RandomComponent {
 public:
  // The name returned here is the type name of this component, and the companion overrides below
  // report one width for both input and output, since masking leaves the matrix shape alone.
  std::string Type() const override { return "GeneralDropoutComponent"; }
  int32 InputDim() const override { return dim_; }
  int32 OutputDim() const override { return dim_; }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new GeneralDropoutComponent(*this); }
  // Nothing is derived on a mode change, so the flag can be flipped at any moment and as often as
  // needed; Copy carries the current mode along.
  void SetTestMode(bool test_mode) override { test_mode_ = test_mode; }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  bool PassesInputThrough() const override {
    // Test mode wins over the proportions. Outside it both must be exactly 0: with 0 and 0.2 the
    // input is not passed through. A default-constructed object has 0 for both and so counts as an
    // identity.
    return test_mode_ || (dropout_proportion_ == 0 && specaugment_max_proportion_ == 0);
  }

 private:
  int32 dim_ = 0;
  int32 block_dim_ = 0;
  int32 time_period_ = 0;
  BaseFloat dropout_proportion_ = 0.0;
  BaseFloat specaugment_max_proportion_ = 0.0;
  // Not consulted by PassesInputThrough: a region count without a positive
  // specaugment_max_proportion_ still leaves an identity.
  int32 specaugment_max_regions_ = 1;
  bool test_mode_ = false;
  bool continuous_ = false;
};

// Identity in test mode.
class SpecAugmentTimeMaskComponent : public Component, public RandomComponent {
 public:
  std::string Type() const override { return "SpecAugmentTimeMaskComponent"; }
  int32 InputDim() const override { return dim_; }
  int32 OutputDim() const override { return dim_; }
  void Read(std::istream &is, bool binary) override;
  void Write(std::ostream &os, bool binary) const override;
  Component *Copy() const override { return new SpecAugmentTimeMaskComponent(*this); }
  void SetTestMode(bool test_mode) override { test_mode_ = test_mode; }
  void Propagate(const MatrixBase<BaseFloat> &in, MatrixBase<BaseFloat> *out) const override;
  // Just the proportion decides outside test mode, so a positive time_mask_max_frames_ with a
  // proportion of 0 still passes the input through.
  bool PassesInputThrough() const override { return test_mode_ || zeroed_proportion_ == 0; }

 private:
  int32 dim_ = 0;
  BaseFloat zeroed_proportion_ = 0.0;
  int32 time_mask_max_frames_ = 0;
  bool test_mode_ = false;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_GENERAL_COMPONENT_H_

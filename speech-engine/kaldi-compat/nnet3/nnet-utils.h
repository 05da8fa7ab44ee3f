// Whole-network operations: simple-network checks and context, test modes,
// collapsing consecutive affine and scale components, and the preparation
// for looped decoding that combines them.
#ifndef KALDI_NNET3_NNET_UTILS_H_
#define KALDI_NNET3_NNET_UTILS_H_

#include "nnet3/nnet-nnet.h"

namespace kaldi {
namespace nnet3 {

// True when the network has an output "output" and an input "input", and
// any other input is named "ivector".
bool IsSimpleNnet(const Nnet &nnet);

// The frames of left and right context a simple network needs around each
// output frame, found by trying windows of input; raises an error when no
// output is computable even with 640 frames.
void ComputeSimpleNnetContext(const Nnet &nnet, int32 *left_context, int32 *right_context);

// Batch-norm components use their stored statistics (test mode) or not.
void SetBatchnormTestMode(bool test_mode, Nnet *nnet);
// Dropout-like components become deterministic (test mode) or not.
void SetDropoutTestMode(bool test_mode, Nnet *nnet);

struct CollapseModelConfig {
  bool collapse_dropout = true;
  bool collapse_batchnorm = true;
  bool collapse_affine = true;
  bool collapse_scale = true;
};

// Merges an affine-like component into the affine component that reads it
// (when the first does not reduce dimension), and a fixed scale into the
// affine component it follows, repeating until nothing changes; then drops
// nodes and components that no output uses. Only affine and scale collapsing
// are implemented: the dropout and batch-norm flags must be false.
void CollapseModel(const CollapseModelConfig &config, Nnet *nnet);

// Readies a trained network for looped decoding: batch-norm and dropout
// components in test mode, then affine and scale components collapsed
// (batch-norm and dropout left as they are).
void PrepareForLoopedDecoding(Nnet *nnet);

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_UTILS_H_

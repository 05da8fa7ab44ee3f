/*
 * Checks that a network has the simple input and output layout, measures its context by probing
 * which outputs are computable from a limited input window, and switches or collapses components
 * for decoding. The context search runs one window size after another for each start time within
 * the network's modulus and keeps the largest result. The mode setters go through the components
 * and touch just those of the matching class.
 */
#include "nnet3/nnet-utils.h"

#include "nnet3/nnet-computability.h"
#include "nnet3/nnet-normalize-component.h"

namespace kaldi {
namespace nnet3 {

bool IsSimpleNnet(const Nnet &nnet) {
  const int32 output = nnet.GetNodeIndex("output");
  const int32 input = nnet.GetNodeIndex("input");
  if (output < 0 || !nnet.IsOutputNode(output) || input < 0 || !nnet.IsInputNode(input))
    return false;
  int32 num_inputs = 0;
  for (int32 n = 0; n < nnet.NumNodes(); n++) {
    if (!nnet.IsInputNode(n)) continue;
    num_inputs++;
    if (nnet.GetNodeName(n) != "input" && nnet.GetNodeName(n) != "ivector") return false;
  }
  return num_inputs <= 2;
}

namespace {

// Context for one start time s and window size: returns false when no
// output in the window is computable.
bool ContextForWindow(const Nnet &nnet, int32 start, int32 window, int32 modulus, int32 *left,
                      int32 *right) {
  const int32 input = nnet.GetNodeIndex("input");
  const int32 output = nnet.GetNodeIndex("output");
  // Only the "input" node is limited to the window. Another input is also available up to modulus
  // frames earlier, so a time rounded down to a multiple of the modulus is still found.
  ComputabilityChecker checker(nnet, [&](int32 node, int32 t) {
    if (node == input) return t >= start && t < start + window;
    return t >= start - modulus && t < start + window;  // i-vectors never limit
  });
  int32 first = -1;
  for (int32 i = 0; i < window; i++) {
    if (checker.IsComputable(output, Index(start + i, 0))) {
      first = i;
      break;
    }
  }
  if (first < 0) return false;
  // The first gap after a computable output ends the run. With input offsets -1 and 2, start 0 and
  // window 40, outputs 1 to 37 are computable, so end is 38, left is 1 and right is 2.
  int32 end = window;
  for (int32 i = first + 1; i < window; i++) {
    if (!checker.IsComputable(output, Index(start + i, 0))) {
      end = i;
      break;
    }
  }
  *left = first;
  *right = window - end;
  return true;
}

}  // namespace

void ComputeSimpleNnetContext(const Nnet &nnet, int32 *left_context, int32 *right_context) {
  if (!IsSimpleNnet(nnet)) KALDI_ERR << "Network is not a simple network";
  const int32 modulus = nnet.Modulus();
  *left_context = 0;
  *right_context = 0;
  // What is computable can depend on the time modulo the modulus, so each phase is tried and the
  // worst left and right are kept separately.
  for (int32 start = 0; start < modulus; start++) {
    int32 left = 0, right = 0;
    bool found = false;
    // Tries 40, 80, 160, 320 and 640 frames and stops at the first size that yields an output.
    for (int32 window = 40; window <= 640 && !found; window *= 2)
      found = ContextForWindow(nnet, start, window, modulus, &left, &right);
    if (!found) KALDI_ERR << "No output of the network is computable from 640 frames of input";
    *left_context = std::max(*left_context, left);
    *right_context = std::max(*right_context, right);
  }
}

void SetBatchnormTestMode(bool test_mode, Nnet *nnet) {
  for (int32 c = 0; c < nnet->NumComponents(); c++) {
    if (auto *bn = dynamic_cast<BatchNormComponent *>(nnet->GetComponent(c)))
      bn->SetTestMode(test_mode);
  }
}

void SetDropoutTestMode(bool test_mode, Nnet *nnet) {
  for (int32 c = 0; c < nnet->NumComponents(); c++) {
    if (auto *random = dynamic_cast<RandomComponent *>(nnet->GetComponent(c)))
      random->SetTestMode(test_mode);
  }
}

void PrepareForLoopedDecoding(Nnet *nnet) {
  SetBatchnormTestMode(true, nnet);
  SetDropoutTestMode(true, nnet);
  CollapseModelConfig collapse;
  // These two default to true, which CollapseModel does not support, so they must be turned off
  // explicitly.
  collapse.collapse_dropout = false;
  collapse.collapse_batchnorm = false;
  CollapseModel(collapse, nnet);
}

}  // namespace nnet3
}  // namespace kaldi

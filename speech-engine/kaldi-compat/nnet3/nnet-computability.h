// Which node outputs can be computed, given which inputs are supplied.
#ifndef KALDI_NNET3_NNET_COMPUTABILITY_H_
#define KALDI_NNET3_NNET_COMPUTABILITY_H_

#include <functional>
#include <unordered_map>

#include "nnet3/nnet-descriptor.h"
#include "nnet3/nnet-nnet.h"

namespace kaldi {
namespace nnet3 {

// Answers IsComputable for every node of a network from a rule for the
// input nodes, remembering each answer. A component node is computable at t
// when its descriptor is computable at t + o for each required offset o.
// Cycles count as not computable.
class ComputabilityChecker : public DescriptorContext {
 public:
  // `input_supplied(node, t)` says whether input node `node` is given at t.
  ComputabilityChecker(const Nnet &nnet, std::function<bool(int32, int32)> input_supplied);

  bool IsComputable(int32 node_index, const Index &index) override;
  // Not available: this context only answers computability.
  const BaseFloat *Row(int32 node_index, const Index &index) override;

 private:
  const Nnet &nnet_;
  std::function<bool(int32, int32)> input_supplied_;
  std::unordered_map<int64, bool> memo_;  // key: node, t (x is always 0)
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_COMPUTABILITY_H_

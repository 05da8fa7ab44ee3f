/*
 * Decides by recursion whether a node has a value at a given time. Output and component nodes put
 * the question to their descriptor, which gets this same context to ask back through, until an
 * input node consults the supplied rule. Each finished answer is kept for good, so a checker holds
 * only while the set of supplied inputs stays the same.
 */
#include "nnet3/nnet-computability.h"

namespace kaldi {
namespace nnet3 {

ComputabilityChecker::ComputabilityChecker(const Nnet &nnet,
                                           std::function<bool(int32, int32)> input_supplied)
    : nnet_(nnet), input_supplied_(std::move(input_supplied)) {}

bool ComputabilityChecker::IsComputable(int32 node_index, const Index &index) {
  if (index.x != 0) return false;
  // The cast keeps a negative t within the low 32 bits, leaving the node's half alone: node 3 at t
  // = -1 gives 0x3FFFFFFFF.
  const int64 key = (static_cast<int64>(node_index) << 32) ^ static_cast<uint32>(index.t);
  auto it = memo_.find(key);
  if (it != memo_.end()) return it->second;
  memo_[key] = false;  // while in progress, so that a cycle is not computable
  const NetworkNode &node = nnet_.GetNode(node_index);
  bool computable = false;
  switch (node.node_type) {
    case kInput: computable = input_supplied_(node_index, index.t); break;
    case kDimRange: computable = IsComputable(node.source_node, index); break;
    case kOutput: computable = node.descriptor.IsComputable(index, this); break;
    case kComponent: {
      const Component *component = nnet_.GetComponent(node.component_index);
      const std::vector<int32> offsets = component->InputTimeOffsets();
      computable = true;
      for (size_t i = 0; i < offsets.size() && computable; i++) {
        if (component->IsRequiredOffset(i))
          computable = node.descriptor.IsComputable(Index(index.t + offsets[i], index.x), this);
      }
      break;
    }
  }
  memo_[key] = computable;
  return computable;
}

const BaseFloat *ComputabilityChecker::Row(int32, const Index &) {
  KALDI_ERR << "ComputabilityChecker holds no values";
}

}  // namespace nnet3
}  // namespace kaldi

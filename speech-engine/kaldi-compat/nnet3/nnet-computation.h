// The compiled looped program of a simple network: the order in which the
// nodes that feed "output" are evaluated, and which times each chunk
// supplies and produces.
#ifndef KALDI_NNET3_NNET_COMPUTATION_H_
#define KALDI_NNET3_NNET_COMPUTATION_H_

#include <vector>

#include "nnet3/nnet-nnet.h"

namespace kaldi {
namespace nnet3 {

struct NnetComputeOptions {
  bool debug = false;
};

// Chunk k (from 0) produces outputs at t = kC, kC + sf, ..., (k+1)C - sf.
// Chunk 0 is given input frames [-L, C + R); every later chunk only the C
// new frames [kC + R, (k+1)C + R). I-vector rows sit at multiples of the
// i-vector period P: chunk 0 gets one per period its input frames touch,
// each later chunk those its new frames add.
struct NnetComputation {
  int32 frames_per_chunk = 0;          // C
  int32 frame_subsampling_factor = 1;  // sf
  int32 left_context = 0;              // L
  int32 right_context = 0;             // R
  int32 ivector_period = 0;            // P; 0 without i-vectors

  int32 input_node = -1;
  int32 ivector_node = -1;  // -1 without i-vectors
  int32 output_node = -1;
  // Every node that "output" depends on, each after all it depends on.
  std::vector<int32> node_order;
  // Node n's value at time t is kept in the row of node storage_node[n] at
  // t, from column storage_offset[n] (storage_node[n] = n, offset 0, for
  // most nodes). A view is never computed: its value is a column range of
  // another node's (dim-range nodes, and components that pass a plain node
  // reference through). A node read only by an element-wise component,
  // plainly, is computed into that reader's rows, which the reader then
  // transforms in place.
  std::vector<int32> storage_node;
  std::vector<int32> storage_offset;
  std::vector<bool> is_view;
  // Whether several chunks may be computed at once with the same results:
  // true when no value depends on which inputs are there yet (every time
  // offset required, no IfDefined or Failover) and every component
  // propagates each row alike whatever rows come with it.
  bool chunks_run_together = false;

  std::vector<int32> InputTimes(int32 chunk) const;
  std::vector<int32> IvectorTimes(int32 chunk) const;
  std::vector<int32> OutputTimes(int32 chunk) const;
  // The earliest time of input node `node` (input_node or ivector_node)
  // that computing chunk `chunk` with no stored values reads.
  int32 FirstInputTimeAfresh(int32 node, int32 chunk) const;
};

// Fills *computation for `nnet`. Raises an error naming the cause when the
// network is recurrent or uses a component that cannot be computed.
// REQUIRES: C is a multiple of sf; ivector_period > 0 iff the network has an
// "ivector" input.
void CompileLooped(const Nnet &nnet, int32 frames_per_chunk, int32 frame_subsampling_factor,
                   int32 left_context, int32 right_context, int32 ivector_period,
                   NnetComputation *computation);

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_COMPUTATION_H_

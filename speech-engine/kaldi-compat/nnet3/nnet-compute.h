// Runs a looped computation chunk by chunk. The computer keeps every node
// value that a later chunk still reads (including the i-vector rows already
// given), so each value is computed once; copying the computer copies that
// state.
#ifndef KALDI_NNET3_NNET_COMPUTE_H_
#define KALDI_NNET3_NNET_COMPUTE_H_

#include <string>
#include <vector>

#include "matrix/kaldi-matrix.h"
#include "nnet3/nnet-computation.h"
#include "nnet3/nnet-nnet.h"
#include "nnet3/nnet-time-rows.h"

namespace kaldi {
namespace nnet3 {

class NnetComputer {
 public:
  // The computer refers to `options`, `computation` and `nnet`, which must
  // outlive it. REQUIRES: nnet_to_update is null (no training here).
  NnetComputer(const NnetComputeOptions &options, const NnetComputation &computation,
               const Nnet &nnet, Nnet *nnet_to_update);
  // Copies all state carried between chunks.
  NnetComputer(const NnetComputer &other);
  NnetComputer &operator=(const NnetComputer &) = delete;

  // Supplies the rows of input node "input" or "ivector" for the next chunk,
  // one per time of computation.InputTimes / IvectorTimes; takes the
  // contents of *input, leaving it empty.
  void AcceptInput(const std::string &node_name, Matrix<BaseFloat> *input);
  // Computes the next chunk. REQUIRES: its inputs have been accepted.
  void Run();
  // Moves the last chunk's outputs (one row per output time) to *output.
  void GetOutputDestructive(const std::string &output_name, Matrix<BaseFloat> *output);

  // Chunks run so far.
  int32 NumChunksComputed() const { return chunk_; }

 private:
  class Context;

  // The times of each node that this chunk must compute, and for each node
  // the earliest time this chunk reads (INT32_MAX when unread).
  void Plan(Context *context, std::vector<std::vector<int32> > *new_times,
            std::vector<int32> *earliest_read) const;
  // REQUIRES: the node is a component node and not a view.
  void ComputeNode(int32 node, const std::vector<int32> &times, Context *context);
  // A rows x cols matrix over *buffer, grown when too small; its contents
  // are undefined.
  static SubMatrix<BaseFloat> Scratch(std::vector<BaseFloat> *buffer, int32 rows, int32 cols);
  // When component node n reads, at `times` and each of its component's
  // time offsets, one stored node's rows at evenly spaced times: sets
  // (*parts)[i] to the first row read for offset i and *stride to the
  // spacing of the rows, and returns true; otherwise returns false.
  bool StoredInput(int32 n, const std::vector<int32> &times, std::vector<const BaseFloat *> *parts,
                   int32 *stride) const;
  // Evaluates node n's descriptor at `times` and the component's offsets
  // into *input (one row per time).
  void GatherInput(int32 n, const std::vector<int32> &times, Context *context,
                   MatrixBase<BaseFloat> *input) const;

  const NnetComputeOptions &options_;
  const NnetComputation &computation_;
  const Nnet &nnet_;
  std::vector<int32> node_dims_;
  int32 chunk_ = 0;
  // Per node; only those that are some node's storage_node hold rows.
  std::vector<TimeRows> values_;
  // Per input node, the times supplied so far: [first, end).
  std::vector<std::pair<int32, int32> > supplied_;
  std::vector<bool> accepted_;  // per input node, for the next chunk
  Matrix<BaseFloat> output_;
  // Room for one node's gathered input and its output; no state.
  std::vector<BaseFloat> input_buffer_;
  std::vector<BaseFloat> output_buffer_;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_COMPUTE_H_

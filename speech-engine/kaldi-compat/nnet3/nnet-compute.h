// Runs a looped computation chunk by chunk. The computer keeps every node
// value that a later chunk still reads (including the i-vector rows already
// given), so each value is computed once; copying the computer copies that
// state. Several chunks may be computed by one Run: each weight matrix is
// then read once for all of them.
#ifndef KALDI_NNET3_NNET_COMPUTE_H_
#define KALDI_NNET3_NNET_COMPUTE_H_

#include <memory>
#include <string>
#include <utility>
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

  // Supplies the rows of input node "input" or "ivector" for the next chunk
  // not yet given that node's rows, one per time of
  // computation.InputTimes / IvectorTimes; takes the contents of *input,
  // leaving it empty.
  void AcceptInput(const std::string &node_name, Matrix<BaseFloat> *input);
  // Computes every chunk whose inputs have been accepted. Each value comes
  // out bit for bit the same however many chunks one Run computes.
  // REQUIRES: every input node was given the same number of chunks, at
  // least one, and only one unless computation.chunks_run_together.
  void Run();
  // Moves the outputs of the chunks of the last Run (one row per output
  // time, chunk after chunk) to *output.
  void GetOutputDestructive(const std::string &output_name, Matrix<BaseFloat> *output);

  // Chunks run so far.
  int32 NumChunksComputed() const { return chunk_; }
  // Forgets the chunks [chunk, NumChunksComputed()), all of which the last
  // Run computed: their inputs, values and outputs go, as if the last Run
  // had stopped before them, and the next inputs are those of `chunk`.
  // REQUIRES: the last Run began before `chunk`; chunk <= NumChunksComputed();
  // no inputs accepted since.
  void ForgetChunksFrom(int32 chunk);

 private:
  class Context;

  // What accepting and computing one chunk added, kept for the chunks of the
  // last Run (and those accepted since) so that they can be forgotten.
  struct ChunkRecord {
    // Per node, the times this chunk computed it at (for input nodes, the
    // times it supplied).
    std::vector<std::vector<int32> > new_times;
    // Per input node, the times supplied before this chunk's rows.
    std::vector<std::pair<int32, int32> > supplied_before;
  };

  // Room for planning a chunk; no state.
  struct PlanScratch {
    std::vector<std::vector<int32> > needed;
    std::vector<std::pair<int32, Index> > deps;
    std::vector<int32> times;
  };
  // Adds to `record` the times of each node that `chunk` must compute, given
  // what is stored and what earlier chunks of this Run compute (`planned`,
  // ascending per node, to which they are added), and lowers each node's
  // entry of `earliest_read` to the earliest time the chunk reads (INT32_MAX
  // when unread).
  void Plan(int32 chunk, Context *context, std::vector<std::vector<int32> > *planned,
            ChunkRecord *record, std::vector<int32> *earliest_read, PlanScratch *scratch) const;
  // After a Run, drops the stored values no later chunk needs and the
  // buffer room beyond what a Run like it takes. `planned` holds the times
  // the Run computed per node, earliest_read the earliest time it read per
  // node, last_chunk_read that of its last chunk.
  void DropUnread(const std::vector<std::vector<int32> > &planned,
                  const std::vector<int32> &earliest_read,
                  const std::vector<int32> &last_chunk_read);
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
  // Per node, its component's input time offsets (empty for other nodes);
  // shared by copies.
  std::shared_ptr<const std::vector<std::vector<int32> > > offsets_;
  int32 chunk_ = 0;  // chunks computed
  // Per node; only those that are some node's storage_node hold rows.
  std::vector<TimeRows> values_;
  // Per input node, the times supplied so far: [first, end).
  std::vector<std::pair<int32, int32> > supplied_;
  // Records of chunks [first_recorded_, chunk_ + accepted chunks): those of
  // the last Run, then those accepted since.
  int32 first_recorded_ = 0;
  std::vector<ChunkRecord> records_;
  // Per node, the chunks after the computed ones its rows were given for.
  std::vector<int32> accepted_;
  Matrix<BaseFloat> output_;
  // Room for one node's gathered input and its output; no state.
  std::vector<BaseFloat> input_buffer_;
  std::vector<BaseFloat> output_buffer_;
  // Per node, the times the last Run computed, ascending; kept only so that
  // its room is reused.
  std::vector<std::vector<int32> > planned_;
  PlanScratch plan_scratch_;
};

}  // namespace nnet3
}  // namespace kaldi

#endif  // KALDI_NNET3_NNET_COMPUTE_H_

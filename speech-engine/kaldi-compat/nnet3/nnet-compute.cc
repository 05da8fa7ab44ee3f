/*
 * Evaluates a network chunk by chunk, keeping node values by time so that a later chunk can reuse
 * them. AcceptInput stores a chunk's rows and opens a record for it. Run then plans backwards from
 * the output times which values are missing, computes them in dependency order, writes the output
 * matrix and drops what later chunks will not read. Context joins these steps: descriptors read
 * stored rows through it and ask it what the supplied inputs make computable. The records of the
 * last Run are what let ForgetChunksFrom undo its later chunks.
 */
#include "nnet3/nnet-compute.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <memory>

#include "nnet3/nnet-computability.h"

namespace kaldi {
namespace nnet3 {

// Gives descriptors the stored node values, and computability from the
// inputs supplied so far.
class NnetComputer::Context : public DescriptorContext {
 public:
  explicit Context(NnetComputer *computer)
      : computer_(computer), checker_(computer->nnet_, [computer](int32 node, int32 t) {
          // The range is looked up at each call, so inputs accepted later are seen. The starting
          // range (INT32_MAX, INT32_MIN) contains no t, so a node given nothing counts as
          // unsupplied. DropUnread erases rows without narrowing this range.
          const auto &range = computer->supplied_[node];
          return t >= range.first && t < range.second;
        }) {}

  bool IsComputable(int32 node_index, const Index &index) override {
    const int32 stored = computer_->computation_.storage_node[node_index];
    // A stored value settles the question at once; otherwise the checker reasons from the supplied
    // inputs.
    if (index.x == 0 && computer_->values_[stored].Has(index.t)) return true;
    return checker_.IsComputable(node_index, index);
  }

  // The pointer leads into the storage node's row, shifted by the node's column offset: a view of
  // columns 40 to 79 has offset 40 and starts at column 40 of the owner's row. A time with no
  // stored row raises an error.
  const BaseFloat *Row(int32 node_index, const Index &index) override {
    const TimeRows &rows = computer_->values_[computer_->computation_.storage_node[node_index]];
    if (index.x != 0 || !rows.Has(index.t))
      KALDI_ERR << "Value of node " << computer_->nnet_.GetNodeName(node_index)
                << " at t=" << index.t << " is not available";
    return rows.Row(index.t) + computer_->computation_.storage_offset[node_index];
  }

 private:
  NnetComputer *computer_;
  ComputabilityChecker checker_;
};

NnetComputer::NnetComputer(const NnetComputeOptions &options, const NnetComputation &computation,
                           const Nnet &nnet, Nnet *nnet_to_update)
    : options_(options),
      computation_(computation),
      nnet_(nnet),
      node_dims_(nnet.NodeDims()),
      supplied_(nnet.NumNodes(), std::make_pair(INT32_MAX, INT32_MIN)),
      accepted_(nnet.NumNodes(), 0) {
  KALDI_ASSERT(nnet_to_update == nullptr);
  // The offsets depend only on the network, so they are built once and copies of the computer
  // share the one constant table.
  auto offsets = std::make_shared<std::vector<std::vector<int32> > >(nnet.NumNodes());
  for (int32 n = 0; n < nnet.NumNodes(); n++)
    if (nnet.GetNode(n).node_type == kComponent)
      (*offsets)[n] = nnet.GetComponent(nnet.GetNode(n).component_index)->InputTimeOffsets();
  offsets_ = std::move(offsets);
  for (int32 n = 0; n < nnet.NumNodes(); n++) values_.emplace_back(node_dims_[n]);
}

// The scratch buffers, planned_ and plan_scratch_ are left out because they carry no state, and
// they start empty in the copy. A new member that must survive between chunks has to be added to
// this list, or the copy silently gets its default value.
NnetComputer::NnetComputer(const NnetComputer &other)
    : options_(other.options_),
      computation_(other.computation_),
      nnet_(other.nnet_),
      node_dims_(other.node_dims_),
      offsets_(other.offsets_),
      chunk_(other.chunk_),
      values_(other.values_),
      supplied_(other.supplied_),
      first_recorded_(other.first_recorded_),
      records_(other.records_),
      accepted_(other.accepted_),
      output_(other.output_) {}

void NnetComputer::AcceptInput(const std::string &node_name, Matrix<BaseFloat> *input) {
  const int32 node = nnet_.GetNodeIndex(node_name);
  // The test for a negative index is needed by itself: without i-vectors ivector_node is -1 and
  // would match it.
  if (node < 0 || (node != computation_.input_node && node != computation_.ivector_node))
    KALDI_ERR << "The computation has no input named " << node_name;
  // Each input node counts its own chunks, so the frames of several chunks may arrive before their
  // i-vectors. With chunk_ = 3 and one chunk already accepted for this node, these rows belong to
  // chunk 4.
  const int32 chunk = chunk_ + accepted_[node];
  const std::vector<int32> times = node == computation_.input_node
                                       ? computation_.InputTimes(chunk)
                                       : computation_.IvectorTimes(chunk);
  if (input->NumRows() != static_cast<int32>(times.size()) || input->NumCols() != node_dims_[node])
    KALDI_ERR << "Input " << node_name << " for chunk " << chunk << " should be " << times.size()
              << " x " << node_dims_[node] << ", got " << input->NumRows() << " x "
              << input->NumCols();
  // The last Run's chunks may still stand at the front of records_, so the index counts from
  // first_recorded_: with first_recorded_ = 2, chunk 4 has index 2. Whichever input node comes
  // first for a chunk creates its record.
  const size_t index = static_cast<size_t>(chunk - first_recorded_);
  if (records_.size() <= index) {
    ChunkRecord empty;
    empty.new_times.resize(nnet_.NumNodes());
    empty.supplied_before.resize(nnet_.NumNodes());
    records_.resize(index + 1, empty);
  }
  records_[index].new_times[node] = times;
  // This must be saved before supplied_ grows below, as it is the range that held without this
  // chunk.
  records_[index].supplied_before[node] = supplied_[node];
  values_[node].Add(times);
  for (size_t i = 0; i < times.size(); i++)
    std::memcpy(values_[node].MutableRow(times[i]), input->RowData(static_cast<int32>(i)),
                input->NumCols() * sizeof(BaseFloat));
  // With no times the range stays as it was. Otherwise its end is one past the last time: times 0,
  // 10, 20 give [0, 21).
  if (!times.empty()) {
    supplied_[node].first = std::min(supplied_[node].first, times.front());
    supplied_[node].second = std::max(supplied_[node].second, times.back() + 1);
  }
  accepted_[node]++;
  input->Resize(0, 0);
}

// Nothing is computed here. Starting from the output times, each node's missing times are settled
// and then turned into needs of the nodes it reads, until only stored values are left to read.
void NnetComputer::Plan(int32 chunk, Context *context, std::vector<std::vector<int32> > *planned,
                        ChunkRecord *record, std::vector<int32> *earliest_read,
                        PlanScratch *scratch) const {
  const int32 num_nodes = nnet_.NumNodes();
  // Per node, the times read and not stored, with repeats; those that
  // earlier chunks of this Run compute are taken out when the node's turn
  // comes, by when all its readers have added theirs.
  std::vector<std::vector<int32> > &needed = scratch->needed;
  needed.resize(num_nodes);
  for (std::vector<int32> &times : needed) times.clear();
  std::vector<std::pair<int32, Index> > &deps = scratch->deps;
  auto require = [&](const std::vector<std::pair<int32, Index> > &refs) {
    for (const auto &ref : refs) {
      if (ref.second.x != 0)
        KALDI_ERR << "Node " << nnet_.GetNodeName(ref.first) << " is read at x=" << ref.second.x;
      // The earliest read is lowered for stored values too, since DropUnread relies on it to know
      // which rows are still in use.
      const int32 t = ref.second.t;
      (*earliest_read)[ref.first] = std::min((*earliest_read)[ref.first], t);
      // Rows are looked up under the node's own index. A node kept in another node's rows is not
      // found here and so counts as needed; a view then passes the need on to its storage node,
      // where stored rows are found.
      if (!values_[ref.first].Has(t)) needed[ref.first].push_back(t);
    }
  };
  const Descriptor &output = nnet_.GetNode(computation_.output_node).descriptor;
  for (int32 t : computation_.OutputTimes(chunk)) {
    deps.clear();
    output.GetDependencies(Index(t, 0), context, &deps);
    require(deps);
  }
  std::vector<int32> &times = scratch->times;
  // Users come after what they read in node_order, so walking it backwards
  // sees every time a node is needed at before the node itself.
  for (auto it = computation_.node_order.rbegin(); it != computation_.node_order.rend(); ++it) {
    const int32 n = *it;
    std::vector<int32> &wanted = needed[n];
    if (wanted.empty()) continue;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    times.clear();
    // Both lists must be ascending and free of repeats. With wanted 3, 6, 9 and planned 0, 3, 6
    // only 9 is left, and the merge below makes planned 0, 3, 6, 9, still in order for the next
    // chunk.
    std::set_difference(wanted.begin(), wanted.end(), (*planned)[n].begin(), (*planned)[n].end(),
                        std::back_inserter(times));
    if (times.empty()) continue;
    const NetworkNode &node = nnet_.GetNode(n);
    const bool computed = node.node_type != kInput && !computation_.is_view[n];
    const Component *component = computed ? nnet_.GetComponent(node.component_index) : nullptr;
    const std::vector<int32> &offsets = (*offsets_)[n];
    for (int32 t : times) {
      deps.clear();
      if (node.node_type == kInput) {
        KALDI_ERR << "Input " << node.name << " is needed at t=" << t << " but was not supplied";
      } else if (computation_.is_view[n]) {
        deps.emplace_back(computation_.storage_node[n], Index(t, 0));
      } else {
        // An optional offset that cannot be computed adds no dependency. GatherInput makes the
        // same test and writes zeros there, so the two conditions must stay alike.
        for (size_t i = 0; i < offsets.size(); i++) {
          const Index index(t + offsets[i], 0);
          if (component->IsRequiredOffset(i) || node.descriptor.IsComputable(index, context))
            node.descriptor.GetDependencies(index, context, &deps);
        }
      }
      require(deps);
    }
    // Only what this chunk adds is recorded, so forgetting it does not take away times that an
    // earlier chunk of the Run computes.
    record->new_times[n] = times;
    std::vector<int32> &all = (*planned)[n];
    const size_t before = all.size();
    all.insert(all.end(), times.begin(), times.end());
    std::inplace_merge(all.begin(), all.begin() + before, all.end());
  }
}

SubMatrix<BaseFloat> NnetComputer::Scratch(std::vector<BaseFloat> *buffer, int32 rows, int32 cols) {
  const size_t size = static_cast<size_t>(rows) * cols;
  // Growing the buffer may move it, so a matrix from an earlier call on the same buffer must no
  // longer be in use. ComputeNode therefore has separate buffers for input and output.
  if (buffer->size() < size) buffer->resize(size);
  return SubMatrix<BaseFloat>(buffer->data(), rows, cols, cols);
}

namespace {

// The spacing of `times` when they are evenly spaced (1 for a single time),
// else 0.
int32 EvenSpacing(const std::vector<int32> &times) {
  if (times.size() < 2) return 1;
  // Times 0, 3, 6 give 3, while 0, 3, 9 give 0 because the second gap is 6.
  const int32 step = times[1] - times[0];
  for (size_t i = 2; i < times.size(); i++)
    if (times[i] - times[i - 1] != step) return 0;
  return step;
}

}  // namespace

bool NnetComputer::StoredInput(int32 n, const std::vector<int32> &times,
                               std::vector<const BaseFloat *> *parts, int32 *stride) const {
  const NetworkNode &node = nnet_.GetNode(n);
  const int32 step = EvenSpacing(times);
  if (step == 0) return false;
  const Descriptor *d = &node.descriptor;
  int32 shift = 0;
  // A single time offset around a plain node is folded into the row lookup: with t_offset -3, time
  // 6 and component offset 1, the row read is t = 4. Any other descriptor has to be gathered.
  if (d->type() == Descriptor::kOffset && d->x_offset() == 0) {
    shift = d->t_offset();
    d = &d->parts()[0];
  }
  if (d->type() != Descriptor::kNode) return false;
  const TimeRows &rows = values_[computation_.storage_node[d->node_index()]];
  parts->clear();
  for (int32 offset : (*offsets_)[n]) {
    // One absent row is enough to give up reading in place; GatherInput can then put zeros for an
    // optional input.
    for (int32 t : times)
      if (!rows.Has(t + offset + shift)) return false;
    parts->push_back(rows.Row(times[0] + offset + shift) +
                     computation_.storage_offset[d->node_index()]);
  }
  *stride = rows.Stride(step);
  return !parts->empty();
}

void NnetComputer::GatherInput(int32 n, const std::vector<int32> &times, Context *context,
                               MatrixBase<BaseFloat> *input) const {
  const NetworkNode &node = nnet_.GetNode(n);
  const Component *component = nnet_.GetComponent(node.component_index);
  const std::vector<int32> &offsets = (*offsets_)[n];
  const int32 in_dim = component->InputDim();
  for (size_t r = 0; r < times.size(); r++) {
    BaseFloat *row = input->RowData(static_cast<int32>(r));
    for (size_t i = 0; i < offsets.size(); i++) {
      // The offsets' inputs lie side by side in one row: with in_dim 40, the part for the third
      // offset starts at column 80.
      const Index index(times[r] + offsets[i], 0);
      BaseFloat *part = row + i * static_cast<size_t>(in_dim);
      // A missing input at a non-required offset is zero.
      if (component->IsRequiredOffset(i) || node.descriptor.IsComputable(index, context))
        node.descriptor.WriteTo(index, 1.0, context, node_dims_, part);
      else
        std::fill(part, part + in_dim, 0.0f);
    }
  }
}

void NnetComputer::ComputeNode(int32 n, const std::vector<int32> &times, Context *context) {
  const Component *component = nnet_.GetComponent(nnet_.GetNode(n).component_index);
  const int32 num_rows = static_cast<int32>(times.size()), out_dim = node_dims_[n];
  const bool pass_through = component->PassesInputThrough();
  // Evenly spaced output times are rows of the node's storage.
  TimeRows &rows = values_[computation_.storage_node[n]];
  // Rows are added before any row pointer is taken, so no pointer predates a change to this
  // storage. If the node read here was computed into these same rows, its values are the input
  // about to be transformed in place.
  rows.Add(times);
  const int32 step = EvenSpacing(times);
  SubMatrix<BaseFloat> output = step > 0 ? SubMatrix<BaseFloat>(rows.MutableRow(times[0]), num_rows,
                                                                out_dim, rows.Stride(step))
                                         : Scratch(&output_buffer_, num_rows, out_dim);
  // The input is read in place when it is one stored node's rows at evenly
  // spaced times (one part per time offset); otherwise it is gathered (a
  // pass-through node gathers straight into its output).
  std::vector<const BaseFloat *> stored;
  int32 stride = 0;
  if (StoredInput(n, times, &stored, &stride)) {
    std::vector<SubMatrix<BaseFloat> > parts;
    parts.reserve(stored.size());
    for (const BaseFloat *first : stored)
      parts.emplace_back(const_cast<BaseFloat *>(first), num_rows, component->InputDim(), stride);
    if (parts.size() > 1) {
      std::vector<const MatrixBase<BaseFloat> *> part_pointers;
      part_pointers.reserve(parts.size());
      for (const SubMatrix<BaseFloat> &part : parts) part_pointers.push_back(&part);
      // Each offset's input is passed as its own matrix, which saves copying them side by side
      // first.
      component->PropagateParts(part_pointers, &output);
    } else if (pass_through) {
      output.CopyFromMat(parts[0]);
    } else {
      component->Propagate(parts[0], &output);
    }
  } else if (pass_through) {
    GatherInput(n, times, context, &output);
  } else {
    const int32 num_offsets = static_cast<int32>((*offsets_)[n].size());
    SubMatrix<BaseFloat> input =
        Scratch(&input_buffer_, num_rows, component->InputDim() * num_offsets);
    GatherInput(n, times, context, &input);
    component->Propagate(input, &output);
  }
  // Unevenly spaced results were written to output_buffer_ and must still be copied to the row of
  // each time.
  if (step == 0)
    for (int32 r = 0; r < num_rows; r++)
      std::memcpy(rows.MutableRow(times[r]), output.RowData(r), out_dim * sizeof(BaseFloat));
}

void NnetComputer::Run() {
  const int32 num_chunks = accepted_[computation_.input_node];
  if (num_chunks == 0 ||
      (computation_.ivector_node >= 0 && accepted_[computation_.ivector_node] != num_chunks))
    KALDI_ERR << "Run() called before the inputs of chunk " << chunk_ << " were accepted";
  if (num_chunks > 1 && !computation_.chunks_run_together)
    KALDI_ERR << "This network's chunks must be computed one per Run()";
  // Only the chunks of this Run stay recorded.
  records_.erase(records_.begin(), records_.begin() + (chunk_ - first_recorded_));
  // From here on records_[i] belongs to chunk chunk_ + i, which the planning loop relies on.
  first_recorded_ = chunk_;

  const int32 num_nodes = nnet_.NumNodes();
  Context context(this);
  std::vector<std::vector<int32> > &planned = planned_;
  planned.resize(num_nodes);
  for (std::vector<int32> &times : planned) times.clear();
  std::vector<int32> earliest_read(num_nodes, INT32_MAX), last_chunk_read(num_nodes),
      chunk_read(num_nodes);
  // All chunks are planned before anything is computed, so each node is computed in a single call
  // covering all of them. A time that two chunks share is planned only for the first.
  for (int32 i = 0; i < num_chunks; i++) {
    std::fill(chunk_read.begin(), chunk_read.end(), INT32_MAX);
    Plan(chunk_ + i, &context, &planned, &records_[i], &chunk_read, &plan_scratch_);
    for (int32 n = 0; n < num_nodes; n++)
      earliest_read[n] = std::min(earliest_read[n], chunk_read[n]);
    // After the loop last_chunk_read holds the reads of the last chunk alone; the older contents
    // swapped into chunk_read are overwritten at the next pass.
    last_chunk_read.swap(chunk_read);
  }
  // Going forwards through node_order computes each node after those it reads. Input nodes have no
  // planned times, because Plan raises an error when one lacks a needed row.
  for (int32 n : computation_.node_order)
    if (!planned[n].empty() && !computation_.is_view[n]) ComputeNode(n, planned[n], &context);

  const int32 out = computation_.output_node;
  // Each chunk yields the same number of rows, so chunk 0 gives the count: with C = 21 and sf = 3
  // it is 7, and the rows of the Run's second chunk start at row 7.
  const int32 rows_per_chunk = static_cast<int32>(computation_.OutputTimes(0).size());
  output_.Resize(num_chunks * rows_per_chunk, node_dims_[out], kUndefined);
  for (int32 i = 0; i < num_chunks; i++) {
    const std::vector<int32> times = computation_.OutputTimes(chunk_ + i);
    for (int32 r = 0; r < rows_per_chunk; r++)
      nnet_.GetNode(out).descriptor.WriteTo(Index(times[r], 0), 1.0, &context, node_dims_,
                                            output_.RowData(i * rows_per_chunk + r));
  }

  std::fill(accepted_.begin(), accepted_.end(), 0);
  chunk_ += num_chunks;
  // This has to follow the writing of the outputs, which still reads stored values.
  DropUnread(planned, earliest_read, last_chunk_read);
}

void NnetComputer::DropUnread(const std::vector<std::vector<int32> > &planned,
                              const std::vector<int32> &earliest_read,
                              const std::vector<int32> &last_chunk_read) {
  const int32 num_nodes = nnet_.NumNodes();
  // Per storage node: the earliest time kept, and the rows this Run added
  // (room for as many stays, so that a steady stream of such Runs reuses its
  // buffers while one after fewer chunks gives the rest back).
  std::vector<int32> keep_from(num_nodes, INT32_MAX), rows_added(num_nodes, 0);
  for (int32 n = 0; n < num_nodes; n++) {
    const int32 stored = computation_.storage_node[n];
    int32 first = earliest_read[n];
    // Where every value comes out the same whatever is computed with it, a
    // value dropped too early is just computed again from the inputs. The
    // next chunk reads what the last one read, a chunk later: only that is
    // kept of the computed values. The inputs keep what computing any chunk
    // that ForgetChunksFrom may bring back, afresh, reads.
    if (computation_.chunks_run_together && first != INT32_MAX) {
      // ForgetChunksFrom refuses first_recorded_ itself, so the earliest chunk that can come next
      // is first_recorded_ + 1. For a computed node, if C = 21, the Run read from t = 19 and its
      // last chunk from t = 40, rows are kept from max(19, 61) = 61.
      if (n == computation_.input_node || n == computation_.ivector_node)
        first = computation_.FirstInputTimeAfresh(n, first_recorded_ + 1);
      else if (last_chunk_read[n] != INT32_MAX)
        first = std::max(first, last_chunk_read[n] + computation_.frames_per_chunk);
    }
    // Several nodes may share one storage node, so the earliest of their bounds wins. An unread
    // node has INT32_MAX and changes nothing.
    keep_from[stored] = std::min(keep_from[stored], first);
    rows_added[stored] = std::max(rows_added[stored], static_cast<int32>(planned[n].size()));
  }
  // Input rows come from AcceptInput and not from planning, so they are counted from the records.
  for (int32 n : {computation_.input_node, computation_.ivector_node}) {
    if (n < 0) continue;
    for (const ChunkRecord &record : records_)
      rows_added[n] += static_cast<int32>(record.new_times[n].size());
  }
  for (int32 n = 0; n < num_nodes; n++) {
    // No bound means that nothing kept in this node's rows was read by the Run, or that its values
    // live in another node's rows; either way there is nothing to trim here.
    if (keep_from[n] == INT32_MAX) continue;
    values_[n].EraseBefore(keep_from[n]);
    values_[n].ReleaseRoom(rows_added[n]);
  }
}

void NnetComputer::ForgetChunksFrom(int32 chunk) {
  // Values read by the last Run's first chunk may already be dropped, so that chunk cannot be
  // redone. Pending inputs are refused because they were accepted for the chunks after chunk_.
  if (chunk <= first_recorded_ || chunk > chunk_ ||
      std::any_of(accepted_.begin(), accepted_.end(), [](int32 a) { return a != 0; }))
    KALDI_ERR << "Cannot forget chunks from " << chunk << ": the last Run computed chunks "
              << first_recorded_ << " to " << chunk_ - 1 << " and no inputs may be pending";
  // With first_recorded_ = 4, chunk_ = 7 and chunk = 5, first is 1: the record of chunk 4 stays
  // and those of 5 and 6 are undone.
  const size_t first = static_cast<size_t>(chunk - first_recorded_);
  for (size_t i = first; i < records_.size(); i++) {
    for (int32 n = 0; n < nnet_.NumNodes(); n++) {
      const std::vector<int32> &times = records_[i].new_times[n];
      // Views are skipped because they own no rows: a view's times may name rows of its storage
      // node that a chunk being kept computed.
      if (!times.empty() && !computation_.is_view[n])
        values_[computation_.storage_node[n]].Remove(times);
    }
  }
  for (int32 n : {computation_.input_node, computation_.ivector_node})
    if (n >= 0) supplied_[n] = records_[first].supplied_before[n];
  records_.resize(first);
  if (output_.NumRows() > 0) {
    // The outputs not yet taken lose the forgotten chunks' rows.
    const int32 rows = static_cast<int32>(first * computation_.OutputTimes(0).size());
    // The kept rows are copied out first, since the SubMatrix only points into output_, which the
    // swap then replaces.
    Matrix<BaseFloat> kept(SubMatrix<BaseFloat>(output_, 0, rows, 0, output_.NumCols()));
    output_.Swap(&kept);
  }
  // No inputs are pending here, so the next AcceptInput numbers its rows from this chunk.
  chunk_ = chunk;
}

void NnetComputer::GetOutputDestructive(const std::string &output_name, Matrix<BaseFloat> *output) {
  if (nnet_.GetNodeIndex(output_name) != computation_.output_node)
    KALDI_ERR << "The computation has no output named " << output_name;
  // The swap hands over the matrix without copying, and the caller's old contents are then freed.
  // A second call before the next Run gives an empty matrix.
  output->Swap(&output_);
  output_.Resize(0, 0);
}

}  // namespace nnet3
}  // namespace kaldi

/*
 * Plans the chunk-by-chunk computation of a network's output. CompileLooped stores the chunk
 * settings, has Visit walk back from the output node to list the needed nodes in dependency order,
 * and then decides which nodes share storage. That last step relies on the order: it goes forwards
 * to resolve views and backwards to place in-place inputs. The time methods work from the stored
 * settings, so CompileLooped has to fill the object first.
 */
#include "nnet3/nnet-computation.h"

#include "base/kaldi-math.h"

namespace kaldi {
namespace nnet3 {

namespace {

// The input frames that chunk k supplies, as [begin, end).
void InputRange(const NnetComputation &c, int32 chunk, int32 *begin, int32 *end) {
  // The first chunk also supplies the context on both sides; each later one starts where the one
  // before ended. With 24 frames per chunk, left context 10 and right context 5, chunk 0 supplies
  // [-10, 29), chunk 1 [29, 53) and chunk 2 [53, 77).
  if (chunk == 0) {
    *begin = -c.left_context;
    *end = c.frames_per_chunk + c.right_context;
  } else {
    *begin = chunk * c.frames_per_chunk + c.right_context;
    *end = *begin + c.frames_per_chunk;
  }
}

// The i-vector time that frame t reads.
int32 Slot(int32 t, int32 period) { return DivideRoundingDown(t, period) * period; }

// Visits node n and what it depends on, appending each node after its
// dependencies; `state` is 0 (new), 1 (on the path) or 2 (done).
void Visit(const Nnet &nnet, int32 n, std::vector<int32> *state, std::vector<int32> *order) {
  // A node already finished through another reader is skipped, so it is listed once; one still on
  // the current path closes a cycle.
  if ((*state)[n] == 2) return;
  if ((*state)[n] == 1)
    KALDI_ERR << "The network is recurrent (node " << nnet.GetNodeName(n)
              << " depends on itself); recurrent networks are not supported";
  (*state)[n] = 1;
  const NetworkNode &node = nnet.GetNode(n);
  std::vector<int32> deps;
  if (node.node_type == kDimRange) deps.push_back(node.source_node);
  if (node.node_type == kOutput) node.descriptor.GetNodeDependencies(&deps);
  if (node.node_type == kComponent) {
    const Component *component = nnet.GetComponent(node.component_index);
    // Tested before the dependencies are followed, so a cycle through such a component is reported
    // by the component's name and type.
    if (!component->SupportsInference())
      KALDI_ERR << "Component " << nnet.GetComponentName(node.component_index) << " of type "
                << component->Type() << " is not supported: recurrent networks are not supported";
    if (!component->InputTimeOffsets().empty()) node.descriptor.GetNodeDependencies(&deps);
  }
  for (int32 d : deps) Visit(nnet, d, state, order);
  (*state)[n] = 2;
  order->push_back(n);
}

// Whether the expression's value depends on which inputs exist.
bool DependsOnComputability(const Descriptor &d) {
  if (d.type() == Descriptor::kIfDefined || d.type() == Descriptor::kFailover) return true;
  for (const Descriptor &part : d.parts())
    if (DependsOnComputability(part)) return true;
  return false;
}

// False as soon as a component's rows could depend on the other rows in the batch or on which
// inputs exist. A non-required offset counts as the latter, because a missing input there is given
// as zeros.
bool ChunksRunTogether(const Nnet &nnet, const std::vector<int32> &node_order) {
  for (int32 n : node_order) {
    const NetworkNode &node = nnet.GetNode(n);
    if (node.node_type != kComponent) continue;
    const Component *component = nnet.GetComponent(node.component_index);
    if (!component->PropagatesRowsAlike() || DependsOnComputability(node.descriptor)) return false;
    for (size_t i = 0; i < component->InputTimeOffsets().size(); i++)
      if (!component->IsRequiredOffset(i)) return false;
  }
  return true;
}

}  // namespace

std::vector<int32> NnetComputation::InputTimes(int32 chunk) const {
  int32 begin, end;
  InputRange(*this, chunk, &begin, &end);
  std::vector<int32> times;
  for (int32 t = begin; t < end; t++) times.push_back(t);
  return times;
}

std::vector<int32> NnetComputation::IvectorTimes(int32 chunk) const {
  std::vector<int32> times;
  if (ivector_period <= 0) return times;
  int32 begin, end;
  InputRange(*this, chunk, &begin, &end);
  // Slots already supplied by earlier chunks end at the slot of frame begin-1.
  int32 first = Slot(begin, ivector_period);
  // Example with period 10: chunk 0 over frames [-10, 29) gives slots -10, 0, 10 and 20. Chunk 1
  // over [29, 53) starts in slot 20, already supplied, so it gives 30, 40 and 50. A chunk that
  // opens no new slot gives an empty list.
  if (chunk > 0 && first == Slot(begin - 1, ivector_period)) first += ivector_period;
  for (int32 slot = first; slot <= Slot(end - 1, ivector_period); slot += ivector_period)
    times.push_back(slot);
  return times;
}

// Chunk 1 of 24 frames with factor 3 gives 24, 27, up to 45. As the factor divides the chunk
// length, the spacing carries on evenly into the next chunk.
std::vector<int32> NnetComputation::OutputTimes(int32 chunk) const {
  std::vector<int32> times;
  for (int32 t = chunk * frames_per_chunk; t < (chunk + 1) * frames_per_chunk;
       t += frame_subsampling_factor)
    times.push_back(t);
  return times;
}

// Goes back the full left context: chunk 1 of 24 frames with left context 10 starts at 14, and
// with period 10 its i-vectors start at slot 10. Without i-vectors ivector_node is -1, which is no
// node's index, so Slot is not called with period 0.
int32 NnetComputation::FirstInputTimeAfresh(int32 node, int32 chunk) const {
  const int32 first_frame = chunk * frames_per_chunk - left_context;
  return node == ivector_node ? Slot(first_frame, ivector_period) : first_frame;
}

void CompileLooped(const Nnet &nnet, int32 frames_per_chunk, int32 frame_subsampling_factor,
                   int32 left_context, int32 right_context, int32 ivector_period,
                   NnetComputation *computation) {
  KALDI_ASSERT(frames_per_chunk > 0 && frame_subsampling_factor > 0 &&
               frames_per_chunk % frame_subsampling_factor == 0);
  NnetComputation &c = *computation;
  c = NnetComputation();
  c.frames_per_chunk = frames_per_chunk;
  c.frame_subsampling_factor = frame_subsampling_factor;
  c.left_context = left_context;
  c.right_context = right_context;
  c.ivector_period = ivector_period;
  c.input_node = nnet.GetNodeIndex("input");
  c.ivector_node = ivector_period > 0 ? nnet.GetNodeIndex("ivector") : -1;
  c.output_node = nnet.GetNodeIndex("output");
  if (c.input_node < 0 || c.output_node < 0 || (ivector_period > 0 && c.ivector_node < 0))
    KALDI_ERR << "The network lacks its input, ivector or output node";
  std::vector<int32> state(nnet.NumNodes(), 0);
  Visit(nnet, c.output_node, &state, &c.node_order);
  c.node_order.pop_back();  // the output node itself is read, not stored
  // The output's descriptor is tested apart, because the output node has just been taken off
  // node_order.
  c.chunks_run_together = ChunksRunTogether(nnet, c.node_order) &&
                          !DependsOnComputability(nnet.GetNode(c.output_node).descriptor);

  const int32 num_nodes = nnet.NumNodes();
  c.storage_node.resize(num_nodes);
  for (int32 n = 0; n < num_nodes; n++) c.storage_node[n] = n;
  c.storage_offset.assign(num_nodes, 0);
  c.is_view.assign(num_nodes, false);
  // How often each node is read by what the output needs.
  std::vector<int32> readers(num_nodes, 0);
  std::vector<int32> deps;
  nnet.GetNode(c.output_node).descriptor.GetNodeDependencies(&deps);
  for (int32 n : c.node_order) {
    const NetworkNode &node = nnet.GetNode(n);
    if (node.node_type == kDimRange) deps.push_back(node.source_node);
    if (node.node_type == kComponent) node.descriptor.GetNodeDependencies(&deps);
  }
  for (int32 d : deps) readers[d]++;

  // A view takes its source's storage, which is already resolved, so a chain of views ends at one
  // storage node and the offsets add up: a range at offset 10 of a range at offset 40 lies at 50.
  for (int32 n : c.node_order) {  // sources come first
    const NetworkNode &node = nnet.GetNode(n);
    int32 source = -1, offset = 0;
    if (node.node_type == kDimRange) {
      source = node.source_node;
      offset = node.dim_offset;
    } else if (node.node_type == kComponent &&
               nnet.GetComponent(node.component_index)->PassesInputThrough() &&
               node.descriptor.type() == Descriptor::kNode) {
      source = node.descriptor.node_index();
    }
    if (source < 0) continue;
    c.is_view[n] = true;
    c.storage_node[n] = c.storage_node[source];
    c.storage_offset[n] = c.storage_offset[source] + offset;
  }
  // Readers come after what they read: walking backwards, a reader's own
  // storage is settled before what it reads is placed there.
  for (auto it = c.node_order.rbegin(); it != c.node_order.rend(); ++it) {
    const int32 m = *it;
    const NetworkNode &reader = nnet.GetNode(m);
    if (reader.node_type != kComponent || c.is_view[m]) continue;
    const Component *component = nnet.GetComponent(reader.component_index);
    // Sharing needs each row to be computed from the same row of a single node, so combined,
    // shifted or spliced inputs are left out.
    if (!component->PropagatesInPlace() || reader.descriptor.type() != Descriptor::kNode ||
        component->InputTimeOffsets() != std::vector<int32>{0})
      continue;
    const int32 n = reader.descriptor.node_index();
    const NetworkNode &node = nnet.GetNode(n);
    // A second reader would find the values overwritten; having just this one also means that no
    // view rests on n. In a chain a, b, c with b and c in place, b moves to c's storage first and
    // a then follows it there.
    if (node.node_type == kComponent && !c.is_view[n] && readers[n] == 1 &&
        component->InputDim() == component->OutputDim())
      c.storage_node[n] = c.storage_node[m];
  }
}

}  // namespace nnet3
}  // namespace kaldi

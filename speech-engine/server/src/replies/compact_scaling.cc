#include "compact_scaling.h"

#include <fst/fstlib.h>

#include "fstext/lattice-topsort.h"
#include "fstext/lattice-utils.h"

namespace speech_engine {

namespace {

typedef kaldi::CompactLattice::StateId StateId;
typedef kaldi::CompactLatticeArc::Label Label;
typedef kaldi::LatticeWeight Weight;
typedef kaldi::CompactLatticeWeight CompactWeight;

// The expanded lattice seen state by state without building it. Node s < n
// is compact state s; node n + s is the state that ends the chain of compact
// state s's final string. The expanded arcs of compact state s are that
// chain (when its final string is not empty), then one per compact arc, each
// a chain of one arc per string element (at least one) whose first arc
// carries the weight and whose others carry One. The states inside chains
// are left out: each has one arc in and one out without a word, so that
// ConvertLattice always merges them into the arc through them.
class ExpandedView {
 public:
  ExpandedView(const kaldi::CompactLattice &compact, const std::vector<std::vector<double> > &scale)
      : compact_(compact),
        scale_(scale),
        identity_(scale[0][0] == 1.0 && scale[0][1] == 0.0 && scale[1][0] == 0.0 &&
                  scale[1][1] == 1.0),
        num_states_(compact.NumStates()),
        scaled_one_(Scaled(Weight::One())),
        removed_(static_cast<size_t>(num_states_), false) {
    std::vector<int> num_in(static_cast<size_t>(num_states_), 0);
    for (StateId s = 0; s < num_states_; s++)
      for (fst::ArcIterator<kaldi::CompactLattice> arc(compact, s); !arc.Done(); arc.Next())
        num_in[static_cast<size_t>(arc.Value().nextstate)]++;
    for (StateId s = 0; s < num_states_; s++)
      removed_[static_cast<size_t>(s)] = s != compact.Start() && Final(s) == Weight::Zero() &&
                                         num_in[static_cast<size_t>(s)] == 1 && NumArcs(s) == 1 &&
                                         Word(s, 0) == 0;
  }

  StateId NumNodes() const { return 2 * num_states_; }
  bool IsRemoved(StateId node) const {
    return node < num_states_ && removed_[static_cast<size_t>(node)];
  }

  // The scaled final weight of node, Zero when it is not final.
  Weight Final(StateId node) const {
    if (node >= num_states_) return scaled_one_;
    const CompactWeight &final = compact_.Final(node);
    if (final == CompactWeight::Zero() || !final.String().empty()) return Weight::Zero();
    return Scaled(final.Weight());
  }

  StateId NumArcs(StateId node) const {
    if (node >= num_states_) return 0;
    return static_cast<StateId>(HasFinalChain(node) + compact_.NumArcs(node));
  }

  // The word of node's k-th expanded arc.
  Label Word(StateId node, StateId k) const {
    if (HasFinalChain(node) && k == 0) return 0;
    return CompactArc(node, k).ilabel;
  }

  // The node node's k-th expanded arc leads to.
  StateId Destination(StateId node, StateId k) const {
    if (HasFinalChain(node) && k == 0) return num_states_ + node;
    return CompactArc(node, k).nextstate;
  }

  // Follows node's k-th expanded arc and the arcs through removed nodes after
  // it as ConvertLattice does, with the scaled weights multiplied in path
  // order and the non-zero string elements appended to string. Returns the
  // node reached.
  StateId Follow(StateId node, StateId k, Weight *weight, std::vector<kaldi::int32> *string) const {
    bool first = true;
    while (true) {
      const bool final_chain = HasFinalChain(node) && k == 0;
      const CompactWeight &compact_weight =
          final_chain ? compact_.Final(node) : CompactArc(node, k).weight;
      const Weight scaled = Scaled(compact_weight.Weight());
      *weight = first ? scaled : fst::Times(*weight, scaled);
      first = false;
      const std::vector<kaldi::int32> &elements = compact_weight.String();
      for (size_t e = 0; e < elements.size(); e++) {
        if (e > 0) *weight = fst::Times(*weight, scaled_one_);
        if (elements[e] != 0) string->push_back(elements[e]);
      }
      node = Destination(node, k);
      if (!IsRemoved(node)) return node;
      k = 0;
    }
  }

 private:
  const kaldi::CompactLattice &compact_;
  const std::vector<std::vector<double> > &scale_;
  const bool identity_;  // ScaleLattice leaves the lattice untouched
  const StateId num_states_;
  const Weight scaled_one_;
  std::vector<bool> removed_;  // by compact state: merged into the arc into it

  // A weight as ScaleLattice leaves it (Zero final weights are not scaled).
  Weight Scaled(const Weight &w) const { return identity_ ? w : fst::ScaleTupleWeight(w, scale_); }

  bool HasFinalChain(StateId s) const {
    const CompactWeight &final = compact_.Final(s);
    return final != CompactWeight::Zero() && !final.String().empty();
  }

  const kaldi::CompactLatticeArc &CompactArc(StateId s, StateId k) const {
    fst::ArcIterator<kaldi::CompactLattice> arc(compact_, s);
    arc.Seek(static_cast<size_t>(k - HasFinalChain(s)));
    return arc.Value();
  }
};

// The nodes in ConvertLattice's depth-first pre-order of the expanded
// lattice: from the start, then from every unvisited compact state in
// ascending order (the chain ends are reached from their states by then).
std::vector<StateId> PreOrder(const ExpandedView &view, StateId start) {
  std::vector<bool> visited(static_cast<size_t>(view.NumNodes()), false);
  std::vector<StateId> order;
  std::vector<std::pair<StateId, StateId> > stack;  // (node, next arc)
  auto visit_from = [&](StateId root) {
    visited[static_cast<size_t>(root)] = true;
    order.push_back(root);
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      const StateId node = stack.back().first;
      StateId &next = stack.back().second;
      if (next == view.NumArcs(node)) {
        stack.pop_back();
        continue;
      }
      const StateId t = view.Destination(node, next++);
      if (!visited[static_cast<size_t>(t)]) {
        visited[static_cast<size_t>(t)] = true;
        order.push_back(t);
        stack.emplace_back(t, 0);
      }
    }
  };
  visit_from(start);
  for (StateId s = 0; s < view.NumNodes() / 2; s++)
    if (!visited[static_cast<size_t>(s)]) visit_from(s);
  return order;
}

}  // namespace

kaldi::CompactLattice ScaleAsExpanded(const kaldi::CompactLattice &compact,
                                      const std::vector<std::vector<double> > &scale) {
  kaldi::CompactLattice result;
  if (compact.Start() == fst::kNoStateId) return result;
  const ExpandedView view(compact, scale);
  std::vector<StateId> new_id(static_cast<size_t>(view.NumNodes()), fst::kNoStateId);
  auto id_of = [&](StateId node) {
    StateId &id = new_id[static_cast<size_t>(node)];
    if (id == fst::kNoStateId) id = result.AddState();
    return id;
  };
  std::vector<kaldi::int32> string;
  for (StateId node : PreOrder(view, compact.Start())) {
    if (view.IsRemoved(node)) continue;
    const StateId source = id_of(node);
    const Weight final = view.Final(node);
    if (final != Weight::Zero()) result.SetFinal(source, CompactWeight(final, {}));
    for (StateId k = 0; k < view.NumArcs(node); k++) {
      Weight weight;
      string.clear();
      const Label word = view.Word(node, k);
      const StateId destination = id_of(view.Follow(node, k, &weight, &string));
      result.AddArc(
          source, kaldi::CompactLatticeArc(word, word, CompactWeight(weight, string), destination));
    }
  }
  result.SetStart(new_id[static_cast<size_t>(compact.Start())]);
  fst::TopSortLattice(&result);
  return result;
}

}  // namespace speech_engine

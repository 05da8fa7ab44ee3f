#include "flat_lattice.h"

#include <utility>
#include <vector>

namespace speech_engine {

fst::FlatLattice ExpandToFlatLattice(const kaldi::CompactLattice &compact) {
  typedef fst::FlatLattice::Arc Arc;
  typedef fst::FlatLattice::StateId StateId;
  typedef fst::FlatLattice::Weight Weight;
  typedef fst::FlatLattice::ArcRange Range;
  const StateId num_compact_states = compact.NumStates();
  // Each string element but the last of an arc's string, and each element of
  // a final string, adds a state with one arc.
  size_t num_states = static_cast<size_t>(num_compact_states), num_arcs = 0;
  for (StateId s = 0; s < num_compact_states; s++) {
    const kaldi::CompactLatticeWeight &final = compact.Final(s);
    if (final != kaldi::CompactLatticeWeight::Zero()) {
      num_states += final.String().size();
      num_arcs += final.String().size();
    }
    for (fst::ArcIterator<kaldi::CompactLattice> arc(compact, s); !arc.Done(); arc.Next()) {
      const size_t length = arc.Value().weight.String().size();
      num_states += length == 0 ? 0 : length - 1;
      num_arcs += length == 0 ? 1 : length;
    }
  }
  std::vector<Weight> finals;
  finals.reserve(num_states);
  finals.assign(static_cast<size_t>(num_compact_states), Weight::Zero());
  std::vector<Range> ranges;
  ranges.reserve(num_states);
  ranges.assign(static_cast<size_t>(num_compact_states), Range{0, 0});
  std::vector<Arc> arcs;
  arcs.reserve(num_arcs);

  // The states of a chain come in the order they are spelled; a compact
  // state's own arcs are one block, each chain's further arcs follow it.
  auto new_state = [&finals, &ranges]() {
    finals.push_back(Weight::Zero());
    ranges.push_back(Range{0, 0});
    return static_cast<StateId>(finals.size() - 1);
  };
  for (StateId s = 0; s < num_compact_states; s++) {
    const kaldi::CompactLatticeWeight &final = compact.Final(s);
    const bool final_chain =
        final != kaldi::CompactLatticeWeight::Zero() && !final.String().empty();
    if (final != kaldi::CompactLatticeWeight::Zero() && !final_chain)
      finals[static_cast<size_t>(s)] = final.Weight();
    const size_t block = arcs.size();
    const size_t block_size = (final_chain ? 1 : 0) + compact.NumArcs(s);
    ranges[static_cast<size_t>(s)] = Range{block, block_size};
    arcs.resize(block + block_size);
    size_t slot = block;
    // The chain of string from s: the first arc carries label and weight,
    // the others epsilon and One; the last reaches to, or a new state.
    auto add_chain = [&](Arc::Label label, const std::vector<kaldi::int32> &string,
                         const Weight &weight, StateId to) {
      StateId current = s;
      for (size_t k = 0; k < string.size(); k++) {
        const StateId next = k + 1 == string.size() && to != fst::kNoStateId ? to : new_state();
        const Arc arc(k == 0 ? label : 0, string[k], k == 0 ? weight : Weight::One(), next);
        if (k == 0) {
          arcs[slot++] = arc;
        } else {
          ranges[static_cast<size_t>(current)] = Range{arcs.size(), 1};
          arcs.push_back(arc);
        }
        current = next;
      }
      return current;
    };
    if (final_chain)
      finals[static_cast<size_t>(add_chain(0, final.String(), final.Weight(), fst::kNoStateId))] =
          Weight::One();
    for (fst::ArcIterator<kaldi::CompactLattice> aiter(compact, s); !aiter.Done(); aiter.Next()) {
      const kaldi::CompactLatticeArc &arc = aiter.Value();
      if (arc.weight.String().empty())
        arcs[slot++] = Arc(arc.ilabel, 0, arc.weight.Weight(), arc.nextstate);
      else
        add_chain(arc.ilabel, arc.weight.String(), arc.weight.Weight(), arc.nextstate);
    }
  }
  return fst::FlatLattice(compact.Start(), std::move(finals), std::move(ranges), std::move(arcs));
}

}  // namespace speech_engine

/*
 * Composes a compact lattice with an on-demand deterministic FST by a breadth-first walk over
 * pairs of states, one from each side. A pair gets its output state when it is first reached, and
 * the queue index of a pair is also its output state id, so the loop can expand states by counting
 * upwards. Pairs that never reach a final state are built too and removed at the end.
 */
#include "lat/lattice-functions.h"

#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/stl-utils.h"

namespace kaldi {

void ComposeCompactLatticeDeterministic(const CompactLattice &clat,
                                        fst::DeterministicOnDemandFst<fst::StdArc> *det_fst,
                                        CompactLattice *composed_clat) {
  typedef CompactLatticeArc::StateId StateId;
  typedef fst::StdArc::StateId DetStateId;
  typedef std::pair<StateId, DetStateId> StatePair;

  // This runs before clat is read, so composed_clat must be a different object from clat.
  composed_clat->DeleteStates();
  std::unordered_map<StatePair, StateId, PairHasher<StateId, DetStateId> > state_map;
  // Pairs in the order their states were added, which is the output state
  // ids' order; the front ones are done.
  std::vector<StatePair> state_queue;

  auto state_of = [&](const StatePair &pair) {
    // The queue size is the id the new state would get; emplace ignores it when the pair is
    // already known and hands back the earlier id.
    auto inserted = state_map.emplace(pair, static_cast<StateId>(state_queue.size()));
    if (inserted.second) {
      composed_clat->AddState();
      state_queue.push_back(pair);
    }
    return inserted.first->second;
  };
  composed_clat->SetStart(state_of(StatePair(clat.Start(), det_fst->Start())));

  for (StateId out_state = 0; static_cast<size_t>(out_state) < state_queue.size(); out_state++) {
    // The pair is copied because state_of may grow state_queue and move its elements while this
    // state is being expanded.
    const StatePair pair = state_queue[out_state];
    StateId s1 = pair.first;
    DetStateId s2 = pair.second;
    // Each lattice arc yields at most one output arc, so this count is an upper bound.
    composed_clat->ReserveArcs(out_state, clat.NumArcs(s1));

    CompactLatticeWeight clat_final = clat.Final(s1);
    // An infinite graph cost marks a state that is not final; either side being non-final leaves
    // the output state non-final.
    if (clat_final.Weight().Value1() != std::numeric_limits<BaseFloat>::infinity()) {
      fst::StdArc::Weight det_final = det_fst->Final(s2);
      if (det_final.Value() != std::numeric_limits<float>::infinity()) {
        LatticeWeight w(clat_final.Weight().Value1() + det_final.Value(),
                        clat_final.Weight().Value2());
        composed_clat->SetFinal(out_state, CompactLatticeWeight(w, clat_final.String()));
      }
    }

    for (fst::ArcIterator<CompactLattice> aiter(clat, s1); !aiter.Done(); aiter.Next()) {
      const CompactLatticeArc &arc = aiter.Value();
      if (arc.olabel == 0) {
        StateId next = state_of(StatePair(arc.nextstate, s2));
        composed_clat->AddArc(out_state, CompactLatticeArc(arc.ilabel, 0, arc.weight, next));
        continue;
      }
      fst::StdArc det_arc;
      if (!det_fst->GetArc(s2, arc.olabel, &det_arc)) continue;
      StateId next = state_of(StatePair(arc.nextstate, det_arc.nextstate));
      LatticeWeight w(arc.weight.Weight().Value1() + det_arc.weight.Value(),
                      arc.weight.Weight().Value2());
      composed_clat->AddArc(out_state,
                            CompactLatticeArc(arc.ilabel, det_arc.olabel,
                                              CompactLatticeWeight(w, arc.weight.String()), next));
    }
  }
  // Dropped words can leave states with no way to a final state; Connect removes them and may
  // renumber the rest.
  fst::Connect(composed_clat);
}

}  // namespace kaldi

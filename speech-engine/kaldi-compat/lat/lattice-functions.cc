#include "lat/lattice-functions.h"

#include <deque>
#include <limits>
#include <map>
#include <utility>

namespace kaldi {

void ComposeCompactLatticeDeterministic(const CompactLattice &clat,
                                        fst::DeterministicOnDemandFst<fst::StdArc> *det_fst,
                                        CompactLattice *composed_clat) {
  typedef CompactLatticeArc::StateId StateId;
  typedef fst::StdArc::StateId DetStateId;
  typedef std::pair<StateId, DetStateId> StatePair;

  composed_clat->DeleteStates();
  std::map<StatePair, StateId> state_map;
  std::deque<StatePair> state_queue;

  StatePair start_pair(clat.Start(), det_fst->Start());
  StateId start_state = composed_clat->AddState();
  state_map[start_pair] = start_state;
  composed_clat->SetStart(start_state);
  state_queue.push_back(start_pair);

  auto state_of = [&](const StatePair &pair) {
    auto found = state_map.find(pair);
    if (found != state_map.end()) return found->second;
    StateId s = composed_clat->AddState();
    state_map[pair] = s;
    state_queue.push_back(pair);
    return s;
  };

  while (!state_queue.empty()) {
    StatePair pair = state_queue.front();
    state_queue.pop_front();
    StateId s1 = pair.first;
    DetStateId s2 = pair.second;
    StateId out_state = state_map[pair];

    CompactLatticeWeight clat_final = clat.Final(s1);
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
  fst::Connect(composed_clat);
}

}  // namespace kaldi

#include "flat_lattice.h"

namespace speech_engine {

FlatLattice::FlatLattice(const kaldi::CompactLattice &compact) {
  auto data = std::make_shared<Data>();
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
  data->start = compact.Start();
  data->finals.assign(static_cast<size_t>(num_compact_states), Weight::Zero());
  data->finals.reserve(num_states);
  data->ranges.assign(static_cast<size_t>(num_compact_states), Range{0, 0});
  data->ranges.reserve(num_states);
  data->arcs.reserve(num_arcs);

  // The states of a chain come in the order they are spelled; a compact
  // state's own arcs are one block, each chain's further arcs follow it.
  auto new_state = [&data]() {
    data->finals.push_back(Weight::Zero());
    data->ranges.push_back(Range{0, 0});
    return static_cast<StateId>(data->finals.size() - 1);
  };
  for (StateId s = 0; s < num_compact_states; s++) {
    const kaldi::CompactLatticeWeight &final = compact.Final(s);
    const bool final_chain =
        final != kaldi::CompactLatticeWeight::Zero() && !final.String().empty();
    if (final != kaldi::CompactLatticeWeight::Zero() && !final_chain)
      data->finals[static_cast<size_t>(s)] = final.Weight();
    const size_t block = data->arcs.size();
    const size_t block_size = (final_chain ? 1 : 0) + compact.NumArcs(s);
    data->ranges[static_cast<size_t>(s)] = Range{block, block_size};
    data->arcs.resize(block + block_size);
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
          data->arcs[slot++] = arc;
        } else {
          data->ranges[static_cast<size_t>(current)] = Range{data->arcs.size(), 1};
          data->arcs.push_back(arc);
        }
        current = next;
      }
      return current;
    };
    if (final_chain)
      data->finals[static_cast<size_t>(
          add_chain(0, final.String(), final.Weight(), fst::kNoStateId))] = Weight::One();
    for (fst::ArcIterator<kaldi::CompactLattice> aiter(compact, s); !aiter.Done(); aiter.Next()) {
      const kaldi::CompactLatticeArc &arc = aiter.Value();
      if (arc.weight.String().empty())
        data->arcs[slot++] = Arc(arc.ilabel, 0, arc.weight.Weight(), arc.nextstate);
      else
        add_chain(arc.ilabel, arc.weight.String(), arc.weight.Weight(), arc.nextstate);
    }
  }
  data_ = std::move(data);
}

size_t FlatLattice::NumInputEpsilons(StateId s) const {
  size_t epsilons = 0;
  for (fst::ArcIterator<FlatLattice> arc(*this, s); !arc.Done(); arc.Next())
    epsilons += arc.Value().ilabel == 0 ? 1 : 0;
  return epsilons;
}

size_t FlatLattice::NumOutputEpsilons(StateId s) const {
  size_t epsilons = 0;
  for (fst::ArcIterator<FlatLattice> arc(*this, s); !arc.Done(); arc.Next())
    epsilons += arc.Value().olabel == 0 ? 1 : 0;
  return epsilons;
}

uint64_t FlatLattice::Properties(uint64_t mask, bool test) const {
  if (!test) return mask & fst::kExpanded;
  uint64_t known;
  return fst::internal::ComputeProperties(*this, mask, &known);
}

const std::string &FlatLattice::Type() const {
  static const std::string *const type = new std::string("flat");
  return *type;
}

FlatLattice *FlatLattice::Copy(bool /*safe*/) const { return new FlatLattice(*this); }

void FlatLattice::InitStateIterator(fst::StateIteratorData<Arc> *data) const {
  data->base = nullptr;
  data->nstates = NumStates();
}

void FlatLattice::InitArcIterator(StateId s, fst::ArcIteratorData<Arc> *data) const {
  const Range &range = data_->ranges[static_cast<size_t>(s)];
  data->base = nullptr;
  data->arcs = data_->arcs.data() + range.first;
  data->narcs = range.count;
  data->ref_count = nullptr;
}

}  // namespace speech_engine

#include "rescorer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "compact_scaling.h"
#include "const_arpa_fst_with_hints.h"
#include "determinize.h"
#include "flat_lattice.h"
#include "fstext/fstext-utils.h"
#include "fstext/lattice-utils.h"
#include "lat/lattice-functions.h"

namespace speech_engine {

namespace {

// Longer paths take the route through the lattices, whose determinization
// has a memory limit that paths far beyond this length could reach.
constexpr kaldi::Lattice::StateId kMaxSummedPathStates = 50000;

bool IsFinite(const kaldi::LatticeWeight &w) {
  return std::isfinite(w.Value1()) && std::isfinite(w.Value2());
}

// The scale that ScaleLanguageModelScore(path, -1) applies before and after
// the model's costs go in.
const std::vector<std::vector<double> > &GraphNegation() {
  static const std::vector<std::vector<double> > scale = fst::LatticeScale(-1.0, 1.0);
  return scale;
}

// True when path is at most kMaxSummedPathStates states long and all its
// weights are finite.
bool IsShortFinitePath(const LatticePath &path) {
  if (path.arcs.size() >= static_cast<size_t>(kMaxSummedPathStates)) return false;
  for (const kaldi::LatticeArc &arc : path.arcs)
    if (!IsFinite(arc.weight)) return false;
  return IsFinite(path.final_weight);
}

// True when the arcs of state are in strictly ascending order by compare.
template <class Compare>
bool ArcsStrictlySorted(const kaldi::CompactLattice &compact, kaldi::CompactLattice::StateId state,
                        const Compare &compare) {
  fst::ArcIterator<kaldi::CompactLattice> arc(compact, state);
  if (arc.Done()) return true;
  const kaldi::CompactLatticeArc *previous = &arc.Value();
  for (arc.Next(); !arc.Done(); arc.Next()) {
    if (!compare(*previous, arc.Value())) return false;
    previous = &arc.Value();
  }
  return true;
}

// fst::ArcSort(compact, OLabelCompare): the same arcs, order and property
// bits. That sort copies every arc out and back; here a state whose arcs
// are strictly ascending already (as a lattice deterministic on words has
// them), which the sort would leave as they are, is not touched.
void SortArcsByWord(kaldi::CompactLattice *compact) {
  if (compact->Start() == fst::kNoStateId) return;
  const fst::OLabelCompare<kaldi::CompactLatticeArc> compare;
  const uint64_t properties = compact->Properties(fst::kFstProperties, false);
  std::vector<kaldi::CompactLatticeArc> arcs;
  for (fst::StateIterator<kaldi::CompactLattice> state(*compact); !state.Done(); state.Next()) {
    const kaldi::CompactLattice::StateId s = state.Value();
    if (ArcsStrictlySorted(*compact, s, compare)) continue;
    arcs.clear();
    for (fst::ArcIterator<kaldi::CompactLattice> arc(*compact, s); !arc.Done(); arc.Next())
      arcs.push_back(arc.Value());
    std::sort(arcs.begin(), arcs.end(), compare);
    compact->DeleteArcs(s);
    for (kaldi::CompactLatticeArc &arc : arcs) compact->AddArc(s, std::move(arc));
  }
  compact->SetProperties(compare.Properties(properties), fst::kFstProperties);
}

}  // namespace

Rescorer::Rescorer(const kaldi::ConstArpaLm &lm, kaldi::int32 first_hint_word_id,
                   kaldi::int32 hint_label, float hint_cost)
    : lm(lm),
      first_hint_word_id(first_hint_word_id),
      hint_label(hint_label),
      hint_cost(hint_cost) {}

std::optional<kaldi::Lattice> Rescorer::ScaleLanguageModelScore(kaldi::Lattice lattice,
                                                                float scale) const {
  if (scale == 0.0F) return lattice;
  kaldi::CompactLattice compact;
  fst::ConvertLattice(lattice, &compact, true);
  kaldi::Lattice determinized;
  if (!DeterminizeInverted(ComposedForDeterminization(std::move(compact), scale), &determinized))
    return std::nullopt;
  fst::ScaleLattice(fst::LatticeScale(static_cast<double>(scale), 1.0), &determinized);
  return determinized;
}

std::optional<PooledLattice> Rescorer::ReplaceLanguageModel(const kaldi::Lattice &lattice,
                                                            const Rescorer &replacement) const {
  kaldi::CompactLattice compact;
  fst::ConvertLattice(lattice, &compact, true);
  kaldi::CompactLattice without;
  if (!DeterminizeInverted(ComposedForDeterminization(std::move(compact), -1.0F), &without))
    return std::nullopt;
  // What ScaleLanguageModelScore(lattice, -1) would give, compact as the next
  // step converts it; the scale 1 of the next step changes nothing.
  compact = ScaleAsExpanded(without, GraphNegation());
  PooledLattice replaced;
  if (!DeterminizeInverted(replacement.ComposedForDeterminization(std::move(compact), 1.0F),
                           &replaced))
    return std::nullopt;
  return replaced;
}

fst::FlatLattice Rescorer::ComposedForDeterminization(kaldi::CompactLattice compact,
                                                      float scale) const {
  // Graph costs are divided by the scale before the model's costs are added
  // and multiplied back after determinization, so each word sequence keeps
  // its best alignment under graph / scale + model.
  fst::ScaleLattice(fst::LatticeScale(1.0 / scale, 1.0), &compact);
  SortArcsByWord(&compact);

  kaldi::CompactLattice composed;
  if (compact.Start() != fst::kNoStateId) {
    ConstArpaFstWithHints lm_fst = LanguageModelFst();
    kaldi::ComposeCompactLatticeDeterministic(compact, &lm_fst, &composed);
  }
  return ExpandToFlatLattice(composed);
}

std::optional<kaldi::LatticeWeight> Rescorer::WeightWithoutLanguageModel(
    const kaldi::Lattice &path) const {
  std::optional<LatticePath> linear = PathOfAllStates(path);
  if (!linear) return WeightThroughLattices(path);
  ConstArpaFstWithHints lm_fst = LanguageModelFst();
  kaldi::LatticeWeight weight;
  if (SumAlongPath(*linear, &lm_fst, &weight)) return weight;
  return WeightThroughLattices(path);
}

std::optional<kaldi::LatticeWeight> Rescorer::WeightWithoutLanguageModel(
    const LatticePath &path) const {
  ConstArpaFstWithHints lm_fst = LanguageModelFst();
  return WeightWithoutLanguageModel(path, &lm_fst);
}

std::vector<std::optional<kaldi::LatticeWeight> > Rescorer::WeightsWithoutLanguageModel(
    const std::vector<LatticePath> &paths) const {
  std::vector<std::optional<kaldi::LatticeWeight> > weights;
  ConstArpaFstWithHints lm_fst = LanguageModelFst();
  for (const LatticePath &path : paths) {
    weights.push_back(WeightWithoutLanguageModel(path, &lm_fst));
    if (!weights.back()) break;
  }
  return weights;
}

std::optional<kaldi::LatticeWeight> Rescorer::WeightWithoutLanguageModel(
    const LatticePath &path, ConstArpaFstWithHints *lm_fst) const {
  kaldi::LatticeWeight weight;
  if (SumAlongPath(path, lm_fst, &weight)) return weight;
  return WeightThroughLattices(path.ToLattice());
}

std::optional<kaldi::LatticeWeight> Rescorer::WeightThroughLattices(
    const kaldi::Lattice &path) const {
  kaldi::LatticeWeight weight;
  std::optional<kaldi::Lattice> without = ScaleLanguageModelScore(path, -1.0F);
  if (!without || !fst::GetLinearSymbolSequence<kaldi::LatticeArc, kaldi::int32>(*without, nullptr,
                                                                                 nullptr, &weight))
    return std::nullopt;
  return weight;
}

// On a linear path the steps of ScaleLanguageModelScore(path, -1) and the
// sum of its result come down to these additions, in this order:
// - ConvertLattice cuts the path into groups: the first arc, and each arc
//   with a word, starts one that takes the weights of the arcs up to the
//   next (Times in path order);
// - ScaleLattice negates each group's graph cost; the composition adds the
//   model's cost of each group's word, and its end-of-sentence cost to the
//   final weight, and drops the path when the model cannot score it;
// - determinization adds a leading group without a word to the first
//   word's group (to the final weight when there is no word) and otherwise
//   only adds One;
// - the negation is undone and the weights summed from One in path order.
// Adding One, where the routes differ, changes nothing but the sign of a
// zero, and that sign changes no later non-zero sum. A non-finite sum takes
// the other route, so that no overflow can hide.
bool Rescorer::SumAlongPath(const LatticePath &path, ConstArpaFstWithHints *lm_fst,
                            kaldi::LatticeWeight *weight) const {
  if (!IsShortFinitePath(path)) return false;
  const std::vector<std::vector<double> > &negation = GraphNegation();
  fst::StdArc::StateId lm_state = lm_fst->Start();
  kaldi::LatticeWeight leading = kaldi::LatticeWeight::One(), total = kaldi::LatticeWeight::One();
  bool seen_word = false;
  // Adds one determinized weight w (graph cost negated, model cost in).
  auto add = [&](kaldi::LatticeWeight w) {
    if (!seen_word) w = fst::Times(leading, w);
    seen_word = true;
    total = fst::Times(total, fst::ScaleTupleWeight(w, negation));
  };
  // Ends the group of word (0: the leading group); false when the model
  // cannot score the word.
  auto end_group = [&](const kaldi::LatticeWeight &group, kaldi::Lattice::Arc::Label word) {
    kaldi::LatticeWeight w = fst::ScaleTupleWeight(group, negation);
    if (word == 0) {
      leading = w;
      return true;
    }
    fst::StdArc lm_arc;
    if (!lm_fst->GetArc(lm_state, word, &lm_arc)) return false;
    lm_state = lm_arc.nextstate;
    add(kaldi::LatticeWeight(w.Value1() + lm_arc.weight.Value(), w.Value2()));
    return true;
  };

  bool scored = true;
  if (!path.arcs.empty()) {
    kaldi::LatticeWeight group = path.arcs[0].weight;
    kaldi::Lattice::Arc::Label group_word = path.arcs[0].olabel;
    for (size_t k = 1; scored && k < path.arcs.size(); k++) {
      const kaldi::LatticeArc &arc = path.arcs[k];
      if (arc.olabel == 0) {
        group = fst::Times(group, arc.weight);
        continue;
      }
      scored = end_group(group, group_word);
      group = arc.weight;
      group_word = arc.olabel;
    }
    scored = scored && end_group(group, group_word);
  }
  const fst::StdArc::Weight end_of_sentence =
      scored ? lm_fst->Final(lm_state) : fst::StdArc::Weight::Zero();
  if (end_of_sentence == fst::StdArc::Weight::Zero()) {
    *weight = kaldi::LatticeWeight::Zero();
    return true;
  }
  const kaldi::LatticeWeight final = fst::ScaleTupleWeight(path.final_weight, negation);
  add(kaldi::LatticeWeight(final.Value1() + end_of_sentence.Value(), final.Value2()));
  if (!IsFinite(total)) return false;
  *weight = total;
  return true;
}

}  // namespace speech_engine

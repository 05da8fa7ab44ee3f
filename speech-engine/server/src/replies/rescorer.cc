#include "rescorer.h"

#include "const_arpa_fst_with_hints.h"
#include "determinize.h"
#include "fstext/lattice-utils.h"
#include "lat/lattice-functions.h"

namespace speech_engine {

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
  // Graph costs are divided by the scale before the model's costs are added
  // and multiplied back after determinization, so each word sequence keeps
  // its best alignment under graph / scale + model.
  fst::ScaleLattice(fst::LatticeScale(1.0 / scale, 1.0), &compact);
  fst::ArcSort(&compact, fst::OLabelCompare<kaldi::CompactLatticeArc>());

  kaldi::CompactLattice composed;
  if (compact.Start() != fst::kNoStateId) {
    ConstArpaFstWithHints lm_fst(lm, first_hint_word_id, hint_label, hint_cost);
    kaldi::ComposeCompactLatticeDeterministic(compact, &lm_fst, &composed);
  }
  kaldi::Lattice rescored;
  fst::ConvertLattice(composed, &rescored, true);
  std::optional<kaldi::Lattice> determinized = Determinize(std::move(rescored));
  if (!determinized) return std::nullopt;
  fst::ScaleLattice(fst::LatticeScale(static_cast<double>(scale), 1.0), &*determinized);
  return determinized;
}

}  // namespace speech_engine

// Replaces a lattice's language-model costs: adds a const ARPA model's costs
// to every path's graph cost at a signed scale (-1 takes a model's costs out,
// +1 puts them in), scoring hint words as the grammar nonterminal word.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_RESCORER_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_RESCORER_H_

#include <optional>
#include <vector>

#include "base/kaldi-types.h"
#include "const_arpa_fst_with_hints.h"
#include "lat/flat-lattice.h"
#include "lat/kaldi-lattice.h"
#include "lattice_path.h"
#include "lm/const-arpa-lm.h"
#include "pooled_lattice.h"

namespace speech_engine {

class Rescorer {
 public:
  // lm must outlive the rescorer. Word ids at or above first_hint_word_id are
  // hint words; each is scored as hint_label plus hint_cost.
  Rescorer(const kaldi::ConstArpaLm &lm, kaldi::int32 first_hint_word_id, kaldi::int32 hint_label,
           float hint_cost);

  // The lattice with scale times the model's cost added to each word
  // sequence's graph cost (end of sentence included), determinized on words:
  // of several alignments of one word sequence the best one under the scaled
  // costs stays. Paths through words the model cannot score are dropped.
  // Scale 0 returns the lattice unchanged. Nothing when determinization gives
  // up (its memory or loop limit). Safe to call from several threads at once.
  std::optional<kaldi::Lattice> ScaleLanguageModelScore(kaldi::Lattice lattice, float scale) const;

  // replacement.ScaleLanguageModelScore(*ScaleLanguageModelScore(lattice, -1),
  // 1), the same states, arcs and floats: this model's costs taken out and
  // replacement's put in; nothing when either step gives nothing. The
  // lattice between the steps stays compact. Safe to call from several
  // threads at once.
  std::optional<PooledLattice> ReplaceLanguageModel(const kaldi::Lattice &lattice,
                                                    const Rescorer &replacement) const;

  // The total weight that GetLinearSymbolSequence reads from
  // ScaleLanguageModelScore(path, -1), bit for bit up to the sign of zeros:
  // Zero when the model cannot score the path, nothing when that lattice is
  // absent or not linear. A linear path of finite weights whose states are
  // all on it (as Nbest gives them) is summed along the path without
  // building lattices; any other lattice takes the route through
  // ScaleLanguageModelScore. Safe to call from several threads at once.
  std::optional<kaldi::LatticeWeight> WeightWithoutLanguageModel(const kaldi::Lattice &path) const;

  // The same as WeightWithoutLanguageModel(path.ToLattice()), which it only
  // builds when the path is not summed along.
  std::optional<kaldi::LatticeWeight> WeightWithoutLanguageModel(const LatticePath &path) const;

  // WeightWithoutLanguageModel of each path in order, up to and including
  // the first that gives nothing: the same weights, with the model's
  // lookups shared by all the paths. Safe to call from several threads at
  // once.
  std::vector<std::optional<kaldi::LatticeWeight> > WeightsWithoutLanguageModel(
      const std::vector<LatticePath> &paths) const;

 private:
  const kaldi::ConstArpaLm &lm;
  kaldi::int32 first_hint_word_id;
  kaldi::int32 hint_label;
  float hint_cost;

  // The model as a deterministic on-demand FST with the hint words.
  ConstArpaFstWithHints LanguageModelFst() const {
    return ConstArpaFstWithHints(lm, first_hint_word_id, hint_label, hint_cost);
  }

  // ScaleLanguageModelScore's steps from the compact form of its lattice up
  // to determinization: graph costs divided by scale (not 0), the model's
  // costs added, expanded with the words on the input side.
  fst::FlatLattice ComposedForDeterminization(kaldi::CompactLattice compact, float scale) const;

  // WeightWithoutLanguageModel's sum along a path, with the model read
  // through lm_fst (this rescorer's model); false, with weight unchanged,
  // for a path that it does not cover.
  bool SumAlongPath(const LatticePath &path, ConstArpaFstWithHints *lm_fst,
                    kaldi::LatticeWeight *weight) const;

  // WeightWithoutLanguageModel(path) reading the model through lm_fst.
  std::optional<kaldi::LatticeWeight> WeightWithoutLanguageModel(
      const LatticePath &path, ConstArpaFstWithHints *lm_fst) const;

  // WeightWithoutLanguageModel through ScaleLanguageModelScore.
  std::optional<kaldi::LatticeWeight> WeightThroughLattices(const kaldi::Lattice &path) const;
};

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_RESCORER_H_

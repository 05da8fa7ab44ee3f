// An immutable copy of a state-level lattice with its states in the order
// fst::TopSort would give them, built in one pass with a few allocations in
// all; the pruned determinizer reads its intermediate lattices through it.
#ifndef KALDI_LAT_TOPSORTED_LATTICE_H_
#define KALDI_LAT_TOPSORTED_LATTICE_H_

#include <fst/fstlib.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fstext/lattice-weight.h"

namespace fst {

class TopSortedLattice : public ExpandedFst<ArcTpl<LatticeWeightTpl<float> > > {
 public:
  typedef ArcTpl<LatticeWeightTpl<float> > Arc;
  typedef Arc::StateId StateId;
  typedef Arc::Label Label;
  typedef Arc::Weight Weight;

  // Copies fst with its states in topological order and every input label
  // >= erase_from made epsilon. When fst has a cycle or no start state, the
  // copy keeps fst's state order and does not claim to be sorted.
  explicit TopSortedLattice(const ExpandedFst<Arc> &fst,
                            Label erase_from = std::numeric_limits<Label>::max());

  // Takes a lattice in flat form as it is: state s's arcs are
  // arcs[arc_begin[s] .. arc_begin[s + 1]). Claims no sorting.
  TopSortedLattice(StateId start, std::vector<Weight> finals, std::vector<size_t> arc_begin,
                   std::vector<Arc> arcs)
      : start_(start),
        finals_(std::move(finals)),
        arc_begin_(std::move(arc_begin)),
        arcs_(std::move(arcs)) {}

  StateId Start() const override { return start_; }
  Weight Final(StateId s) const override { return finals_[s]; }
  size_t NumArcs(StateId s) const override { return arc_begin_[s + 1] - arc_begin_[s]; }
  size_t NumInputEpsilons(StateId s) const override;
  size_t NumOutputEpsilons(StateId s) const override;
  StateId NumStates() const override { return static_cast<StateId>(finals_.size()); }
  uint64 Properties(uint64 mask, bool test) const override;
  const std::string &Type() const override;
  TopSortedLattice *Copy(bool safe = false) const override;
  const SymbolTable *InputSymbols() const override { return nullptr; }
  const SymbolTable *OutputSymbols() const override { return nullptr; }
  void InitStateIterator(StateIteratorData<Arc> *data) const override;
  void InitArcIterator(StateId s, ArcIteratorData<Arc> *data) const override;

 private:
  StateId start_ = kNoStateId;
  std::vector<Weight> finals_;
  std::vector<size_t> arc_begin_;  // state s's arcs: arcs_[arc_begin_[s] .. arc_begin_[s + 1])
  std::vector<Arc> arcs_;
  uint64 properties_ = kExpanded;
};

}  // namespace fst

#endif  // KALDI_LAT_TOPSORTED_LATTICE_H_

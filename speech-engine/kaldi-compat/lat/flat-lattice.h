// An immutable state-level lattice in a few flat arrays, for intermediate
// lattices that are built once, read and dropped: the pruned determinizer's
// sorted inputs and the reply's expanded compact lattices.
#ifndef KALDI_LAT_FLAT_LATTICE_H_
#define KALDI_LAT_FLAT_LATTICE_H_

#include <fst/fstlib.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fstext/lattice-weight.h"

namespace fst {

class FlatLattice : public ExpandedFst<ArcTpl<LatticeWeightTpl<float> > > {
 public:
  typedef ArcTpl<LatticeWeightTpl<float> > Arc;
  typedef Arc::StateId StateId;
  typedef Arc::Label Label;
  typedef Arc::Weight Weight;

  // Where one state's arcs lie: arcs[first .. first + count).
  struct ArcRange {
    size_t first;
    size_t count;
  };

  // A copy of fst with its states in the order fst::TopSort would give them
  // and every input label >= erase_from made epsilon, built in one pass.
  // When fst has a cycle or no start state, the copy keeps fst's state order
  // and does not claim to be sorted.
  static FlatLattice TopSortedCopy(const ExpandedFst<Arc> &fst,
                                   Label erase_from = std::numeric_limits<Label>::max());

  // Takes a lattice in flat form as it is: state s's arcs are the range
  // ranges[s] of arcs (ranges may come in any order and leave gaps).
  // REQUIRES: finals and ranges have one entry per state, each range lies
  // within arcs and each arc leads to a state. Claims no sorting.
  FlatLattice(StateId start, std::vector<Weight> finals, std::vector<ArcRange> ranges,
              std::vector<Arc> arcs);

  StateId Start() const override { return data_->start; }
  Weight Final(StateId s) const override { return data_->finals[static_cast<size_t>(s)]; }
  size_t NumArcs(StateId s) const override { return data_->ranges[static_cast<size_t>(s)].count; }
  size_t NumInputEpsilons(StateId s) const override;
  size_t NumOutputEpsilons(StateId s) const override;
  StateId NumStates() const override { return static_cast<StateId>(data_->finals.size()); }
  uint64 Properties(uint64 mask, bool test) const override;
  const std::string &Type() const override;
  // Shares the arrays with this lattice.
  FlatLattice *Copy(bool safe = false) const override;
  const SymbolTable *InputSymbols() const override { return nullptr; }
  const SymbolTable *OutputSymbols() const override { return nullptr; }
  void InitStateIterator(StateIteratorData<Arc> *data) const override;
  void InitArcIterator(StateId s, ArcIteratorData<Arc> *data) const override;

 private:
  struct Data {
    StateId start = kNoStateId;
    std::vector<Weight> finals;    // by state
    std::vector<ArcRange> ranges;  // by state
    std::vector<Arc> arcs;
  };
  FlatLattice(std::shared_ptr<const Data> data, uint64 properties)
      : data_(std::move(data)), properties_(properties) {}
  // The arcs of state s with label 0 on the given side.
  size_t NumEpsilons(StateId s, Label Arc::*side) const;

  std::shared_ptr<const Data> data_;
  uint64 properties_;
};

}  // namespace fst

#endif  // KALDI_LAT_FLAT_LATTICE_H_

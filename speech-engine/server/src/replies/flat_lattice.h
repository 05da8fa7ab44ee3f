// A read-only lattice in a few flat arrays, for the reply's intermediate
// lattices that are built once, read and dropped.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_FLAT_LATTICE_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_FLAT_LATTICE_H_

#include <fst/fstlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lat/kaldi-lattice.h"

namespace speech_engine {

class FlatLattice : public fst::ExpandedFst<kaldi::LatticeArc> {
 public:
  typedef kaldi::LatticeArc Arc;
  typedef Arc::StateId StateId;
  typedef Arc::Weight Weight;

  // The lattice that fst::ConvertLattice(compact, &lattice, false) writes
  // (words in, transition ids out): the same states, numbering, arcs in the
  // same order and the same weights.
  explicit FlatLattice(const kaldi::CompactLattice &compact);

  StateId Start() const override { return data_->start; }
  Weight Final(StateId s) const override { return data_->finals[static_cast<size_t>(s)]; }
  size_t NumArcs(StateId s) const override { return data_->ranges[static_cast<size_t>(s)].count; }
  size_t NumInputEpsilons(StateId s) const override;
  size_t NumOutputEpsilons(StateId s) const override;
  StateId NumStates() const override { return static_cast<StateId>(data_->finals.size()); }
  uint64_t Properties(uint64_t mask, bool test) const override;
  const std::string &Type() const override;
  // Shares the arrays with this lattice.
  FlatLattice *Copy(bool safe = false) const override;
  const fst::SymbolTable *InputSymbols() const override { return nullptr; }
  const fst::SymbolTable *OutputSymbols() const override { return nullptr; }
  void InitStateIterator(fst::StateIteratorData<Arc> *data) const override;
  void InitArcIterator(StateId s, fst::ArcIteratorData<Arc> *data) const override;

 private:
  struct Range {
    size_t first;  // in arcs
    size_t count;
  };
  struct Data {
    StateId start = fst::kNoStateId;
    std::vector<Weight> finals;  // by state
    std::vector<Range> ranges;   // by state: where its arcs are
    std::vector<Arc> arcs;
  };
  std::shared_ptr<const Data> data_;
};

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_FLAT_LATTICE_H_

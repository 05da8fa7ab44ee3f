// Implementation of determinize-lattice.h.
#ifndef KALDI_FSTEXT_DETERMINIZE_LATTICE_INL_H_
#define KALDI_FSTEXT_DETERMINIZE_LATTICE_INL_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/kaldi-common.h"
#include "fstext/determinize-lattice-output.h"
#include "fstext/determinize-lattice-subset.h"

namespace fst {

namespace internal {

template <class Weight, class IntType>
class LatticeDeterminizer {
 public:
  typedef ArcTpl<Weight> Arc;
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Label Label;
  typedef CompactLatticeWeightTpl<Weight, IntType> CompactWeight;
  typedef ArcTpl<CompactWeight> CompactArc;
  typedef LatticeSubsets<Weight, IntType> Subsets;
  typedef typename Subsets::Repository Repository;
  typedef typename Subsets::StringId StringId;
  typedef typename Subsets::Element Element;
  typedef typename Subsets::Subset Subset;

  LatticeDeterminizer(const Fst<Arc> &ifst, const DeterminizeLatticeOptions &opts)
      : ifst_(ifst),
        opts_(opts),
        minimal_hash_(opts.delta, &arena_),
        initial_hash_(opts.delta, &arena_) {}

  // Runs the whole determinization; false when the memory limit was hit.
  // Raises an error when an epsilon closure exceeds the loop limit.
  bool Determinize() {
    if (ifst_.Start() == kNoStateId) return true;
    ReserveStrings();
    Subset start{{ifst_.Start(), nullptr, Weight::One()}};
    EpsilonClosure(&start);
    ConvertToMinimal(&start);
    MinimalToStateId(start);  // not normalized: the start keeps its weights
    while (!queue_.empty()) {
      StateId s = queue_.back();
      queue_.pop_back();
      ProcessState(s);
      if (!CheckMemoryUsage()) return false;
    }
    return true;
  }

  void Output(MutableFst<CompactArc> *ofst) const {
    WriteCompactLattice<Repository>(states_, arcs_, ofst);
  }

  // The output with each string expanded into a chain of arcs, as
  // ConvertLattice expands the compact output.
  void Output(bool invert, MutableFst<Arc> *ofst) const {
    WriteExpandedLattice<Repository>(states_, arcs_, invert, ofst);
  }

  // The terms of the memory estimate, for the failure message.
  size_t RepositorySize() const { return repository_.Size(); }
  size_t NumArcs() const { return num_arcs_; }
  size_t NumElems() const { return num_elems_; }
  size_t MemoryUsage() const { return 32 * repository_.Size() + 32 * num_arcs_ + 24 * num_elems_; }

 private:
  struct OutputArc {
    Label label;
    Weight weight;
    StringId string;
    StateId nextstate;
  };
  struct OutputState {
    bool is_final = false;
    Weight final_weight;
    StringId final_string = nullptr;
    size_t arc_begin = 0;  // in arcs_
    size_t num_arcs = 0;
  };
  struct InitialEntry {
    StateId state;
    Weight weight;  // what the closure's normalization took out
    StringId string;
  };

  // Sizes the string repository for an expanded input: the search makes
  // somewhat fewer strings than the input has arcs.
  void ReserveStrings() {
    if (ifst_.Properties(kExpanded, false) == 0) return;
    const auto &expanded = static_cast<const ExpandedFst<Arc> &>(ifst_);
    size_t num_arcs = 0;
    for (StateId s = 0; s < expanded.NumStates(); s++) num_arcs += expanded.NumArcs(s);
    repository_.Reserve(num_arcs);
  }

  // Whether s stays in a minimal subset: it is final or has an arc with an
  // input label and a weight other than Zero. Worked out once per state.
  bool InMinimal(StateId s) {
    if (static_cast<size_t>(s) >= in_minimal_.size()) in_minimal_.resize(s + 1, kUnknown);
    int8_t &known = in_minimal_[s];
    if (known == kUnknown) {
      known = ifst_.Final(s) != Weight::Zero();
      for (ArcIterator<Fst<Arc> > aiter(ifst_, s); !known && !aiter.Done(); aiter.Next())
        if (aiter.Value().ilabel != 0 && aiter.Value().weight != Weight::Zero()) known = 1;
    }
    return known == 1;
  }

  // Follows input-epsilon arcs breadth first; an element is replaced (and
  // followed again) only by a strictly better one.
  void EpsilonClosure(Subset *subset) {
    closure_queue_.clear();
    for (size_t i = 0; i < subset->size(); i++) {
      IndexOf((*subset)[i].state) = i;
      closure_queue_.push_back((*subset)[i]);
    }
    int64_t loops = 0;
    for (size_t head = 0; head < closure_queue_.size(); head++) {
      const Element elem = closure_queue_[head];
      const Element &current = (*subset)[IndexOf(elem.state)];
      if (current.string != elem.string || current.weight != elem.weight) continue;  // replaced
      if (opts_.max_loop > 0 && ++loops > opts_.max_loop)
        KALDI_ERR << "Lattice determinization aborted since looped more than " << opts_.max_loop
                  << " times during epsilon closure";
      for (ArcIterator<Fst<Arc> > aiter(ifst_, elem.state); !aiter.Done(); aiter.Next()) {
        const Arc &arc = aiter.Value();
        if (arc.ilabel != 0 || arc.weight == Weight::Zero()) continue;
        Element next{arc.nextstate,
                     arc.olabel == 0 ? elem.string : repository_.Successor(elem.string, arc.olabel),
                     Times(elem.weight, arc.weight)};
        size_t &index = IndexOf(next.state);
        if (index == kNotInClosure) {
          index = subset->size();
          subset->push_back(next);
          closure_queue_.push_back(next);
        } else {
          Element &old = (*subset)[index];
          if (Repository::Compare(next.weight, next.string, old.weight, old.string) == 1) {
            old = next;
            closure_queue_.push_back(next);
          }
        }
      }
    }
    for (const Element &e : *subset) IndexOf(e.state) = kNotInClosure;
    std::sort(subset->begin(), subset->end(),
              [](const Element &a, const Element &b) { return a.state < b.state; });
  }

  // The position of state s in the subset being closed; kNotInClosure for
  // any other state.
  size_t &IndexOf(StateId s) {
    if (static_cast<size_t>(s) >= closure_index_.size())
      closure_index_.resize(s + 1, kNotInClosure);
    return closure_index_[s];
  }

  // Keeps the states that are final or have an arc with an input label.
  void ConvertToMinimal(Subset *subset) {
    subset->erase(std::remove_if(subset->begin(), subset->end(),
                                 [this](const Element &e) { return !InMinimal(e.state); }),
                  subset->end());
  }

  // The output state of minimal, a new one (queued) unless an equal subset
  // has one already.
  // Output state s is subset number s of minimal_hash_.
  StateId MinimalToStateId(const Subset &minimal) {
    StateId s = static_cast<StateId>(states_.size());
    auto inserted = minimal_hash_.Insert(minimal.data(), minimal.data() + minimal.size(), s);
    if (!inserted.second) return *inserted.first;
    states_.emplace_back();
    num_elems_ += minimal.size();
    queue_.push_back(s);
    return s;
  }

  void ProcessFinal(StateId s) {
    OutputState &state = states_[s];
    for (const Element *e = minimal_hash_.Begin(s); e != minimal_hash_.End(s); ++e) {
      Weight final = ifst_.Final(e->state);
      if (final == Weight::Zero()) continue;
      Weight w = Times(e->weight, final);
      if (!state.is_final ||
          Repository::Compare(w, e->string, state.final_weight, state.final_string) == 1) {
        state.is_final = true;
        state.final_weight = w;
        state.final_string = e->string;
      }
    }
    if (state.is_final) num_arcs_++;
  }

  void ProcessState(StateId s) {
    ProcessFinal(s);
    successors_.Compute(ifst_, minimal_hash_.Begin(s), minimal_hash_.End(s), &repository_);
    states_[s].arc_begin = arcs_.size();
    states_[s].num_arcs = successors_.Size();
    for (size_t i = 0; i < successors_.Size(); i++)
      ProcessTransition(successors_.LabelOf(i), successors_.Begin(i), successors_.End(i));
  }

  // Adds the arc over label to the normalized subset [begin, end).
  void ProcessTransition(Label label, Element *begin, Element *end) {
    Weight total;
    StringId prefix;
    Subsets::Normalize(&repository_, begin, end, &total, &prefix);
    auto inserted = initial_hash_.Insert(begin, end, InitialEntry());
    InitialEntry &entry = *inserted.first;
    if (inserted.second) {
      closure_.assign(begin, end);
      EpsilonClosure(&closure_);
      ConvertToMinimal(&closure_);
      Subsets::Normalize(&repository_, closure_.data(), closure_.data() + closure_.size(),
                         &entry.weight, &entry.string);
      entry.state = MinimalToStateId(closure_);
      num_elems_ += static_cast<size_t>(end - begin);
    }
    arcs_.push_back({label, Times(total, entry.weight),
                     repository_.Concatenate(prefix, entry.string), entry.state});
    num_arcs_++;
  }

  // False when the estimate stays above 0.8 of max_mem even after dropping
  // the strings nothing refers to any more.
  bool CheckMemoryUsage() {
    if (opts_.max_mem <= 0 || MemoryUsage() <= static_cast<size_t>(opts_.max_mem)) return true;
    std::unordered_set<StringId> needed;
    for (const OutputState &state : states_) needed.insert(state.final_string);
    for (const OutputArc &arc : arcs_) needed.insert(arc.string);
    for (size_t i = 0; i < minimal_hash_.Size(); i++)
      for (const Element *e = minimal_hash_.Begin(i); e != minimal_hash_.End(i); ++e)
        needed.insert(e->string);
    for (size_t i = 0; i < initial_hash_.Size(); i++) {
      for (const Element *e = initial_hash_.Begin(i); e != initial_hash_.End(i); ++e)
        needed.insert(e->string);
      needed.insert(initial_hash_.ValueOf(i).string);
    }
    needed.erase(nullptr);
    size_t before = repository_.Size();
    repository_.Rebuild(needed);
    if (MemoryUsage() > static_cast<size_t>(0.8 * opts_.max_mem)) {
      KALDI_WARN << "Failure in determinize-lattice: size exceeds maximum " << opts_.max_mem
                 << " bytes; (repo,arcs,elems) = (" << before << "," << num_arcs_ << ","
                 << num_elems_ << "), after rebuilding, repo size was " << repository_.Size();
      return false;
    }
    return true;
  }

  const Fst<Arc> &ifst_;
  DeterminizeLatticeOptions opts_;
  Repository repository_;
  std::vector<OutputState> states_;
  std::vector<OutputArc> arcs_;  // each state's together, see OutputState
  // What the maps store, freed with the determinizer.
  std::pmr::monotonic_buffer_resource arena_;
  typename Subsets::template Map<StateId> minimal_hash_;
  typename Subsets::template Map<InitialEntry> initial_hash_;
  std::vector<StateId> queue_;  // output states still to process, last first
  static constexpr int8_t kUnknown = -1;
  std::vector<int8_t> in_minimal_;  // by input state, see InMinimal
  static constexpr size_t kNotInClosure = static_cast<size_t>(-1);
  std::vector<size_t> closure_index_;        // by input state, see IndexOf
  std::vector<Element> closure_queue_;       // of the closure being computed
  Subset closure_;                           // of the transition being processed
  typename Subsets::Successors successors_;  // of the state being processed
  size_t num_arcs_ = 0;                      // output arcs and final weights
  size_t num_elems_ = 0;                     // elements of stored subsets
};

}  // namespace internal

namespace internal {

// Runs the determinization and writes its output with write; the failures
// of DeterminizeLattice give a warning and false.
template <class Weight, class IntType, class Write>
bool DeterminizeLatticeAndWrite(const Fst<ArcTpl<Weight> > &ifst,
                                const DeterminizeLatticeOptions &opts, Write write) {
  std::unique_ptr<LatticeDeterminizer<Weight, IntType> > determinizer;
  try {
    determinizer.reset(new LatticeDeterminizer<Weight, IntType>(ifst, opts));
    if (!determinizer->Determinize()) return false;
    write(*determinizer);
    return true;
  } catch (const std::bad_alloc &) {
    KALDI_WARN << "Memory allocation error doing lattice determinization; using "
               << (determinizer ? determinizer->MemoryUsage() : 0)
               << " bytes (max = " << opts.max_mem << " (repo,arcs,elems) = ("
               << (determinizer ? determinizer->RepositorySize() : 0) << ","
               << (determinizer ? determinizer->NumArcs() : 0) << ","
               << (determinizer ? determinizer->NumElems() : 0) << ")";
    return false;
  } catch (const std::runtime_error &) {
    KALDI_WARN << "Caught exception doing lattice determinization";
    return false;
  }
}

}  // namespace internal

template <class Weight, class IntType>
bool DeterminizeLattice(const Fst<ArcTpl<Weight> > &ifst,
                        MutableFst<ArcTpl<CompactLatticeWeightTpl<Weight, IntType> > > *ofst,
                        DeterminizeLatticeOptions opts, bool * /*debug_ptr*/) {
  return internal::DeterminizeLatticeAndWrite<Weight, IntType>(
      ifst, opts, [ofst](const internal::LatticeDeterminizer<Weight, IntType> &determinizer) {
        determinizer.Output(ofst);
      });
}

template <class Weight, class IntType>
bool DeterminizeLattice(const Fst<ArcTpl<Weight> > &ifst, bool invert,
                        MutableFst<ArcTpl<Weight> > *ofst, DeterminizeLatticeOptions opts) {
  return internal::DeterminizeLatticeAndWrite<Weight, IntType>(
      ifst, opts,
      [ofst, invert](const internal::LatticeDeterminizer<Weight, IntType> &determinizer) {
        determinizer.Output(invert, ofst);
      });
}

}  // namespace fst

#endif  // KALDI_FSTEXT_DETERMINIZE_LATTICE_INL_H_

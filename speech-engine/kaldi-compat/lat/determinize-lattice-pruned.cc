/*
 * Determinizes a topologically sorted lattice, keeping what lies within a beam of its best path.
 * An output state stands for a set of input states, each with a leftover weight and string.
 * PrunedDeterminizer computes backward costs, closes the start state over epsilons, then takes
 * tasks from a queue, cheapest path first; each task adds one arc and perhaps a new state, whose
 * own tasks join the queue. If a limit stops this too early, DeterminizeWithRetries prunes the
 * input and starts afresh. The phone-then-word entry point chains a phone pass and an optional
 * word pass through flat lattices.
 */
#include "lat/determinize-lattice-pruned.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <memory_resource>
#include <queue>
#include <utility>
#include <vector>

#include "fstext/determinize-lattice-output.h"
#include "fstext/determinize-lattice-subset.h"

namespace fst {

namespace {

typedef DeterminizeLatticeArc Arc;
typedef Arc::StateId StateId;
typedef Arc::Label Label;
typedef LatticeWeightTpl<float> Weight;
typedef CompactLatticeWeightTpl<Weight, int32_t> CompactWeight;
typedef DeterminizeCompactLatticeArc CompactArc;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Sums in double, as costs are added up along whole paths. Weight::Zero() gives infinity, so dead
// ends drop out of the minima without a special case.
double Cost(const Weight &w) {
  return static_cast<double>(w.Value1()) + static_cast<double>(w.Value2());
}

typedef internal::LatticeSubsets<Weight, int32_t> Subsets;
typedef Subsets::Repository StringRepository;
typedef Subsets::StringId StringId;
typedef Subsets::Element Element;
typedef Subsets::Subset Subset;

// Collects what WriteExpandedLattice writes, states and arcs numbered and
// ordered as a MutableFst would keep them, and hands it over as a
// FlatLattice.
class FlatLatticeWriter {
 public:
  typedef fst::Arc Arc;

  // These methods keep MutableFst's names and signatures because WriteExpandedLattice is called
  // with either kind of output.
  void DeleteStates() {
    start_ = kNoStateId;
    finals_.clear();
    arcs_.clear();
  }
  void ReserveStates(size_t n) { finals_.reserve(n); }
  StateId AddState() {
    finals_.push_back(Weight::Zero());
    return static_cast<StateId>(finals_.size()) - 1;
  }
  void SetStart(StateId s) { start_ = s; }
  void SetFinal(StateId s, const Weight &weight) { finals_[s] = weight; }
  // Arcs of all states share one list, so there is no per-state storage to reserve.
  void ReserveArcs(StateId, size_t) {}
  void AddArc(StateId s, const Arc &arc) { arcs_.push_back({s, arc}); }

  // The lattice written, each state's arcs in the order they came; leaves
  // the writer empty.
  FlatLattice Take() {
    // A counting sort by source state: count the arcs, turn the counts into offsets, then put each
    // arc in its state's next free slot. States with 2, 0 and 3 arcs get ranges starting at 0, 2
    // and 2. The sort is stable, which is what preserves the order within a state.
    std::vector<FlatLattice::ArcRange> ranges(finals_.size(), FlatLattice::ArcRange{0, 0});
    for (const StateArc &a : arcs_) ranges[a.state].count++;
    size_t first = 0;
    for (FlatLattice::ArcRange &range : ranges) {
      range.first = first;
      first += range.count;
    }
    std::vector<size_t> next(ranges.size());
    for (size_t s = 0; s < ranges.size(); s++) next[s] = ranges[s].first;
    std::vector<Arc> arcs(arcs_.size());
    for (const StateArc &a : arcs_) arcs[next[a.state]++] = a.arc;
    FlatLattice lattice(start_, std::move(finals_), std::move(ranges), std::move(arcs));
    DeleteStates();
    return lattice;
  }

 private:
  struct StateArc {
    StateId state;
    Arc arc;
  };
  StateId start_ = kNoStateId;
  std::vector<Weight> finals_;
  std::vector<StateArc> arcs_;  // in the order they were added
};

// Serves one search over one input. The maps, strings, tasks and output grow during Determinize
// and are not reset, so another attempt needs a new object.
class PrunedDeterminizer {
 public:
  PrunedDeterminizer(const ExpandedFst<Arc> &ifst, double beam,
                     const DeterminizeLatticePrunedOptions &opts)
      : ifst_(ifst),
        beam_(beam),
        opts_(opts),
        minimal_hash_(opts.delta, &arena_),
        initial_hash_(opts.delta, &arena_) {}

  // Runs the search; false if a limit stopped it with tasks left.
  bool Determinize(double *effective_beam);

  // The output with strings as they are.
  void Output(MutableFst<CompactArc> *ofst) const;
  // The output with each string expanded into a chain of arcs, states
  // numbered as ConvertLattice numbers them.
  void Output(MutableFst<Arc> *ofst) const;
  // The same as flat arrays.
  void Output(FlatLatticeWriter *ofst) const;

 private:
  struct OutputArc {
    Label label;
    Weight weight;
    StringId string;
    StateId nextstate;
  };
  struct OutputState {
    // Cost from the start along the arc that created the state; arcs that reach it later do not
    // change it.
    double forward_cost;
    bool is_final = false;
    Weight final_weight;
    StringId final_string = nullptr;
    // Its tasks' arcs, in the order they are processed, are at
    // arcs_[arc_begin, arc_begin + num_arcs).
    size_t arc_begin = 0;
    size_t num_arcs = 0;
  };
  struct Task {
    StateId state;  // output state the arc leaves
    Label label;
    Element *begin;  // the subset, in arena_, not normalized
    Element *end;
  };
  struct QueuedTask {
    double priority;
    // An index and not a pointer, as tasks_ may move its storage when it grows. Tasks are not
    // removed from it, so the index stays valid.
    size_t task;  // in tasks_
  };
  struct TaskOrder {
    // std::priority_queue puts the greatest element on top, so the comparison is reversed to bring
    // out the lowest cost first.
    bool operator()(const QueuedTask &a, const QueuedTask &b) const {
      return a.priority > b.priority;
    }
  };
  // What a subset leads to: the output state of its closure, and the weight and string that
  // normalizing the closure took out, which every arc to that state through this subset must
  // carry.
  struct InitialEntry {
    StateId state;
    Weight weight;
    StringId string;
  };

  void ComputeBackwardCosts();
  void EpsilonClosure(Subset *subset);
  void PushPending(StateId s);
  void ConvertToMinimal(Subset *subset) const;
  // The output state of minimal, a closure: a new one unless an equal
  // subset has one already.
  StateId MinimalToStateId(const Subset &minimal, double forward_cost);
  void ProcessFinal(StateId s, const Subset &minimal);
  void ComputeTasks(StateId s, const Subset &minimal);
  void ProcessTask(Task task);
  bool MemoryExceeded() const;

  // Held by reference, so the input must outlive the determinizer.
  const ExpandedFst<Arc> &ifst_;
  double beam_;
  DeterminizeLatticePrunedOptions opts_;
  double cutoff_ = kInf;
  std::vector<double> backward_costs_;
  // By input state: final, or a non-epsilon arc of non-Zero weight.
  std::vector<uint8_t> in_minimal_;
  StringRepository repository_;
  std::vector<OutputState> output_states_;
  std::vector<OutputArc> arcs_;  // each state's together, see OutputState
  // The tasks' subsets and what the maps store, freed with the determinizer.
  std::pmr::monotonic_buffer_resource arena_;
  // Keyed by the subset after closure, reduction and, except for the start, normalization. Both
  // maps allocate from arena_, which is declared before them so that it is built first and
  // destroyed last.
  Subsets::Map<StateId> minimal_hash_;
  // Keyed by the normalized subset before closure, so that a subset met again skips the closure
  // altogether.
  Subsets::Map<InitialEntry> initial_hash_;
  std::priority_queue<QueuedTask, std::vector<QueuedTask>, TaskOrder> queue_;
  std::vector<Task> tasks_;
  // Arcs processed plus final states. It can differ from the size of arcs_, which also holds room
  // for tasks still queued.
  size_t num_arcs_ = 0;
  // Total size of the subsets that were new to either map; feeds the memory estimate.
  size_t num_elems_ = 0;
  // Scratch of EpsilonClosure: each input state's position in the subset
  // being closed (kNotInClosure between calls), and the states to visit.
  static constexpr int32_t kNotInClosure = -1;
  std::vector<int32_t> closure_index_;
  std::vector<StateId> closure_pending_;
  Subset closure_;                  // of the task being processed
  Subsets::Successors successors_;  // of the state whose tasks are being made
};

// Walks the states downwards: every arc leads to a higher state, whose cost is already settled. A
// state that cannot reach a final one keeps infinity, which later keeps tasks leading only there
// outside any finite cutoff.
void PrunedDeterminizer::ComputeBackwardCosts() {
  StateId num_states = ifst_.NumStates();
  backward_costs_.assign(num_states, kInf);
  in_minimal_.assign(num_states, 0);
  size_t num_arcs = 0;
  for (StateId s = num_states - 1; s >= 0; s--) {
    const Weight final = ifst_.Final(s);
    double cost = Cost(final);
    if (final != Weight::Zero()) in_minimal_[s] = 1;
    num_arcs += ifst_.NumArcs(s);
    for (ArcIterator<ExpandedFst<Arc> > aiter(ifst_, s); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      cost = std::min(cost, Cost(arc.weight) + backward_costs_[arc.nextstate]);
      if (arc.ilabel != 0 && arc.weight != Weight::Zero()) in_minimal_[s] = 1;
    }
    backward_costs_[s] = cost;
  }
  // The search makes about as many strings as the input has arcs.
  repository_.Reserve(num_arcs + num_arcs / 4);
}

// Adds in place the states reachable over arcs with ilabel 0 and non-Zero weight, one element per
// state with its best weight and string. An olabel met on the way is appended to the string. The
// result is sorted by state, so equal subsets list their elements in the same order.
void PrunedDeterminizer::EpsilonClosure(Subset *subset) {
  // The input is topologically sorted, so visiting states in ascending order
  // settles each one before anything it leads to: every arc leads to a higher
  // state, so the states popped from the heap only ever increase.
  if (closure_index_.empty()) closure_index_.assign(ifst_.NumStates(), kNotInClosure);
  std::vector<StateId> &pending = closure_pending_;  // a min-heap, each state once
  pending.clear();
  for (size_t i = 0; i < subset->size(); i++) {
    StateId s = (*subset)[i].state;
    if (closure_index_[s] == kNotInClosure) pending.push_back(s);
    closure_index_[s] = static_cast<int32_t>(i);
  }
  std::make_heap(pending.begin(), pending.end(), std::greater<StateId>());
  int64_t loops = 0;
  while (!pending.empty()) {
    std::pop_heap(pending.begin(), pending.end(), std::greater<StateId>());
    StateId s = pending.back();
    pending.pop_back();
    if (opts_.max_loop > 0 && ++loops > opts_.max_loop)
      KALDI_ERR << "Lattice determinization aborted since looped more than " << opts_.max_loop
                << " times during epsilon closure";
    // A copy, not a reference, because push_back below may move the subset's storage.
    Element elem = (*subset)[closure_index_[s]];
    for (ArcIterator<ExpandedFst<Arc> > aiter(ifst_, s); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      if (arc.ilabel != 0 || arc.weight == Weight::Zero()) continue;
      Element next{arc.nextstate,
                   arc.olabel == 0 ? elem.string : repository_.Successor(elem.string, arc.olabel),
                   Times(elem.weight, arc.weight)};
      int32_t &found = closure_index_[next.state];
      if (found == kNotInClosure) {
        found = static_cast<int32_t>(subset->size());
        subset->push_back(next);
        PushPending(next.state);
      } else {
        Element &old = (*subset)[found];
        // A state above s is still pending: no need to queue it again.
        if (StringRepository::Compare(next.weight, next.string, old.weight, old.string) == 1)
          old = next;
      }
    }
  }
  // Resets only the entries this call touched, so a small closure does not pay for the size of the
  // whole input.
  for (const Element &e : *subset) closure_index_[e.state] = kNotInClosure;
  std::sort(subset->begin(), subset->end(),
            [](const Element &a, const Element &b) { return a.state < b.state; });
}

void PrunedDeterminizer::PushPending(StateId s) {
  closure_pending_.push_back(s);
  std::push_heap(closure_pending_.begin(), closure_pending_.end(), std::greater<StateId>());
}

// Drops states that are not final and have no usable non-epsilon arc. After the closure, whatever
// they lead to over epsilons is in the subset already, so they add nothing and would only keep
// equivalent subsets apart. The order of the rest is preserved.
void PrunedDeterminizer::ConvertToMinimal(Subset *subset) const {
  subset->erase(std::remove_if(subset->begin(), subset->end(),
                               [this](const Element &e) { return in_minimal_[e.state] == 0; }),
                subset->end());
}

StateId PrunedDeterminizer::MinimalToStateId(const Subset &minimal, double forward_cost) {
  // The next free index is offered to the map before the state exists. If the subset is known, the
  // stored index comes back, nothing is created and forward_cost is ignored.
  StateId s = static_cast<StateId>(output_states_.size());
  auto inserted = minimal_hash_.Insert(minimal.data(), minimal.data() + minimal.size(), s);
  if (!inserted.second) return *inserted.first;
  // The state must be in place first, as ProcessFinal and ComputeTasks look it up by index.
  output_states_.emplace_back();
  output_states_.back().forward_cost = forward_cost;
  num_elems_ += minimal.size();
  ProcessFinal(s, minimal);
  ComputeTasks(s, minimal);
  return s;
}

void PrunedDeterminizer::ProcessFinal(StateId s, const Subset &minimal) {
  OutputState &state = output_states_[s];
  bool found = false;
  Weight best_weight;
  StringId best_string = nullptr;
  for (const Element &e : minimal) {
    Weight final = ifst_.Final(e.state);
    if (final == Weight::Zero()) continue;
    Weight w = Times(e.weight, final);
    if (!found || StringRepository::Compare(w, e.string, best_weight, best_string) == 1) {
      found = true;
      best_weight = w;
      best_string = e.string;
    }
  }
  // A subset with final states still gives a non-final output state when its best complete path is
  // beyond the cutoff. With best cost 10 and beam 8 the cutoff is 18, so a forward cost of 15 plus
  // a final cost of 4 is left out.
  if (found && state.forward_cost + Cost(best_weight) <= cutoff_) {
    state.is_final = true;
    state.final_weight = best_weight;
    state.final_string = best_string;
    num_arcs_++;
  }
}

void PrunedDeterminizer::ComputeTasks(StateId s, const Subset &minimal) {
  double forward_cost = output_states_[s].forward_cost;
  // Groups what follows the subset by label; each group within the cutoff becomes one task and
  // later one output arc.
  successors_.Compute(ifst_, minimal.data(), minimal.data() + minimal.size(), &repository_);
  size_t num_tasks = 0;
  for (size_t i = 0; i < successors_.Size(); i++) {
    double best = kInf;
    for (const Element *e = successors_.Begin(i); e != successors_.End(i); ++e)
      best = std::min(best, Cost(e->weight) + backward_costs_[e->state]);
    // The sum is the cost of the best complete path through this arc, and also the task's
    // priority. From forward cost 3, elements costing 2 + 5 and 1 + 9 give a best of 7 and a sum
    // of 10, which a cutoff of 9 would drop.
    if (forward_cost + best > cutoff_) continue;
    const size_t size = static_cast<size_t>(successors_.End(i) - successors_.Begin(i));
    // The group is copied because successors_ is reused for the next state. The arena hands out
    // raw memory, so the elements are constructed in it rather than assigned.
    Element *subset =
        static_cast<Element *>(arena_.allocate(size * sizeof(Element), alignof(Element)));
    std::uninitialized_copy(successors_.Begin(i), successors_.End(i), subset);
    tasks_.push_back(Task{s, successors_.LabelOf(i), subset, subset + size});
    queue_.push(QueuedTask{forward_cost + best, tasks_.size() - 1});
    num_tasks++;
  }
  // Room for the arc each task adds.
  output_states_[s].arc_begin = arcs_.size();
  // Tasks of different states are processed interleaved, yet each state's arcs must end up side by
  // side, so their slots are set aside now. If the search stops early, the slots past num_arcs
  // stay unused.
  arcs_.resize(arcs_.size() + num_tasks);
}

// The task is taken by value because MinimalToStateId can append to tasks_ and move its storage
// while this runs.
void PrunedDeterminizer::ProcessTask(Task task) {
  Weight total;
  StringId prefix;
  // Takes the common weight and string prefix out of the subset, so that subsets differing only in
  // these share one map entry. The part taken out goes onto the arc below.
  Subsets::Normalize(&repository_, task.begin, task.end, &total, &prefix);
  auto inserted = initial_hash_.Insert(task.begin, task.end, InitialEntry());
  // This reference into initial_hash_ must survive the call to MinimalToStateId, which inserts
  // only into minimal_hash_.
  InitialEntry &entry = *inserted.first;
  if (inserted.second) {
    closure_.assign(task.begin, task.end);
    EpsilonClosure(&closure_);
    ConvertToMinimal(&closure_);
    // Following epsilons and dropping states can change what the elements have in common, so the
    // closure is normalized again and the amount taken out is kept with the entry for later arcs.
    Subsets::Normalize(&repository_, closure_.data(), closure_.data() + closure_.size(),
                       &entry.weight, &entry.string);
    double forward_cost =
        output_states_[task.state].forward_cost + Cost(total) + Cost(entry.weight);
    entry.state = MinimalToStateId(closure_, forward_cost);
    num_elems_ += static_cast<size_t>(task.end - task.begin);
  }
  // Looked up only now, since MinimalToStateId may have grown output_states_ and invalidated an
  // earlier reference.
  OutputState &state = output_states_[task.state];
  // The arc carries both parts taken out, in path order: the task's own first, then the closure's.
  arcs_[state.arc_begin + state.num_arcs++] = {task.label, Times(total, entry.weight),
                                               repository_.Concatenate(prefix, entry.string),
                                               entry.state};
  num_arcs_++;
}

// An estimate from counts at fixed sizes, not a measurement: 1000 strings, 500 arcs and 2000
// elements count as 32000 + 16000 + 48000 = 96000 bytes. A max_mem of 0 or less means no limit.
bool PrunedDeterminizer::MemoryExceeded() const {
  if (opts_.max_mem <= 0) return false;
  size_t total = 32 * repository_.Size() + 32 * num_arcs_ + 24 * num_elems_;
  return total > static_cast<size_t>(opts_.max_mem);
}

bool PrunedDeterminizer::Determinize(double *effective_beam) {
  *effective_beam = beam_;
  if (ifst_.Start() == kNoStateId) return true;
  // The backward costs and the closure both rely on every arc leading to a higher state.
  KALDI_ASSERT(ifst_.Properties(kTopSorted, true) != 0);
  ComputeBackwardCosts();
  double best = backward_costs_[ifst_.Start()];
  if (best == kInf) KALDI_WARN << "Total weight of input lattice is zero.";
  cutoff_ = best + beam_;

  Subset start{{ifst_.Start(), nullptr, Weight::One()}};
  EpsilonClosure(&start);
  ConvertToMinimal(&start);
  // Normalizing would take out a weight and string that need an incoming arc to carry them, and
  // the start state has none.
  MinimalToStateId(start, 0.0);  // not normalized: output state 0

  while (!queue_.empty()) {
    size_t num_states = output_states_.size();
    // The state and arc limits are tested before every task, memory only when the number of states
    // is a multiple of 10.
    if ((opts_.max_states > 0 && num_states > static_cast<size_t>(opts_.max_states)) ||
        (opts_.max_arcs > 0 && num_arcs_ > static_cast<size_t>(opts_.max_arcs)) ||
        (num_states % 10 == 0 && MemoryExceeded())) {
      // Only memory gets a warning; a stop at the state or arc limit alone is silent.
      if (MemoryExceeded())
        KALDI_WARN << "Did not reach requested beam in determinize-lattice: "
                   << "size exceeds maximum " << opts_.max_mem << " bytes; (repo,arcs,elems) = ("
                   << repository_.Size() << "," << num_arcs_ << "," << num_elems_
                   << "), effective beam was " << queue_.top().priority - best
                   << " vs. requested beam " << beam_;
      *effective_beam = queue_.top().priority - best;
      // With a best cost of 100 and the cheapest waiting task at 104.5, the beam reached is 4.5.
      // The arcs made so far remain available to Output; those of the waiting tasks are missing.
      return false;
    }
    const size_t task = queue_.top().task;
    queue_.pop();
    ProcessTask(tasks_[task]);
  }
  return true;
}

void PrunedDeterminizer::Output(MutableFst<CompactArc> *ofst) const {
  internal::WriteCompactLattice<StringRepository>(output_states_, arcs_, ofst);
}

void PrunedDeterminizer::Output(MutableFst<Arc> *ofst) const {
  internal::WriteExpandedLattice<StringRepository>(output_states_, arcs_, false, ofst);
}

void PrunedDeterminizer::Output(FlatLatticeWriter *ofst) const {
  internal::WriteExpandedLattice<StringRepository>(output_states_, arcs_, false, ofst);
}

}  // namespace

// Sweeps up the sorted states for the cheapest cost from the start, then down for the cost to the
// end, pruning on the way. The lattice is sorted first if need be; a cyclic one cannot be and
// gives false. An empty lattice counts as success.
bool PruneLattice(float beam, MutableFst<Arc> *fst) {
  if (fst->Start() == kNoStateId) return true;
  if (fst->Properties(kTopSorted, true) == 0 && !TopSortLattice(fst)) {
    KALDI_WARN << "Cycles detected in lattice";
    return false;
  }
  StateId num_states = fst->NumStates();
  std::vector<double> forward(num_states, kInf), backward(num_states, kInf);
  forward[fst->Start()] = 0.0;
  double best_final = kInf;
  for (StateId s = 0; s < num_states; s++) {
    if (forward[s] == kInf) continue;
    best_final = std::min(best_final, forward[s] + Cost(fst->Final(s)));
    for (ArcIterator<MutableFst<Arc> > aiter(*fst, s); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      forward[arc.nextstate] = std::min(forward[arc.nextstate], forward[s] + Cost(arc.weight));
    }
  }
  double cutoff = best_final + beam;
  StateId dead = kNoStateId;
  for (StateId s = num_states - 1; s >= 0; s--) {
    double back = Cost(fst->Final(s));
    if (forward[s] + back > cutoff) {
      fst->SetFinal(s, Weight::Zero());
      back = kInf;
    }
    for (MutableArcIterator<MutableFst<Arc> > aiter(fst, s); !aiter.Done(); aiter.Next()) {
      Arc arc = aiter.Value();
      double through = Cost(arc.weight) + backward[arc.nextstate];
      // With forward cost 4, arc cost 1 and backward cost 6 the best path through the arc costs
      // 11; if the best path overall costs 8 and the beam is 2, the cutoff is 10 and the arc goes.
      if (forward[s] + through > cutoff) {
        // Arcs are not deleted while iterating but pointed at one shared state that has no arcs
        // and is not final; Connect below then removes it together with the arcs into it. Its
        // index lies beyond backward, which is not a problem because each arc is read before it is
        // redirected.
        if (dead == kNoStateId) dead = fst->AddState();
        arc.nextstate = dead;
        aiter.SetValue(arc);
      } else {
        back = std::min(back, through);
      }
    }
    backward[s] = back;
  }
  Connect(fst);
  return true;
}

namespace {

// Determinizes with retries: when a limit cut the search short of half the
// beam, prunes a copy of the input to the beam reached and tries again.
template <class Output>
bool DeterminizeWithRetries(const ExpandedFst<Arc> &ifst, double beam,
                            const DeterminizeLatticePrunedOptions &opts, Output *ofst) {
  std::unique_ptr<VectorFst<Arc> > pruned_copy;
  const ExpandedFst<Arc> *input = &ifst;
  for (int attempt = 1;; attempt++) {
    PrunedDeterminizer determinizer(*input, beam, opts);
    double effective_beam;
    bool ans = determinizer.Determinize(&effective_beam);
    // A result is accepted if the search finished, if it reached at least retry_cutoff of the
    // current beam, or on the tenth attempt. So a return of false still comes with output.
    if (ans || effective_beam >= beam * opts.retry_cutoff || attempt == 10) {
      determinizer.Output(ofst);
      return ans;
    }
    // Shrinks by the square root of the shortfall, but to no less than retry_cutoff of the beam.
    // With beam 10 and retry_cutoff 0.5, reaching 3.6 gives 10 * 0.6 = 6, while reaching 0.4 would
    // give 2 and is raised to 5. A negative effective beam counts as 0, which keeps the root
    // defined.
    double new_beam =
        std::max(beam * std::sqrt(std::max(effective_beam, 0.0) / beam), beam * opts.retry_cutoff);
    KALDI_WARN << "Effective beam " << effective_beam << " was less than beam " << beam
               << " * cutoff " << opts.retry_cutoff << ", pruning raw lattice with new beam "
               << new_beam << " and retrying.";
    beam = new_beam;
    // Copied on the first retry only; later retries prune the same copy further, and the caller's
    // lattice stays as it was.
    if (pruned_copy == nullptr) pruned_copy.reset(new VectorFst<Arc>(ifst));
    PruneLattice(static_cast<float>(beam), pruned_copy.get());
    input = pruned_copy.get();
  }
}

// The phone pass of a phone-then-word determinization: phone_input
// determinized with its strings expanded, then sorted with the phone symbols
// (from first_phone up) made epsilon. *ans is the pass's result.
FlatLattice DeterminizePhones(const FlatLattice &phone_input, int32_t first_phone, double beam,
                              const DeterminizeLatticePrunedOptions &opts, bool *ans) {
  FlatLatticeWriter writer;
  *ans = DeterminizeWithRetries(phone_input, beam, opts, &writer);
  const FlatLattice determinized = writer.Take();
  // The word pass asserts topological order, so the copy is sorted here.
  return FlatLattice::TopSortedCopy(determinized, first_phone);
}

}  // namespace

bool DeterminizeLatticePruned(const ExpandedFst<Arc> &ifst, double beam,
                              MutableFst<CompactArc> *ofst, DeterminizeLatticePrunedOptions opts) {
  return DeterminizeWithRetries(ifst, beam, opts, ofst);
}

bool DeterminizeLatticePruned(const ExpandedFst<Arc> &ifst, double beam, MutableFst<Arc> *ofst,
                              DeterminizeLatticePrunedOptions opts) {
  return DeterminizeWithRetries(ifst, beam, opts, ofst);
}

namespace internal {

bool DeterminizePhoneThenWords(const FlatLattice &phone_input, int32_t first_phone, double beam,
                               MutableFst<CompactArc> *ofst,
                               const DeterminizeLatticePrunedOptions &pruned_opts,
                               bool word_determinize) {
  bool ans;
  const FlatLattice word_input =
      DeterminizePhones(phone_input, first_phone, beam, pruned_opts, &ans);
  if (!word_determinize) {
    // Without a word pass the phone pass's lattice is only converted to the compact form, and its
    // result alone is returned.
    ConvertLattice(word_input, ofst, false);
    return ans;
  }
  // The word pass is the left operand, so it runs and fills ofst even when the phone pass was cut
  // short. The result is true only if both finished.
  return DeterminizeLatticePruned(word_input, beam, ofst, pruned_opts) && ans;
}

}  // namespace internal

}  // namespace fst

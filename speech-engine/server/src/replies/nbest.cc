#include "nbest.h"

#include <fst/fstlib.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "fstext/lattice-topsort.h"

namespace speech_engine {

namespace {

typedef kaldi::Lattice::StateId StateId;
typedef kaldi::LatticeWeight Weight;
typedef kaldi::LatticeArc Arc;

constexpr int kNumPaths = 32;
constexpr float kDelta = 1e-6F;

// The lattice reversed, with a super-initial state 0 and lattice state s as
// state s + 1: state 0 has an arc to s + 1 of weight Final(s) for each final
// s in state order; state t + 1 has the arcs into t, by source state and then
// arc order, each leading to its source + 1; only the start state's image is
// final, with One. Arcs are held in one array, the states' runs in order.
class ReversedLattice {
 public:
  template <class LatticeType>
  explicit ReversedLattice(const LatticeType &lattice) : start_image_(lattice.Start() + 1) {
    const StateId num_states = lattice.NumStates();
    first_.assign(static_cast<size_t>(num_states) + 3, 0);
    for (StateId s = 0; s < num_states; s++) {
      if (lattice.Final(s) != Weight::Zero()) first_[2]++;
      for (fst::ArcIterator<LatticeType> arc(lattice, s); !arc.Done(); arc.Next())
        first_[static_cast<size_t>(arc.Value().nextstate) + 3]++;
    }
    for (size_t t = 2; t < first_.size(); t++) first_[t] += first_[t - 1];
    arcs_.resize(first_.back());
    // first_[t + 1] is where the next arc of state t goes until all are in.
    for (StateId s = 0; s < num_states; s++) {
      const Weight final_weight = lattice.Final(s);
      if (final_weight != Weight::Zero()) arcs_[first_[1]++] = Arc(0, 0, final_weight, s + 1);
      for (fst::ArcIterator<LatticeType> arc(lattice, s); !arc.Done(); arc.Next()) {
        const Arc &forward = arc.Value();
        arcs_[first_[static_cast<size_t>(forward.nextstate) + 2]++] =
            Arc(forward.ilabel, forward.olabel, forward.weight, s + 1);
      }
    }
  }

  const Arc *ArcsBegin(StateId t) const { return arcs_.data() + first_[static_cast<size_t>(t)]; }
  const Arc *ArcsEnd(StateId t) const { return arcs_.data() + first_[static_cast<size_t>(t) + 1]; }
  Weight Final(StateId t) const { return t == start_image_ ? Weight::One() : Weight::Zero(); }

 private:
  StateId start_image_;
  std::vector<size_t> first_;  // state t's arcs are [first_[t], first_[t + 1])
  std::vector<Arc> arcs_;
};

// The search tree of the n-shortest-path search: node 1 is the root (the
// reversed lattice's start, final with One); every other node but 0 holds
// the arc from it towards the root.
struct SearchTree {
  std::vector<Arc> arc_to_parent;        // nextstate: the parent node
  std::vector<StateId> complete_leaves;  // in the order they completed
};

// The best-first search over the reversed lattice for kNumPaths complete
// paths: the n-shortest-path search of fst::ShortestPath, step for step and
// with its heap order, so that the same paths come in the same order, ties
// included. distance[t + 1] is the shortest distance from the lattice's
// start to its state t, distance[0] that to the best end.
// A node waiting in the search's heap: its reversed state (kNoStateId for a
// complete path) and the weight of the best path through it to the end.
struct HeapEntry {
  Weight through;
  StateId node;
  StateId state;
};

// The heap order of fst::internal::ShortestPathCompare, from the weights it
// works out on each comparison, which the entries hold.
class HeapOrder {
 public:
  bool operator()(const HeapEntry &x, const HeapEntry &y) const {
    const bool x_complete = x.state == fst::kNoStateId, y_complete = y.state == fst::kNoStateId;
    if (x_complete && !y_complete)
      return less_(y.through, x.through) || fst::ApproxEqual(x.through, y.through, kDelta);
    if (y_complete && !x_complete)
      return less_(y.through, x.through) && !fst::ApproxEqual(x.through, y.through, kDelta);
    return less_(y.through, x.through);
  }

 private:
  fst::NaturalLess<Weight> less_;
};

SearchTree SearchShortestPaths(const ReversedLattice &reversed,
                               const std::vector<Weight> &distance) {
  SearchTree tree;
  std::vector<Weight> weights;  // by node: the weight of the path from the root
  const HeapOrder order;
  const fst::NaturalLess<Weight> less;
  // No weight threshold, checked as fst::ShortestPath checks it.
  const Weight weight_threshold = Weight::Zero();
  if (distance.empty() || distance[0] == Weight::Zero() || less(weight_threshold, Weight::One()))
    return tree;
  // The weight still to go from a reversed state to the end.
  auto to_end = [&distance](StateId state) {
    return state == fst::kNoStateId                       ? Weight::One()
           : static_cast<size_t>(state) < distance.size() ? distance[state]
                                                          : Weight::Zero();
  };
  const StateId root = 1;
  weights.assign(2, Weight::Zero());
  weights[root] = Weight::One();
  tree.arc_to_parent.resize(2);
  std::vector<HeapEntry> heap = {{fst::Times(to_end(0), Weight::One()), root, 0}};
  const Weight limit = fst::Times(distance[0], weight_threshold);
  std::vector<int> reached;  // reached[t + 1]: nodes taken for reversed state t
  auto add_node = [&](const Arc &arc, StateId parent, StateId state, const Weight &weight) {
    const StateId node = static_cast<StateId>(weights.size());
    weights.push_back(weight);
    tree.arc_to_parent.emplace_back(arc.ilabel, arc.olabel, arc.weight, parent);
    heap.push_back({fst::Times(to_end(state), weight), node, state});
    std::push_heap(heap.begin(), heap.end(), order);
  };
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), order);
    const HeapEntry entry = heap.back();
    heap.pop_back();
    if (less(limit, entry.through)) continue;
    const size_t reached_index = static_cast<size_t>(entry.state) + 1;  // 0 for a complete path
    if (reached.size() <= reached_index) reached.resize(reached_index + 1, 0);
    const int times = ++reached[reached_index];
    if (entry.state == fst::kNoStateId) {
      tree.complete_leaves.push_back(entry.node);
      if (times == kNumPaths) break;
      continue;
    }
    if (times > kNumPaths) continue;
    const Weight weight = weights[entry.node];
    for (const Arc *arc = reversed.ArcsBegin(entry.state); arc != reversed.ArcsEnd(entry.state);
         arc++)
      add_node(*arc, entry.node, arc->nextstate, fst::Times(weight, arc->weight));
    const Weight final_weight = reversed.Final(entry.state);
    if (final_weight != Weight::Zero())
      add_node(Arc(0, 0, final_weight, 0), entry.node, fst::kNoStateId,
               fst::Times(weight, final_weight));
  }
  return tree;
}

// A complete leaf's path as fst::ShortestPath's n-best lattice reads it: the
// start's arc into the leaf, then each node's arc towards the root, which
// is final with One.
LatticePath PathOf(const SearchTree &tree, StateId leaf) {
  const StateId root = 1;
  LatticePath path;
  path.arcs.emplace_back(0, 0, Weight::One(), 1);
  for (StateId node = leaf; node != root; node = tree.arc_to_parent[node].nextstate) {
    const Arc &arc = tree.arc_to_parent[node];
    path.arcs.emplace_back(arc.ilabel, arc.olabel, arc.weight,
                           static_cast<StateId>(path.arcs.size() + 1));
  }
  path.final_weight = Weight::One();
  return path;
}

// The order in which fst::ShortestDistance with an fst::AutoQueue takes the
// states of lattice (which has a start state) where that queue comes down to
// one fixed order: *position[s] is state s's place in it. That is state
// order for a lattice known to be sorted, else the depth-first topological
// order for an acyclic one; false where the queue is another.
template <class LatticeType>
bool AutoQueueOrder(const LatticeType &lattice, std::vector<StateId> *position) {
  static_assert((Weight::Properties() & fst::kIdempotent) != 0, "the orders below assume it");
  const uint64_t known =
      lattice.Properties(fst::kAcyclic | fst::kCyclic | fst::kTopSorted | fst::kUnweighted, false);
  if ((known & fst::kTopSorted) != 0) {
    position->resize(static_cast<size_t>(lattice.NumStates()));
    std::iota(position->begin(), position->end(), 0);
    return true;
  }
  if ((known & fst::kAcyclic) != 0) return fst::internal::TopologicalOrder(lattice, position);
  if ((known & fst::kUnweighted) != 0) return false;  // a last-in first-out queue
  // The queue looks at the strongly connected components: last-in first-out
  // when every arc weighs Zero or One, topological order when all are single
  // states without loops.
  bool unweighted = true;
  for (StateId s = 0; unweighted && s < lattice.NumStates(); s++)
    for (fst::ArcIterator<LatticeType> arc(lattice, s); unweighted && !arc.Done(); arc.Next())
      unweighted = arc.Value().weight == Weight::Zero() || arc.Value().weight == Weight::One();
  return !unweighted && fst::internal::TopologicalOrder(lattice, position);
}

// fst::ShortestDistance(lattice, distance) with delta kDelta from the start
// state for a queue that takes the states in the order of position, an
// order in which every arc leads forward: each reached state is taken once,
// in that order, and its distance is the library's sum of what its arcs in
// bring, skipping what changes it by no more than delta. The same distances
// and the same vector length (up to the highest state reached). False
// where the library fails.
template <class LatticeType>
bool ShortestDistanceInOrder(const LatticeType &lattice, const std::vector<StateId> &position,
                             std::vector<Weight> *distance) {
  const size_t num_states = static_cast<size_t>(lattice.NumStates());
  std::vector<StateId> state_at(num_states);
  for (size_t s = 0; s < num_states; s++)
    state_at[static_cast<size_t>(position[s])] = static_cast<StateId>(s);
  std::vector<Weight> result(num_states, Weight::Zero());
  std::vector<bool> reached(num_states, false);
  const fst::WeightApproxEqual approx_equal(kDelta);
  const size_t start = static_cast<size_t>(lattice.Start());
  size_t size = start + 1;
  result[start] = Weight::One();
  reached[start] = true;
  for (size_t p = static_cast<size_t>(position[start]); p < num_states; p++) {
    const StateId s = state_at[p];
    if (!reached[static_cast<size_t>(s)]) continue;
    const Weight from = result[static_cast<size_t>(s)];
    for (fst::ArcIterator<LatticeType> arc(lattice, s); !arc.Done(); arc.Next()) {
      const size_t next = static_cast<size_t>(arc.Value().nextstate);
      size = std::max(size, next + 1);
      const Weight through = fst::Times(from, arc.Value().weight);
      Weight &to = result[next];
      if (approx_equal(to, fst::Plus(to, through))) continue;
      to = fst::Plus(to, through);
      if (!to.Member()) return false;
      reached[next] = true;
    }
  }
  if (lattice.Properties(fst::kError, false) != 0) return false;
  result.resize(size);
  distance->swap(result);
  return true;
}

template <class LatticeType>
std::vector<LatticePath> NbestOf(const LatticeType &lattice) {
  std::vector<LatticePath> paths;
  if (lattice.Start() == fst::kNoStateId) return paths;
  std::vector<Weight> distance;
  std::vector<StateId> order;
  if (AutoQueueOrder(lattice, &order)) {
    if (!ShortestDistanceInOrder(lattice, order, &distance)) return paths;
  } else {
    fst::AnyArcFilter<Arc> arc_filter;
    fst::AutoQueue<StateId> state_queue(lattice, &distance, arc_filter);
    const fst::ShortestPathOptions<Arc, fst::AutoQueue<StateId>, fst::AnyArcFilter<Arc> > options(
        &state_queue, arc_filter, kNumPaths, false, false, kDelta);
    fst::ShortestDistance(lattice, &distance, options);
    if (distance.size() == 1 && !distance[0].Member()) return paths;
  }

  const ReversedLattice reversed(lattice);
  // The reversed start's distance: the best final weight reached.
  Weight best = Weight::Zero();
  for (const Arc *arc = reversed.ArcsBegin(0); arc != reversed.ArcsEnd(0); arc++) {
    const size_t state = static_cast<size_t>(arc->nextstate - 1);
    if (state < distance.size()) best = fst::Plus(best, fst::Times(arc->weight, distance[state]));
  }
  distance.insert(distance.begin(), best);

  const SearchTree tree = SearchShortestPaths(reversed, distance);
  paths.reserve(tree.complete_leaves.size());
  for (StateId leaf : tree.complete_leaves) paths.push_back(PathOf(tree, leaf));
  return paths;
}

}  // namespace

std::vector<LatticePath> Nbest(const kaldi::Lattice &lattice) { return NbestOf(lattice); }

std::vector<LatticePath> Nbest(const PooledLattice &lattice) { return NbestOf(lattice); }

}  // namespace speech_engine

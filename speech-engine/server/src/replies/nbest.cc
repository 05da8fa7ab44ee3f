#include "nbest.h"

#include <fst/fstlib.h>

#include <algorithm>
#include <utility>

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
  explicit ReversedLattice(const kaldi::Lattice &lattice) : start_image_(lattice.Start() + 1) {
    const StateId num_states = lattice.NumStates();
    first_.assign(static_cast<size_t>(num_states) + 3, 0);
    for (StateId s = 0; s < num_states; s++) {
      if (lattice.Final(s) != Weight::Zero()) first_[2]++;
      for (fst::ArcIterator<kaldi::Lattice> arc(lattice, s); !arc.Done(); arc.Next())
        first_[static_cast<size_t>(arc.Value().nextstate) + 3]++;
    }
    for (size_t t = 2; t < first_.size(); t++) first_[t] += first_[t - 1];
    arcs_.resize(first_.back());
    // first_[t + 1] is where the next arc of state t goes until all are in.
    for (StateId s = 0; s < num_states; s++) {
      const Weight final_weight = lattice.Final(s);
      if (final_weight != Weight::Zero()) arcs_[first_[1]++] = Arc(0, 0, final_weight, s + 1);
      for (fst::ArcIterator<kaldi::Lattice> arc(lattice, s); !arc.Done(); arc.Next()) {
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
SearchTree SearchShortestPaths(const ReversedLattice &reversed,
                               const std::vector<Weight> &distance) {
  typedef std::pair<StateId, Weight> Pair;  // a node's reversed state, weight so far
  SearchTree tree;
  std::vector<Pair> pairs;
  const fst::internal::ShortestPathCompare<StateId, Weight> compare(pairs, distance,
                                                                    fst::kNoStateId, kDelta);
  const fst::NaturalLess<Weight> less;
  // No weight threshold, checked as fst::ShortestPath checks it.
  const Weight weight_threshold = Weight::Zero();
  if (distance.empty() || distance[0] == Weight::Zero() || less(weight_threshold, Weight::One()))
    return tree;
  const StateId root = 1;
  pairs.assign(2, Pair(fst::kNoStateId, Weight::Zero()));
  pairs[root] = Pair(0, Weight::One());
  tree.arc_to_parent.resize(2);
  std::vector<StateId> heap = {root};
  const Weight limit = fst::Times(distance[0], weight_threshold);
  std::vector<int> reached;  // reached[t + 1]: nodes taken for reversed state t
  auto add_node = [&](const Arc &arc, StateId parent, StateId state, const Weight &weight) {
    const StateId node = static_cast<StateId>(pairs.size());
    pairs.emplace_back(state, weight);
    tree.arc_to_parent.emplace_back(arc.ilabel, arc.olabel, arc.weight, parent);
    heap.push_back(node);
    std::push_heap(heap.begin(), heap.end(), compare);
  };
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), compare);
    const StateId node = heap.back();
    const Pair p = pairs[node];
    heap.pop_back();
    const Weight to_end = p.first == fst::kNoStateId                       ? Weight::One()
                          : static_cast<size_t>(p.first) < distance.size() ? distance[p.first]
                                                                           : Weight::Zero();
    if (less(limit, fst::Times(to_end, p.second))) continue;
    const size_t reached_index = static_cast<size_t>(p.first) + 1;  // 0 for a complete path
    if (reached.size() <= reached_index) reached.resize(reached_index + 1, 0);
    const int times = ++reached[reached_index];
    if (p.first == fst::kNoStateId) {
      tree.complete_leaves.push_back(node);
      if (times == kNumPaths) break;
      continue;
    }
    if (times > kNumPaths) continue;
    for (const Arc *arc = reversed.ArcsBegin(p.first); arc != reversed.ArcsEnd(p.first); arc++)
      add_node(*arc, node, arc->nextstate, fst::Times(p.second, arc->weight));
    const Weight final_weight = reversed.Final(p.first);
    if (final_weight != Weight::Zero())
      add_node(Arc(0, 0, final_weight, 0), node, fst::kNoStateId,
               fst::Times(p.second, final_weight));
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

}  // namespace

std::vector<LatticePath> Nbest(const kaldi::Lattice &lattice) {
  std::vector<LatticePath> paths;
  if (lattice.Start() == fst::kNoStateId) return paths;
  std::vector<Weight> distance;
  fst::AnyArcFilter<Arc> arc_filter;
  fst::AutoQueue<StateId> state_queue(lattice, &distance, arc_filter);
  const fst::ShortestPathOptions<Arc, fst::AutoQueue<StateId>, fst::AnyArcFilter<Arc> > options(
      &state_queue, arc_filter, kNumPaths, false, false, kDelta);
  fst::ShortestDistance(lattice, &distance, options);
  if (distance.size() == 1 && !distance[0].Member()) return paths;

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

}  // namespace speech_engine

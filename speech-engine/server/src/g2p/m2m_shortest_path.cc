/*
 * Searches for the cheapest paths with distinct pronunciations, working backwards from the end of
 * the composed FST. ShortestPathSpecialized gets each state's distance from the start, reverses
 * the FST and renumbers the distances to match. They serve as the remaining cost in
 * NShortestPathSpecialized, which expands the most promising partial path first and grows a tree
 * whose arcs point back to its root. When a path is complete, CollectPath reads it off the tree
 * and keeps it in the filter if its pronunciation is new.
 */
#include "m2m_shortest_path.h"

#include <algorithm>
#include <utility>

#include <fst/connect.h>
#include <fst/shortest-distance.h>
#include <fst/vector-fst.h>

using fst::StdArc;
using fst::TropicalWeight;

void ShortestPathSpecialized(const fst::Fst<StdArc> &composed, fst::MutableFst<StdArc> *tree,
                             std::vector<TropicalWeight> *distances, M2MPathFilter<StdArc> *filter,
                             unsigned int beam, const G2PShortestPathOptions &options) {
  using ReverseArc = fst::ReverseArc<StdArc>;
  if (options.nshortest <= 0) return;
  if (!options.has_distance) {
    fst::ShortestDistance(composed, distances, options);
    if (distances->size() == 1 && !(*distances)[0].Member()) {
      tree->SetProperties(fst::kError, fst::kError);
      return;
    }
  }
  fst::VectorFst<ReverseArc> reversed;
  fst::Reverse(composed, &reversed);
  // Distance of the super-initial state: the best final state reached.
  TropicalWeight best = TropicalWeight::Zero();
  for (fst::ArcIterator<fst::VectorFst<ReverseArc>> arcs(reversed, 0); !arcs.Done(); arcs.Next()) {
    const ReverseArc &arc = arcs.Value();
    // Reverse puts the super-initial state at 0 and moves each state s to s + 1, hence the - 1. A
    // state past the end of distances was not reached from the start and cannot improve best.
    const auto state = static_cast<size_t>(arc.nextstate - 1);
    if (state < distances->size()) {
      best = fst::Plus(best, fst::Times(arc.weight.Reverse(), (*distances)[state]));
    }
  }
  // From here on index i is reversed state i; the erase after the search restores the numbering of
  // composed for the caller.
  distances->insert(distances->begin(), best);
  NShortestPathSpecialized(reversed, tree, *distances, beam, options.nshortest, filter,
                           options.delta, options.weight_threshold, options.state_threshold);
  distances->erase(distances->begin());
}

namespace {

// Rebuilds the complete path that starts at the tree leaf `leaf` and hands
// its arcs, in forward order, to `filter`; stores it when its pronunciation
// is new. Returns true when a new pronunciation was stored.
bool CollectPath(const fst::Fst<StdArc> &tree, int leaf, M2MPathFilter<StdArc> *filter) {
  Path path;
  // Each node on the way has one arc, to its parent, and the root is the tree's one final state,
  // so the walk follows a single chain.
  for (int state = leaf; tree.Final(state) == TropicalWeight::Zero();) {
    fst::ArcIterator<fst::Fst<StdArc>> arcs(tree, state);
    const StdArc &arc = arcs.Value();
    filter->Extend(&path, arc);
    state = arc.nextstate;
  }
  if (filter->paths_by_output.count(path.unique_output_labels) != 0) {
    return false;
  }
  filter->ordered_outputs.push_back(path.unique_output_labels);
  filter->paths_by_output.emplace(path.unique_output_labels, std::move(path));
  return true;
}

}  // namespace

void NShortestPathSpecialized(const fst::Fst<fst::ReverseArc<StdArc>> &reversed,
                              fst::MutableFst<StdArc> *tree,
                              const std::vector<TropicalWeight> &distances, unsigned int beam,
                              int32_t nshortest, M2MPathFilter<StdArc> *filter, float delta,
                              TropicalWeight weight_threshold, int state_threshold) {
  using ReverseArc = fst::ReverseArc<StdArc>;
  using Pair = std::pair<int, TropicalWeight>;
  if (nshortest <= 0) return;
  tree->DeleteStates();
  tree->SetInputSymbols(reversed.InputSymbols());
  tree->SetOutputSymbols(reversed.OutputSymbols());
  // pairs[t]: the reversed state a tree state has reached (kNoStateId once the
  // path is complete) and the weight accumulated on the way.
  std::vector<Pair> pairs;
  // compare refers to pairs rather than copying it, so a new tree state needs its pairs entry, at
  // the index of its state id, before it enters the heap.
  const fst::internal::ShortestPathCompare<int, TropicalWeight> compare(pairs, distances,
                                                                        fst::kNoStateId, delta);
  const fst::NaturalLess<TropicalWeight> less;
  const int reversed_start = reversed.Start();
  if (reversed_start == fst::kNoStateId ||
      distances.size() <= static_cast<size_t>(reversed_start) ||
      distances[reversed_start] == TropicalWeight::Zero() ||
      less(weight_threshold, TropicalWeight::One()) || state_threshold == 0) {
    if (reversed.Properties(fst::kError, false)) {
      tree->SetProperties(fst::kError, fst::kError);
    }
    return;
  }
  const int start = tree->AddState();
  tree->SetStart(start);
  const int final_state = tree->AddState();
  tree->SetFinal(final_state, TropicalWeight::One());
  pairs.resize(final_state + 1, Pair(fst::kNoStateId, TropicalWeight::Zero()));
  pairs[final_state] = Pair(reversed_start, TropicalWeight::One());
  std::vector<int> heap = {final_state};
  // A best distance of 4 and a threshold of 99 give a limit of 103; entries estimated above it are
  // dropped.
  const TropicalWeight limit = fst::Times(distances[reversed_start], weight_threshold);
  // counts[s + 1]: how often reversed state s has been reached; counts[0]
  // counts complete paths.
  std::vector<int32_t> counts;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), compare);
    const int state = heap.back();
    heap.pop_back();
    const Pair reached = pairs[state];
    const TropicalWeight estimate = reached.first == fst::kNoStateId ? TropicalWeight::One()
                                    : static_cast<size_t>(reached.first) < distances.size()
                                        ? distances[reached.first]
                                        : TropicalWeight::Zero();
    if (less(limit, fst::Times(estimate, reached.second)) ||
        (state_threshold != fst::kNoStateId && tree->NumStates() >= state_threshold)) {
      continue;
    }
    const size_t count_index = static_cast<size_t>(reached.first) + 1;
    if (counts.size() <= count_index) counts.resize(count_index + 1, 0);
    ++counts[count_index];
    if (reached.first == fst::kNoStateId) {
      tree->AddArc(start, StdArc(0, 0, TropicalWeight::One(), state));
      // A repeated pronunciation does not count: with nshortest 2 and complete paths A, A, B in
      // that order, the search ends at B. The equality needs a filter that was empty at the start.
      if (CollectPath(*tree, state, filter) &&
          filter->ordered_outputs.size() == static_cast<size_t>(nshortest)) {
        break;
      }
      if (static_cast<unsigned int>(counts[0]) == beam) break;
      continue;
    }
    // Complete paths stop the search at beam, duplicates included, whereas a state is merely no
    // longer expanded: with beam 2 its third arrival is skipped.
    if (static_cast<unsigned int>(counts[count_index]) > beam) continue;
    for (fst::ArcIterator<fst::Fst<ReverseArc>> arcs(reversed, reached.first); !arcs.Done();
         arcs.Next()) {
      const ReverseArc &arc = arcs.Value();
      const TropicalWeight weight = arc.weight.Reverse();
      const int next = tree->AddState();
      pairs.emplace_back(arc.nextstate, fst::Times(reached.second, weight));
      // The arc runs from the new state to the one it was reached from. As the search itself runs
      // backwards, following these arcs from a leaf gives the labels in forward order.
      tree->AddArc(next, StdArc(arc.ilabel, arc.olabel, weight, state));
      heap.push_back(next);
      std::push_heap(heap.begin(), heap.end(), compare);
    }
    // A final state of the reversed FST is the start of composed, so the partial path can end
    // here. The completed entry still goes through the heap and is collected only when its turn
    // comes.
    const TropicalWeight final_weight = reversed.Final(reached.first).Reverse();
    if (final_weight != TropicalWeight::Zero()) {
      const int next = tree->AddState();
      pairs.emplace_back(fst::kNoStateId, fst::Times(reached.second, final_weight));
      tree->AddArc(next, StdArc(0, 0, final_weight, state));
      heap.push_back(next);
      std::push_heap(heap.begin(), heap.end(), compare);
    }
  }
  // Only the ends of complete paths got an arc from start, so this removes the abandoned branches.
  fst::Connect(tree);
  if (reversed.Properties(fst::kError, false)) {
    tree->SetProperties(fst::kError, fst::kError);
  }
  tree->SetProperties(fst::ShortestPathProperties(tree->Properties(fst::kFstProperties, false)),
                      fst::kFstProperties);
}

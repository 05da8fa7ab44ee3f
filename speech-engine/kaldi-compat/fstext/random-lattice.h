// Test helper: small random state-level lattices.
#ifndef KALDI_FSTEXT_RANDOM_LATTICE_H_
#define KALDI_FSTEXT_RANDOM_LATTICE_H_

#include <fst/fstlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fstext/lattice-weight.h"

namespace fst {

// Up to 12 states, labels 0..3, any start, some states unreachable. When
// acyclic, arcs go forward in a random permutation of the states, so the
// state numbers are not already in order.
inline VectorFst<ArcTpl<LatticeWeightTpl<float> > > RandomLattice(std::mt19937 *rng, bool acyclic) {
  typedef ArcTpl<LatticeWeightTpl<float> > Arc;
  std::uniform_int_distribution<int> num_states_dist(1, 12), label(0, 3), weight(0, 4);
  int num_states = num_states_dist(*rng);
  std::vector<int> rank(num_states);
  for (int s = 0; s < num_states; s++) rank[s] = s;
  std::shuffle(rank.begin(), rank.end(), *rng);
  VectorFst<Arc> fst;
  for (int s = 0; s < num_states; s++) fst.AddState();
  std::uniform_int_distribution<int> state(0, num_states - 1), num_arcs(0, 3);
  fst.SetStart(state(*rng));
  for (int s = 0; s < num_states; s++) {
    if (weight(*rng) == 0) fst.SetFinal(s, LatticeWeightTpl<float>(weight(*rng), 0.5f));
    for (int a = num_arcs(*rng); a > 0; a--) {
      int next = state(*rng);
      if (acyclic && rank[next] <= rank[s]) continue;
      fst.AddArc(s, Arc(label(*rng), label(*rng),
                        LatticeWeightTpl<float>(weight(*rng), weight(*rng)), next));
    }
  }
  return fst;
}

}  // namespace fst

#endif  // KALDI_FSTEXT_RANDOM_LATTICE_H_

// Helpers shared by the decoder tests: a decodable that replays a table of
// log-likelihoods, and lattice inspection.
#ifndef KALDI_DECODER_DECODER_TEST_UTIL_H_
#define KALDI_DECODER_DECODER_TEST_UTIL_H_

#include <fst/fstlib.h>

#include <map>
#include <random>
#include <vector>

#include "itf/decodable-itf.h"
#include "lat/kaldi-lattice.h"

namespace kaldi {

// Log-likelihoods indexed [frame][index]; only the first frames_ready frames
// are offered, so tests can feed a decoder step by step.
class TableDecodable : public DecodableInterface {
 public:
  explicit TableDecodable(std::vector<std::vector<BaseFloat> > table)
      : table_(std::move(table)), frames_ready_(static_cast<int32>(table_.size())) {}

  void SetFramesReady(int32 n) { frames_ready_ = n; }

  BaseFloat LogLikelihood(int32 frame, int32 index) override {
    KALDI_ASSERT(frame < frames_ready_);
    return table_[frame][index];
  }
  bool IsLastFrame(int32 frame) const override {
    return frame == static_cast<int32>(table_.size()) - 1;
  }
  int32 NumFramesReady() const override { return frames_ready_; }
  int32 NumIndices() const override { return static_cast<int32>(table_[0].size()) - 1; }

 private:
  std::vector<std::vector<BaseFloat> > table_;
  int32 frames_ready_;
};

// Every complete path of an acyclic lattice as (input labels without
// epsilons, output labels without epsilons) -> best total cost.
typedef std::map<std::pair<std::vector<int32>, std::vector<int32> >, double> PathCosts;

inline void CollectPaths(const Lattice &lat, LatticeArc::StateId s, std::vector<int32> *in,
                         std::vector<int32> *out, double cost, PathCosts *paths) {
  LatticeWeight final = lat.Final(s);
  if (final != LatticeWeight::Zero()) {
    double total = cost + final.Value1() + final.Value2();
    auto key = std::make_pair(*in, *out);
    auto found = paths->find(key);
    if (found == paths->end() || total < found->second) (*paths)[key] = total;
  }
  for (fst::ArcIterator<Lattice> aiter(lat, s); !aiter.Done(); aiter.Next()) {
    const LatticeArc &arc = aiter.Value();
    if (arc.ilabel != 0) in->push_back(arc.ilabel);
    if (arc.olabel != 0) out->push_back(arc.olabel);
    CollectPaths(lat, arc.nextstate, in, out, cost + arc.weight.Value1() + arc.weight.Value2(),
                 paths);
    if (arc.ilabel != 0) in->pop_back();
    if (arc.olabel != 0) out->pop_back();
  }
}

inline PathCosts AllPaths(const Lattice &lat) {
  PathCosts paths;
  std::vector<int32> in, out;
  if (lat.Start() != fst::kNoStateId) CollectPaths(lat, lat.Start(), &in, &out, 0.0, &paths);
  return paths;
}

// The same keyed by output labels only (word sequences).
inline std::map<std::vector<int32>, double> WordSequenceCosts(const Lattice &lat) {
  std::map<std::vector<int32>, double> ans;
  for (const auto &entry : AllPaths(lat)) {
    auto found = ans.find(entry.first.second);
    if (found == ans.end() || entry.second < found->second) ans[entry.first.second] = entry.second;
  }
  return ans;
}

// A path of a linear lattice: labels without epsilons and summed costs.
struct LinearPath {
  std::vector<int32> ilabels, olabels;
  LatticeWeight weight = LatticeWeight::One();
};

// Follows the single arc of each state from s to the final state.
inline LinearPath FollowPath(const Lattice &lat, LatticeArc::StateId s, LinearPath path) {
  while (lat.Final(s) == LatticeWeight::Zero()) {
    KALDI_ASSERT(lat.NumArcs(s) == 1);
    const LatticeArc &arc = fst::ArcIterator<Lattice>(lat, s).Value();
    if (arc.ilabel != 0) path.ilabels.push_back(arc.ilabel);
    if (arc.olabel != 0) path.olabels.push_back(arc.olabel);
    path.weight = fst::Times(path.weight, arc.weight);
    s = arc.nextstate;
  }
  path.weight = fst::Times(path.weight, lat.Final(s));
  return path;
}

// The n best paths of a lattice, best first.
inline std::vector<LinearPath> NBestPaths(const Lattice &lat, int n) {
  Lattice nbest;
  fst::ShortestPath(lat, &nbest, n);
  std::vector<LinearPath> paths;
  if (nbest.Start() == fst::kNoStateId) return paths;
  if (n == 1) {
    paths.push_back(FollowPath(nbest, nbest.Start(), LinearPath()));
    return paths;
  }
  for (fst::ArcIterator<Lattice> aiter(nbest, nbest.Start()); !aiter.Done(); aiter.Next()) {
    const LatticeArc &arc = aiter.Value();
    LinearPath start;
    if (arc.ilabel != 0) start.ilabels.push_back(arc.ilabel);
    if (arc.olabel != 0) start.olabels.push_back(arc.olabel);
    start.weight = arc.weight;
    paths.push_back(FollowPath(nbest, arc.nextstate, start));
  }
  return paths;
}

// A random graph shaped like a small decoding graph: emitting arcs with
// transition ids 1..num_tids, words on some arcs, epsilon arcs only to
// higher states (so no epsilon cycles), and a few final states.
inline fst::VectorFst<fst::StdArc> RandomDecodingGraph(int seed, int num_states, int num_tids,
                                                       int num_words) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> cost(0.0f, 3.0f);
  fst::VectorFst<fst::StdArc> g;
  for (int s = 0; s < num_states; s++) g.AddState();
  g.SetStart(0);
  for (int s = 0; s < num_states; s++) {
    for (int a = 0; a < 3; a++) {
      int tid = 1 + static_cast<int>(rng() % num_tids);
      int word = rng() % 3 == 0 ? 1 + static_cast<int>(rng() % num_words) : 0;
      g.AddArc(s, fst::StdArc(tid, word, cost(rng), rng() % num_states));
    }
    if (s + 1 < num_states && rng() % 2 == 0) {
      int target = s + 1 + static_cast<int>(rng() % (num_states - s - 1));
      int word = rng() % 2 == 0 ? 1 + static_cast<int>(rng() % num_words) : 0;
      g.AddArc(s, fst::StdArc(0, word, cost(rng), target));
    }
    if (rng() % 3 == 0) g.SetFinal(s, cost(rng));
  }
  return g;
}

// Random log-likelihoods [frame][tid], tid 0 unused.
inline std::vector<std::vector<BaseFloat> > RandomLoglikes(int seed, int num_frames, int num_tids) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> loglike(-6.0f, 0.0f);
  std::vector<std::vector<BaseFloat> > table(num_frames, std::vector<BaseFloat>(num_tids + 1));
  for (auto &row : table)
    for (int t = 1; t <= num_tids; t++) row[t] = loglike(rng);
  return table;
}

}  // namespace kaldi

#endif  // KALDI_DECODER_DECODER_TEST_UTIL_H_

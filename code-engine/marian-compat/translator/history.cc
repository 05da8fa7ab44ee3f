/*
 * Stores one sentence's beams and queues the coordinates of finished hypotheses, through which
 * nBest later finds their words.
 */
#include "translator/history.h"

#include <cmath>

#include "common/logging.h"

namespace marian {

void History::add(const Beam& beam, Word trgEosId, bool last) {
  if (!beam.empty() && beam.back()->getPrevHyp()) {
    // Read before the push, so with the start beam stored the first word has length 1. A path
    // score of -6 at length 4, alpha 1 and wp 0 gives -1.5.
    float length = (float)history_.size();
    for (size_t j = 0; j < beam.size(); ++j) {
      if (beam[j]->getWord() == trgEosId || last) {
        float score = (beam[j]->getPathScore() - wp_ * length) / std::pow(length, alpha_);
        topHyps_.push({history_.size(), j, score});
      }
    }
  }
  history_.push_back(beam);
}

NBestList History::nBest(size_t n) const {
  NBestList nbest;
  // Pops from a copy, so repeated calls see the full queue.
  for (auto top = topHyps_; nbest.size() < n && !top.empty(); top.pop()) {
    const auto& coord = top.top();
    Ptr<Hypothesis> hyp = history_[coord.i][coord.j];
    nbest.emplace_back(hyp->tracebackWords(), hyp, coord.normalizedPathScore);
  }
  return nbest;
}

Result History::top() const {
  auto best = nBest(1);
  ABORT_IF(best.empty(), "No hypotheses in n-best list??");
  return best[0];
}

}  // namespace marian

#pragma once

#include <algorithm>
#include <vector>

#include "common/definitions.h"
#include "data/types.h"

namespace marian {

// One node of a search tree: a word, the hypothesis it extends, its path
// score and, when asked for, per-scorer scores and source attention.
class Hypothesis {
public:
  typedef Ptr<Hypothesis> PtrType;

  Hypothesis() = default;
  Hypothesis(const PtrType prevHyp, Word word, IndexType prevBeamHypIdx, float pathScore)
      : prevHyp_(prevHyp), prevBeamHypIdx_(prevBeamHypIdx), word_(word), pathScore_(pathScore) {}

  const PtrType getPrevHyp() const { return prevHyp_; }
  Word getWord() const { return word_; }
  IndexType getPrevStateIndex() const { return prevBeamHypIdx_; }
  float getPathScore() const { return pathScore_; }

  std::vector<float>& getScoreBreakdown() { return scoreBreakdown_; }
  void setScoreBreakdown(const std::vector<float>& breakdown) { scoreBreakdown_ = breakdown; }

  const std::vector<float>& getAlignment() const { return alignment_; }
  void setAlignment(const std::vector<float>& alignment) { alignment_ = alignment; }

  // The words from the first step to this one.
  Words tracebackWords() const {
    Words words;
    for (const Hypothesis* hyp = this; hyp->prevHyp_; hyp = hyp->prevHyp_.get())
      words.push_back(hyp->word_);
    std::reverse(words.begin(), words.end());
    return words;
  }

  // Per step, the increase of the path score.
  std::vector<float> tracebackWordScores() const {
    std::vector<float> scores;
    for (const Hypothesis* hyp = this; hyp->prevHyp_; hyp = hyp->prevHyp_.get())
      scores.push_back(hyp->pathScore_ - hyp->prevHyp_->pathScore_);
    std::reverse(scores.begin(), scores.end());
    return scores;
  }

  // Per step, the attention over source positions.
  std::vector<std::vector<float>> tracebackAlignment() const {
    std::vector<std::vector<float>> alignment;
    for (const Hypothesis* hyp = this; hyp->prevHyp_; hyp = hyp->prevHyp_.get())
      alignment.push_back(hyp->alignment_);
    std::reverse(alignment.begin(), alignment.end());
    return alignment;
  }

private:
  const PtrType prevHyp_;
  const IndexType prevBeamHypIdx_{0};
  const Word word_{Word::ZERO};
  const float pathScore_{0.f};
  std::vector<float> scoreBreakdown_;
  std::vector<float> alignment_;
};

typedef std::vector<Ptr<Hypothesis>> Beam;
typedef std::vector<Beam> Beams;

}  // namespace marian

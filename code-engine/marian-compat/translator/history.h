#pragma once

#include <queue>
#include <tuple>
#include <vector>

#include "translator/hypothesis.h"

namespace marian {

// (words, final hypothesis, normalized score)
typedef std::tuple<Words, Ptr<Hypothesis>, float> Result;
typedef std::vector<Result> NBestList;

// The beams of one sentence, step by step, and its finished hypotheses
// ranked by (pathScore - wp * L) / L^alpha, L = generated tokens.
class History {
public:
  History(size_t lineNo, float alpha = 1.f, float wp = 0.f)
      : lineNo_(lineNo), alpha_(alpha), wp_(wp) {}

  // Records the beam of one step; its hypotheses ending in `trgEosId` (all
  // of them if `last`) become finished results. The start beam adds none.
  void add(const Beam& beam, Word trgEosId, bool last = false);

  // Number of recorded steps, the start beam included.
  size_t size() const { return history_.size(); }
  // The best n finished hypotheses, best first.
  NBestList nBest(size_t n) const;
  // The best finished hypothesis; aborts when there is none.
  Result top() const;
  size_t getLineNum() const { return lineNo_; }

private:
  struct SentenceHypothesisCoord {
    bool operator<(const SentenceHypothesisCoord& other) const {
      return normalizedPathScore < other.normalizedPathScore;
    }
    size_t i;  // step
    size_t j;  // index in that step's beam
    float normalizedPathScore;
  };

  std::vector<Beam> history_;
  std::priority_queue<SentenceHypothesisCoord> topHyps_;
  size_t lineNo_;
  float alpha_;
  float wp_;
};

typedef std::vector<Ptr<History>> Histories;

}  // namespace marian

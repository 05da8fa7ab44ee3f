#include "translator/beam_search.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/logging.h"
#include "tensors/cpu/ops.h"

namespace marian {
namespace {

// The lowest finite float marks cells that must not be chosen: they sort behind usable scores and
// are recognised by equality.
const float kInvalidPathScore = std::numeric_limits<float>::lowest();

// One step's scores of every scorer, [state row, word]: log-probabilities,
// or raw scores for a scorer that skips the cost; with the first scorer's
// attention over the source per state row when alignments are collected.
struct StepScores {
  std::vector<Matrix> logProbs;
  std::vector<std::vector<float>> alignment;
};

// A sentence's hypotheses after a step and, for each, the state row of the
// hypothesis it extends.
struct Expansion {
  Beam beam;
  std::vector<size_t> rows;
};

// The search over one batch: each sentence's live beam and the decoder-state
// row of each of its hypotheses, each scorer's decoder state, and the
// histories that receive every step's beams.
class BatchSearch {
public:
  BatchSearch(const Options& options, const std::vector<Ptr<Scorer>>& scorers, size_t beamSize,
              Word trgEosId, Word trgUnkId, const data::CorpusBatch& batch);

  // Steps until every beam is empty or a sentence reaches the maximum
  // length; returns the histories in batch order. Throws WorkStopped when
  // `shouldStop` asks before a step. REQUIRES: not run before.
  Histories run(const ShouldStop& shouldStop);

private:
  // One history per sentence, holding its start beam of beam-size empty
  // hypotheses.
  void startBeams(const std::vector<size_t>& sentenceIds);
  // Encodes the source once per scorer; one state row per sentence.
  void startStates();
  // Per state row, the word of the hypothesis on it (zero at the first step).
  Words previousWords(bool first) const;
  // Feeds the previous words to every scorer's decoder.
  StepScores scoreStep(const Words& previous);
  // Every sentence's best extensions of its live hypotheses (of the first
  // one only at the first step), at most as many as its beam holds.
  std::vector<Expansion> expandBeams(const StepScores& scores, size_t localBeamSize, bool first,
                                     bool nbest) const;
  // grid[k * V + w], k < slots: the path score of hypothesis k of sentence i
  // extended by word w; slots from `live` on, and the unknown word when
  // suppressed, hold the invalid path score.
  void fillPathScores(size_t i, const StepScores& scores, size_t slots, size_t live,
                      std::vector<float>& grid) const;
  // The extensions of sentence i by the best `topN` cells of its grid that
  // are valid, at most as many as its beam holds.
  Expansion bestExtensions(size_t i, const StepScores& scores, const std::vector<float>& grid,
                           size_t topN, std::vector<int>& order, bool nbest) const;
  // Records each sentence's new beam in its history: the hypotheses ending
  // the sentence, and all of them on the last step, become finished results.
  // The others form the next beams, and the decoder states keep just their
  // rows. Returns whether this is the last step: `final`, or a history has
  // reached `maxLength` steps.
  bool keepUnfinished(const std::vector<Expansion>& expansions, float maxLength, bool final);

  const Options& options_;
  const std::vector<Ptr<Scorer>>& scorers_;
  size_t beamSize_;
  Word trgEosId_;
  Word trgUnkId_;
  const data::SubBatch& source_;
  size_t dimBatch_;
  Histories histories_;
  Beams beams_;
  std::vector<bool> emptySentence_;
  bool suppressUnk_;
  bool collectAlignment_;
  std::vector<models::Transformer::DecoderState> states_;  // per scorer
  int dimVocab_;
  std::vector<std::vector<size_t>> stateRow_;  // [i][k]: state row of hypothesis k of sentence i
};

BatchSearch::BatchSearch(const Options& options, const std::vector<Ptr<Scorer>>& scorers,
                         size_t beamSize, Word trgEosId, Word trgUnkId,
                         const data::CorpusBatch& batch)
    : options_(options),
      scorers_(scorers),
      beamSize_(beamSize),
      trgEosId_(trgEosId),
      trgUnkId_(trgUnkId),
      source_(*batch.front()),
      dimBatch_(batch.size()) {
  startBeams(batch.getSentenceIds());

  // A sentence whose first word is the end of sentence (an empty line)
  // yields empty hypotheses.
  Word srcEosId = source_.vocab() ? source_.vocab()->getEosId() : Word::DEFAULT_EOS_ID;
  emptySentence_.resize(dimBatch_);
  for (size_t i = 0; i < dimBatch_; ++i)
    emptySentence_[i] = source_.data()[source_.locate(i, 0)] == srcEosId;
  suppressUnk_ = !options_.get<bool>("allow-unk", false) && trgUnkId_ != Word::NONE;
  collectAlignment_ = options_.hasAndNotEmpty("alignment");

  startStates();
}

void BatchSearch::startBeams(const std::vector<size_t>& sentenceIds) {
  float alpha = options_.get<float>("normalize");
  float wp = options_.get<float>("word-penalty");
  for (size_t i = 0; i < dimBatch_; ++i)
    histories_.push_back(New<History>(sentenceIds[i], alpha, wp));
  beams_.resize(dimBatch_);
  for (size_t i = 0; i < dimBatch_; ++i) {
    for (size_t k = 0; k < beamSize_; ++k) beams_[i].push_back(New<Hypothesis>());
    histories_[i]->add(beams_[i], trgEosId_);
  }
}

void BatchSearch::startStates() {
  std::vector<size_t> sentences(dimBatch_);
  std::iota(sentences.begin(), sentences.end(), 0);
  for (auto& scorer : scorers_) {
    const auto& model = scorer->model();
    states_.push_back(model.startState(model.encode(source_), sentences));
  }
  dimVocab_ = scorers_[0]->model().targetVocabSize();
  stateRow_.resize(dimBatch_);
  for (size_t i = 0; i < dimBatch_; ++i) stateRow_[i].assign(beamSize_, i);
}

Histories BatchSearch::run(const ShouldStop& shouldStop) {
  size_t localBeamSize = beamSize_;
  bool first = true;
  bool final = false;
  do {
    stopIfRequested(shouldStop);
    StepScores scores = scoreStep(previousWords(first));
    bool nbest = options_.get<bool>("n-best");
    std::vector<Expansion> expansions = expandBeams(scores, localBeamSize, first, nbest);
    float maxLengthFactor = options_.get<float>("max-length-factor");
    final = keepUnfinished(expansions, maxLengthFactor * source_.batchWidth(), final);
    localBeamSize = 0;
    for (const auto& beam : beams_) localBeamSize = std::max(localBeamSize, beam.size());
    first = false;
  } while (localBeamSize != 0 && !final);
  return histories_;
}

Words BatchSearch::previousWords(bool first) const {
  Words previous(states_[0].rows.size(), Word::ZERO);
  if (!first)
    for (size_t i = 0; i < dimBatch_; ++i)
      for (size_t k = 0; k < beams_[i].size(); ++k)
        previous[stateRow_[i][k]] = beams_[i][k]->getWord();
  return previous;
}

StepScores BatchSearch::scoreStep(const Words& previous) {
  StepScores step;
  for (size_t s = 0; s < scorers_.size(); ++s) {
    Matrix scores = scorers_[s]->model().step(
        states_[s], previous, collectAlignment_ && s == 0 ? &step.alignment : nullptr);
    if (!scorers_[s]->skipsCost())
      for (int r = 0; r < scores.rows; ++r) cpu::logSoftmaxInPlace(scores.row(r), scores.cols);
    step.logProbs.push_back(std::move(scores));
  }
  return step;
}

std::vector<Expansion> BatchSearch::expandBeams(const StepScores& scores, size_t localBeamSize,
                                                bool first, bool nbest) const {
  std::vector<Expansion> expansions(dimBatch_);
  size_t slots = first ? 1 : localBeamSize;
  std::vector<float> grid(slots * dimVocab_);
  std::vector<int> order(grid.size());
  size_t topN = std::min(localBeamSize, grid.size());
  for (size_t i = 0; i < dimBatch_; ++i) {
    if (beams_[i].empty()) continue;
    fillPathScores(i, scores, slots, first ? 1 : beams_[i].size(), grid);
    expansions[i] = bestExtensions(i, scores, grid, topN, order, nbest);
  }
  return expansions;
}

void BatchSearch::fillPathScores(size_t i, const StepScores& scores, size_t slots, size_t live,
                                 std::vector<float>& grid) const {
  const Beam& beam = beams_[i];
  for (size_t k = 0; k < slots; ++k) {
    float* cell = grid.data() + k * dimVocab_;
    if (k >= live) {
      std::fill(cell, cell + dimVocab_, kInvalidPathScore);
      continue;
    }
    size_t row = stateRow_[i][k];
    float prevScore = beam[k]->getPathScore();
    for (int w = 0; w < dimVocab_; ++w) cell[w] = prevScore;
    for (size_t s = 0; s < scorers_.size(); ++s) {
      const float* lp = scores.logProbs[s].row((int)row);
      float weight = scorers_[s]->getWeight();
      for (int w = 0; w < dimVocab_; ++w)
        cell[w] = weight != 1.f ? cell[w] + weight * lp[w] : cell[w] + lp[w];
    }
    if (suppressUnk_ && trgUnkId_.toWordIndex() < (WordIndex)dimVocab_)
      cell[trgUnkId_.toWordIndex()] = kInvalidPathScore;
  }
}

Expansion BatchSearch::bestExtensions(size_t i, const StepScores& scores,
                                      const std::vector<float>& grid, size_t topN,
                                      std::vector<int>& order, bool nbest) const {
  const Beam& beam = beams_[i];
  std::iota(order.begin(), order.end(), 0);
  std::partial_sort(order.begin(), order.begin() + topN, order.end(),
                    [&grid](int a, int b) { return grid[a] > grid[b]; });
  Expansion expansion;
  for (size_t n = 0; n < topN && expansion.beam.size() < beam.size(); ++n) {
    float pathScore = grid[order[n]];
    ABORT_IF(pathScore < kInvalidPathScore,
             "Actual pathScore ({}) is lower than INVALID_PATH_SCORE ({})??", pathScore,
             kInvalidPathScore);
    if (pathScore == kInvalidPathScore) continue;
    size_t k = order[n] / dimVocab_;
    Word word = Word::fromWordIndex(order[n] % dimVocab_);
    if (emptySentence_[i]) {
      word = trgEosId_;
      pathScore = 0.f;
    }
    const auto& prevHyp = beam[k];
    size_t row = stateRow_[i][k];
    auto hyp = New<Hypothesis>(prevHyp, word, (IndexType)k, pathScore);
    if (nbest) {
      std::vector<float> breakdown = prevHyp->getScoreBreakdown();
      breakdown.resize(scorers_.size(), 0.f);
      for (size_t s = 0; s < scorers_.size(); ++s)
        breakdown[s] += scores.logProbs[s].row((int)row)[word.toWordIndex()];
      hyp->setScoreBreakdown(breakdown);
    }
    if (collectAlignment_) hyp->setAlignment(scores.alignment[row]);
    expansion.beam.push_back(hyp);
    expansion.rows.push_back(row);
  }
  return expansion;
}

bool BatchSearch::keepUnfinished(const std::vector<Expansion>& expansions, float maxLength,
                                 bool final) {
  std::vector<size_t> picks;
  for (size_t i = 0; i < dimBatch_; ++i) {
    const Expansion& expansion = expansions[i];
    Beam pruned;
    std::vector<size_t> prunedRows;
    for (size_t j = 0; j < expansion.beam.size(); ++j) {
      if (expansion.beam[j]->getWord() != trgEosId_) {
        pruned.push_back(expansion.beam[j]);
        prunedRows.push_back(expansion.rows[j]);
      }
    }
    if (!expansion.beam.empty()) {
      final = final || histories_[i]->size() >= maxLength;
      histories_[i]->add(expansion.beam, trgEosId_, pruned.empty() || final);
    }
    beams_[i] = pruned;
    stateRow_[i].clear();
    for (size_t row : prunedRows) {
      stateRow_[i].push_back(picks.size());
      picks.push_back(row);
    }
  }
  for (auto& state : states_) state = models::Transformer::select(state, picks);
  return final;
}

}  // namespace

BeamSearch::BeamSearch(Ptr<Options> options, const std::vector<Ptr<Scorer>>& scorers, Word trgEosId,
                       Word trgUnkId)
    : options_(options),
      scorers_(scorers),
      beamSize_(options->get<size_t>("beam-size")),
      trgEosId_(trgEosId),
      trgUnkId_(trgUnkId) {}

Histories BeamSearch::search(Ptr<ExpressionGraph> /*graph*/, Ptr<data::CorpusBatch> batch,
                             const ShouldStop& shouldStop) {
  return BatchSearch(*options_, scorers_, beamSize_, trgEosId_, trgUnkId_, *batch).run(shouldStop);
}

}  // namespace marian

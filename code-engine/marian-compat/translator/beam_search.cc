#include "translator/beam_search.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/logging.h"
#include "tensors/cpu/ops.h"

namespace marian {
namespace {

const float kInvalidPathScore = std::numeric_limits<float>::lowest();

}  // namespace

BeamSearch::BeamSearch(Ptr<Options> options, const std::vector<Ptr<Scorer>>& scorers, Word trgEosId,
                       Word trgUnkId)
    : options_(options),
      scorers_(scorers),
      beamSize_(options->get<size_t>("beam-size")),
      trgEosId_(trgEosId),
      trgUnkId_(trgUnkId) {}

Histories BeamSearch::search(Ptr<ExpressionGraph> /*graph*/, Ptr<data::CorpusBatch> batch) {
  const data::SubBatch& source = *batch->front();
  size_t dimBatch = batch->size();
  float alpha = options_->get<float>("normalize");
  float wp = options_->get<float>("word-penalty");
  Histories histories;
  for (size_t i = 0; i < dimBatch; ++i)
    histories.push_back(New<History>(batch->getSentenceIds()[i], alpha, wp));

  Beams beams(dimBatch);
  for (size_t i = 0; i < dimBatch; ++i) {
    for (size_t k = 0; k < beamSize_; ++k) beams[i].push_back(New<Hypothesis>());
    histories[i]->add(beams[i], trgEosId_);
  }

  // A sentence whose first word is the end of sentence (an empty line)
  // yields empty hypotheses.
  Word srcEosId = source.vocab() ? source.vocab()->getEosId() : Word::DEFAULT_EOS_ID;
  std::vector<bool> emptySentence(dimBatch);
  for (size_t i = 0; i < dimBatch; ++i)
    emptySentence[i] = source.data()[source.locate(i, 0)] == srcEosId;
  bool suppressUnk = !options_->get<bool>("allow-unk", false) && trgUnkId_ != Word::NONE;
  bool collectAlignment = options_->hasAndNotEmpty("alignment");

  std::vector<models::Transformer::DecoderState> states;
  std::vector<size_t> sentences(dimBatch);
  std::iota(sentences.begin(), sentences.end(), 0);
  for (auto& scorer : scorers_) {
    const auto& model = scorer->model();
    states.push_back(model.startState(model.encode(source), sentences));
  }
  int dimVocab = scorers_[0]->model().targetVocabSize();

  // stateRow[i][k]: decoder-state row of hypothesis k of sentence i.
  std::vector<std::vector<size_t>> stateRow(dimBatch);
  for (size_t i = 0; i < dimBatch; ++i) stateRow[i].assign(beamSize_, i);

  size_t localBeamSize = beamSize_;
  bool first = true;
  bool final = false;
  do {
    size_t rows = states[0].rows.size();
    Words previous(rows, Word::ZERO);
    for (size_t i = 0; i < dimBatch; ++i)
      if (!first)
        for (size_t k = 0; k < beams[i].size(); ++k)
          previous[stateRow[i][k]] = beams[i][k]->getWord();

    std::vector<Matrix> logProbs;
    std::vector<std::vector<float>> alignment;
    for (size_t s = 0; s < scorers_.size(); ++s) {
      Matrix scores = scorers_[s]->model().step(states[s], previous,
                                                collectAlignment && s == 0 ? &alignment : nullptr);
      if (!scorers_[s]->skipsCost())
        for (int r = 0; r < scores.rows; ++r) cpu::logSoftmaxInPlace(scores.row(r), scores.cols);
      logProbs.push_back(std::move(scores));
    }
    bool nbest = options_->get<bool>("n-best");

    Beams newBeams(dimBatch);
    std::vector<std::vector<size_t>> newRows(dimBatch);
    size_t slots = first ? 1 : localBeamSize;
    std::vector<float> grid(slots * dimVocab);
    std::vector<int> order(grid.size());
    for (size_t i = 0; i < dimBatch; ++i) {
      const Beam& beam = beams[i];
      if (beam.empty()) continue;
      size_t live = first ? 1 : beam.size();
      for (size_t k = 0; k < slots; ++k) {
        float* cell = grid.data() + k * dimVocab;
        if (k >= live) {
          std::fill(cell, cell + dimVocab, kInvalidPathScore);
          continue;
        }
        size_t row = stateRow[i][k];
        float prevScore = beam[k]->getPathScore();
        for (int w = 0; w < dimVocab; ++w) cell[w] = prevScore;
        for (size_t s = 0; s < scorers_.size(); ++s) {
          const float* lp = logProbs[s].row((int)row);
          float weight = scorers_[s]->getWeight();
          for (int w = 0; w < dimVocab; ++w)
            cell[w] = weight != 1.f ? cell[w] + weight * lp[w] : cell[w] + lp[w];
        }
        if (suppressUnk && trgUnkId_.toWordIndex() < (WordIndex)dimVocab)
          cell[trgUnkId_.toWordIndex()] = kInvalidPathScore;
      }

      std::iota(order.begin(), order.end(), 0);
      size_t topN = std::min(localBeamSize, grid.size());
      std::partial_sort(order.begin(), order.begin() + topN, order.end(),
                        [&grid](int a, int b) { return grid[a] > grid[b]; });
      for (size_t n = 0; n < topN && newBeams[i].size() < beam.size(); ++n) {
        float pathScore = grid[order[n]];
        ABORT_IF(pathScore < kInvalidPathScore,
                 "Actual pathScore ({}) is lower than INVALID_PATH_SCORE ({})??", pathScore,
                 kInvalidPathScore);
        if (pathScore == kInvalidPathScore) continue;
        size_t k = order[n] / dimVocab;
        Word word = Word::fromWordIndex(order[n] % dimVocab);
        if (emptySentence[i]) {
          word = trgEosId_;
          pathScore = 0.f;
        }
        const auto& prevHyp = beam[k];
        size_t row = stateRow[i][k];
        auto hyp = New<Hypothesis>(prevHyp, word, (IndexType)k, pathScore);
        if (nbest) {
          std::vector<float> breakdown = prevHyp->getScoreBreakdown();
          breakdown.resize(scorers_.size(), 0.f);
          for (size_t s = 0; s < scorers_.size(); ++s)
            breakdown[s] += logProbs[s].row((int)row)[word.toWordIndex()];
          hyp->setScoreBreakdown(breakdown);
        }
        if (collectAlignment) hyp->setAlignment(alignment[row]);
        newBeams[i].push_back(hyp);
        newRows[i].push_back(row);
      }
    }

    // Finished hypotheses leave the beam for good.
    float maxLengthFactor = options_->get<float>("max-length-factor");
    float maxLength = maxLengthFactor * source.batchWidth();
    std::vector<size_t> picks;
    for (size_t i = 0; i < dimBatch; ++i) {
      Beam pruned;
      std::vector<size_t> prunedRows;
      for (size_t j = 0; j < newBeams[i].size(); ++j) {
        if (newBeams[i][j]->getWord() != trgEosId_) {
          pruned.push_back(newBeams[i][j]);
          prunedRows.push_back(newRows[i][j]);
        }
      }
      if (!newBeams[i].empty()) {
        final = final || histories[i]->size() >= maxLength;
        histories[i]->add(newBeams[i], trgEosId_, pruned.empty() || final);
      }
      beams[i] = pruned;
      stateRow[i].clear();
      for (size_t row : prunedRows) {
        stateRow[i].push_back(picks.size());
        picks.push_back(row);
      }
    }
    for (auto& state : states) state = models::Transformer::select(state, picks);

    localBeamSize = 0;
    for (const auto& beam : beams) localBeamSize = std::max(localBeamSize, beam.size());
    first = false;
  } while (localBeamSize != 0 && !final);

  return histories;
}

}  // namespace marian

#pragma once

#include <vector>

#include "common/cancellation.h"
#include "common/definitions.h"
#include "common/options.h"
#include "data/corpus_base.h"
#include "graph/expression_graph.h"
#include "translator/history.h"
#include "translator/scorers.h"

namespace marian {

// Beam search over an ensemble of scorers. Reads "beam-size" (required)
// here and, per search, "normalize", "word-penalty", "max-length-factor",
// "n-best" (every step; all required), "allow-unk" [false] and "alignment".
class BeamSearch {
public:
  BeamSearch(Ptr<Options> options, const std::vector<Ptr<Scorer>>& scorers, Word trgEosId,
             Word trgUnkId = Word::NONE);

  // Translates every sentence of the batch; one history per sentence, in
  // batch order, each holding beam-size finished hypotheses (normally).
  // Polls `shouldStop` before each output position and throws WorkStopped
  // once it returns true; the scorers stay ready for the next search.
  // REQUIRES: the scorers were initialised on `graph` or on the graph whose
  // parameters `graph` shares.
  Histories search(Ptr<ExpressionGraph> graph, Ptr<data::CorpusBatch> batch,
                   const ShouldStop& shouldStop = ShouldStop());

private:
  Ptr<Options> options_;
  std::vector<Ptr<Scorer>> scorers_;
  size_t beamSize_;
  Word trgEosId_;
  Word trgUnkId_;
};

}  // namespace marian

#ifndef CODE_ENGINE_RESCORE_HANDLER_H_
#define CODE_ENGINE_RESCORE_HANDLER_H_

#include <limits>

#include "code-engine.pb.h"
#include "rescorer/rescorer.h"
#include "rescorer_extension.h"
#include "token_id_converter.h"

// Scores every request alternative (output given input) with one call of
// the pair's rescoring service and returns them in request order with their
// scores; inputs and outputs are copied byte for byte. A score is the
// output's log-probability given the input: 0 or below, higher for a better
// candidate (a negative zero is given as zero). Alternatives are grouped by
// input sentence (groups numbered in byte order of the inputs) into a source
// text and an n-best text of encoded ids. An alternative whose pair the
// service skipped (a side longer than the model's "max-length", with
// "max-length-crop" off) gets kUnscoredScore, below every scored one; two
// alternatives with the same input and output both get the score of the
// later line. The service polls `should_stop` (from its own threads) while
// it works.
// Throws code_engine::RequestTooLarge for a request beyond the limits of
// request_limits.h (before the service is called) and marian::WorkStopped
// once `should_stop` has returned true.
code_engine::RescoringResponse HandleRescore(const code_engine::RescoringRequest& request,
                                             RescoreService<marian::Rescorer>& service,
                                             const code_engine::TokenIdConverter& converter,
                                             const marian::ShouldStop& should_stop = {});

namespace code_engine {

// The score of an alternative that was not scored: the lowest finite float.
// It sorts below every real score, and unlike an infinity it stays a number
// when a client subtracts the best score or takes a softmax over a request
// whose candidates were all skipped.
inline constexpr float kUnscoredScore = std::numeric_limits<float>::lowest();

}  // namespace code_engine

#endif  // CODE_ENGINE_RESCORE_HANDLER_H_

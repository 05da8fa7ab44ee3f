#ifndef CODE_ENGINE_RESCORE_HANDLER_H_
#define CODE_ENGINE_RESCORE_HANDLER_H_

#include "code-engine.pb.h"
#include "rescorer/rescorer.h"
#include "rescorer_extension.h"
#include "token_id_converter.h"

// Scores every request alternative (output given input) with one call of
// the pair's rescoring service and returns them in request order with their
// scores; inputs and outputs are copied byte for byte. Alternatives are
// grouped by input sentence (groups numbered in byte order of the inputs)
// into a source text and an n-best text of encoded ids. An alternative whose
// pair the service skipped for length gets the score 0; two alternatives
// with the same input and output both get the score of the later line.
code_engine::RescoringResponse HandleRescore(const code_engine::RescoringRequest& request,
                                             RescoreService<marian::Rescorer>& service,
                                             const code_engine::TokenIdConverter& converter);

#endif  // CODE_ENGINE_RESCORE_HANDLER_H_

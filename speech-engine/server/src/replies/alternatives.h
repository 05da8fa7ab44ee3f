// Turns a stream's lattice into its reply: the decoding language model's
// costs swapped for the final model's, the 32 best paths, and for each a
// transcript, a random identifier and its costs.
//
// A stream's SendAlternatives, LatticeToAlternatives and LatticeToTranscript
// are these functions applied to the stream's own AlternativesSources.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_ALTERNATIVES_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_ALTERNATIVES_H_

#include <fst/fstlib.h>

#include <optional>
#include <string>
#include <vector>

#include "base/kaldi-types.h"
#include "http_server/websocket_route.h"
#include "lat/kaldi-lattice.h"
#include "rescorer.h"
#include "speech-engine.pb.h"

namespace speech_engine {

// What a stream lends for building its replies; everything is only read.
struct AlternativesSources {
  const Rescorer &decoding_lm_rescorer;
  const Rescorer &final_lm_rescorer;
  const fst::SymbolTable &word_symbols;
  kaldi::int32 first_hint_word_id;
  // Word id first_hint_word_id + i stands for hint_words[i].
  const std::vector<std::string> &hint_words;
  const std::string &spell_suffix;  // marks spelled-letter words
};

// The text of a path's word ids (olabels; ilabels are not read). Words are
// joined by spaces, except that spelled tokens (ending in the spell suffix,
// or one byte long) follow each other directly, the suffix cut off. An id the
// word list does not hold, and a hint id beyond the hint list, give an empty
// token.
std::string LatticeToTranscript(const AlternativesSources &sources,
                                const std::vector<kaldi::int32> &ilabels,
                                const std::vector<kaldi::int32> &olabels);

// A cost as an alternative holds it: negative zero becomes zero, which the
// wire format leaves out as readers of the schema expect of every zero.
double CostOnTheWire(double cost);

// Appends one alternative per best path of lattice (at most 32, best first):
// transcript, random identifier, cost, and its split into the final language
// model's share and the rest, each through CostOnTheWire. If taking the final model out of a path
// fails, that path's alternative keeps only its transcript, identifier and cost, and no further
// paths are added. Raises when the random source fails.
void LatticeToAlternatives(const AlternativesSources &sources, const kaldi::Lattice &lattice,
                           AlternativesResponse *response);

// The serialized reply for an optional lattice: the decoding model's costs
// taken out and the final model's put in, then its alternatives. No lattice,
// or a rescoring that gives up, gives a reply without alternatives (zero
// bytes).
std::string AlternativesReply(const AlternativesSources &sources,
                              std::optional<kaldi::Lattice> lattice);

// Sends AlternativesReply as one binary message on connection.
void SendAlternatives(const AlternativesSources &sources, std::optional<kaldi::Lattice> lattice,
                      http_server::WebSocketConnection &connection);

// A random version-4 identifier in its 36-character lower-case text form.
// Raises when the system's random source fails.
std::string RandomTranscriptId();

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_ALTERNATIVES_H_

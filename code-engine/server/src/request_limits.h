#ifndef CODE_ENGINE_REQUEST_LIMITS_H_
#define CODE_ENGINE_REQUEST_LIMITS_H_

#include <cstddef>
#include <stdexcept>
#include <string>

#include "code-engine.pb.h"

namespace code_engine {

// What one request may ask of the engine. Clients send spoken commands and
// short dictation: a sentence of a few to a few dozen words, a translate
// request of a handful of sentences (the speech engine's up to 32
// alternatives), a rescoring request of a few dozen candidates. Each limit
// leaves a wide margin over that; beyond them a request's work grows without
// bound (with the square of a sentence's length for attention).

// Tokens of one sentence: a translation input, or either side of a
// rescoring alternative (subword pieces there, a few per word).
inline constexpr std::size_t kMaxSentenceTokens = 512;
// Bytes of one sentence, checked before it is encoded: 16 per token, more
// than any text of kMaxSentenceTokens tokens needs, so that no text far
// beyond the token limit is encoded only to be refused.
inline constexpr std::size_t kMaxSentenceBytes = 16 * kMaxSentenceTokens;
// Input sentences of one translate request.
inline constexpr int kMaxTranslationSentences = 256;
// Alternatives of one rescoring request.
inline constexpr int kMaxRescoringAlternatives = 1024;

// A request beyond one of the limits; the message names the limit.
class RequestTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws RequestTooLarge for more than kMaxTranslationSentences input
// sentences, or an input of more than kMaxSentenceBytes bytes or more than
// kMaxSentenceTokens tokens (the pieces between single spaces that the
// map-mode converter encodes).
void CheckTranslationLimits(const TranslationRequest& request);

// Throws RequestTooLarge for more than kMaxRescoringAlternatives
// alternatives or a side of more than kMaxSentenceBytes bytes.
void CheckRescoringLimits(const RescoringRequest& request);

// Throws RequestTooLarge when the id text `ids` (" 12 7 1") holds more than
// kMaxSentenceTokens ids; `side` names the sentence in the message ("input",
// "output").
void CheckEncodedSentence(const std::string& ids, const char* side);

}  // namespace code_engine

#endif  // CODE_ENGINE_REQUEST_LIMITS_H_

/*
 * Refuses requests whose work would be too large by throwing RequestTooLarge with the offending
 * count and its limit. The translate and rescoring checks look at the raw request and stop at the
 * first violation. Rescoring leaves tokens to a later check on the encoded ids, since its sides
 * are still plain text at that point.
 */
#include "request_limits.h"

#include <algorithm>

namespace code_engine {
namespace {

void CheckCount(std::size_t count, std::size_t limit, const std::string& sentence,
                const char* unit) {
  // A count equal to the limit passes: 512 tokens are accepted, 513 are not.
  if (count > limit) {
    throw RequestTooLarge(sentence + " has " + std::to_string(count) + " " + unit + "; at most " +
                          std::to_string(limit) + " " + unit + " per sentence");
  }
}

std::size_t Spaces(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ' '));
}

}  // namespace

void CheckTranslationLimits(const TranslationRequest& request) {
  if (request.input_sentence_size() > kMaxTranslationSentences) {
    throw RequestTooLarge(std::to_string(request.input_sentence_size()) +
                          " input sentences; at most " + std::to_string(kMaxTranslationSentences) +
                          " per translate request");
  }
  for (int i = 0; i < request.input_sentence_size(); ++i) {
    const std::string& sentence = request.input_sentence(i);
    const std::string name = "input sentence " + std::to_string(i);
    CheckCount(sentence.size(), kMaxSentenceBytes, name, "bytes");
    // N spaces separate N + 1 pieces, so "a b" counts 2 and an empty sentence counts 1.
    CheckCount(Spaces(sentence) + 1, kMaxSentenceTokens, name, "tokens");
  }
}

void CheckRescoringLimits(const RescoringRequest& request) {
  if (request.alternative_size() > kMaxRescoringAlternatives) {
    throw RequestTooLarge(std::to_string(request.alternative_size()) + " alternatives; at most " +
                          std::to_string(kMaxRescoringAlternatives) + " per rescoring request");
  }
  for (int i = 0; i < request.alternative_size(); ++i) {
    const RescoringAlternative& alternative = request.alternative(i);
    const std::string name = "alternative " + std::to_string(i);
    CheckCount(alternative.input_sentence().size(), kMaxSentenceBytes, name + ": the input",
               "bytes");
    CheckCount(alternative.output_sentence().size(), kMaxSentenceBytes, name + ": the output",
               "bytes");
  }
}

void CheckEncodedSentence(const std::string& ids, const char* side) {
  // Here an id brings its own leading space, so no 1 is added: " 12 7 1" has three spaces and
  // three ids.
  CheckCount(Spaces(ids), kMaxSentenceTokens, std::string("an ") + side + " sentence", "tokens");
}

}  // namespace code_engine

#ifndef CODE_ENGINE_TESTS_END_TO_END_REFERENCE_LISTING_H_
#define CODE_ENGINE_TESTS_END_TO_END_REFERENCE_LISTING_H_

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "code-engine.pb.h"

namespace code_engine_testing {

// One sentence of the real service's input, in words, with what the real
// service listed for it.
struct ReferenceSentence {
  std::string words;  // the id line decoded through the token list
  code_engine::TranslationOutput output;
};

// The reference sentences whose id lines a client can send as words: every
// line of inputs/service-input.txt but the empty one and the one with
// irregular spaces (a client's spaces always reach the model as ids). The
// unknown id 1 becomes the word "qwerty". `listing` names the output file.
std::vector<ReferenceSentence> ReferenceSentences(const std::string& listing);

// Whether two responses agree: same sentences, scores within 1e-5 relative.
testing::AssertionResult SameTranslations(const code_engine::TranslationResponse& actual,
                                          const code_engine::TranslationResponse& expected);

}  // namespace code_engine_testing

#endif  // CODE_ENGINE_TESTS_END_TO_END_REFERENCE_LISTING_H_

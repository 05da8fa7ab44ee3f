/*
 * Turns a listing file into protobuf outputs and compares responses with such outputs.
 * ReferenceSentences splits the token list, the inputs and the listing, gathers the listed
 * alternatives under their sentence numbers, then leaves out the inputs that cannot be sent as
 * words. SameTranslations stops at the first difference and describes it.
 */
#include "reference_listing.h"

#include <cmath>
#include <sstream>

#include "model_root.h"

namespace code_engine_testing {
namespace {

// Keeps empty pieces, so that a piece's index is its line number: "a\n\nb\n" gives "a", "", "b"
// and a last "".
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0, found;
  while ((found = text.find(separator, start)) != std::string::npos) {
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// The tokens of an id line; ids below 2 become `unknown`.
std::string Words(const std::string& ids, const std::vector<std::string>& tokens,
                  const std::string& unknown) {
  std::string words;
  std::istringstream in(ids);
  for (std::string id; in >> id;) {
    int number = std::stoi(id);
    if (!words.empty()) words += " ";
    // The token list starts at id 2, so id 5 is tokens[3]; at() throws for an id past the list.
    words += number >= 2 ? tokens.at(number - 2) : unknown;
  }
  return words;
}

}  // namespace

std::vector<ReferenceSentence> ReferenceSentences(const std::string& listing) {
  const std::vector<std::string> tokens =
      Split(ReadFile(FixtureModelDir(code_engine::MODEL_AUTO_STYLE) + "tokens.txt"), "\n");
  const std::vector<std::string> inputs =
      Split(ReadFile(FixturesDir() + "inputs/service-input.txt"), "\n");
  // Holds a slot for every input line, empty ones included, because the first field of a listing
  // line indexes it.
  std::vector<ReferenceSentence> sentences(inputs.size());
  for (const std::string& line : Split(ReadFile(FixturesDir() + "outputs/" + listing), "\n")) {
    // An empty line would make std::stoi throw, so the listing must hold none, not even after a
    // final line feed.
    std::vector<std::string> fields = Split(line, " ||| ");
    auto* alternative = sentences.at(std::stoi(fields[0])).output.add_alternative();
    alternative->set_sentence(" " +
                              (fields[1].empty() ? "<UNK>" : Words(fields[1], tokens, "<UNK>")));
    alternative->set_score(static_cast<float>(std::stod(fields.at(4))));
  }
  std::vector<ReferenceSentence> sendable;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Filtering waits until the alternatives are in place, since dropping a line earlier would
    // shift the sentence numbers.
    if (inputs[i].empty() || inputs[i].find("  ") != std::string::npos) continue;
    sentences[i].words = Words(inputs[i], tokens, "qwerty");
    sendable.push_back(sentences[i]);
  }
  return sendable;
}

testing::AssertionResult SameTranslations(const code_engine::TranslationResponse& actual,
                                          const code_engine::TranslationResponse& expected) {
  // Equal counts are checked before the loop so that output(i) is in range for both responses.
  if (actual.output_size() != expected.output_size())
    return testing::AssertionFailure()
           << actual.output_size() << " outputs, expected " << expected.output_size();
  for (int i = 0; i < expected.output_size(); ++i) {
    const auto& got = actual.output(i);
    const auto& want = expected.output(i);
    if (got.alternative_size() != want.alternative_size())
      return testing::AssertionFailure() << "output " << i << ": " << got.alternative_size()
                                         << " alternatives, expected " << want.alternative_size();
    for (int j = 0; j < want.alternative_size(); ++j) {
      const auto& a = got.alternative(j);
      const auto& b = want.alternative(j);
      // Sentences must be identical. For an expected score of -20 the tolerance is 2e-4 + 2e-6 =
      // 2.02e-4; near zero the 2e-6 is what remains.
      if (a.sentence() != b.sentence() ||
          std::fabs(a.score() - b.score()) > 1e-5 * std::fabs(b.score()) + 2e-6)
        return testing::AssertionFailure()
               << "output " << i << " alternative " << j << ": '" << a.sentence() << "' "
               << a.score() << ", expected '" << b.sentence() << "' " << b.score();
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace code_engine_testing

/*
 * Answers a translate request with a single service call: sentences are encoded, joined one per
 * line and translated together, then the n-best listing is regrouped into outputs and
 * alternatives. Limits are checked before any encoding. Grouping relies on lines of one sentence
 * being adjacent, because a change of number starts a new output.
 */
#include "translate_handler.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <boost/lexical_cast.hpp>

#include "request_limits.h"
#include "score_on_wire.h"

namespace {

// Splits at every occurrence of `separator`, scanning from the left, keeping
// empty pieces.
std::vector<std::string> Split(const std::string& text, const std::string& separator) {
  // `separator` must not be empty, or the scan would never advance.
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type found = text.find(separator, start);
    if (found == std::string::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, found - start));
    start = found + separator.size();
  }
}

}  // namespace

code_engine::TranslationResponse HandleTranslate(const code_engine::TranslationRequest& request,
                                                 marian::StoppableServiceTask& service,
                                                 const code_engine::TokenIdConverter& converter,
                                                 const marian::ShouldStop& should_stop) {
  code_engine::CheckTranslationLimits(request);
  code_engine::TranslationResponse response;
  std::vector<std::string> inputs(request.input_sentence().begin(), request.input_sentence().end());
  if (inputs.empty()) return response;

  // Encoding leaves no line feed inside a sentence, so the service numbers
  // the sentences 0 to n - 1 in request order.
  std::vector<std::string> encoded = converter.Encode(std::move(inputs));
  std::string joined = encoded.front();
  for (std::size_t i = 1; i < encoded.size(); ++i) joined += "\n" + encoded[i];

  std::string listing = service.run(joined, should_stop);
  code_engine::TranslationOutput* output = nullptr;
  std::string sentence_number;
  std::size_t line_number = 0;
  // An empty listing still gives one empty line, which has a single field and is rejected below.
  for (const std::string& line : Split(listing, "\n")) {
    std::vector<std::string> fields = Split(line, " ||| ");
    // Field 4 is the final score only when exactly one optional field follows the hypothesis. With
    // both alignment and word scores it holds feature scores instead, and the cast below throws.
    if (fields.size() < 5) {
      throw std::runtime_error("translation listing line " + std::to_string(line_number) + " has " +
                               std::to_string(fields.size()) +
                               " fields, expected 5 (are n-best and one of alignment or "
                               "word-scores set?)");
    }
    // Numbers are compared as text; the null pointer marks the first line.
    if (output == nullptr || fields[0] != sentence_number) {
      output = response.add_output();
      sentence_number = fields[0];
    }
    code_engine::TranslationAlternative* alternative = output->add_alternative();
    alternative->set_sentence(converter.Decode(fields[1]));
    // lexical_cast needs the whole field to be a number, so "-0.5x" throws.
    alternative->set_score(
        code_engine::ScoreOnWire(static_cast<float>(boost::lexical_cast<double>(fields[4]))));
    ++line_number;
  }
  return response;
}

/*
 * Turns a rescoring request into a source text and an n-best text, scores them in one service call
 * and maps the scores back onto the alternatives. Candidates are grouped by input, so a
 * candidate's n-best line may differ from its request position; line_of links the pair of input
 * and encoded output to that line.
 */
#include "rescore_handler.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "request_limits.h"
#include "score_on_wire.h"

namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The second line therefore starts with a blank, which std::stoi skips when numFromNbest reads
    // a group number.
    if (i > 0) joined += " \n ";
    joined += lines[i];
  }
  return joined;
}

}  // namespace

code_engine::RescoringResponse HandleRescore(const code_engine::RescoringRequest& request,
                                             RescoreService<marian::Rescorer>& service,
                                             const code_engine::TokenIdConverter& converter,
                                             const marian::ShouldStop& should_stop) {
  code_engine::CheckRescoringLimits(request);
  code_engine::RescoringResponse response;

  std::map<std::string, std::vector<std::string>> groups;  // input -> outputs in request order
  for (const auto& alternative : request.alternative())
    groups[alternative.input_sentence()].push_back(alternative.output_sentence());

  std::vector<std::string> sources;
  std::vector<std::string> nbest_lines;
  std::map<std::pair<std::string, std::string>, std::int32_t> line_of;  // (input, encoded output)
  // Both counters must follow the push order below: scores are looked up by n-best line, and an
  // n-best line names its source by group number.
  std::int32_t line_number = 0;
  int group_number = 0;
  for (auto& group : groups) {
    for (const std::string& encoded : converter.Encode(group.second)) {
      code_engine::CheckEncodedSentence(encoded, "output");
      // Group 0 with ids " 12 7" gives "0 |||  12 7 ||| 0 ||| 0 "; the zeros make up the four
      // fields that nbestFields demands.
      nbest_lines.push_back(std::to_string(group_number) + " ||| " + encoded + " ||| 0 ||| 0 ");
      line_of[{group.first, encoded}] = line_number++;
    }
    sources.push_back(group.first);
    ++group_number;
  }

  std::vector<std::string> encoded_sources = converter.Encode(sources);
  for (const std::string& encoded : encoded_sources)
    code_engine::CheckEncodedSentence(encoded, "input");

  // The final line feed keeps a lone input that encodes to nothing a line of
  // its own; an empty text would have no line at all for its candidates.
  std::map<std::int64_t, float> scores =
      service.run_rescore(JoinLines(encoded_sources) + "\n", JoinLines(nbest_lines), should_stop);

  for (const auto& alternative : request.alternative()) {
    float score = code_engine::kUnscoredScore;
    // The output is encoded again to rebuild the key, so encoding one sentence must give the same
    // text as encoding a list, or the alternative would stay unscored.
    auto line = line_of.find(
        {alternative.input_sentence(), converter.Encode(alternative.output_sentence())});
    if (line != line_of.end()) {
      auto scored = scores.find(line->second);
      if (scored != scores.end()) score = scored->second;
    }
    code_engine::RescoringAlternative* answered = response.add_alternative();
    answered->set_score(code_engine::ScoreOnWire(score));
    answered->set_input_sentence(alternative.input_sentence());
    answered->set_output_sentence(alternative.output_sentence());
  }
  return response;
}

/*
 * Builds the reply to a client from a recognized lattice. AlternativesReply swaps the language
 * model costs through the two rescorers, and the resulting lattice goes to AppendAlternatives,
 * which takes its best paths and adds one protobuf entry for each. Word ids become text in
 * LatticeToTranscript, which looks them up in the word list or, from first_hint_word_id upwards,
 * in the stream's hint words. The functions keep no state of their own: what they need comes in
 * through AlternativesSources.
 */
#include "alternatives.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <utility>
#include <vector>

#include "nbest.h"

namespace speech_engine {

namespace {

bool EndsWith(const std::string &text, const std::string &suffix) {
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string TokenOf(const AlternativesSources &sources, kaldi::int32 word_id) {
  if (word_id < sources.first_hint_word_id) return sources.word_symbols.Find(word_id);
  // With a first hint id of 12 and two hint words, id 13 gives position 1, and id 14 gives
  // position 2, which is past the end and yields an empty token.
  size_t position = static_cast<size_t>(word_id) - static_cast<size_t>(sources.first_hint_word_id);
  if (position >= sources.hint_words.size()) return std::string();
  return sources.hint_words[position];
}

// Adds in double, so that the sum of the two float costs is not rounded to float again.
double TotalCost(const kaldi::LatticeWeight &w) {
  return static_cast<double>(w.Value1()) + static_cast<double>(w.Value2());
}

// LatticeToAlternatives for either lattice type.
template <class LatticeType>
void AppendAlternatives(const AlternativesSources &sources, const LatticeType &lattice,
                        AlternativesResponse *response) {
  const std::vector<LatticePath> paths = Nbest(lattice);
  // Matched to paths by index. The result may be shorter than paths or hold an empty entry, and
  // the loop tests for both before reading it.
  const std::vector<std::optional<kaldi::LatticeWeight> > acoustic_weights =
      sources.final_lm_rescorer.WeightsWithoutLanguageModel(paths);
  for (size_t k = 0; k < paths.size(); k++) {
    const LatticePath &path = paths[k];
    std::string transcript_id = RandomTranscriptId();
    Alternative *alternative = response->add_alternatives();
    alternative->set_transcript(LatticeToTranscript(sources, {}, path.Words()));
    alternative->set_transcript_id(transcript_id);
    double cost = TotalCost(path.TotalWeight());
    alternative->set_cost(CostOnTheWire(cost));

    if (k >= acoustic_weights.size() || !acoustic_weights[k]) return;
    const std::optional<kaldi::LatticeWeight> &acoustic_weight = acoustic_weights[k];
    double acoustic_cost = TotalCost(*acoustic_weight);
    alternative->set_acoustic_cost(CostOnTheWire(acoustic_cost));
    // Derived by subtraction, so the two shares add up to the path's cost: 10.5 in total with 7
    // acoustic leaves 3.5.
    alternative->set_language_model_cost(CostOnTheWire(cost - acoustic_cost));
  }
}

}  // namespace

std::string RandomTranscriptId() {
  // A fresh generator reads the system's random source for each identifier.
  boost::uuids::random_generator generator;
  return boost::uuids::to_string(generator());
}

// Negative zero compares equal to 0.0 and is replaced by the positive literal; NaN compares
// unequal and passes through.
double CostOnTheWire(double cost) { return cost == 0.0 ? 0.0 : cost; }

std::string LatticeToTranscript(const AlternativesSources &sources,
                                const std::vector<kaldi::int32> & /*ilabels*/,
                                const std::vector<kaldi::int32> &olabels) {
  std::string transcript;
  bool previous_spelled = false;
  for (size_t k = 0; k < olabels.size(); k++) {
    std::string token = TokenOf(sources, olabels[k]);
    bool spelled = EndsWith(token, sources.spell_suffix) || token.size() == 1;
    // Tests the position and not whether text exists yet, so an empty first token is still
    // followed by a space.
    if (k > 0 && !(previous_spelled && spelled)) transcript += ' ';
    // A spelled token of two or more bytes got here by ending in the suffix, so the subtraction
    // cannot wrap. A one-byte token keeps its letter.
    if (spelled && token.size() >= 2) token.resize(token.size() - sources.spell_suffix.size());
    transcript += token;
    previous_spelled = spelled;
  }
  return transcript;
}

void LatticeToAlternatives(const AlternativesSources &sources, const kaldi::Lattice &lattice,
                           AlternativesResponse *response) {
  AppendAlternatives(sources, lattice, response);
}

std::string AlternativesReply(const AlternativesSources &sources,
                              std::optional<kaldi::Lattice> lattice) {
  AlternativesResponse response;
  std::optional<PooledLattice> rescored;
  if (lattice)
    rescored =
        sources.decoding_lm_rescorer.ReplaceLanguageModel(*lattice, sources.final_lm_rescorer);
  if (rescored) AppendAlternatives(sources, *rescored, &response);
  std::string reply;
  response.SerializeToString(&reply);
  return reply;
}

void SendAlternatives(const AlternativesSources &sources, std::optional<kaldi::Lattice> lattice,
                      http_server::WebSocketConnection &connection) {
  // Sends a message even when the reply is empty, so each call gives the client exactly one
  // answer.
  connection.SendBinary(AlternativesReply(sources, std::move(lattice)));
}

}  // namespace speech_engine

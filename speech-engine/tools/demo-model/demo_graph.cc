/*
 * Turns the demo vocabulary into a lexicon FST and a word-loop grammar, then hands both to the
 * graph compiler. Pronunciations pass through position postfixes and disambiguation before they
 * become arcs. Phone and word ids come from the spec, so the transition model and tree given to
 * BuildDecodingGraph() have to be built from that same spec. The lexicon's output labels meet the
 * grammar's input labels, which decides how each of the two is sorted.
 */
#include "demo_graph.h"

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "compile_graph.h"
#include "demo_language_models.h"
#include "demo_model_spec.h"

namespace demo_model {

namespace {

std::vector<std::string> Tokens(const std::string &text) {
  std::istringstream is(text);
  std::vector<std::string> tokens;
  for (std::string token; is >> token;) tokens.push_back(token);
  return tokens;
}

std::string Join(const std::vector<std::string> &phones) {
  std::string text;
  for (const std::string &phone : phones) text += (text.empty() ? "" : " ") + phone;
  return text;
}

}  // namespace

std::vector<kaldi::int32> DisambiguationPhoneIds(const speech_model::SpeechModelSpec &spec) {
  std::vector<kaldi::int32> ids;
  ids.reserve(kNumDisambiguationPhones);
  for (int i = 0; i < kNumDisambiguationPhones; i++)
    ids.push_back(spec.PhoneId("#" + std::to_string(i)));
  return ids;
}

fst::StdVectorFst BuildLexiconFst(const speech_model::SpeechModelSpec &spec) {
  std::map<std::string, std::string> pronunciations, disambiguated;
  for (const std::string &word : Vocabulary())
    pronunciations[word] = speech_engine::AddPositionPostfixes(Join(Pronunciation(word)));
  kaldi::int32 k = speech_engine::DisambiguateLexicon(pronunciations, disambiguated);
  // k + 1 numbers the symbol read after silence below, and the phone list ends at "#9", so k may
  // be at most 8.
  if (k + 1 >= kNumDisambiguationPhones)
    KALDI_ERR << "The demo lexicon needs more disambiguation phones";

  // Silence between words, and before the first, with probability one half.
  const float half = static_cast<float>(M_LN2);
  fst::StdVectorFst lexicon;
  const auto start = lexicon.AddState(), loop = lexicon.AddState(), silence = lexicon.AddState(),
             silence_end = lexicon.AddState();
  lexicon.SetStart(start);
  lexicon.SetFinal(loop, 0.0);
  lexicon.AddArc(start, fst::StdArc(0, 0, half, loop));
  lexicon.AddArc(start, fst::StdArc(0, 0, half, silence));
  lexicon.AddArc(silence, fst::StdArc(spec.PhoneId(kSilencePhone), 0, 0.0, silence_end));
  // Without this symbol, the paths with and without silence could not be told apart when the
  // lexicon is determinized.
  lexicon.AddArc(silence_end, fst::StdArc(spec.PhoneId("#" + std::to_string(k + 1)), 0, 0.0, loop));
  for (const auto &entry : disambiguated) {
    // Each vocabulary word has a letter and so at least one phone, which back() below needs.
    std::vector<std::string> phones = Tokens(entry.second);
    const kaldi::int32 word = spec.WordId(entry.first);
    auto state = loop;
    // The word id goes on the word's first arc only. For "go", T6 T2 before postfixes, the T6 arc
    // writes the word and the T2 arc writes 0. A one-phone word skips this loop and is written by
    // its last arc.
    for (size_t i = 0; i + 1 < phones.size(); i++) {
      auto next = lexicon.AddState();
      lexicon.AddArc(state, fst::StdArc(spec.PhoneId(phones[i]), i == 0 ? word : 0, 0.0, next));
      state = next;
    }
    const kaldi::int32 last = spec.PhoneId(phones.back());
    const kaldi::int32 output = phones.size() == 1 ? word : 0;
    lexicon.AddArc(state, fst::StdArc(last, output, half, loop));
    lexicon.AddArc(state, fst::StdArc(last, output, half, silence));
  }
  // The hint nonterminal, followed by the phone its sub-graph ended with.
  const auto entry = lexicon.AddState();
  lexicon.AddArc(
      loop, fst::StdArc(spec.PhoneId("#nonterm:hint"), spec.WordId("#nonterm:hint"), 0.0, entry));
  // The arcs below share a probability of one evenly: with n phones, each costs ln n. They lead to
  // loop rather than silence, so no optional pause is offered here after a hint.
  std::vector<kaldi::int32> left_context = spec.LeftContextPhones();
  const float left_context_cost =
      static_cast<float>(std::log(static_cast<double>(left_context.size())));
  for (kaldi::int32 phone : left_context)
    lexicon.AddArc(entry, fst::StdArc(phone, 0, left_context_cost, loop));
  fst::ArcSort(&lexicon, fst::OLabelCompare<fst::StdArc>());
  return lexicon;
}

fst::StdVectorFst BuildGrammarFst(const speech_model::SpeechModelSpec &spec) {
  const float cost = DecodingWordCost(spec);
  fst::StdVectorFst grammar;
  const auto state = grammar.AddState();
  grammar.SetStart(state);
  const kaldi::int32 end_of_sentence = spec.WordId("</s>"), hint = spec.WordId("#nonterm:hint");
  for (kaldi::int32 word : SuccessorWords(spec)) {
    // The end of the sentence is a final cost instead of an arc, so it is paid once, where the
    // path stops.
    if (word == end_of_sentence)
      grammar.SetFinal(state, cost);
    else  // the hint word itself stands in the lattice, not the nonterminal
      grammar.AddArc(state, fst::StdArc(word, word == hint ? 0 : word, cost, state));
  }
  fst::ArcSort(&grammar, fst::ILabelCompare<fst::StdArc>());
  return grammar;
}

std::shared_ptr<const fst::ConstFst<fst::StdArc>> BuildDecodingGraph(
    const speech_model::SpeechModelSpec &spec, const kaldi::TransitionModel &trans_model,
    const kaldi::ContextDependency &tree) {
  return speech_engine::CompileGraph(trans_model, tree, BuildLexiconFst(spec),
                                     BuildGrammarFst(spec), DisambiguationPhoneIds(spec),
                                     spec.NontermPhonesOffset());
}

}  // namespace demo_model

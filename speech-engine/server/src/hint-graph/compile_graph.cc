/*
 * Turns a list of hint words into a decoding graph that can be entered as a nonterminal of a
 * larger grammar. The constructor reads the lexicon, the left-context phones and the phone table.
 * Create then finds a pronunciation for each word, builds a lexicon FST and a grammar FST from
 * them, and composes both with context and HMM structure. Word and pronunciation lists run in
 * parallel: position i fixes the word id, and an empty pronunciation means the word is left out.
 * Failures surface as exceptions, which Create answers by dropping single words or returning an
 * empty graph.
 */
#include "compile_graph.h"

#include <utf8.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/kaldi-error.h"
#include "error_line.h"
#include "fstext/context-fst.h"
#include "fstext/determinize-star.h"
#include "fstext/fstext-utils.h"
#include "fstext/grammar-fst-prepare.h"
#include "fstext/pre-determinize.h"
#include "fstext/push-special.h"
#include "fstext/remove-eps-local.h"
#include "fstext/table-matcher.h"
#include "hmm/hmm-utils.h"
#include "io.h"
#include "left_out_hints.h"

namespace speech_engine {

using fst::StdArc;
using fst::VectorFst;
using kaldi::int32;
typedef StdArc::StateId StateId;

namespace {

// ln 2: the start state's choice between the loop and the silence path.
constexpr float kLogTwo = 0.693147182f;
// Cost of every word of the hint lexicon.
constexpr float kWordCost = 0.0170922428f;
// Tolerance within which determinization, minimization and weight pushing treat two weights as
// equal.
constexpr float kDelta = 1.0f / 1024.0f;
constexpr float kSelfLoopScale = 0.1f;

// Runs of white space count as one separator, so no token is empty and blank text gives an empty
// list.
std::vector<std::string> WhiteSpaceTokens(const std::string &text) {
  std::istringstream is(text);
  std::vector<std::string> tokens;
  std::string token;
  while (is >> token) tokens.push_back(token);
  return tokens;
}

// Splits at every single space, so a doubled space yields an empty token and empty text yields one
// empty token. The pronunciations passed in are joined with single spaces by AddPositionPostfixes
// and DisambiguateLexicon.
std::vector<std::string> SingleSpaceTokens(const std::string &text) {
  std::vector<std::string> tokens;
  size_t begin = 0;
  while (true) {
    size_t end = text.find(' ', begin);
    // When no space is left, end is npos and the length is cut to the rest of the text.
    tokens.push_back(text.substr(begin, end - begin));
    if (end == std::string::npos) return tokens;
    begin = end + 1;
  }
}

// A graph without states or start state, which stands for having no hint words. It is not null, so
// callers can tell it from a failed compile.
std::shared_ptr<const fst::ConstFst<StdArc>> EmptyGraph() {
  return std::make_shared<const fst::ConstFst<StdArc>>(VectorFst<StdArc>());
}

}  // namespace

// Marks each phone with its place in the word: "K AE T" becomes "K_B AE_I T_E", "K T" becomes "K_B
// T_E" and a lone "K" becomes "K_S". Blank input gives an empty string, which callers take as no
// pronunciation.
std::string AddPositionPostfixes(const std::string &pronunciation) {
  std::vector<std::string> phones = WhiteSpaceTokens(pronunciation);
  if (phones.empty()) return "";
  if (phones.size() == 1) return phones[0] + "_S";
  std::string result = phones[0] + "_B";
  for (size_t i = 1; i + 1 < phones.size(); i++) result += " " + phones[i] + "_I";
  return result + " " + phones.back() + "_E";
}

// Appends "#1", "#2" and so on to pronunciations that equal another one or begin it, so that the
// lexicon can be determinized. Two words with "K_S" become "K_S #1" and "K_S #2", numbered in the
// map's key order, and the result is 2. Without any clash the result is 0. Where one is only the
// beginning of a longer one, just the shorter gets a symbol.
int32 DisambiguateLexicon(const std::map<std::string, std::string> &lexicon,
                          std::map<std::string, std::string> &output) {
  std::vector<std::string> pronunciations;
  pronunciations.reserve(lexicon.size());
  for (const auto &entry : lexicon) pronunciations.push_back(entry.second);
  std::sort(pronunciations.begin(), pronunciations.end());
  std::set<std::string> ambiguous;
  // Sorting puts all strings that start with p directly after p, so comparing neighbours finds
  // every clash. Writing i + 1 on the left keeps an empty list from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < pronunciations.size(); i++) {
    const std::string &p = pronunciations[i], &q = pronunciations[i + 1];
    if (q.compare(0, p.size(), p) == 0) ambiguous.insert(p);
  }
  std::map<std::string, int32> counters;
  int32 largest = 0;
  for (const auto &entry : lexicon) {
    if (ambiguous.count(entry.second) == 0) {
      output[entry.first] = entry.second;
      continue;
    }
    int32 counter = ++counters[entry.second];
    largest = std::max(largest, counter);
    output[entry.first] = entry.second + " #" + std::to_string(counter);
  }
  return largest;
}

// Composes L with G, then context, then the HMM transducer, and shrinks the result after the
// larger steps. Disambiguation symbols must survive until the last determinization, and self-loops
// come after it. L must be sorted by output label and G by input label, as BuildLexiconAndGrammar
// leaves them. Throws on failure.
std::shared_ptr<const fst::ConstFst<StdArc>> CompileGraph(
    const kaldi::TransitionModel &trans_model, const kaldi::ContextDependency &context_dependency,
    const VectorFst<StdArc> &L, const VectorFst<StdArc> &G,
    // NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes it by value.
    std::vector<int32> disambig_phones, int32 nonterm_phones_offset) {
  // GetPhones returns a sorted list, which the binary search relies on. An id that is both phone
  // and disambiguation symbol would later be erased from the graph as if it carried no sound.
  const std::vector<int32> &phones = trans_model.GetPhones();
  for (int32 id : disambig_phones)
    if (std::binary_search(phones.begin(), phones.end(), id))
      KALDI_ERR << "Disambiguation symbol " << id << " is also a phone.";

  fst::TableComposeOptions compose_options;
  VectorFst<StdArc> lg_fst;
  fst::TableCompose(L, G, &lg_fst, compose_options);
  // Works in the log semiring, so the probabilities of merged paths are added instead of keeping
  // only the best. It also removes epsilons, and -1 sets no limit on states.
  fst::DeterminizeStarInLog(&lg_fst, kDelta, nullptr, -1);
  fst::MinimizeEncoded(&lg_fst, kDelta);
  fst::PushSpecial(&lg_fst, kDelta);

  VectorFst<StdArc> clg_fst;
  std::vector<std::vector<int32>> ilabels;
  // Fills ilabels with the phone window behind each input label of clg_fst. GetHTransducer needs
  // that same table, or the labels of the two FSTs would not match.
  fst::ComposeContextLeftBiphone(nonterm_phones_offset, disambig_phones, lg_fst, &clg_fst,
                                 &ilabels);
  lg_fst.DeleteStates();

  kaldi::HTransducerConfig h_config;
  h_config.transition_scale = 1.0;
  h_config.nonterm_phones_offset = nonterm_phones_offset;
  // Receives the input labels that stand for disambiguation symbols in H, which are removed again
  // below.
  std::vector<int32> disambig_tids;
  VectorFst<StdArc> hclg_fst;
  {
    std::unique_ptr<VectorFst<StdArc>> h_fst(
        kaldi::GetHTransducer(ilabels, context_dependency, trans_model, h_config, &disambig_tids));
    fst::TableCompose(*h_fst, clg_fst, &hclg_fst, compose_options);
  }
  clg_fst.DeleteStates();
  // Hint words come from clients, so an empty result is an error of this
  // hint list, not of the program.
  if (hclg_fst.Start() == fst::kNoStateId)
    KALDI_ERR << "The hint graph has no start state: no hint word leads through the "
                 "lexicon, grammar and context";

  // Runs while the disambiguation symbols are still there to keep equal phone sequences apart.
  // Only afterwards are they turned into epsilons and cleaned up, before minimization can merge
  // more states.
  fst::DeterminizeStarInLog(&hclg_fst, kDelta, nullptr, -1);
  if (!disambig_tids.empty()) {
    fst::RemoveSomeInputSymbols(disambig_tids, &hclg_fst);
    fst::RemoveEpsLocal(&hclg_fst);
  }
  fst::MinimizeEncoded(&hclg_fst, kDelta);
  // The symbol list is empty because the disambiguation labels are already gone. The two flags ask
  // for the reordered form, with a state's self-loop after its forward transition, and for a check
  // that there were no self-loops before.
  kaldi::AddSelfLoops(trans_model, std::vector<int32>(), kSelfLoopScale, true, true, &hclg_fst);
  // A negative offset means the model has no nonterminals, so this preparation for use inside a
  // grammar FST is skipped.
  if (nonterm_phones_offset >= 0) fst::PrepareForGrammarFst(nonterm_phones_offset, &hclg_fst);
  return std::make_shared<const fst::ConstFst<StdArc>>(hclg_fst);
}

// Loads the three model files and checks what graph building relies on. The three marker words
// take the ids just below the first hint word: with 1003 they are 1000 for begin, 1001 for end and
// 1002 for the hint nonterminal.
HintGraphCreator::HintGraphCreator(const PhonemeConverter &converter,
                                   const kaldi::TransitionModel &trans_model,
                                   const kaldi::ContextDependency &context_dependency,
                                   std::vector<int32> disambig_phones, int32 first_hint_word_id,
                                   float hint_cost, int32 nonterm_phones_offset,
                                   const std::string &lexicon_path, const std::string &phones_path,
                                   const std::string &left_context_phones_path)
    : converter(converter),
      trans_model(trans_model),
      context_dependency(context_dependency),
      disambig_phones(std::move(disambig_phones)),
      first_hint_word_id(first_hint_word_id),
      hint_cost(hint_cost),
      nonterm_phones_offset(nonterm_phones_offset),
      nonterm_begin_word(first_hint_word_id - 3),
      nonterm_end_word(first_hint_word_id - 2),
      nonterm_hint_word(first_hint_word_id - 1) {
  bool binary = false;
  {
    std::unique_ptr<std::istream> stream = KaldiFileStream(lexicon_path, &binary);
    std::string line;
    // Each line holds a word, one white-space character and its phones. Lines without a separator
    // or without phones are skipped, and a repeated word keeps its last pronunciation.
    while (std::getline(*stream, line)) {
      // The lambda takes an unsigned char because isspace is undefined for negative values, which
      // UTF-8 bytes can be in a plain char.
      auto space = std::find_if(line.begin(), line.end(),
                                [](unsigned char c) { return std::isspace(c) != 0; });
      if (space == line.end()) continue;
      std::string pronunciation = AddPositionPostfixes(std::string(space + 1, line.end()));
      if (pronunciation.empty()) continue;
      lexicon[std::string(line.begin(), space)] = pronunciation;
    }
  }
  {
    std::unique_ptr<std::istream> stream = KaldiFileStream(left_context_phones_path, &binary);
    int32 phone;
    while (*stream >> phone) left_context_phones.push_back(phone);
  }
  {
    std::unique_ptr<std::istream> stream = KaldiFileStream(phones_path, &binary);
    std::string symbol;
    int32 id;
    while (*stream >> symbol >> id) phone_ids[symbol] = id;
  }
  // Looks at the member because the parameter of the same name has been moved from.
  // BuildLexiconAndGrammar takes the front of this list, so it must not be empty.
  if (this->disambig_phones.empty())
    KALDI_ERR << "Inconsistent model directory: there are no disambiguation phone ids";
  // Without these phones the entry state of the lexicon would have no way into the word loop, and
  // the cost computed from their number would divide by zero.
  if (left_context_phones.empty())
    KALDI_ERR << "Inconsistent model directory: " << left_context_phones_path
              << " lists no left-context phones";
}

// Throws for an unknown symbol. Inside TryCompile this becomes an ordinary compile error, for
// instance when the phone table has fewer "#n" symbols than the hint list needs.
int32 HintGraphCreator::PhoneId(const std::string &symbol) const {
  auto found = phone_ids.find(symbol);
  if (found == phone_ids.end()) throw std::out_of_range("unordered_map::at: key not found");
  return found->second;
}

// Returns one entry per word in the same order, empty for a word that is left out. The lexicon
// takes precedence over the grapheme-to-phoneme model, and a problem with one word costs only that
// word.
std::vector<std::string> HintGraphCreator::Pronunciations(
    const std::vector<std::string> &words) const {
  std::vector<std::string> pronunciations(words.size());
  std::set<std::string> seen;
  for (size_t i = 0; i < words.size(); i++) {
    const std::string &word = words[i];
    // Only the first occurrence can get a pronunciation, even if it is then rejected itself. This
    // keeps the words unique for the map in BuildLexiconAndGrammar.
    if (!seen.insert(word).second) {
      WarnHintLeftOut(word, "it repeats an earlier hint word");
      continue;
    }
    if (!utf8::is_valid(word.begin(), word.end())) {
      WarnHintLeftOut(word, "it is not valid UTF-8");
      continue;
    }
    std::string pronunciation;
    auto known = lexicon.find(word);
    if (known != lexicon.end()) {
      pronunciation = known->second;
    } else {
      try {
        pronunciation = AddPositionPostfixes(converter.CharactersToPhonemes(word));
      } catch (const std::exception &e) {
        WarnHintLeftOut(word,
                        std::string("the grapheme-to-phoneme model failed on it: ") + e.what());
        continue;
      }
    }
    if (pronunciation.empty()) continue;  // no pronunciation: skipped
    // Checked here so that a bad phone costs one word with a clear message, not a failed compile
    // of the whole list.
    const std::vector<std::string> phones = SingleSpaceTokens(pronunciation);
    auto missing = std::find_if(phones.begin(), phones.end(), [&](const std::string &phone) {
      return phone_ids.count(phone) == 0;
    });
    if (missing != phones.end()) {
      WarnHintLeftOut(word, "its phone " + *missing + " is not in the phone table");
      continue;
    }
    pronunciations[i] = pronunciation;
  }
  return pronunciations;
}

// Unlike Create, this lets exceptions from the building step reach the caller.
bool HintGraphCreator::MakeLexiconAndGrammar(const std::vector<std::string> &words,
                                             VectorFst<StdArc> *lexicon_fst,
                                             VectorFst<StdArc> *grammar_fst) const {
  return BuildLexiconAndGrammar(words, Pronunciations(words), lexicon_fst, grammar_fst);
}

// Fills L and G from the words that have a pronunciation. Returns false, with both FSTs untouched,
// when there are none. Both lists must have the same length.
bool HintGraphCreator::BuildLexiconAndGrammar(const std::vector<std::string> &words,
                                              const std::vector<std::string> &by_position,
                                              VectorFst<StdArc> *lexicon_fst,
                                              VectorFst<StdArc> *grammar_fst) const {
  std::map<std::string, std::string> pronunciations;
  for (size_t i = 0; i < words.size(); i++)
    if (!by_position[i].empty()) pronunciations[words[i]] = by_position[i];
  if (pronunciations.empty()) return false;
  std::map<std::string, std::string> disambiguated;
  int32 max_disambig = DisambiguateLexicon(pronunciations, disambiguated);

  // L: phones in, words out. A word path leaves the loop state and returns
  // to it, directly or through the optional silence.
  VectorFst<StdArc> &L = *lexicon_fst;
  L.DeleteStates();
  StateId start = L.AddState(), loop = L.AddState(), silence = L.AddState(),
          silence_end = L.AddState();
  L.SetStart(start);
  L.SetFinal(loop, StdArc::Weight::One());
  L.AddArc(start, StdArc(0, 0, kLogTwo, loop));
  L.AddArc(start, StdArc(0, 0, kLogTwo, silence));
  L.AddArc(silence, StdArc(PhoneId("SIL"), 0, StdArc::Weight::One(), silence_end));
  // The silence takes the number after the largest one used by a word, so it cannot be confused
  // with a homophone's symbol. With no clashes that is "#1"; with two homophones it is "#3".
  L.AddArc(silence_end,
           StdArc(PhoneId("#" + std::to_string(max_disambig + 1)), 0, StdArc::Weight::One(), loop));
  for (size_t i = 0; i < words.size(); i++) {
    if (by_position[i].empty()) continue;
    std::vector<std::string> tokens = SingleSpaceTokens(disambiguated.at(words[i]));
    // Uses the position in the full list, so leaving out a word does not shift the ids of those
    // after it. The grammar below numbers the words the same way.
    int32 word_label = first_hint_word_id + static_cast<int32>(i);
    if (tokens.size() == 1) {
      int32 phone = PhoneId(tokens[0]);
      L.AddArc(loop, StdArc(phone, word_label, kWordCost, loop));
      L.AddArc(loop, StdArc(phone, word_label, kWordCost, silence));
      continue;
    }
    // Three tokens need two inner states. The first arc carries the word label and cost, and the
    // last token has two arcs, one back to the loop and one into the silence.
    std::vector<StateId> states(tokens.size() - 1);
    for (StateId &state : states) state = L.AddState();
    L.AddArc(loop, StdArc(PhoneId(tokens[0]), word_label, kWordCost, states[0]));
    for (size_t j = 1; j + 1 < tokens.size(); j++)
      L.AddArc(states[j - 1], StdArc(PhoneId(tokens[j]), 0, StdArc::Weight::One(), states[j]));
    int32 last_phone = PhoneId(tokens.back());
    L.AddArc(states.back(), StdArc(last_phone, 0, StdArc::Weight::One(), loop));
    L.AddArc(states.back(), StdArc(last_phone, 0, StdArc::Weight::One(), silence));
  }
  // Entry and exit of the nonterminal. The grammar FST's entry correction of
  // -log(number of entry arcs) balances the left-context cost.
  StateId entry = L.AddState(), exit = L.AddState();
  L.SetFinal(exit, StdArc::Weight::One());
  L.AddArc(start,
           StdArc(PhoneId("#nonterm_begin"), nonterm_begin_word, StdArc::Weight::One(), entry));
  L.AddArc(loop, StdArc(PhoneId("#nonterm:hint"), nonterm_hint_word, StdArc::Weight::One(), entry));
  // Spreads probability one evenly over the left-context phones: four phones give each arc a cost
  // of -log(1/4), about 1.386.
  float left_context_cost =
      static_cast<float>(-std::log(1.0 / static_cast<double>(left_context_phones.size())));
  for (int32 phone : left_context_phones)
    L.AddArc(entry, StdArc(phone, 0, left_context_cost, loop));
  L.AddArc(loop, StdArc(PhoneId("#nonterm_end"), nonterm_end_word, StdArc::Weight::One(), exit));
  std::vector<StdArc::Label> loop_symbols{disambig_phones.front()};
  fst::AddSelfLoops(&L, loop_symbols, loop_symbols);
  // Sorting comes after the last arc is added, self-loops included, because composing with G looks
  // up L's arcs by output label.
  fst::ArcSort(&L, fst::OLabelCompare<StdArc>());

  // G: exactly one hint word between the begin and end markers.
  VectorFst<StdArc> &G = *grammar_fst;
  G.DeleteStates();
  for (int s = 0; s < 4; s++) G.AddState();
  G.SetStart(0);
  G.SetFinal(3, StdArc::Weight::One());
  // The markers have output 0, so the word id from the middle arc is the only output of the
  // grammar.
  G.AddArc(0, StdArc(nonterm_begin_word, 0, StdArc::Weight::One(), 1));
  G.AddArc(2, StdArc(nonterm_end_word, 0, StdArc::Weight::One(), 3));
  for (size_t i = 0; i < words.size(); i++) {
    if (by_position[i].empty()) continue;
    int32 word_label = first_hint_word_id + static_cast<int32>(i);
    G.AddArc(1, StdArc(word_label, word_label, hint_cost, 2));
  }
  fst::ArcSort(&G, fst::ILabelCompare<StdArc>());
  return true;
}

// Returns null and sets error only when an exception was caught. A list without pronunciations is
// no failure and gives the empty graph.
std::shared_ptr<const fst::ConstFst<StdArc>> HintGraphCreator::TryCompile(
    const std::vector<std::string> &words, const std::vector<std::string> &pronunciations,
    std::string *error) const {
  try {
    VectorFst<StdArc> L, G;
    if (!BuildLexiconAndGrammar(words, pronunciations, &L, &G)) return EmptyGraph();
    return CompileGraph(trans_model, context_dependency, L, G, disambig_phones,
                        nonterm_phones_offset);
  } catch (const std::exception &e) {
    *error = e.what();
    return nullptr;
  }
}

// Never gives null. The usual case takes one compile; a failing list costs one more per word with
// a pronunciation and a final one for those that remain.
std::shared_ptr<const fst::ConstFst<StdArc>> HintGraphCreator::Create(
    const std::vector<std::string> &words) const {
  if (words.empty()) return EmptyGraph();
  std::vector<std::string> pronunciations = Pronunciations(words);
  std::string error;
  if (auto graph = TryCompile(words, pronunciations, &error)) return graph;

  // Some word breaks the list: compile each alone, leave out those that
  // fail, and compile the rest once more.
  for (size_t i = 0; i < words.size(); i++) {
    if (pronunciations[i].empty()) continue;
    // Keeps the full length with a single entry filled, so the word is tried under the id it has
    // in the whole list.
    std::vector<std::string> alone(words.size());
    alone[i] = pronunciations[i];
    if (TryCompile(words, alone, &error) == nullptr) {
      WarnHintLeftOut(words[i], "its graph does not compile (" + error + ")");
      pronunciations[i].clear();
    }
  }
  // If every word was cleared, this returns the empty graph. It can still fail when words compile
  // alone but not together: three homophones need "#4" for the silence, while one alone needs only
  // "#1".
  if (auto graph = TryCompile(words, pronunciations, &error)) return graph;
  WriteErrorLine("Hint words left out: the graph of the hint list does not compile (" + error +
                 "); the utterance has no hint words");
  return EmptyGraph();
}

}  // namespace speech_engine

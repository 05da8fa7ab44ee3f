// Compiles the hint words of a stream into a small decoding graph for the
// grammar nonterminal #nonterm:hint of the main graph: pronunciations from
// the lexicon or the grapheme-to-phoneme model, a hint lexicon L and hint
// grammar G, and the graph compilation of L and G into a const HCLG prepared
// for the grammar FST.
#ifndef SPEECH_ENGINE_SERVER_SRC_HINT_GRAPH_COMPILE_GRAPH_H_
#define SPEECH_ENGINE_SERVER_SRC_HINT_GRAPH_COMPILE_GRAPH_H_

#include <fst/fstlib.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/kaldi-types.h"
#include "hmm/transition-model.h"
#include "phoneme_converter.h"
#include "tree/context-dep.h"

namespace speech_engine {

// The pronunciation (phones separated by white space) with word-position
// suffixes: "a" -> "a_S", "a b c" -> "a_B b_I c_E"; no phone gives "".
std::string AddPositionPostfixes(const std::string &pronunciation);

// Writes into `output` each word of `lexicon` with its pronunciation, with
// " #1", " #2", ... appended (in word order) to the pronunciations that
// equal another one or are a text prefix of another one. Returns the
// largest number appended, 0 when none.
kaldi::int32 DisambiguateLexicon(const std::map<std::string, std::string> &lexicon,
                                 std::map<std::string, std::string> &output);

// Composes L and G and compiles the result with left-biphone context, the
// HMMs of `trans_model` and `context_dependency` and self-loops (scale 0.1)
// into a graph prepared for the grammar FST when nonterm_phones_offset >= 0.
// L must be sorted by output label. Raises a Kaldi error when a
// disambiguation phone is a phone of the model, when L o G is not
// functional, when the result has no start state, and for the errors of the
// compilation steps.
std::shared_ptr<const fst::ConstFst<fst::StdArc>> CompileGraph(
    const kaldi::TransitionModel &trans_model, const kaldi::ContextDependency &context_dependency,
    const fst::VectorFst<fst::StdArc> &L, const fst::VectorFst<fst::StdArc> &G,
    std::vector<kaldi::int32> disambig_phones, kaldi::int32 nonterm_phones_offset);

// Builds hint graphs for the model directory loaded at start-up. Read-only
// after construction: Create may run on several threads at once. The
// converter, transition model and context tree must outlive the creator.
class HintGraphCreator {
 public:
  // Reads the lexicon (one word and its pronunciation per line), the
  // left-context phone ids and the phone symbol table; a missing file reads
  // as empty. `disambig_phones` is sorted without repeats. Lexicon lines
  // without a phone are skipped. Raises a Kaldi error when the
  // disambiguation or left-context list is empty, naming the latter's path.
  HintGraphCreator(const PhonemeConverter &converter, const kaldi::TransitionModel &trans_model,
                   const kaldi::ContextDependency &context_dependency,
                   std::vector<kaldi::int32> disambig_phones, kaldi::int32 first_hint_word_id,
                   float hint_cost, kaldi::int32 nonterm_phones_offset,
                   const std::string &lexicon_path, const std::string &phones_path,
                   const std::string &left_context_phones_path);

  // The hint graph of `words`, where words[i] gets the word label
  // first_hint_word_id + i; an FST without states when no word has a
  // pronunciation. A word that cannot be compiled is left out, with a
  // warning line on standard error that names it: a repeat of an earlier
  // word, a word that is not valid UTF-8, one whose grapheme-to-phoneme
  // conversion fails or gives a phone that the phone table lacks, and one
  // whose graph alone does not compile (looked for only when the whole list
  // fails). When the remaining words still fail together (a model that
  // lacks a symbol the list needs), the graph has no states and a warning
  // says why.
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> Create(
      const std::vector<std::string> &words) const;

  // The hint lexicon L and hint grammar G that Create compiles first, with
  // the words left out that Create leaves out before compiling; false, with
  // the FSTs untouched, when no word has a pronunciation. Throws
  // std::out_of_range when the phone table lacks a symbol the list needs.
  bool MakeLexiconAndGrammar(const std::vector<std::string> &words,
                             fst::VectorFst<fst::StdArc> *lexicon_fst,
                             fst::VectorFst<fst::StdArc> *grammar_fst) const;

  // The three files as read: pronunciations with position suffixes by
  // word, phone ids by symbol, and the left-context phones in file order.
  const std::unordered_map<std::string, std::string> &Lexicon() const { return lexicon; }
  const std::unordered_map<std::string, kaldi::int32> &PhoneIds() const { return phone_ids; }
  const std::vector<kaldi::int32> &LeftContextPhones() const { return left_context_phones; }

 private:
  kaldi::int32 PhoneId(const std::string &symbol) const;
  // The pronunciation of each word, with position suffixes, or "" for a
  // word without one and for a word left out (with its warning).
  std::vector<std::string> Pronunciations(const std::vector<std::string> &words) const;
  // L and G over the words whose pronunciation (by position) is not empty.
  bool BuildLexiconAndGrammar(const std::vector<std::string> &words,
                              const std::vector<std::string> &pronunciations,
                              fst::VectorFst<fst::StdArc> *lexicon_fst,
                              fst::VectorFst<fst::StdArc> *grammar_fst) const;
  // The compiled graph of those words, or null with *error set to the
  // failure's message.
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> TryCompile(
      const std::vector<std::string> &words, const std::vector<std::string> &pronunciations,
      std::string *error) const;

  std::unordered_map<std::string, std::string> lexicon;  // with position suffixes
  std::unordered_map<std::string, kaldi::int32> phone_ids;
  const PhonemeConverter &converter;
  const kaldi::TransitionModel &trans_model;
  const kaldi::ContextDependency &context_dependency;
  std::vector<kaldi::int32> disambig_phones;
  kaldi::int32 first_hint_word_id;
  float hint_cost;
  kaldi::int32 nonterm_phones_offset;
  kaldi::int32 nonterm_begin_word;
  kaldi::int32 nonterm_end_word;
  kaldi::int32 nonterm_hint_word;
  std::vector<kaldi::int32> left_context_phones;
};

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_HINT_GRAPH_COMPILE_GRAPH_H_

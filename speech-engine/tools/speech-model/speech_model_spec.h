// The content of the tiny speech model directory, from which every file
// writer derives its part so that the files agree: phones with word-position
// variants, silence, disambiguation and grammar nonterminal symbols; words
// and their pronunciations; sizes of the i-vector models.
#ifndef SPEECH_ENGINE_TOOLS_SPEECH_MODEL_SPEECH_MODEL_SPEC_H_
#define SPEECH_ENGINE_TOOLS_SPEECH_MODEL_SPEECH_MODEL_SPEC_H_

#include <string>
#include <utility>
#include <vector>

#include "base/kaldi-types.h"

namespace speech_model {

struct SpeechModelSpec {
  // The tiny model: four base phones, six words.
  SpeechModelSpec();
  // A model of realistic size: `num_words` generated words over 40 base
  // phones, an i-vector extractor and UBM of the usual sizes, and a network
  // of about 20 million parameters.
  static SpeechModelSpec Realistic(int num_words);

  // Phone symbols by id (0 is "<eps>").
  std::vector<std::string> phones;
  // Word symbols by id (0 is "<eps>"); the last three are the grammar
  // markers "#nonterm_begin", "#nonterm_end", "#nonterm:hint".
  std::vector<std::string> words;
  // Dictionary lines (word, base phones); words that are not in `words`
  // come last and give hint words pronunciations.
  std::vector<std::pair<std::string, std::vector<std::string>>> lexicon;

  kaldi::int32 PhoneId(const std::string &phone) const;
  kaldi::int32 WordId(const std::string &word) const;
  // The real phones (ids 1 ... NumRealPhones()), those the topology covers.
  kaldi::int32 NumRealPhones() const;
  // Ids of "#0", "#1", ...
  std::vector<kaldi::int32> DisambiguationPhones() const;
  // Id of "#nonterm_bos", the first nonterminal phone.
  kaldi::int32 NontermPhonesOffset() const;
  // Phones that end a word (_E, _S variants and SIL), then "#nonterm_bos".
  std::vector<kaldi::int32> LeftContextPhones() const;

  // Feature and i-vector sizes.
  kaldi::int32 mfcc_dim = 40;       // base features (the engine's MFCC setting)
  kaldi::int32 splice_context = 3;  // frames on each side of the LDA input
  kaldi::int32 lda_dim = 10;        // UBM and extractor feature dimension
  kaldi::int32 num_gauss = 4;
  kaldi::int32 ivector_dim = 8;
  double ivector_prior_offset = 100.0;
  // Tree: with more than one group, each real phone's pdfs depend on its
  // left phone's group (phone id modulo the number of groups), as a trained
  // biphone tree has thousands of pdfs; with one, only the AH phones depend
  // on their left phone (silence or not).
  kaldi::int32 left_context_groups = 1;
  // Acoustic model: hidden affine layers between the input and the output.
  kaldi::int32 nnet_hidden_dim = 32;
  kaldi::int32 nnet_num_hidden_layers = 1;

 private:
  // Sets `phones` from the base phones (silence first).
  void SetPhones(const std::vector<std::string> &silence,
                 const std::vector<std::string> &non_silence);
};

}  // namespace speech_model

#endif  // SPEECH_ENGINE_TOOLS_SPEECH_MODEL_SPEECH_MODEL_SPEC_H_

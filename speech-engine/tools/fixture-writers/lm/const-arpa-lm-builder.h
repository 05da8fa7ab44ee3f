// Builds a ConstArpaLm from an ARPA text whose words are integer ids.
#ifndef KALDI_LM_CONST_ARPA_LM_BUILDER_H_
#define KALDI_LM_CONST_ARPA_LM_BUILDER_H_

#include <istream>
#include <string>

#include "lm/const-arpa-lm.h"

namespace kaldi {

struct ArpaParseOptions {
  int32 bos_symbol = -1;  // required, > 0
  int32 eos_symbol = -1;  // required, > 0, different from bos_symbol
  int32 unk_symbol = -1;  // the unknown-word id, or -1 for none
};

// Parses the ARPA text (log10 probabilities and backoffs, stored as natural
// logs) and lays out the model. Raises an error naming the line on
// malformed input.
ConstArpaLm BuildConstArpaLmFromArpa(const ArpaParseOptions &options, std::istream &arpa);

// Reads the ARPA file and writes the model in binary form.
void BuildConstArpaLm(const ArpaParseOptions &options, const std::string &arpa_rxfilename,
                      const std::string &const_arpa_wxfilename);

}  // namespace kaldi

#endif  // KALDI_LM_CONST_ARPA_LM_BUILDER_H_

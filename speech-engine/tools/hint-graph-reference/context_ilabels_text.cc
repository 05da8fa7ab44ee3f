/*
 * Converts context labels to text and back, with a line's position standing for the label's index.
 */
#include "context_ilabels_text.h"

#include <sstream>

namespace speech_engine {

std::string ContextIlabelsToText(const std::vector<std::vector<kaldi::int32>> &ilabels) {
  std::ostringstream text;
  for (const std::vector<kaldi::int32> &label : ilabels) {
    const char *separator = "";
    for (kaldi::int32 phone : label) {
      text << separator << phone;
      separator = " ";
    }
    // Written for an empty label too, so that later labels keep their line positions.
    text << "\n";
  }
  return text.str();
}

std::vector<std::vector<kaldi::int32>> ContextIlabelsFromText(const std::string &text) {
  std::vector<std::vector<kaldi::int32>> ilabels;
  std::istringstream lines(text);
  // An empty line yields an empty label and the final newline adds none: "\n0 5\n" reads back as
  // {} and {0, 5}.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<kaldi::int32> label;
    for (kaldi::int32 phone; fields >> phone;) label.push_back(phone);
    ilabels.push_back(label);
  }
  return ilabels;
}

}  // namespace speech_engine

#pragma once

#include <sstream>
#include <string>

#include "common/definitions.h"
#include "common/options.h"
#include "data/vocab.h"
#include "translator/history.h"

namespace marian {

// Writes the results of one sentence: the best translation, and the n-best
// listing "<line> ||| <text>[ ||| <alignment>][ ||| WordScores= ...] |||
// F0= <score>... ||| <normalized score>", one line per hypothesis with no
// line feed after the last.
class OutputPrinter {
public:
  // Reads "right-left" and "word-scores" (required), "n-best" [false],
  // "beam-size" (required with n-best) and "alignment" [""]; an alignment
  // that is not "soft", "hard" or a positive threshold throws
  // marian::InputError.
  OutputPrinter(Ptr<const Options> options, Ptr<const Vocab> vocab);

  void print(Ptr<const History> history, std::ostream& best1, std::ostream& bestn) const;

private:
  std::string getAlignment(const Ptr<Hypothesis>& hyp) const;
  static std::string getWordScores(const Ptr<Hypothesis>& hyp);

  Ptr<const Vocab> vocab_;
  bool reverse_;
  size_t nbest_;
  std::string alignment_;
  float alignmentThreshold_;
  bool wordScores_;
};

}  // namespace marian

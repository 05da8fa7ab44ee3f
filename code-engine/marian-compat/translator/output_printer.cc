/*
 * Turns one sentence's search history into text: the best translation on one stream, a numbered
 * n-best listing on the other. The constructor settles the format from the options, and print()
 * then decodes the words of each hypothesis and asks getAlignment() and getWordScores() for the
 * optional fields. getAlignment() passes the traced-back weights, indexed by target and then
 * source, to one of two formatters.
 */
#include "translator/output_printer.h"

#include <algorithm>
#include <iomanip>

#include "common/logging.h"

namespace marian {
namespace {

typedef std::vector<std::vector<float>> SoftAlignment;

// "0.2" gives 0.2. "soft", "hard" and the empty text make stof throw and give 0, and negative
// numbers are raised to 0, so 0 stands for "no threshold given".
float alignmentThreshold(const std::string& text) {
  try {
    return std::max(std::stof(text), 0.f);
  } catch (...) {
    return 0.f;
  }
}

std::string softAlignmentText(const SoftAlignment& align) {
  std::ostringstream out;
  for (size_t t = 0; t < align.size(); ++t) {
    if (t != 0) out << " ";
    for (size_t s = 0; s < align[t].size(); ++s) {
      if (s != 0) out << ",";
      out << align[t][s];
    }
  }
  return out.str();
}

// "s-t" pairs sorted by source then target: the strongest source per target
// with threshold 1, else every weight above the threshold.
std::string hardAlignmentText(const SoftAlignment& align, float threshold) {
  std::vector<std::pair<size_t, size_t>> points;
  for (size_t t = 0; t < align.size(); ++t) {
    if (threshold == 1.f) {
      size_t maxArg = 0;
      float maxVal = 0;
      for (size_t s = 0; s < align[t].size(); ++s) {
        // Strictly greater, so a tie keeps the lower source, and a row without a positive weight
        // yields source 0.
        if (align[t][s] > maxVal) {
          maxVal = align[t][s];
          maxArg = s;
        }
      }
      points.push_back({maxArg, t});
    } else {
      for (size_t s = 0; s < align[t].size(); ++s)
        if (align[t][s] > threshold) points.push_back({s, t});
    }
  }
  // Points were gathered by target. Rows {0.1, 0.9} and {0.7, 0.3} give "0-1 1-0" with threshold 1
  // and "0-1 1-0 1-1" with 0.2.
  std::sort(points.begin(), points.end());
  std::ostringstream out;
  for (size_t i = 0; i < points.size(); ++i)
    out << (i ? " " : "") << points[i].first << "-" << points[i].second;
  return out.str();
}

}  // namespace

// Members are set in the order the class declares them, so alignment_ must stay declared before
// alignmentThreshold_, which is parsed from it.
OutputPrinter::OutputPrinter(Ptr<const Options> options, Ptr<const Vocab> vocab)
    : vocab_(vocab),
      reverse_(options->get<bool>("right-left")),
      nbest_(options->get<bool>("n-best", false) ? options->get<size_t>("beam-size") : 0),
      alignment_(options->get<std::string>("alignment", "")),
      alignmentThreshold_(alignmentThreshold(alignment_)),
      wordScores_(options->get<bool>("word-scores")) {
  INPUT_ERROR_IF(!alignment_.empty() && alignment_ != "soft" && alignment_ != "hard" &&
                     alignmentThreshold_ <= 0.f,
                 "Unrecognized word alignment type");
}

void OutputPrinter::print(Ptr<const History> history, std::ostream& best1,
                          std::ostream& bestn) const {
  const auto nbl = history->nBest(nbest_);
  for (size_t i = 0; i < nbl.size(); ++i) {
    const auto& hypo = std::get<1>(nbl[i]);
    // A copy, so that reversing it leaves the hypothesis list as it was.
    Words words = std::get<0>(nbl[i]);
    if (reverse_) std::reverse(words.begin(), words.end());
    bestn << history->getLineNum() << " ||| " << vocab_->decode(words);
    if (!alignment_.empty()) bestn << " ||| " << getAlignment(hypo);
    if (wordScores_) bestn << " ||| WordScores=" << getWordScores(hypo);
    bestn << " |||";
    if (hypo->getScoreBreakdown().empty()) {
      bestn << " F0=" << hypo->getPathScore();
    } else {
      for (size_t j = 0; j < hypo->getScoreBreakdown().size(); ++j)
        bestn << " F" << j << "= " << hypo->getScoreBreakdown()[j];
    }
    bestn << " ||| " << std::get<2>(nbl[i]);
    if (i + 1 < nbl.size()) bestn << "\n";
  }

  auto result = history->top();
  Words words = std::get<0>(result);
  if (reverse_) std::reverse(words.begin(), words.end());
  best1 << vocab_->decode(words);
  const auto& hypo = std::get<1>(result);
  if (!alignment_.empty()) best1 << " ||| " << getAlignment(hypo);
  if (wordScores_) best1 << " ||| WordScores=" << getWordScores(hypo);
}

std::string OutputPrinter::getAlignment(const Ptr<Hypothesis>& hyp) const {
  SoftAlignment align = hyp->tracebackAlignment();
  if (alignment_ == "soft") return softAlignmentText(align);
  if (alignment_ == "hard") return hardAlignmentText(align, 1.f);
  ABORT_IF(alignmentThreshold_ <= 0.f, "Unrecognized word alignment type");
  return hardAlignmentText(align, alignmentThreshold_);
}

std::string OutputPrinter::getWordScores(const Ptr<Hypothesis>& hyp) {
  std::ostringstream out;
  // Set on a local stream, so the fixed five digits don't spread to the path scores print()
  // writes.
  out << std::fixed << std::setprecision(5);
  for (float score : hyp->tracebackWordScores()) out << " " << score;
  return out.str();
}

}  // namespace marian

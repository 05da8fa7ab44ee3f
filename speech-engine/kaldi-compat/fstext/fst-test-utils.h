// Test helpers: FSTs from a compact text form and back.
#ifndef KALDI_FSTEXT_FST_TEST_UTILS_H_
#define KALDI_FSTEXT_FST_TEST_UTILS_H_

#include <fst/fstlib.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace fst {

// Lines "src dest ilabel olabel [weight]" add arcs (the first line's source
// is the start) and "state [weight]" sets a final weight. States are created
// as numbers appear and arcs are added in line order.
template <class Arc = StdArc>
VectorFst<Arc> FstFromText(const std::string &text) {
  VectorFst<Arc> fst;
  std::istringstream lines(text);
  std::string line;
  auto ensure = [&fst](int s) {
    while (fst.NumStates() <= s) fst.AddState();
  };
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double> values;
    double value;
    while (fields >> value) values.push_back(value);
    if (values.empty()) continue;
    int src = static_cast<int>(values[0]);
    ensure(src);
    if (fst.Start() == kNoStateId) fst.SetStart(src);
    if (values.size() <= 2) {
      fst.SetFinal(src, values.size() == 2 ? static_cast<float>(values[1]) : 0.0f);
      continue;
    }
    int dest = static_cast<int>(values[1]);
    ensure(dest);
    float weight = values.size() > 4 ? static_cast<float>(values[4]) : 0.0f;
    fst.AddArc(src, Arc(static_cast<int>(values[2]), static_cast<int>(values[3]), weight, dest));
  }
  return fst;
}

inline std::string WeightText(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.9g", value);
  return buffer;
}

// One line per state: "s: i:o/w>d; ..." then " | final w" when final; the
// start state, if not 0, is named on a first line "start s".
template <class Arc>
std::string FstToText(const Fst<Arc> &fst) {
  std::ostringstream os;
  if (fst.Start() != 0) os << "start " << fst.Start() << "\n";
  for (StateIterator<Fst<Arc>> siter(fst); !siter.Done(); siter.Next()) {
    auto s = siter.Value();
    os << s << ":";
    const char *separator = " ";
    for (ArcIterator<Fst<Arc>> aiter(fst, s); !aiter.Done(); aiter.Next()) {
      const Arc &arc = aiter.Value();
      os << separator << arc.ilabel << ':' << arc.olabel << '/' << WeightText(arc.weight.Value())
         << '>' << arc.nextstate;
      separator = "; ";
    }
    if (fst.Final(s) != Arc::Weight::Zero())
      os << (separator[0] == ' ' ? "" : " |") << " final " << WeightText(fst.Final(s).Value());
    os << "\n";
  }
  return os.str();
}

}  // namespace fst

#endif  // KALDI_FSTEXT_FST_TEST_UTILS_H_

// Small FST helpers: those of the graph compiler, and readers of linear
// paths and n-best results.
#ifndef KALDI_FSTEXT_FSTEXT_UTILS_H_
#define KALDI_FSTEXT_FSTEXT_UTILS_H_

#include <fst/fstlib.h>

#include <algorithm>
#include <vector>

#include "base/kaldi-error.h"

namespace fst {

// Quantizes every weight to a multiple of `delta`, then minimizes the FST as
// an acceptor over (input, output, weight) triples. Weights are not pushed
// and labels are not moved.
template <class Arc>
void MinimizeEncoded(VectorFst<Arc> *fst, float delta = kDelta) {
  ArcMap(fst, QuantizeMapper<Arc>(delta));
  EncodeMapper<Arc> encoder(kEncodeLabels | kEncodeWeights, ENCODE);
  Encode(fst, &encoder);
  internal::AcceptorMinimize(fst);
  Decode(fst, encoder);
}

// Replaces the input labels listed in `to_remove` (none of them 0) by
// epsilon, keeping arc order, output labels and weights. The input symbol
// table is cleared.
template <class Arc, class I>
void RemoveSomeInputSymbols(const std::vector<I> &to_remove, MutableFst<Arc> *fst) {
  struct Mapper {
    std::vector<I> sorted;
    Arc operator()(const Arc &arc) const {
      Arc mapped = arc;
      if (std::binary_search(sorted.begin(), sorted.end(), static_cast<I>(arc.ilabel)))
        mapped.ilabel = 0;
      return mapped;
    }
    MapFinalAction FinalAction() const { return MAP_NO_SUPERFINAL; }
    MapSymbolsAction InputSymbolsAction() const { return MAP_CLEAR_SYMBOLS; }
    MapSymbolsAction OutputSymbolsAction() const { return MAP_COPY_SYMBOLS; }
    uint64_t Properties(uint64_t props) const {
      return props & ~(kAcceptor | kNotAcceptor | kIDeterministic | kNonIDeterministic | kEpsilons |
                       kNoEpsilons | kIEpsilons | kNoIEpsilons | kILabelSorted | kNotILabelSorted);
    }
  };
  Mapper mapper{to_remove};
  std::sort(mapper.sorted.begin(), mapper.sorted.end());
  assert(!std::binary_search(mapper.sorted.begin(), mapper.sorted.end(), static_cast<I>(0)));
  ArcMap(fst, &mapper);
}

// Walks fst from its start state along its only path and returns its input
// labels and output labels (zeros left out) and the product of its weights,
// final weight included. An FST without a start state gives empty sequences,
// Zero and true. Returns false, leaving the outputs untouched, when some
// state on the way has more than one arc or is final and has arcs.
template <class Arc, class I>
bool GetLinearSymbolSequence(const Fst<Arc> &fst, std::vector<I> *isymbols_out,
                             std::vector<I> *osymbols_out, typename Arc::Weight *tot_weight_out);

// Splits an FST whose start state fans out into linear paths (the form that
// ShortestPath with n > 1 writes) into one linear FST per arc of the start
// state, in arc order. A final start state first gives an FST of one final
// state without a start. An FST without a start state gives nothing.
template <class Arc>
void ConvertNbestToVector(const Fst<Arc> &fst, std::vector<VectorFst<Arc> > *fsts_out);

}  // namespace fst

#include "fstext/fstext-utils-inl.h"

#endif  // KALDI_FSTEXT_FSTEXT_UTILS_H_

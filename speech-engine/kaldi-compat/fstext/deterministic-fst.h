// FSTs whose arcs are made on demand, with at most one arc per input label
// at each state; composition asks for arcs one label at a time.
#ifndef KALDI_FSTEXT_DETERMINISTIC_FST_H_
#define KALDI_FSTEXT_DETERMINISTIC_FST_H_

#include <fst/fstlib.h>

namespace fst {

template <class Arc>
class DeterministicOnDemandFst {
 public:
  typedef typename Arc::StateId StateId;
  typedef typename Arc::Weight Weight;
  typedef typename Arc::Label Label;

  virtual StateId Start() = 0;

  virtual Weight Final(StateId s) = 0;

  // Fills *oarc with the arc leaving s with input label ilabel (which must
  // not be 0) and returns true, or returns false when there is none.
  virtual bool GetArc(StateId s, Label ilabel, Arc *oarc) = 0;

  virtual ~DeterministicOnDemandFst() {}
};

}  // namespace fst

#endif  // KALDI_FSTEXT_DETERMINISTIC_FST_H_

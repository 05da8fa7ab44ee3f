#include "fstext/determinize-star.h"

namespace fst {

void DeterminizeStarInLog(VectorFst<StdArc> *fst, float delta, bool *debug_ptr, int max_states) {
  ArcSort(fst, ILabelCompare<StdArc>());
  // The weight values are copied; OpenFst's Cast would reinterpret the
  // implementation object instead.
  VectorFst<LogArc> log_fst;
  ArcMap(*fst, &log_fst, WeightConvertMapper<StdArc, LogArc>());
  fst->DeleteStates();
  VectorFst<LogArc> determinized;
  DeterminizeStar(log_fst, &determinized, delta, debug_ptr, max_states);
  ArcMap(determinized, fst, WeightConvertMapper<LogArc, StdArc>());
}

}  // namespace fst

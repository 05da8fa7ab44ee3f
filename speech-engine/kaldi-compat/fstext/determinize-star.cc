#include "fstext/determinize-star.h"

namespace fst {

void DeterminizeStarInLog(VectorFst<StdArc> *fst, float delta, bool *debug_ptr,
                          int max_states) {
  ArcSort(fst, ILabelCompare<StdArc>());
  VectorFst<LogArc> log_fst;
  Cast(*fst, &log_fst);
  fst->DeleteStates();
  VectorFst<LogArc> determinized;
  DeterminizeStar(log_fst, &determinized, delta, debug_ptr, max_states);
  Cast(determinized, fst);
}

}  // namespace fst

// Composition whose first input is matched on its output labels through a
// label table (or the second on its input labels), with the sequence filter.
#ifndef KALDI_FSTEXT_TABLE_MATCHER_H_
#define KALDI_FSTEXT_TABLE_MATCHER_H_

#include <fst/fstlib.h>

#include "base/kaldi-error.h"

namespace fst {

struct TableMatcherOptions {
  float table_ratio;   // a state gets a table if (largest label + 1) * ratio <= its arcs
  int min_table_size;  // ... and it has at least this many arcs
  TableMatcherOptions() : table_ratio(0.25), min_table_size(4) {}
};

struct TableComposeOptions : public TableMatcherOptions {
  bool connect;
  ComposeFilter filter_type;   // composition always uses the sequence filter
  MatchType table_match_type;  // MATCH_OUTPUT: ifst1 is matched; MATCH_INPUT: ifst2
  TableComposeOptions()
      : connect(true), filter_type(SEQUENCE_FILTER), table_match_type(MATCH_OUTPUT) {}
};

// ofst = ifst1 o ifst2. REQUIRES: ifst1 sorted by output label
// (table_match_type MATCH_OUTPUT) or ifst2 sorted by input label
// (MATCH_INPUT); the process aborts otherwise. The label tables only speed
// up matching: states, their numbering, arcs and weights are those of the
// sequence-filtered composition, trimmed when `connect` is set.
template <class Arc>
void TableCompose(const Fst<Arc> &ifst1, const Fst<Arc> &ifst2, MutableFst<Arc> *ofst,
                  const TableComposeOptions &opts = TableComposeOptions()) {
  if (opts.table_match_type == MATCH_OUTPUT) {
    KALDI_ASSERT(ifst1.Properties(kOLabelSorted, true) & kOLabelSorted);
  } else {
    KALDI_ASSERT(ifst2.Properties(kILabelSorted, true) & kILabelSorted);
  }
  Compose(ifst1, ifst2, ofst, ComposeOptions(opts.connect, SEQUENCE_FILTER));
}

}  // namespace fst

#endif  // KALDI_FSTEXT_TABLE_MATCHER_H_

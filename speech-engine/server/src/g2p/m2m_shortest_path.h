#ifndef SPEECH_ENGINE_SERVER_SRC_G2P_M2M_SHORTEST_PATH_H_
#define SPEECH_ENGINE_SERVER_SRC_G2P_M2M_SHORTEST_PATH_H_

#include <cstdint>
#include <vector>

#include <fst/arcfilter.h>
#include <fst/fst.h>
#include <fst/mutable-fst.h>
#include <fst/queue.h>
#include <fst/reverse.h>
#include <fst/shortest-path.h>

#include "m2m_path_filter.h"

using G2PShortestPathOptions =
    fst::ShortestPathOptions<fst::StdArc, fst::AutoQueue<int>, fst::AnyArcFilter<fst::StdArc>>;

// Best-first search for the options' nshortest distinct pronunciations of
// `composed`; the complete paths go through `filter`, which holds the result.
// `tree` receives the search tree of partial paths; `distances` receives the
// shortest distances from the start state. `beam` limits how often one state
// is expanded and how many complete paths are examined.
void ShortestPathSpecialized(const fst::Fst<fst::StdArc> &composed,
                             fst::MutableFst<fst::StdArc> *tree,
                             std::vector<fst::TropicalWeight> *distances,
                             M2MPathFilter<fst::StdArc> *filter, unsigned int beam,
                             const G2PShortestPathOptions &options);

// The n-shortest-path search over `reversed` (the reverse of the composed FST
// with a super-initial state 0), where `distances`, indexed by reversed state,
// holds the exact distance of each state to the reversed FST's final state.
// Only a complete path with a pronunciation `filter` has not seen counts
// towards `nshortest`.
void NShortestPathSpecialized(const fst::Fst<fst::ReverseArc<fst::StdArc>> &reversed,
                              fst::MutableFst<fst::StdArc> *tree,
                              const std::vector<fst::TropicalWeight> &distances, unsigned int beam,
                              int32_t nshortest, M2MPathFilter<fst::StdArc> *filter, float delta,
                              fst::TropicalWeight weight_threshold, int state_threshold);

#endif  // SPEECH_ENGINE_SERVER_SRC_G2P_M2M_SHORTEST_PATH_H_

// A lattice type for the reply's intermediate lattices.
#ifndef SPEECH_ENGINE_SERVER_SRC_REPLIES_POOLED_LATTICE_H_
#define SPEECH_ENGINE_SERVER_SRC_REPLIES_POOLED_LATTICE_H_

#include <fst/fstlib.h>

#include "lat/kaldi-lattice.h"

namespace speech_engine {

// A kaldi::Lattice whose states and arcs come from pools that it frees at
// once: cheaper to build and free when most states are links of a chain.
typedef fst::VectorFst<kaldi::LatticeArc,
                       fst::VectorState<kaldi::LatticeArc, fst::PoolAllocator<kaldi::LatticeArc> > >
    PooledLattice;

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_REPLIES_POOLED_LATTICE_H_

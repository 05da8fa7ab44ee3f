/*
 * Checks ExpandToFlatLattice against fst::ConvertLattice on random compact lattices, copying each
 * flat result into a kaldi::Lattice so that BitText can print both.
 */
#include "flat_lattice.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "fstext/lattice-utils.h"
#include "lattice_test_util.h"

namespace speech_engine {
namespace {

using testing::BitText;

TEST(ExpandToFlatLatticeTest, HoldsTheLatticeThatConvertLatticeWrites) {
  std::mt19937 random(20270103);
  for (int trial = 0; trial < 2000; trial++) {
    const kaldi::CompactLattice compact = testing::RandomCompactLattice(&random, trial % 2 == 0);
    kaldi::Lattice want;
    // Without inversion the words stay on the input side, as in the flat lattice.
    fst::ConvertLattice(compact, &want, false);
    const fst::FlatLattice flat = ExpandToFlatLattice(compact);
    ASSERT_EQ(BitText(kaldi::Lattice(flat)), BitText(want)) << "trial " << trial << " from\n"
                                                            << BitText(compact);
    // Its copies share what it holds.
    const std::unique_ptr<fst::FlatLattice> copy(flat.Copy());
    // The original is still alive here, so this covers reading through a copy while both exist.
    EXPECT_EQ(BitText(kaldi::Lattice(*copy)), BitText(want));
  }
}

}  // namespace
}  // namespace speech_engine

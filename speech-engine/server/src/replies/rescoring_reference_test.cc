// The recognizer's lattice of a real utterance, rescored from the decoding
// language model to the final one, against the n-best list that the
// reference toolkit wrote for the same lattice and models.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fstext/fstext-utils.h"
#include "io.h"
#include "nbest.h"
#include "rescorer.h"

namespace speech_engine {
namespace {

// Ends in a slash because the readers below append their relative paths directly.
const std::string kFixtures = std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/";
// The server derives the same two numbers from its word list, as the symbol count and the id of
// "#nonterm:hint". Here they are fixed, so they must fit the word ids used in the lattice fixture.
constexpr kaldi::int32 kFirstHintWordId = 55, kHintLabel = 54;

// Text lattice: a key line, then "src dst tid word [graph,acoustic]" arcs and
// "state [graph,acoustic]" final states; a missing weight is One.
kaldi::Lattice ReadTextLattice(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  kaldi::Lattice lat;
  // Adds states until id s exists, since ids are dense: asking for state 7 of an empty lattice
  // creates 0 to 7. Returning s lets the calls sit inside the AddArc arguments.
  auto state = [&lat](int s) {
    while (lat.NumStates() <= s) lat.AddState();
    return s;
  };
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> parts;
    for (std::string f; fields >> f;) parts.push_back(f);
    if (parts.empty()) continue;
    kaldi::LatticeWeight w = kaldi::LatticeWeight::One();
    // The field count tells the two line kinds apart. "3 4 17 12 1.5,2.0" has five fields, so its
    // weight is field 4; "9 0.5,0" has two and is a final state with its weight in field 1.
    bool is_arc = parts.size() >= 4;
    size_t weight_field = is_arc ? 4 : 1;
    if (parts.size() > weight_field) std::istringstream(parts[weight_field]) >> w;
    if (is_arc) {
      lat.AddArc(state(std::stoi(parts[0])),
                 kaldi::LatticeArc(std::stoi(parts[2]), std::stoi(parts[3]), w,
                                   state(std::stoi(parts[1]))));
    } else {
      lat.SetFinal(state(std::stoi(parts[0])), w);
    }
  }
  lat.SetStart(0);
  return lat;
}

// Lines "key value..." -> the values of each line.
std::vector<std::vector<double> > ReadTable(const std::string &name) {
  std::ifstream in(kFixtures + "decode/" + name);
  std::vector<std::vector<double> > rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    // The row is added before any value is read, so a line with only a key still gives an empty
    // row and row i stays matched to path i.
    rows.emplace_back();
    for (double v; fields >> v;) rows.back().push_back(v);
  }
  return rows;
}

kaldi::ConstArpaLm ReadLm(const std::string &name) {
  bool binary = false;
  std::unique_ptr<std::istream> stream =
      KaldiFileStream(kFixtures + "model/export/lang/" + name, &binary);
  kaldi::ConstArpaLm lm;
  lm.Read(*stream, binary);
  return lm;
}

TEST(RescoringReferenceTest, SameBestPathsCostsAndCostSplitAsTheReference) {
  // Declared before the rescorers built over them, so the models are destroyed after them.
  kaldi::ConstArpaLm decoding_lm = ReadLm("const_arpa"), final_lm = ReadLm("final_const_arpa");
  Rescorer decoding(decoding_lm, kFirstHintWordId, kHintLabel, 6.9F);
  Rescorer final(final_lm, kFirstHintWordId, kHintLabel, 6.9F);
  kaldi::Lattice lattice = ReadTextLattice(kFixtures + "decode/lattice_noncompact.txt");
  // The reader does not check its stream, so this catches an empty or cut-off fixture.
  ASSERT_GT(lattice.NumStates(), 1000);

  // Scale -1 takes the decoding model's cost out; the next pass adds the final model's cost to
  // that result.
  std::optional<kaldi::Lattice> without = decoding.ScaleLanguageModelScore(lattice, -1.0F);
  ASSERT_TRUE(without.has_value());
  std::optional<kaldi::Lattice> rescored = final.ScaleLanguageModelScore(*without, 1.0F);
  ASSERT_TRUE(rescored.has_value());
  std::vector<LatticePath> paths = Nbest(*rescored);

  std::vector<std::vector<double> > words = ReadTable("nbest_words.int"),
                                    graph = ReadTable("nbest_graph_cost.txt"),
                                    acoustic = ReadTable("nbest_acoustic_cost.txt"),
                                    graph_without_final =
                                        ReadTable("nbest_graph_cost_final_lm_removed.txt");
  ASSERT_EQ(words.size(), 32u);
  ASSERT_EQ(paths.size(), 32u);
  for (size_t i = 0; i < paths.size(); i++) {
    std::vector<kaldi::int32> ilabels, olabels;
    kaldi::LatticeWeight w;
    // Succeeds only for a lattice with a single path; the weight includes the final state's.
    ASSERT_TRUE(fst::GetLinearSymbolSequence(paths[i].ToLattice(), &ilabels, &olabels, &w));
    double total = static_cast<double>(w.Value1()) + w.Value2();
    EXPECT_NEAR(total, graph[i][0] + acoustic[i][0], 1e-3) << "path " << i;
    std::vector<double> got(olabels.begin(), olabels.end());
    if (got != words[i]) {
      // Paths of equal totals may come in either order.
      bool swapped = false;
      for (size_t j = 0; j < words.size(); j++)
        swapped =
            swapped || (words[j] == got && std::abs(graph[j][0] + acoustic[j][0] - total) < 1e-3);
      EXPECT_TRUE(swapped) << "path " << i;
      // Row i describes another path here, so its separate graph and acoustic costs cannot be
      // compared.
      continue;
    }
    EXPECT_NEAR(w.Value1(), graph[i][0], 1e-3) << "path " << i;
    EXPECT_NEAR(w.Value2(), acoustic[i][0], 1e-3) << "path " << i;

    // Taking the final model back out must change the graph cost only; the acoustic cost is
    // checked against the same value as before.
    std::optional<kaldi::Lattice> split =
        final.ScaleLanguageModelScore(paths[i].ToLattice(), -1.0F);
    ASSERT_TRUE(split.has_value());
    ASSERT_TRUE(fst::GetLinearSymbolSequence(*split, &ilabels, &olabels, &w));
    EXPECT_NEAR(w.Value1(), graph_without_final[i][0], 1e-3) << "path " << i;
    EXPECT_NEAR(w.Value2(), acoustic[i][0], 1e-3) << "path " << i;
  }

  // The split summed along each path is exactly the lattice route's.
  for (size_t i = 0; i < paths.size(); i++) {
    std::optional<kaldi::Lattice> split =
        final.ScaleLanguageModelScore(paths[i].ToLattice(), -1.0F);
    kaldi::LatticeWeight want;
    // Null pointers ask for the weight alone and give no label type to deduce, hence the explicit
    // template arguments. The extra parentheses keep their comma from splitting the macro's
    // argument.
    ASSERT_TRUE((split && fst::GetLinearSymbolSequence<kaldi::LatticeArc, kaldi::int32>(
                              *split, nullptr, nullptr, &want)));
    std::optional<kaldi::LatticeWeight> got = final.WeightWithoutLanguageModel(paths[i]);
    ASSERT_TRUE(got.has_value());
    // Compared without tolerance, so even a different order of float additions in
    // WeightWithoutLanguageModel can fail this.
    EXPECT_EQ(got->Value1(), want.Value1()) << "path " << i;
    EXPECT_EQ(got->Value2(), want.Value2()) << "path " << i;
  }
}

}  // namespace
}  // namespace speech_engine

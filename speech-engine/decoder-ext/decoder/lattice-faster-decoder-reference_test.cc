// Decodes the toolkit's own log-likelihoods of a real utterance over the real
// grammar graph (with an empty hint graph) and compares best path and
// lattice with what the toolkit's online decoder wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "decoder-ext/decoder/decoder-test-util.h"
#include "decoder-ext/decoder/lattice-faster-online-decoder.h"
#include "fstext/grammar-fst.h"
#include "hmm/transition-model.h"
#include "lat/determinize-lattice-pruned.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace {

const std::string kFixtures = std::string(ORVANE_SHARED_DIR) + "/fixtures/kaldi-generated/";

// The transition model at the start of the real model file.
TransitionModel ReadTransitionModel() {
  std::ifstream is(kFixtures + "model/export/final.mdl", std::ios::binary);
  bool binary;
  KALDI_ASSERT(InitKaldiInputStream(is, &binary) && binary);
  TransitionModel trans_model;
  trans_model.Read(is, binary);
  return trans_model;
}

std::vector<std::vector<BaseFloat> > ReadMatrix(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::vector<BaseFloat> > rows;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<BaseFloat> row;
    std::string tok;
    while (fields >> tok)
      if (tok != "[" && tok != "]") row.push_back(std::stof(tok));
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> ReadFields(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> fields;
  std::string tok;
  in >> tok;  // utterance key
  while (in >> tok) fields.push_back(tok);
  return fields;
}

// Reads a compact lattice in the toolkit's text form (after the key line).
CompactLattice ReadCompactLatticeText(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  CompactLattice clat;
  auto ensure = [&](int s) {
    while (clat.NumStates() <= s) clat.AddState();
  };
  auto parse_weight = [](const std::string &text) {
    std::istringstream strm(text);
    CompactLatticeWeight w;
    strm >> w;
    EXPECT_FALSE(strm.fail()) << text;
    return w;
  };
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string tok;
    while (fields >> tok) f.push_back(tok);
    if (f.empty()) continue;
    int src = std::stoi(f[0]);
    ensure(src);
    if (clat.Start() == fst::kNoStateId) clat.SetStart(src);
    if (f.size() == 4) {
      int dst = std::stoi(f[1]);
      ensure(dst);
      int word = std::stoi(f[2]);
      clat.AddArc(src, CompactLatticeArc(word, word, parse_weight(f[3]), dst));
    } else {
      clat.SetFinal(src, f.size() == 2 ? parse_weight(f[1]) : CompactLatticeWeight::One());
    }
  }
  return clat;
}

// The best word sequences of a compact lattice, with their total costs.
std::map<std::vector<int32>, double> NBestWordCosts(const CompactLattice &clat, int n) {
  Lattice lat;
  fst::ConvertLattice(clat, &lat);
  std::map<std::vector<int32>, double> ans;
  for (const LinearPath &path : NBestPaths(lat, n))
    ans[path.olabels] = path.weight.Value1() + path.weight.Value2();
  return ans;
}

TEST(LatticeFasterDecoderReferenceTest, MatchesToolkitOnRealUtterance) {
  TransitionModel trans = ReadTransitionModel();
  std::vector<std::vector<BaseFloat> > loglikes =
      ReadMatrix(kFixtures + "loglikes/speech_a_online_batch8000.txt");
  ASSERT_EQ(loglikes.size(), 73u);
  // Rows indexed by transition id.
  std::vector<std::vector<BaseFloat> > table(loglikes.size(),
                                             std::vector<BaseFloat>(trans.NumTransitionIds() + 1));
  for (size_t t = 0; t < loglikes.size(); t++)
    for (int32 tid = 1; tid <= trans.NumTransitionIds(); tid++)
      table[t][tid] = loglikes[t][trans.TransitionIdToPdf(tid)];
  TableDecodable decodable(table);

  std::shared_ptr<const fst::ConstFst<fst::StdArc> > hclg(
      fst::ConstFst<fst::StdArc>::Read(kFixtures + "model/export/graph/HCLG.fst"));
  ASSERT_NE(hclg, nullptr);
  auto no_hints =
      std::make_shared<const fst::ConstFst<fst::StdArc> >(fst::VectorFst<fst::StdArc>());
  fst::ConstGrammarFst grammar(83, hclg, {{87, no_hints}});

  LatticeFasterDecoderConfig config;
  config.beam = 15;
  config.max_active = 7000;
  config.min_active = 200;
  config.lattice_beam = 8;
  LatticeFasterOnlineDecoderTpl<fst::ConstGrammarFst> decoder(grammar, config);
  decoder.InitDecoding();
  // Frames become ready batch by batch as audio arrives; the search does not
  // depend on how they are grouped.
  for (int32 ready : {16, 40, 64, 73}) {
    decodable.SetFramesReady(ready);
    decoder.AdvanceDecoding(&decodable);
  }
  decoder.FinalizeDecoding();

  Lattice best;
  ASSERT_TRUE(decoder.GetBestPath(&best, true));
  LinearPath best_path = FollowPath(best, best.Start(), LinearPath());
  const std::vector<int32> &alignment = best_path.ilabels, &words = best_path.olabels;
  LatticeWeight best_weight = best_path.weight;
  std::vector<std::string> expected_words = ReadFields(kFixtures + "decode/best_words.int");
  std::vector<std::string> expected_alignment = ReadFields(kFixtures + "decode/best_alignment.int");
  ASSERT_EQ(words.size(), expected_words.size());
  for (size_t i = 0; i < words.size(); i++) EXPECT_EQ(std::to_string(words[i]), expected_words[i]);
  ASSERT_EQ(alignment.size(), expected_alignment.size());
  for (size_t i = 0; i < alignment.size(); i++)
    EXPECT_EQ(std::to_string(alignment[i]), expected_alignment[i]);
  EXPECT_NEAR(best_weight.Value1(),
              std::stod(ReadFields(kFixtures + "decode/best_graph_cost.txt")[0]), 1e-3);
  EXPECT_NEAR(best_weight.Value2(),
              std::stod(ReadFields(kFixtures + "decode/best_acoustic_cost.txt")[0]), 1e-3);

  Lattice raw;
  ASSERT_TRUE(decoder.GetRawLattice(&raw, true));
  CompactLattice clat;
  fst::DeterminizeLatticePhonePrunedWrapper(trans, &raw, config.lattice_beam, &clat,
                                            config.det_opts);
  CompactLattice expected = ReadCompactLatticeText(kFixtures + "decode/lattice.txt");

  // Every word sequence within the beam, with its cost. The reference prints
  // each arc's costs to 6 digits and the log-likelihoods to 7, so path sums
  // agree to a few thousandths.
  std::map<std::vector<int32>, double> ours = NBestWordCosts(clat, 2000),
                                       theirs = NBestWordCosts(expected, 2000);
  double best_cost = theirs.begin()->second;
  for (const auto &entry : theirs) best_cost = std::min(best_cost, entry.second);
  size_t compared = 0;
  for (const auto &entry : theirs) {
    if (entry.second > best_cost + config.lattice_beam - 0.01) continue;
    auto found = ours.find(entry.first);
    ASSERT_NE(found, ours.end());
    EXPECT_NEAR(found->second, entry.second, 5e-3);
    compared++;
  }
  for (const auto &entry : ours) {
    if (entry.second <= best_cost + config.lattice_beam - 0.01) {
      EXPECT_TRUE(theirs.count(entry.first));
    }
  }
  EXPECT_GT(compared, 10u);
}

}  // namespace
}  // namespace kaldi

// The demo model end to end in-process: its directory loads the way the
// engine loads it, and generated tone audio is recognized as the words it
// spells, hint words outside the vocabulary included.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "demo_model_spec.h"
#include "feat/feature-test-util.h"
#include "fstext/fstext-utils.h"
#include "loaded_demo_model.h"
#include "loaded_models.h"
#include "nbest.h"
#include "phoneme_converter.h"
#include "tone_audio.h"
#include "write_demo_model.h"

namespace demo_model {
namespace {

std::string ModelRoot() {
  static const std::string root = [] {
    std::string path = testing::TempDir() + "/demo_model_test_root";
    std::filesystem::remove_all(path);
    WriteDemoModel(path);
    return path;
  }();
  return root;
}

const LoadedDemoModel &Model() {
  static const LoadedDemoModel *model = new LoadedDemoModel(ModelRoot());
  return *model;
}

std::string Join(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

struct Utterance {
  std::vector<std::string> words;
  ToneAudioOptions audio;
  size_t chunk = 8000;   // samples per ProcessAudio call
  bool interim = false;  // ask for a result after every chunk
};

// The best alternative of the reply to the utterance (empty when the reply
// has none), recognized with the given hint words (sorted, none in the
// vocabulary).
speech_engine::Alternative Best(const Utterance &utterance, const std::vector<std::string> &hints) {
  speech_engine::Recognizer recognizer(Model().config());
  recognizer.Init(Model().HintFsts(hints));
  std::vector<float> samples = ToFloat(SynthesizeWords(utterance.words, utterance.audio));
  std::optional<kaldi::Lattice> lattice;
  auto keep = [&](std::optional<kaldi::Lattice> result) { lattice = std::move(result); };
  for (size_t begin = 0; begin < samples.size(); begin += utterance.chunk) {
    size_t end = std::min(samples.size(), begin + utterance.chunk);
    recognizer.ProcessAudio(std::vector<float>(samples.begin() + begin, samples.begin() + end));
    if (utterance.interim) recognizer.GetResponse(keep);
  }
  recognizer.GetResponse(keep);
  speech_engine::AlternativesResponse reply = Model().Alternatives(hints, std::move(lattice));
  return reply.alternatives_size() > 0 ? reply.alternatives(0) : speech_engine::Alternative();
}

TEST(DemoModelTest, RecognizesWordSequences) {
  ToneAudioOptions quiet_fast, loud_slow, noisy, no_gaps;
  quiet_fast.amplitude = 2500;
  quiet_fast.phone_seconds = 0.08;
  loud_slow.amplitude = 20000;
  loud_slow.phone_seconds = 0.2;
  noisy.noise = 150;
  noisy.seed = 7;
  no_gaps.gap_seconds = 0.0;
  std::vector<Utterance> cases = {
      {{"open", "file"}, {}},
      {{"go", "up"}, {}, 3000, true},
      {{"save"}, quiet_fast},
      {{"next", "line", "down", "top"}, loud_slow, 16000},
      {{"undo", "paste", "word"}, noisy, 5000, true},
      {{"close", "file", "go", "down"}, no_gaps},
  };
  for (const Utterance &c : cases) EXPECT_EQ(Best(c, {}).transcript(), Join(c.words));
  // The final model's cost: 1/15 for "open" and for the end, 1/2 for "file"
  // after "open".
  EXPECT_NEAR(Best(cases[0], {}).language_model_cost(), 2 * std::log(15.0) + std::log(2.0), 1e-4);
}

TEST(DemoModelTest, RecognizesHintWordsOutsideTheVocabulary) {
  // "kotlin" has its own lexicon entry; "rust" is spelled by the
  // grapheme-to-phoneme model.
  const std::vector<std::string> hints = {"kotlin", "rust"};
  struct Case {
    Utterance utterance;
    std::string expected;
  } cases[] = {
      {{{"open", "kotlin"}, {}}, "open kotlin"},
      {{{"rust", "file"}, {}, 4000, true}, "rust file"},
      {{{"kotlin"}, {}}, "kotlin"},
  };
  for (const Case &c : cases) EXPECT_EQ(Best(c.utterance, hints).transcript(), c.expected);
  // A hint word costs what the hint nonterminal costs (1/28 after "open")
  // and the hint cost.
  EXPECT_NEAR(Best(cases[0].utterance, hints).language_model_cost(),
              2 * std::log(15.0) + std::log(28.0) + 6.9, 1e-4);
  // Without the hints the same audio cannot be recognized as those words.
  EXPECT_THAT(Best(cases[0].utterance, {}).transcript(),
              testing::Not(testing::HasSubstr("kotlin")));
}

// On the demo model's interim lattices, hint words among their words, each
// best path's split of its cost, summed along the path, is exactly the one
// read from the lattice route.
TEST(DemoModelTest, CostSplitSummedAlongEachPathIsTheLatticeRoutes) {
  speech_engine::LoadedModels models;
  ASSERT_TRUE(speech_engine::LoadModels(ModelRoot(), &models));
  const speech_engine::Rescorer &final_lm = *models.final_lm_rescorer;
  const std::vector<std::string> hints = {"kotlin", "rust"};
  speech_engine::Recognizer recognizer(Model().config());
  recognizer.Init(Model().HintFsts(hints));
  const std::vector<float> samples =
      ToFloat(SynthesizeWords({"open", "kotlin", "rust", "file", "go", "up"}, ToneAudioOptions()));
  int paths = 0;
  auto check = [&](std::optional<kaldi::Lattice> lattice) {
    if (lattice) lattice = models.decoding_lm_rescorer->ScaleLanguageModelScore(*lattice, -1.0F);
    if (lattice) lattice = final_lm.ScaleLanguageModelScore(*lattice, 1.0F);
    ASSERT_TRUE(lattice.has_value());
    for (const speech_engine::LatticePath &path : speech_engine::Nbest(*lattice)) {
      std::optional<kaldi::Lattice> split =
          final_lm.ScaleLanguageModelScore(path.ToLattice(), -1.0F);
      kaldi::LatticeWeight want;
      ASSERT_TRUE((split && fst::GetLinearSymbolSequence<kaldi::LatticeArc, kaldi::int32>(
                                *split, nullptr, nullptr, &want)));
      std::optional<kaldi::LatticeWeight> got = final_lm.WeightWithoutLanguageModel(path);
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->Value1(), want.Value1());
      EXPECT_EQ(got->Value2(), want.Value2());
      paths++;
    }
  };
  int requests = 0;
  for (size_t begin = 0; begin < samples.size(); begin += 2000, requests++) {
    const size_t end = std::min(samples.size(), begin + 2000);
    recognizer.ProcessAudio(std::vector<float>(samples.begin() + begin, samples.begin() + end));
    recognizer.GetResponse(check);
  }
  EXPECT_GT(paths, 2 * requests);
}

TEST(DemoModelTest, GraphemeToPhonemeModelSpellsLettersAsTones) {
  speech_engine::PhonemeConverter converter(ModelRoot() + "/g2p/model.fst");
  for (const std::string word : {"rust", "Kotlin", "a-b", "open"}) {
    EXPECT_EQ(converter.CharactersToPhonemes(word), Join(SpelledPronunciation(word))) << word;
  }
  EXPECT_EQ(converter.CharactersToPhonemes("a-b"), "T0 T1");
}

TEST(DemoModelTest, AudioHasTheRequestedLayoutAndReadsBackAsWritten) {
  ToneAudioOptions options;
  options.phone_seconds = 0.1;
  options.gap_seconds = 0.05;
  options.edge_seconds = 0.2;
  std::vector<std::int16_t> samples = SynthesizeWords({"go", "kotlin"}, options);
  // Edges, 2 + 3 tones, one gap.
  EXPECT_EQ(samples.size(), static_cast<size_t>(kSampleRate * (0.4 + 0.5 + 0.05)));
  EXPECT_THROW(SynthesizeWords({"go", "123"}, options), std::invalid_argument);

  std::string path = testing::TempDir() + "/demo_model_test.wav";
  WriteWav(path, samples);
  kaldi::Vector<kaldi::BaseFloat> read = kaldi::ReadWave16(path);
  ASSERT_EQ(read.Dim(), static_cast<kaldi::MatrixIndexT>(samples.size()));
  for (size_t i = 0; i < samples.size(); i++) ASSERT_EQ(read(i), samples[i]) << i;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace demo_model

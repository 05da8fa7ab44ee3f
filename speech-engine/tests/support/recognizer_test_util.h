// The toolkit-generated model directory, with the test grapheme-to-phoneme
// model, loaded for tests the way start-up loads it, with dither off so that
// results are deterministic.
#ifndef SPEECH_ENGINE_TESTS_SUPPORT_RECOGNIZER_TEST_UTIL_H_
#define SPEECH_ENGINE_TESTS_SUPPORT_RECOGNIZER_TEST_UTIL_H_

#include <fst/fstlib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "feat/feature-test-util.h"
#include "loaded_models.h"
#include "recognizer.h"

namespace speech_engine {

struct GeneratedModel {
  LoadedModels models;
  const RecognizerConfig &config = models.recognizer_config;
  const kaldi::TransitionModel &trans_model = models.transition_model;
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> no_hints =
      std::make_shared<const fst::ConstFst<fst::StdArc>>(fst::VectorFst<fst::StdArc>());
  std::vector<float> speech_a;  // 35349 samples, 16-bit scale

  GeneratedModel() {
    // The toolkit's directory has no grapheme-to-phoneme model: a model root
    // of links adds the test one.
    namespace fs = std::filesystem;
    const fs::path root = fs::path(testing::TempDir()) / "generated-model-root";
    fs::remove_all(root);
    fs::create_directories(root / "g2p");
    fs::create_directory_symlink(kaldi::FixturePath("model/export"), root / "export");
    fs::create_symlink(ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst",
                       root / "g2p" / "model.fst");
    if (!LoadModels(root.string(), &models)) KALDI_ERR << "Could not read the word list";
    models.feature_info.mfcc_opts.frame_opts.dither = 0.0;
    kaldi::Vector<kaldi::BaseFloat> wave =
        kaldi::ReadWave16(kaldi::FixturePath("audio/speech_a.wav"));
    speech_a.assign(wave.Data(), wave.Data() + wave.Dim());
  }

  // The hint list of an utterance without hint words.
  Recognizer::HintFsts NoHints() const { return {{87, no_hints}}; }
};

// Loaded once per test binary and only read.
inline const GeneratedModel &SharedGeneratedModel() {
  static const GeneratedModel *model = new GeneratedModel();
  return *model;
}

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_TESTS_SUPPORT_RECOGNIZER_TEST_UTIL_H_

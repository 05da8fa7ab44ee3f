#include "realistic_tdnnf_model.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "matrix/kaldi-vector.h"
#include "model_writers.h"
#include "nnet3/am-nnet-simple.h"
#include "nnet3/nnet-component-itf.h"
#include "nnet3/nnet-random-tdnnf.h"

namespace speech_load {

namespace {

// The fixture tool's graph is a word loop that gives each word one HMM
// state; with more words than states, words would share their acoustic
// scores and tie in every lattice, which a real graph never does.
constexpr int kNumWords = 150;
constexpr float kOutputScale = 4e-3F;

kaldi::nnet3::Nnet RandomTdnnf(kaldi::int32 ivector_dim, kaldi::int32 num_pdfs) {
  kaldi::nnet3::RandomTdnnfConfig config;
  config.input_dim = 40;
  config.ivector_dim = ivector_dim;
  config.hidden_dim = 1536;
  config.bottleneck_dim = 160;
  config.num_pdfs = num_pdfs;
  config.strides = {1, 1, 1, 0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  std::stringstream bytes;
  kaldi::nnet3::WriteRandomTdnnf(config, 1, bytes);
  kaldi::nnet3::Nnet nnet;
  nnet.Read(bytes, true);
  // Random weights compound through the layers into outputs of tens of
  // thousands, far beyond the few units over which a trained chain model's
  // frame scores spread; a fixed scale on the output brings them there, so
  // that lattices hold alternatives as they do with a trained model.
  std::stringstream scale;
  kaldi::WriteToken(scale, true, "<FixedScaleComponent>");
  kaldi::WriteToken(scale, true, "<Scales>");
  kaldi::Vector<kaldi::BaseFloat> scales(config.num_pdfs);
  scales.Set(kOutputScale);
  scales.Write(scale, true);
  kaldi::WriteToken(scale, true, "</FixedScaleComponent>");
  nnet.AddComponent("output.scale", kaldi::nnet3::Component::ReadNew(scale, true));
  nnet.ReadConfig({"component-node name=output.scale component=output.scale input=output.affine",
                   "output-node name=output input=output.scale objective=linear"});
  return nnet;
}

}  // namespace

void WriteRealisticTdnnfModel(const std::string &root) {
  const speech_model::SpeechModelSpec spec = speech_model::SpeechModelSpec::Realistic(kNumWords);
  speech_model::WriteOptions options;
  options.root = root;
  speech_model::WriteSpeechModel(spec, options);
  const std::string model_path = root + "/export/final.mdl";
  std::ofstream model(model_path, std::ios::binary);
  kaldi::InitKaldiOutputStream(model, true);
  const kaldi::TransitionModel transition_model = speech_model::BuildTransitionModel(spec);
  transition_model.Write(model, true);
  kaldi::nnet3::AmNnetSimple(RandomTdnnf(spec.ivector_dim, transition_model.NumPdfs()))
      .Write(model, true);
  if (!model) KALDI_ERR << "Could not write " << model_path;
  std::filesystem::create_directories(root + "/g2p");
  std::filesystem::copy_file(ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst",
                             root + "/g2p/model.fst",
                             std::filesystem::copy_options::overwrite_existing);
}

const std::string &RealisticTdnnfModelRoot() {
  static const std::string root = [] {
    const std::string path = ORVANE_BINARY_DIR "/speech-engine/benchmarks/realistic-tdnnf-model";
    if (!std::filesystem::exists(path)) {
      // Written aside and renamed, so that an interrupted run leaves no
      // partial directory behind under the final name.
      const std::string partial = path + ".partial";
      std::filesystem::remove_all(partial);
      WriteRealisticTdnnfModel(partial);
      std::filesystem::rename(partial, path);
    }
    return path;
  }();
  return root;
}

}  // namespace speech_load

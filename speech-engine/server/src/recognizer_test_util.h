// The toolkit-generated model directory loaded for tests the way start-up
// loads it, with dither off so that results are deterministic.
#ifndef SPEECH_ENGINE_SERVER_SRC_RECOGNIZER_TEST_UTIL_H_
#define SPEECH_ENGINE_SERVER_SRC_RECOGNIZER_TEST_UTIL_H_

#include <fst/fstlib.h>

#include <memory>
#include <string>
#include <vector>

#include "feat/feature-test-util.h"
#include "io.h"
#include "nnet3/am-nnet-simple.h"
#include "nnet3/nnet-utils.h"
#include "recognizer.h"

namespace speech_engine {

// The config member holds raw pointers into feature_info, trans_model, looped_info and
// decoder_opts, so the object has to stay at one address and outlive each recognizer built from
// config.
struct GeneratedModel {
  kaldi::OnlineNnet2FeaturePipelineInfo feature_info;
  kaldi::TransitionModel trans_model;
  kaldi::nnet3::AmNnetSimple am_nnet;
  std::unique_ptr<kaldi::nnet3::DecodableNnetSimpleLoopedInfo> looped_info;
  kaldi::LatticeFasterDecoderConfig decoder_opts;
  RecognizerConfig config;
  // A graph without states, which Recognizer::Init takes as no hint.
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> no_hints =
      std::make_shared<const fst::ConstFst<fst::StdArc>>(fst::VectorFst<fst::StdArc>());
  std::vector<float> speech_a;  // 35349 samples, 16-bit scale

  GeneratedModel() {
    const std::string root = kaldi::FixturePath("model/export/");
    kaldi::MfccOptions &mfcc = feature_info.mfcc_opts;
    mfcc.mel_opts.num_bins = 40;
    mfcc.mel_opts.low_freq = 20.0;
    // Kaldi reads a value of zero or below as an offset from the Nyquist frequency: at its default
    // rate of 16 kHz this gives 8000 - 400 = 7600 Hz.
    mfcc.mel_opts.high_freq = -400.0;
    mfcc.num_ceps = 40;
    mfcc.use_energy = false;
    mfcc.frame_opts.dither = 0.0;
    feature_info.use_ivectors = true;
    kaldi::OnlineIvectorExtractionInfo &iv = feature_info.ivector_extractor_info;
    Read(root + "ivector_extractor/final.mat", &iv.lda_mat);
    Read(root + "ivector_extractor/global_cmvn.stats", &iv.global_cmvn_stats);
    Read(root + "ivector_extractor/final.dubm", &iv.diag_ubm);
    Read(root + "ivector_extractor/final.ie", &iv.extractor);
    iv.online_cmvn_iextractor = false;
    iv.splice_opts.left_context = 3;
    iv.splice_opts.right_context = 3;
    iv.ivector_period = 10;
    iv.num_gselect = 5;
    iv.min_post = 0.025;
    iv.posterior_scale = 0.1;
    iv.max_count = 100.0;
    iv.num_cg_iters = 15;
    iv.use_most_recent_ivector = true;
    iv.greedy_ivector_extractor = false;
    iv.max_remembered_frames = 1000;
    {
      bool binary = false;
      std::unique_ptr<std::istream> is = KaldiFileStream(root + "final.mdl", &binary);
      // One stream holds the transition model followed by the network, so the two reads have to
      // stay in this order.
      trans_model.Read(*is, binary);
      am_nnet.Read(*is, binary);
    }
    // Test mode makes batch normalization use its stored statistics and turns dropout off. These
    // changes and the collapse come before looped_info is built, because it prepares its
    // computation from the network as it finds it.
    kaldi::nnet3::SetBatchnormTestMode(true, &am_nnet.GetNnet());
    kaldi::nnet3::SetDropoutTestMode(true, &am_nnet.GetNnet());
    kaldi::nnet3::CollapseModelConfig collapse;
    collapse.collapse_dropout = false;
    collapse.collapse_batchnorm = false;
    kaldi::nnet3::CollapseModel(collapse, &am_nnet.GetNnet());
    kaldi::nnet3::NnetSimpleLoopedComputationOptions looped_opts;
    looped_opts.frame_subsampling_factor = 3;
    // Counted in input frames: with a subsampling factor of 3, a chunk of 24 gives 8 output
    // frames.
    looped_opts.frames_per_chunk = 24;
    looped_opts.extra_left_context_initial = 0;
    looped_opts.acoustic_scale = 1.0;
    looped_info = std::make_unique<kaldi::nnet3::DecodableNnetSimpleLoopedInfo>(looped_opts,
                                                                               &am_nnet);
    decoder_opts.beam = 15;
    decoder_opts.max_active = 7000;
    decoder_opts.min_active = 200;
    decoder_opts.lattice_beam = 8;
    config.feature_info = &feature_info;
    config.trans_model = &trans_model;
    config.decodable_info = looped_info.get();
    config.decoder_opts = &decoder_opts;
    config.hclg = ReadConstFstFile(root + "graph/HCLG.fst");
    // NoHints uses phone id 87, which is 83 + 4, the first user-defined nonterminal in Kaldi's
    // numbering. The two numbers have to change together.
    config.nonterm_phones_offset = 83;
    // The batching tests rely on this value: 7999 samples stay pending, 8000 are fed.
    config.min_pending_samples = 8000;
    kaldi::Vector<kaldi::BaseFloat> wave = kaldi::ReadWave16(kaldi::FixturePath("audio/speech_a.wav"));
    speech_a.assign(wave.Data(), wave.Data() + wave.Dim());
  }

  // The hint list of an utterance without hint words.
  Recognizer::HintFsts NoHints() const { return {{87, no_hints}}; }

 private:
  template <class Object>
  static void Read(const std::string &path, Object *object) {
    // The flag goes on to Read, so that the object is parsed in the mode the file was opened in.
    bool binary = false;
    std::unique_ptr<std::istream> is = KaldiFileStream(path, &binary);
    object->Read(*is, binary);
  }
};

// Loaded once per test binary and only read.
inline const GeneratedModel &SharedGeneratedModel() {
  // Never deleted, so the pointers in config stay valid until the process ends, even for objects
  // destroyed during exit.
  static const GeneratedModel *model = new GeneratedModel();
  return *model;
}

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_RECOGNIZER_TEST_UTIL_H_

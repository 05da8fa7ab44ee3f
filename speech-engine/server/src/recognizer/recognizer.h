// Streaming recognition of one utterance: the online nnet3 feature pipeline
// and a checkpointed decoder over a grammar graph with hint sub-graphs.
// Audio is fed to the pipeline in batches of at least min_pending_samples;
// each batch advances the search and moves its checkpoint. An interim result
// finalizes a throw-away search and then rolls back to the checkpoint.
#ifndef SPEECH_ENGINE_SERVER_SRC_RECOGNIZER_RECOGNIZER_H_
#define SPEECH_ENGINE_SERVER_SRC_RECOGNIZER_RECOGNIZER_H_

#include <fst/fstlib.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/kaldi-types.h"
#include "decoder-ext/decoder/lattice-faster-decoder.h"
#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"
#include "decoder-ext/online2/online-nnet3-decoding.h"
#include "fstext/grammar-fst.h"
#include "hmm/transition-model.h"
#include "lat/kaldi-lattice.h"
#include "nnet3/decodable-simple-looped.h"
#include "online2/online-ivector-feature.h"

namespace speech_engine {

// Filled once at start-up; the objects pointed to outlive every recognizer
// and are only read.
struct RecognizerConfig {
  const kaldi::OnlineNnet2FeaturePipelineInfo *feature_info = nullptr;
  const kaldi::TransitionModel *trans_model = nullptr;
  const kaldi::nnet3::DecodableNnetSimpleLoopedInfo *decodable_info = nullptr;
  const kaldi::LatticeFasterDecoderConfig *decoder_opts = nullptr;
  std::shared_ptr<const fst::ConstFst<fst::StdArc>> hclg;  // the top-level graph
  kaldi::int32 nonterm_phones_offset = 0;
  std::uint64_t min_pending_samples = 8000;  // batch size at which audio is decoded
};

class Recognizer {
 public:
  // (nonterminal phone id, its graph); a graph without states is no hint.
  typedef std::vector<std::pair<kaldi::int32, std::shared_ptr<const fst::ConstFst<fst::StdArc>>>>
      HintFsts;
  // Receives the lattice of an interim result (transition ids in, words out),
  // or nothing when there is nothing to report.
  typedef std::function<void(std::optional<kaldi::Lattice>)> ResponseCallback;

  // Copies config (and shares its graph); builds a fresh adaptation state.
  explicit Recognizer(const RecognizerConfig &config);
  Recognizer(const Recognizer &) = delete;
  Recognizer &operator=(const Recognizer &) = delete;
  ~Recognizer();

  // Starts the utterance: pipeline, grammar graph over hclg and hint_fsts,
  // decoder, and a checkpoint at frame 0. Library errors propagate.
  void Init(HintFsts hint_fsts);

  // Buffers samples (16-bit scale); once min_pending_samples are pending,
  // feeds them all, decodes what is ready and checkpoints.
  // REQUIRES: Init() has succeeded.
  void ProcessAudio(const std::vector<float> &samples);

  // Feeds what is pending, finalizes a throw-away search over all audio so
  // far and calls callback (not empty) once with its lattice, then rolls the
  // search back to the last checkpoint and decodes again, so that audio can
  // continue. With no audio at all since Init, callback gets nothing and the
  // recognizer is unchanged. An exception from the finalization or from
  // callback propagates after the same roll-back, so that audio can continue
  // then too. REQUIRES: Init() has succeeded.
  void GetResponse(ResponseCallback callback);

  // The number of samples given to ProcessAudio since Init.
  std::uint64_t NumSamplesReceived() const {
    return static_cast<std::uint64_t>(samples_accepted) + pending_samples.size();
  }

  // Decodes every frame the pipeline has ready.
  void UpdateIvectorAndAdvance();

  // The search's lattice, or nothing when no frame was decoded or the
  // lattice is empty.
  std::optional<kaldi::Lattice> GetLattice(bool end_of_utterance);

 private:
  friend class RecognizerPeer;  // tests read the buffer and the search

  typedef kaldi::SingleUtteranceNnet3DecoderTpl<fst::ConstGrammarFst> Decoder;

  // Takes back the end of input and the finalization of GetResponse: the
  // search returns to the last checkpoint and decodes what is ready again.
  void ResumeStreaming();

  kaldi::int32 sample_rate;
  RecognizerConfig config;
  kaldi::OnlineIvectorExtractorAdaptationState adaptation_state;
  std::unique_ptr<kaldi::OnlineNnet2FeaturePipeline> feature_pipeline;
  std::unique_ptr<Decoder> decoder;
  std::unique_ptr<fst::ConstGrammarFst> grammar_fst;
  HintFsts hint_fsts;  // kept alive while grammar_fst uses them
  std::vector<float> pending_samples;
  kaldi::int32 samples_accepted;  // fed to the pipeline since Init
};

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_RECOGNIZER_RECOGNIZER_H_

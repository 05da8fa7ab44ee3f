/*
 * Buffers audio, feeds it to the feature pipeline in larger pieces and decodes as it goes, so that
 * a result can be asked for in mid-stream. Init must come first, since it creates the pipeline,
 * the grammar graph and the decoder that the other methods use. ProcessAudio leaves a decoder
 * checkpoint behind; GetResponse finalizes the decoding for a lattice and then goes back to that
 * checkpoint through ResumeStreaming, so more audio can follow.
 */
#include "recognizer.h"

#include <utility>

#include "error_line.h"
#include "fstext/lattice-utils.h"
#include "matrix/kaldi-vector.h"

namespace speech_engine {

namespace {

// Feeds samples to the pipeline in one call.
void FeedSamples(const std::vector<float> &samples, kaldi::int32 sample_rate,
                 kaldi::OnlineNnet2FeaturePipeline *pipeline) {
  // Left uninitialised because the loop below sets each element.
  kaldi::Vector<kaldi::BaseFloat> wave(static_cast<kaldi::MatrixIndexT>(samples.size()),
                                       kaldi::kUndefined);
  for (size_t i = 0; i < samples.size(); i++)
    wave(static_cast<kaldi::MatrixIndexT>(i)) = samples[i];
  pipeline->AcceptWaveform(static_cast<kaldi::BaseFloat>(sample_rate), wave);
}

}  // namespace

Recognizer::Recognizer(const RecognizerConfig &config)
    : sample_rate(16000),
      config(config),
      adaptation_state(config.feature_info->ivector_extractor_info),
      samples_accepted(0) {}

// Members go in reverse order: the hint graphs and the grammar graph before
// the decoder, the pipeline after it, the graph share last.
Recognizer::~Recognizer() = default;

void Recognizer::Init(HintFsts hint_fsts) {
  this->hint_fsts = std::move(hint_fsts);
  feature_pipeline = std::make_unique<kaldi::OnlineNnet2FeaturePipeline>(*config.feature_info);
  // Built from the member, as the parameter has been moved from. The decoder below takes this
  // graph and a raw pointer to the pipeline, so both must exist before it.
  grammar_fst = std::make_unique<fst::ConstGrammarFst>(config.nonterm_phones_offset, config.hclg,
                                                       this->hint_fsts);
  decoder = std::make_unique<Decoder>(*config.decoder_opts, *config.trans_model,
                                      *config.decodable_info, *grammar_fst, feature_pipeline.get());
  feature_pipeline->SetAdaptationState(adaptation_state);
  // Gives Rollback a state to return to if GetResponse is called before ProcessAudio has reached
  // its threshold.
  decoder->Checkpoint();
  pending_samples.clear();
  samples_accepted = 0;
}

void Recognizer::ProcessAudio(const std::vector<float> &samples) {
  pending_samples.insert(pending_samples.end(), samples.begin(), samples.end());
  if (pending_samples.size() < config.min_pending_samples) return;
  // Reached only with a minimum of 0, where a call without samples still advances the decoder.
  if (pending_samples.empty()) {
    UpdateIvectorAndAdvance();
    return;
  }
  samples_accepted += static_cast<kaldi::int32>(pending_samples.size());
  FeedSamples(pending_samples, sample_rate, feature_pipeline.get());
  decoder->AdvanceDecodingAndCheckpoint();
  pending_samples.clear();
}

void Recognizer::UpdateIvectorAndAdvance() { decoder->AdvanceDecoding(); }

std::optional<kaldi::Lattice> Recognizer::GetLattice(bool end_of_utterance) {
  if (decoder->NumFramesDecoded() == 0) {
    WriteErrorLine("Decoded no frames.");
    return std::nullopt;
  }
  kaldi::CompactLattice clat;
  decoder->GetLattice(end_of_utterance, &clat);
  if (clat.NumStates() == 0) return std::nullopt;
  kaldi::Lattice lattice;
  // The last argument inverts the result: transition ids become input labels and words output
  // labels.
  fst::ConvertLattice(clat, &lattice, true);
  return lattice;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the interface takes it by value.
void Recognizer::GetResponse(ResponseCallback callback) {
  // Takes in the rest below the threshold: with a minimum of 4000, the last 3000 samples would
  // otherwise be missing from the result.
  if (!pending_samples.empty()) {
    samples_accepted += static_cast<kaldi::int32>(pending_samples.size());
    FeedSamples(pending_samples, sample_rate, feature_pipeline.get());
  }
  // Returns before InputFinished, so there is nothing to revert.
  if (samples_accepted == 0) {
    WriteErrorLine("Can't decode empty audio.");
    callback(std::nullopt);
    return;
  }
  feature_pipeline->InputFinished();
  try {
    UpdateIvectorAndAdvance();
    decoder->FinalizeDecoding();
    callback(GetLattice(true));
  } catch (...) {
    // A failure, also one thrown by the callback, must not leave the decoder finalized.
    ResumeStreaming();
    throw;
  }
  ResumeStreaming();
}

void Recognizer::ResumeStreaming() {
  feature_pipeline->RevertInputFinished();
  decoder->Rollback();
  // Decodes again the frames that came after the checkpoint, which the rollback dropped.
  decoder->AdvanceDecoding();
  // GetResponse has already fed these samples, and keeping them would feed them twice.
  pending_samples.clear();
}

}  // namespace speech_engine

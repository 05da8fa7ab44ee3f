// The decodable over the real online feature pipeline, against the outputs
// of the reference toolkit's own online road on the same audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "decoder-ext/nnet3/decodable-online-looped.h"
#include "decoder-ext/online2/online-nnet2-feature-pipeline.h"
#include "decoder-ext/online2/online-pipeline-test-util.h"
#include "feat/feature-test-util.h"
#include "nnet3/nnet-test-utils.h"
#include "nnet3/nnet-utils.h"
#include "util/kaldi-io.h"

namespace kaldi {
namespace nnet3 {
namespace {

// Every frame the decodable has ready, in order, one row per frame in pdf
// order.
void TakeReadyFrames(DecodableNnetLoopedOnline *decodable,
                     std::vector<std::vector<BaseFloat> > *rows) {
  for (int32 f = static_cast<int32>(rows->size()); f < decodable->NumFramesReady(); f++) {
    rows->emplace_back();
    for (int32 index = 1; index <= decodable->NumIndices(); index++)
      rows->back().push_back(decodable->LogLikelihood(f, index));
  }
}

Matrix<BaseFloat> ToMatrix(const std::vector<std::vector<BaseFloat> > &rows) {
  Matrix<BaseFloat> result(static_cast<int32>(rows.size()),
                           rows.empty() ? 0 : static_cast<int32>(rows[0].size()));
  for (size_t r = 0; r < rows.size(); r++)
    std::copy(rows[r].begin(), rows[r].end(), result.RowData(static_cast<int32>(r)));
  return result;
}

struct Road {
  Road() {
    ReadRealDecodingModel(&am_nnet);
    opts.frame_subsampling_factor = 3;
    opts.acoustic_scale = 1.0;
    info.reset(new DecodableNnetSimpleLoopedInfo(opts, &am_nnet));
    SetReferencePipelineInfo(&pipeline_info);
  }
  AmNnetSimple am_nnet;
  NnetSimpleLoopedComputationOptions opts;
  std::unique_ptr<DecodableNnetSimpleLoopedInfo> info;
  OnlineNnet2FeaturePipelineInfo pipeline_info;
};

// Feeds the audio in pieces of `batch` samples (all at once when 0),
// requesting every ready frame after each piece, the last piece with the
// input finished; returns the log-likelihoods, one row per frame.
Matrix<BaseFloat> OnlineRoad(int32 batch) {
  Road road;
  OnlineNnet2FeaturePipeline pipeline(road.pipeline_info);
  pipeline.SetAdaptationState(
      OnlineIvectorExtractorAdaptationState(road.pipeline_info.ivector_extractor_info));
  DecodableNnetLoopedOnline decodable(*road.info, pipeline.InputFeature(),
                                      pipeline.IvectorFeature());

  const Vector<BaseFloat> wave = ReadWave16(KaldiGeneratedPath("audio/speech_a.wav"));
  std::vector<std::vector<BaseFloat> > rows;
  const int32 step = batch > 0 ? batch : wave.Dim();
  for (int32 begin = 0; begin < wave.Dim(); begin += step) {
    const int32 size = std::min(step, wave.Dim() - begin);
    pipeline.AcceptWaveform(16000, SubVector<BaseFloat>(wave, begin, size));
    if (begin + size == wave.Dim()) pipeline.InputFinished();
    TakeReadyFrames(&decodable, &rows);
  }
  return ToMatrix(rows);
}

// The same road with the reference toolkit's own MFCC in place of ours: the
// MFCC frames become ready as the audio pieces would make them, and feed
// both the network and the i-vector extractor.
Matrix<BaseFloat> OnlineRoadOnReferenceMfcc(int32 batch) {
  Road road;
  MatrixFeature mfcc(ReadArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.ark")));
  OnlineIvectorFeature ivector(road.pipeline_info.ivector_extractor_info, &mfcc);
  ivector.SetAdaptationState(
      OnlineIvectorExtractorAdaptationState(road.pipeline_info.ivector_extractor_info));
  DecodableNnetLoopedOnline decodable(*road.info, &mfcc, &ivector);

  const int32 num_samples = ReadWave16(KaldiGeneratedPath("audio/speech_a.wav")).Dim();
  const FrameExtractionOptions &frame_opts = road.pipeline_info.mfcc_opts.frame_opts;
  std::vector<std::vector<BaseFloat> > rows;
  const int32 step = batch > 0 ? batch : num_samples;
  for (int32 end = std::min(step, num_samples);; end = std::min(end + step, num_samples)) {
    mfcc.ready_ = NumFrames(end, frame_opts);
    mfcc.finished_ = end == num_samples;
    TakeReadyFrames(&decodable, &rows);
    if (end == num_samples) break;
  }
  return ToMatrix(rows);
}

// Fails the test when the shapes differ.
BaseFloat MaxDifferenceFrom(const Matrix<BaseFloat> &ours, const char *reference) {
  return MaxAbsDiff(ours, ReadTextArchiveMatrix(KaldiGeneratedPath(reference), false));
}

const std::pair<int32, const char *> kRoads[] = {{8000, "loglikes/speech_a_online_batch8000.txt"},
                                                 {0, "loglikes/speech_a_online_whole.txt"}};

// Values reach about 60, so 1e-4 is float rounding; a wrong i-vector
// history would differ by about 1 (the two references differ by 1.68).
TEST(DecodableOnlinePipelineTest, MatchesTheReferenceOnlineRoad) {
  for (const auto &run : kRoads)
    EXPECT_LT(MaxDifferenceFrom(OnlineRoad(run.first), run.second), 1e-4) << run.second;
}

// The network and i-vector half alone, on the reference MFCC: tells a
// fault there from one in our MFCC.
TEST(DecodableOnlinePipelineTest, ReferenceMfccGivesTheReferenceOnlineRoad) {
  for (const auto &run : kRoads)
    EXPECT_LT(MaxDifferenceFrom(OnlineRoadOnReferenceMfcc(run.first), run.second), 1e-4)
        << run.second;
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi

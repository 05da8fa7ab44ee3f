#include "nnet3/nnet-compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "nnet3/decodable-simple-looped.h"
#include "nnet3/nnet-test-utils.h"

namespace kaldi {
namespace nnet3 {
namespace {

// Runs `computer` over whole chunks of `features` (frames clamped to the
// utterance) with one i-vector for every slot, until `num_outputs` rows.
Matrix<BaseFloat> RunChunks(const NnetComputation &computation, const Matrix<BaseFloat> &features,
                            const Vector<BaseFloat> &ivector, int32 num_outputs,
                            NnetComputer *computer) {
  std::vector<std::vector<BaseFloat> > rows;
  for (int32 chunk = 0; static_cast<int32>(rows.size()) < num_outputs; chunk++) {
    const std::vector<int32> times = computation.InputTimes(chunk);
    Matrix<BaseFloat> input(static_cast<int32>(times.size()), features.NumCols());
    for (size_t i = 0; i < times.size(); i++) {
      const int32 t = std::max(0, std::min(features.NumRows() - 1, times[i]));
      for (int32 c = 0; c < features.NumCols(); c++) input(i, c) = features(t, c);
    }
    computer->AcceptInput("input", &input);
    if (ivector.Dim() > 0) {
      Matrix<BaseFloat> ivectors(static_cast<int32>(computation.IvectorTimes(chunk).size()),
                                 ivector.Dim());
      ivectors.CopyRowsFromVec(ivector);
      computer->AcceptInput("ivector", &ivectors);
    }
    computer->Run();
    Matrix<BaseFloat> output;
    computer->GetOutputDestructive("output", &output);
    for (int32 r = 0; r < output.NumRows(); r++)
      rows.emplace_back(output.RowData(r), output.RowData(r) + output.NumCols());
  }
  Matrix<BaseFloat> result(num_outputs, static_cast<int32>(rows[0].size()));
  for (int32 r = 0; r < num_outputs; r++)
    std::copy(rows[r].begin(), rows[r].end(), result.RowData(r));
  return result;
}

TEST(NnetComputerTest, RealModelMatchesTheReferenceWithAFixedIvector) {
  AmNnetSimple am_nnet;
  ReadRealDecodingModel(&am_nnet);
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  opts.acoustic_scale = 1.0;
  DecodableNnetSimpleLoopedInfo info(opts, &am_nnet);
  EXPECT_EQ(info.frames_left_context, 8);
  EXPECT_EQ(info.frames_right_context, 8);
  EXPECT_EQ(info.frames_per_chunk, 24);
  EXPECT_EQ(am_nnet.GetNnet().ConfigLine(am_nnet.GetNnet().GetNodeIndex("tdnn1.affine")),
            "component-node name=tdnn1.affine component=lda.tdnn1.affine "
            "input=Append(Offset(input, -1), input, Offset(input, 1), Round(ivector, 24))");

  const Matrix<BaseFloat> features = ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt"));
  const Vector<BaseFloat> ivector =
      ReadTextArchiveVector(KaldiGeneratedPath("loglikes/speech_a_const_ivector_input.txt"));
  const Matrix<BaseFloat> expected =
      ReadTextArchiveMatrix(KaldiGeneratedPath("loglikes/speech_a_const_ivector_output.txt"));
  ASSERT_EQ(expected.NumRows(), 73);

  NnetComputer computer(opts.compute_config, info.computation, info.nnet, nullptr);
  const Matrix<BaseFloat> ours =
      RunChunks(info.computation, features, ivector, expected.NumRows(), &computer);
  BaseFloat max_difference = 0;
  for (int32 r = 0; r < expected.NumRows(); r++)
    for (int32 c = 0; c < expected.NumCols(); c++)
      max_difference = std::max(max_difference, std::fabs(ours(r, c) - expected(r, c)));
  EXPECT_LT(max_difference, 1e-4);
}

TEST(NnetComputerTest, CopyContinuesLikeTheOriginal) {
  AmNnetSimple am_nnet;
  ReadRealDecodingModel(&am_nnet);
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  DecodableNnetSimpleLoopedInfo info(opts, &am_nnet);
  Matrix<BaseFloat> features(100, 40);
  for (int32 r = 0; r < 100; r++)
    for (int32 c = 0; c < 40; c++) features(r, c) = std::sin(0.1f * r + c);
  Vector<BaseFloat> ivector(100);
  ivector.Set(0.5);

  NnetComputer computer(opts.compute_config, info.computation, info.nnet, nullptr);
  RunChunks(info.computation, features, ivector, 8, &computer);
  NnetComputer copy(computer);
  // Both continue from chunk 1 with the same inputs and must agree exactly.
  Matrix<BaseFloat> shifted(features);
  for (int32 r = 0; r + 1 < 100; r++)
    for (int32 c = 0; c < 40; c++) shifted(r, c) = features(r + 1, c);
  const auto next = [&](NnetComputer *c) {
    std::vector<int32> times = info.computation.InputTimes(1);
    Matrix<BaseFloat> input(static_cast<int32>(times.size()), 40);
    for (size_t i = 0; i < times.size(); i++)
      for (int32 k = 0; k < 40; k++) input(i, k) = shifted(times[i], k);
    c->AcceptInput("input", &input);
    Matrix<BaseFloat> ivectors(1, 100);
    ivectors.CopyRowsFromVec(ivector);
    c->AcceptInput("ivector", &ivectors);
    c->Run();
    Matrix<BaseFloat> output;
    c->GetOutputDestructive("output", &output);
    return output;
  };
  const Matrix<BaseFloat> a = next(&computer), b = next(&copy);
  ASSERT_EQ(a.NumRows(), 8);
  for (int32 r = 0; r < a.NumRows(); r++)
    for (int32 c = 0; c < a.NumCols(); c++) ASSERT_EQ(a(r, c), b(r, c));
  EXPECT_EQ(copy.NumChunksComputed(), 2);
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi

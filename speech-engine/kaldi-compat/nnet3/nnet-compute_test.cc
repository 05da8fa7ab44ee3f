/*
 * These tests run a looped neural-net computation chunk by chunk and compare the output rows it
 * gives. Helpers feed each chunk's feature frames and i-vectors to a computer, call Run and
 * collect the rows, so a test only chooses how chunks are grouped. A computer carries state from
 * one chunk to the next, which is why chunks are always given in ascending order from the point
 * the computer has reached. The first test compares with stored reference output within a
 * tolerance, while the others demand exactly equal values after copying, grouping or forgetting
 * chunks.
 */
#include "nnet3/nnet-compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "nnet3/decodable-simple-looped.h"
#include "nnet3/nnet-test-utils.h"

namespace kaldi {
namespace nnet3 {
namespace {

// Gives `computer` the next chunk of `features` (frames clamped to the
// utterance), with `ivector` in every i-vector slot it adds.
void AcceptChunk(const NnetComputation &computation, const Matrix<BaseFloat> &features,
                 const Vector<BaseFloat> &ivector, int32 chunk, NnetComputer *computer) {
  // InputTimes names the frame that each input row stands for. Context can reach outside the
  // utterance, so the loop repeats the edge frames: with 100 frames, time -8 reads row 0 and time
  // 103 reads row 99.
  const std::vector<int32> times = computation.InputTimes(chunk);
  Matrix<BaseFloat> input(static_cast<int32>(times.size()), features.NumCols());
  for (size_t i = 0; i < times.size(); i++) {
    const int32 t = std::max(0, std::min(features.NumRows() - 1, times[i]));
    for (int32 c = 0; c < features.NumCols(); c++) input(i, c) = features(t, c);
  }
  computer->AcceptInput("input", &input);
  if (ivector.Dim() > 0) {
    // The matrix gets one row for each i-vector time of this chunk, and all of them hold the same
    // vector.
    Matrix<BaseFloat> ivectors(static_cast<int32>(computation.IvectorTimes(chunk).size()),
                               ivector.Dim());
    ivectors.CopyRowsFromVec(ivector);
    computer->AcceptInput("ivector", &ivectors);
  }
}

// Outputs of chunks [first, first + count) run together, appended to *rows.
void RunTogether(const NnetComputation &computation, const Matrix<BaseFloat> &features,
                 const Vector<BaseFloat> &ivector, int32 first, int32 count, NnetComputer *computer,
                 std::vector<std::vector<BaseFloat> > *rows) {
  // All inputs of the group are handed over before the single Run, which then computes the chunks
  // together.
  for (int32 chunk = first; chunk < first + count; chunk++)
    AcceptChunk(computation, features, ivector, chunk, computer);
  computer->Run();
  Matrix<BaseFloat> output;
  computer->GetOutputDestructive("output", &output);
  for (int32 r = 0; r < output.NumRows(); r++)
    rows->emplace_back(output.RowData(r), output.RowData(r) + output.NumCols());
}

// Runs `computer` over whole chunks of `features`, one chunk per Run, with
// one i-vector for every slot, until `num_outputs` rows.
Matrix<BaseFloat> RunChunks(const NnetComputation &computation, const Matrix<BaseFloat> &features,
                            const Vector<BaseFloat> &ivector, int32 num_outputs,
                            NnetComputer *computer) {
  // Whole chunks are run, so the last one may give more rows than wanted. With 8 rows per chunk
  // and 73 wanted, ten chunks give 80 rows and the last 7 are dropped. At least one output must be
  // asked for, because the width is taken from the first row.
  std::vector<std::vector<BaseFloat> > rows;
  for (int32 chunk = 0; static_cast<int32>(rows.size()) < num_outputs; chunk++)
    RunTogether(computation, features, ivector, chunk, 1, computer, &rows);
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
  // With 24 frames per chunk and a subsampling factor of 3, each chunk yields 8 output rows; the
  // row counts in the other tests rest on this.
  EXPECT_EQ(info.frames_left_context, 8);
  EXPECT_EQ(info.frames_right_context, 8);
  EXPECT_EQ(info.frames_per_chunk, 24);
  // The expected text pins how the first layer is spliced: three neighbouring frames and an
  // i-vector whose time is rounded down to a multiple of 24, which is also the chunk length.
  EXPECT_EQ(am_nnet.GetNnet().ConfigLine(am_nnet.GetNnet().GetNodeIndex("tdnn1.affine")),
            "component-node name=tdnn1.affine component=lda.tdnn1.affine "
            "input=Append(Offset(input, -1), input, Offset(input, 1), Round(ivector, 24))");

  const Matrix<BaseFloat> features = ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt"));
  const Vector<BaseFloat> ivector =
      ReadTextArchiveVector(KaldiGeneratedPath("loglikes/speech_a_const_ivector_input.txt"));
  const Matrix<BaseFloat> expected =
      ReadTextArchiveMatrix(KaldiGeneratedPath("loglikes/speech_a_const_ivector_output.txt"));
  // This has to be fatal, since the row count decides how many chunks are run below.
  ASSERT_EQ(expected.NumRows(), 73);

  NnetComputer computer(opts.compute_config, info.computation, info.nnet, nullptr);
  const Matrix<BaseFloat> ours =
      RunChunks(info.computation, features, ivector, expected.NumRows(), &computer);
  // The largest absolute difference over all elements is kept, so a single bad value is enough to
  // fail the test.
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
  // The features are synthetic, and the sine makes values vary over both frames and columns, so
  // mixed-up rows or columns would show.
  Matrix<BaseFloat> features(100, 40);
  for (int32 r = 0; r < 100; r++)
    for (int32 c = 0; c < 40; c++) features(r, c) = std::sin(0.1f * r + c);
  Vector<BaseFloat> ivector(100);
  ivector.Set(0.5);

  NnetComputer computer(opts.compute_config, info.computation, info.nnet, nullptr);
  // Eight outputs are exactly one chunk, so the computer has finished chunk 0 when it is copied.
  RunChunks(info.computation, features, ivector, 8, &computer);
  NnetComputer copy(computer);
  // Both continue from chunk 1 with the same inputs and must agree exactly.
  Matrix<BaseFloat> shifted(features);
  // Row r takes the features of frame r + 1, and the last row keeps its own. Chunk 1 therefore
  // sees other frames than a plain continuation would.
  for (int32 r = 0; r + 1 < 100; r++)
    for (int32 c = 0; c < 40; c++) shifted(r, c) = features(r + 1, c);
  const auto next = [&](NnetComputer *c) {
    // Times are used as row numbers without clamping, so those of chunk 1 must lie within 0 to 99.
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
  // The original runs first. If the copy shared changeable state with it, that run would disturb
  // the copy and the two outputs would differ.
  const Matrix<BaseFloat> a = next(&computer), b = next(&copy);
  ASSERT_EQ(a.NumRows(), 8);
  for (int32 r = 0; r < a.NumRows(); r++)
    for (int32 c = 0; c < a.NumCols(); c++) ASSERT_EQ(a(r, c), b(r, c));
  // The count includes chunk 0, computed before the copy was made, and chunk 1, computed by the
  // copy itself.
  EXPECT_EQ(copy.NumChunksComputed(), 2);
}

// Turns a matrix into nested vectors, the form RunTogether appends to, so that results can be
// compared with == and cut to a range of rows.
std::vector<std::vector<BaseFloat> > Rows(const Matrix<BaseFloat> &m) {
  std::vector<std::vector<BaseFloat> > rows;
  for (int32 r = 0; r < m.NumRows(); r++)
    rows.emplace_back(m.RowData(r), m.RowData(r) + m.NumCols());
  return rows;
}

// Chunks computed several per Run give exactly the values of one chunk per
// Run, and forgetting the last chunks of a Run returns to the state before
// them, even when they are then given other inputs.
TEST(NnetComputerTest, ChunksRunTogetherOrForgottenGiveTheValuesOfOneAtATime) {
  AmNnetSimple am_nnet;
  ReadRealDecodingModel(&am_nnet);
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  DecodableNnetSimpleLoopedInfo info(opts, &am_nnet);
  const NnetComputation &computation = info.computation;
  // Giving several chunks to one Run depends on this property of the computation, so the test
  // stops here without it.
  ASSERT_TRUE(computation.chunks_run_together);
  const Matrix<BaseFloat> features = ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt"));
  Vector<BaseFloat> ivector(100), other(100);
  ivector.Set(0.5);
  other.Set(-1.0);

  NnetComputer one_at_a_time(opts.compute_config, computation, info.nnet, nullptr);
  // Eighty rows are ten chunks of 8.
  const auto expected = Rows(RunChunks(computation, features, ivector, 80, &one_at_a_time));
  for (int32 per_run : {2, 3, 4}) {
    NnetComputer computer(opts.compute_config, computation, info.nnet, nullptr);
    std::vector<std::vector<BaseFloat> > rows;
    // Groups of 3 or 4 overshoot: both end after chunk 11 with 96 rows, which the resize below
    // cuts back to the 80 expected.
    for (int32 chunk = 0; chunk < 10; chunk += per_run)
      RunTogether(computation, features, ivector, chunk, per_run, &computer, &rows);
    rows.resize(expected.size());
    EXPECT_EQ(rows, expected) << per_run;
  }

  // Chunks 0-3 in one Run; chunks 2 and 3 are forgotten and computed again,
  // first with the same inputs, then with another i-vector.
  NnetComputer computer(opts.compute_config, computation, info.nnet, nullptr);
  std::vector<std::vector<BaseFloat> > rows;
  RunTogether(computation, features, ivector, 0, 4, &computer, &rows);
  computer.ForgetChunksFrom(2);
  EXPECT_EQ(computer.NumChunksComputed(), 2);
  // Chunks 0 and 1 keep their 16 rows; the rows of the forgotten chunks are dropped to make room
  // for the new ones.
  rows.resize(16);
  RunTogether(computation, features, ivector, 2, 2, &computer, &rows);
  EXPECT_EQ(rows, decltype(rows)(expected.begin(), expected.begin() + 32));

  NnetComputer reference(opts.compute_config, computation, info.nnet, nullptr);
  std::vector<std::vector<BaseFloat> > expected_other;
  // The reference never forgets anything: chunk 0 uses the first i-vector and chunks 1 to 3 use
  // the other.
  RunTogether(computation, features, ivector, 0, 1, &reference, &expected_other);
  RunTogether(computation, features, other, 1, 3, &reference, &expected_other);
  NnetComputer second(opts.compute_config, computation, info.nnet, nullptr);
  rows.clear();
  RunTogether(computation, features, ivector, 0, 4, &second, &rows);
  NnetComputer copy(second);  // a copy can forget too
  copy.ForgetChunksFrom(1);
  rows.resize(8);
  RunTogether(computation, features, other, 1, 3, &copy, &rows);
  EXPECT_EQ(rows, expected_other);
  // Shows that the changed i-vector really alters the output; otherwise the equality above could
  // hold even if the old chunks had been kept.
  EXPECT_NE(rows, decltype(rows)(expected.begin(), expected.begin() + 32));

  // Only chunks after the first of the last Run (here 1 to 3) can be
  // forgotten.
  for (int32 chunk : {0, 1, 5}) EXPECT_THROW(copy.ForgetChunksFrom(chunk), KaldiFatalError);
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi

/*
 * Tests the looped online decodables with feature sources whose ready count, finished mark and
 * i-vector are set by hand, so that a test can replay any arrival of input between two requests.
 * Accuracy is checked against stored reference outputs and against small networks whose results
 * can be worked out directly. Rollback and computing ahead are checked by exact equality with an
 * earlier run or with a second decodable that took the plain path.
 */
#include "decoder-ext/nnet3/decodable-online-looped.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "nnet3/nnet-test-utils.h"
#include "nnet3/nnet-utils.h"

namespace kaldi {
namespace nnet3 {
namespace {

// Frames of a matrix, of which the first `ready` are available; the input
// is finished when `finished` is set.
class TestFeature : public OnlineFeatureInterface {
 public:
  explicit TestFeature(const Matrix<BaseFloat> &frames) : frames_(frames) {}
  int32 Dim() const override { return frames_.NumCols(); }
  int32 NumFramesReady() const override { return ready; }
  // With ready at 0 and finished set, this is true for frame -1, which is how the decodable
  // recognizes an input that ended empty.
  bool IsLastFrame(int32 frame) const override { return finished && frame == ready - 1; }
  void GetFrame(int32 frame, VectorBase<BaseFloat> *feat) override {
    // Fails the test if the decodable reads a frame that has not arrived instead of padding.
    KALDI_ASSERT(frame >= 0 && frame < ready);
    feat->CopyFromVec(SubVector<BaseFloat>(frames_, frame));
  }
  BaseFloat FrameShiftInSeconds() const override { return 0.01f; }

  int32 ready = 0;
  bool finished = false;

 private:
  Matrix<BaseFloat> frames_;
};

// An i-vector source whose every frame is the current `value`.
class TestIvector : public OnlineFeatureInterface {
 public:
  explicit TestIvector(const Vector<BaseFloat> &v) : value(v) {}
  int32 Dim() const override { return value.Dim(); }
  int32 NumFramesReady() const override { return ready; }
  // The decodable asks its i-vector source for the dimension, the ready count and frames, but not
  // for the last frame.
  bool IsLastFrame(int32) const override { return false; }
  // The frame number is ignored, so changing value between requests affects the chunks computed
  // from then on.
  void GetFrame(int32, VectorBase<BaseFloat> *feat) override { feat->CopyFromVec(value); }
  BaseFloat FrameShiftInSeconds() const override { return 0.01f; }

  Vector<BaseFloat> value;
  // More than the 219 frames of the recording, so the i-vector is never what limits the frame that
  // AdvanceChunk asks for.
  int32 ready = 1000;
};

// The real model, read as the speech engine reads it: transition model,
// then the network from the same stream.
class RealModel {
 public:
  RealModel() {
    std::ifstream is(KaldiGeneratedPath("model/export/final.mdl"), std::ios::binary);
    bool binary;
    KALDI_ASSERT(InitKaldiInputStream(is, &binary) && binary);
    trans_model.Read(is, binary);
    am_nnet.Read(is, binary);
    // The network is prepared and the options are set before the info is built from them.
    PrepareForLoopedDecoding(&am_nnet.GetNnet());
    opts.frame_subsampling_factor = 3;
    opts.acoustic_scale = 1.0;
    info.reset(new DecodableNnetSimpleLoopedInfo(opts, &am_nnet));
  }
  TransitionModel trans_model;
  AmNnetSimple am_nnet;
  NnetSimpleLoopedComputationOptions opts;
  std::unique_ptr<DecodableNnetSimpleLoopedInfo> info;
};

const RealModel &Model() {
  // Built on first use and never deleted, so the tests that use it share one reading of the model.
  static const RealModel *model = new RealModel();
  return *model;
}

// A scale of 1.0 gives the stored i-vector; other scales give clearly different ones, so that a
// test can tell which i-vector a chunk was computed from.
Vector<BaseFloat> Ivector(BaseFloat scale) {
  Vector<BaseFloat> v =
      ReadTextArchiveVector(KaldiGeneratedPath("loglikes/speech_a_const_ivector_input.txt"));
  v.Scale(scale);
  return v;
}

// Log-likelihoods of frames [begin, end) for every pdf, in pdf order.
std::vector<std::vector<BaseFloat> > Frames(DecodableNnetLoopedOnline *decodable, int32 begin,
                                            int32 end) {
  // The decodable cannot go back to an earlier chunk, so begin must not lie before its current
  // one.
  std::vector<std::vector<BaseFloat> > rows;
  for (int32 f = begin; f < end; f++) {
    rows.emplace_back();
    for (int32 index = 1; index <= decodable->NumIndices(); index++)
      rows.back().push_back(decodable->LogLikelihood(f, index));
  }
  return rows;
}

TEST(DecodableOnlineLoopedTest, RealModelMatchesTheReferenceThroughTransitionIds) {
  const RealModel &model = Model();
  TestFeature features(ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt")));
  features.ready = 219;
  features.finished = true;
  TestIvector ivector(Ivector(1.0));
  DecodableAmNnetLoopedOnline decodable(model.trans_model, *model.info, &features, &ivector);
  const Matrix<BaseFloat> expected =
      ReadTextArchiveMatrix(KaldiGeneratedPath("loglikes/speech_a_const_ivector_output.txt"));
  // The 219 input frames give 73 output frames, 219 / 3.
  ASSERT_EQ(decodable.NumFramesReady(), expected.NumRows());
  EXPECT_TRUE(decodable.IsLastFrame(expected.NumRows() - 1));
  EXPECT_EQ(decodable.NumIndices(), 780);
  BaseFloat max_difference = 0;
  for (int32 f = 0; f < expected.NumRows(); f++) {
    // Transition ids start at 1, and the expected matrix has one column per pdf, so each id is
    // mapped to its pdf before comparing.
    for (int32 tid = 1; tid <= decodable.NumIndices(); tid++) {
      const int32 pdf = model.trans_model.TransitionIdToPdf(tid);
      max_difference =
          std::max(max_difference, std::fabs(decodable.LogLikelihood(f, tid) - expected(f, pdf)));
    }
  }
  EXPECT_LT(max_difference, 1e-4);
}

// Index p + 1 is pdf p, as for a decoder over a graph labelled by pdf + 1.
TEST(DecodableOnlineLoopedTest, RealModelMatchesTheReferenceThroughPdfsPlusOne) {
  TestFeature features(ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt")));
  features.ready = 219;
  features.finished = true;
  TestIvector ivector(Ivector(1.0));
  DecodableNnetLoopedOnline decodable(*Model().info, &features, &ivector);
  const Matrix<BaseFloat> expected =
      ReadTextArchiveMatrix(KaldiGeneratedPath("loglikes/speech_a_const_ivector_output.txt"));
  ASSERT_EQ(decodable.NumFramesReady(), expected.NumRows());
  // Here the indices are the pdfs themselves shifted by one, so their number must equal the
  // matrix's columns.
  ASSERT_EQ(decodable.NumIndices(), expected.NumCols());
  BaseFloat max_difference = 0;
  for (int32 f = 0; f < expected.NumRows(); f++)
    for (int32 pdf = 0; pdf < expected.NumCols(); pdf++)
      max_difference = std::max(max_difference,
                                std::fabs(decodable.LogLikelihood(f, pdf + 1) - expected(f, pdf)));
  EXPECT_LT(max_difference, 1e-4);
}

TEST(DecodableOnlineLoopedTest, RollbackResumesAsIfTheDetourNeverHappened) {
  const RealModel &model = Model();
  const Matrix<BaseFloat> mfcc = ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt"));
  TestFeature features(mfcc), reference_features(mfcc);
  TestIvector ivector(Ivector(1.0)), reference_ivector(Ivector(1.0));
  DecodableNnetLoopedOnline decodable(*model.info, &features, &ivector);
  DecodableNnetLoopedOnline reference(*model.info, &reference_features, &reference_ivector);

  // The recognizer's first checkpoint, then a second after 100 frames.
  decodable.Checkpoint();
  features.ready = reference_features.ready = 100;
  // Three whole chunks of 8 output frames; the fourth still lacks right context.
  ASSERT_EQ(decodable.NumFramesReady(), 24);
  const auto first = Frames(&decodable, 0, 24);
  EXPECT_EQ(first, Frames(&reference, 0, 24));
  // Replaces the first checkpoint. Frame 23 ends the third chunk, so the decodable stands at a
  // chunk boundary with its log-likelihoods still current.
  decodable.Checkpoint();

  // A detour to the end of the input with another i-vector.
  features.ready = 219;
  features.finished = true;
  ivector.value = Ivector(-2.0);
  // Computing here changes the computer, so the checkpoint's state has to be copied aside first;
  // the rollbacks below depend on that copy.
  const auto detour = Frames(&decodable, 24, decodable.NumFramesReady());

  // Back to the second checkpoint; more audio arrives with a new i-vector.
  features.ready = reference_features.ready = 150;
  features.finished = false;
  ivector.value = reference_ivector.value = Ivector(0.5);
  // The reference goes straight from frame 23 to the new input, without the detour. At 150 inputs
  // there are 40 frames ready, so 16 are new.
  const auto expected = Frames(&reference, 24, reference.NumFramesReady());
  ASSERT_EQ(expected.size(), 16u);
  // The second pass shows that a rollback leaves the checkpoint usable even after more chunks were
  // computed from it.
  for (int32 repeat = 0; repeat < 2; repeat++) {
    decodable.Rollback();
    EXPECT_EQ(decodable.LogLikelihood(23, 6), first[23][5]);  // the restored chunk
    EXPECT_EQ(Frames(&decodable, 24, decodable.NumFramesReady()), expected);
  }
  // The detour's i-vector reached the frames whose slots it filled.
  EXPECT_NE(decltype(detour)(detour.begin(), detour.begin() + expected.size()), expected);
}

TEST(DecodableOnlineLoopedTest, RollbackToTheFirstCheckpointStartsOver) {
  const RealModel &model = Model();
  TestFeature features(ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt")));
  TestIvector ivector(Ivector(1.0));
  DecodableNnetLoopedOnline decodable(*model.info, &features, &ivector);
  // Nothing has been computed yet, so this saves an empty chunk and zeroed progress. Without the
  // rollback, asking for frame 0 again after the last chunk would fail the in-order assertion.
  decodable.Checkpoint();
  features.ready = 219;
  features.finished = true;
  const auto all = Frames(&decodable, 0, decodable.NumFramesReady());
  decodable.Rollback();
  EXPECT_EQ(Frames(&decodable, 0, decodable.NumFramesReady()), all);
}

TEST(DecodableOnlineLoopedTest, RollbackWithoutCheckpointIsAnError) {
  // The frames have the network's 40 columns, so the constructor's dimension check passes and the
  // error can come from Rollback alone.
  TestFeature features(Matrix<BaseFloat>(10, 40));
  TestIvector ivector(Ivector(1.0));
  DecodableNnetLoopedOnline decodable(*Model().info, &features, &ivector);
  EXPECT_THROW(decodable.Rollback(), KaldiFatalError);
}

// Chunks after the one asked for are computed with it when they are ready.
// Asked for later, after the input, the i-vector or the checkpoint changed,
// they give exactly the frames of a decodable that computed one chunk at a
// time.
TEST(DecodableOnlineLoopedTest, ChunksComputedAheadGiveTheFramesOfOneChunkAtATime) {
  const RealModel &model = Model();
  // Without this property chunks are computed one at a time and none is ever ahead, so the cases
  // below would prove nothing.
  ASSERT_TRUE(model.info->computation.chunks_run_together);
  const Matrix<BaseFloat> mfcc = ReadTextArchiveMatrix(KaldiGeneratedPath("mfcc/speech_a.txt"));
  struct State {
    int32 ready;
    bool finished;
    BaseFloat ivector_scale;
  };
  struct Case {
    const char *name;
    State first, second;
    bool detour;  // checkpoint with chunks ahead, read to the end, roll back
  };
  // The cases cover both outcomes for a chunk computed ahead. In the padded case, 100 finished
  // inputs allow a fourth chunk that an unfinished input would not, so it was computed with copies
  // of frame 99 and has to be redone once 219 frames are there; the second and third chunks can be
  // kept.
  const Case cases[] = {
      {"more input, same i-vector", {100, false, 1.0}, {150, false, 1.0}, false},
      {"more input, new i-vector", {100, false, 1.0}, {150, false, 0.5}, false},
      {"padded, then not finished and grown", {100, true, 1.0}, {219, false, 1.0}, false},
      {"nothing changed", {219, true, 1.0}, {219, true, 1.0}, false},
      {"rolled back past a detour", {100, false, 1.0}, {150, false, 0.5}, true},
  };
  for (const Case &c : cases) {
    TestFeature features(mfcc), reference_features(mfcc);
    TestIvector ivector(Ivector(c.first.ivector_scale));
    TestIvector reference_ivector(Ivector(c.first.ivector_scale));
    DecodableNnetLoopedOnline decodable(*model.info, &features, &ivector);
    DecodableNnetLoopedOnline reference(*model.info, &reference_features, &reference_ivector);
    features.ready = c.first.ready;
    features.finished = c.first.finished;
    // More than one chunk of 8 must be ready, or the single request below would leave nothing
    // computed ahead.
    ASSERT_GT(decodable.NumFramesReady(), 8) << c.name;
    // One request is enough to compute chunk 0 and up to three chunks after it under the first
    // state.
    decodable.LogLikelihood(0, 1);
    // The reference sees only chunk 0 ready at first.
    reference_features.ready = model.info->frames_per_chunk + model.info->frames_right_context;
    ASSERT_EQ(reference.NumFramesReady(), 8);
    auto expected = Frames(&reference, 0, 8);
    if (c.detour) {
      // The checkpoint is taken while chunks are queued, so it must hold the queue as well as the
      // computer that has already run them.
      decodable.Checkpoint();
      features.ready = 219;
      features.finished = true;
      ivector.value = Ivector(-2.0);
      // The new i-vector makes the queued chunks outdated, so the detour discards them and
      // computes others; Rollback has to bring the first ones back.
      Frames(&decodable, 1, decodable.NumFramesReady());
      decodable.Rollback();
    }
    features.ready = reference_features.ready = c.second.ready;
    features.finished = reference_features.finished = c.second.finished;
    ivector.value = reference_ivector.value = Ivector(c.second.ivector_scale);
    // From here on the input no longer changes, so the reference gives the right frames for the
    // second state even where it runs several chunks together.
    const auto rest = Frames(&reference, 8, reference.NumFramesReady());
    expected.insert(expected.end(), rest.begin(), rest.end());
    // Reading can start at frame 0 again because chunk 0 is still the current one. Equality is
    // exact, so a chunk wrongly kept from the first state would show.
    EXPECT_EQ(Frames(&decodable, 0, decodable.NumFramesReady()), expected) << c.name;
  }
}

// A random TDNN-F against the independent numpy reference (see
// speech-engine/tools/nnet3-reference/nnet3_reference.py): the whole
// utterance at once and pieces of 7 frames, each piece followed by reading
// every ready frame.
TEST(DecodableOnlineLoopedTest, RandomTdnnfMatchesTheNumpyReference) {
  const std::string dir = std::string(ORVANE_SOURCE_DIR) + "/speech-engine/tests/nnet3/fixtures/";
  std::ifstream is(dir + "random_tdnnf.raw", std::ios::binary);
  bool binary;
  ASSERT_TRUE(InitKaldiInputStream(is, &binary));
  Nnet nnet;
  nnet.Read(is, binary);
  PrepareForLoopedDecoding(&nnet);
  AmNnetSimple am_nnet(nnet);
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  opts.acoustic_scale = 1.0;
  DecodableNnetSimpleLoopedInfo info(opts, &am_nnet);
  const Matrix<BaseFloat> mfcc = ReadTextArchiveMatrix(dir + "features.txt", false);
  const Matrix<BaseFloat> ivectors = ReadTextArchiveMatrix(dir + "ivectors.txt", false);

  // Each piece size has its own expected output, because a chunk uses the latest i-vector at the
  // time it is computed, and the i-vectors vary from frame to frame here.
  for (int32 piece : {160, 7}) {
    const Matrix<BaseFloat> expected =
        ReadTextArchiveMatrix(dir + "expected_piece_" + std::to_string(piece) + ".txt", false);
    TestFeature features(mfcc), ivector(ivectors);
    DecodableNnetLoopedOnline decodable(info, &features, &ivector);
    int32 next = 0;
    BaseFloat max_relative = 0;
    while (!features.finished) {
      // Both sources advance together, and the last piece is cut to the frames that remain.
      features.ready = ivector.ready = std::min(mfcc.NumRows(), features.ready + piece);
      features.finished = features.ready == mfcc.NumRows();
      // next carries over between pieces, so every output frame is read once and in order.
      for (; next < decodable.NumFramesReady(); next++) {
        for (int32 p = 0; p < decodable.NumIndices(); p++) {
          const BaseFloat want = expected(next, p);
          // The error is relative for values above 1 in size and absolute below: a difference of
          // 0.004 at 50 counts as 0.00008, while 0.00005 at 0.1 counts as it is. Dividing by a
          // value near zero is thus avoided.
          max_relative =
              std::max(max_relative, std::fabs(decodable.LogLikelihood(next, p + 1) - want) /
                                         std::max(1.0f, std::fabs(want)));
        }
      }
    }
    // Guards against passing with too few frames compared.
    EXPECT_EQ(next, expected.NumRows()) << piece;
    EXPECT_LT(max_relative, 1e-4) << piece;
  }
}

// input (dim 1) -> Tdnn with offsets -40, 0, 40, all weights 1 -> output:
// left and right context 40.
std::unique_ptr<Nnet> WideContextNnet() {
  // The bias is empty and the three weights are 1, so an output is the plain sum of the inputs at
  // t - 40, t and t + 40.
  const std::string text =
      "<Nnet3> \ninput-node name=input dim=1\n"
      "component-node name=tdnn component=tdnn input=input\n"
      "output-node name=output input=tdnn objective=linear\n\n"
      "<NumComponents> 1\n<ComponentName> tdnn <TdnnComponent> <LearningRate> 0.001 "
      "<TimeOffsets> [ -40 0 40 ]\n<LinearParams> [\n  1 1 1 ]\n<BiasParams> [ ]\n"
      "<OrthonormalConstraint> 0 <UseNaturalGradient> T <NumSamplesHistory> 2000 "
      "<AlphaInOut> 4 4 <RankInOut> 20 80 </TdnnComponent>\n</Nnet3> ";
  std::istringstream is(text);
  std::unique_ptr<Nnet> nnet(new Nnet());
  nnet->Read(is, false);
  return nnet;
}

TEST(DecodableOnlineLoopedTest, FramesReadyAndLastFrame) {
  std::unique_ptr<Nnet> nnet = WideContextNnet();
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  DecodableNnetSimpleLoopedInfo info(opts, Vector<BaseFloat>(), nnet.get());
  ASSERT_EQ(info.frames_left_context, 40);
  ASSERT_EQ(info.frames_right_context, 40);
  TestFeature features(Matrix<BaseFloat>(112, 1));
  DecodableNnetLoopedOnline decodable(info, &features, nullptr);
  // With chunks of 24, 63 inputs leave 23 after the right context and so no chunk, while 64 leave
  // 24 and give 8 output frames. Once finished, the count is the inputs divided by 3 and rounded
  // up: 64 gives 22.
  struct Case {
    int32 ready, not_finished, finished;
  } cases[] = {{0, 0, 0}, {40, 0, 14}, {63, 0, 21}, {64, 8, 22}, {100, 16, 34}, {112, 24, 38}};
  for (const Case &c : cases) {
    features.ready = c.ready;
    features.finished = false;
    EXPECT_EQ(decodable.NumFramesReady(), c.not_finished) << c.ready;
    // For 0 inputs this asks about frame -1, which is the last frame only after the input has
    // finished.
    EXPECT_FALSE(decodable.IsLastFrame(c.finished - 1)) << c.ready;
    features.finished = true;
    EXPECT_EQ(decodable.NumFramesReady(), c.finished) << c.ready;
    EXPECT_TRUE(decodable.IsLastFrame(c.finished - 1)) << c.ready;
    EXPECT_FALSE(decodable.IsLastFrame(c.finished - 2)) << c.ready;
  }
  // Chunk sizes round up to a multiple of the subsampling factor.
  for (auto sizes : {std::make_pair(20, 21), std::make_pair(50, 51), std::make_pair(24, 24)}) {
    // A chunk has to hold a whole number of output frames: 20 becomes 21 and 50 becomes 51, while
    // 24 already fits.
    opts.frames_per_chunk = sizes.first;
    EXPECT_EQ(DecodableNnetSimpleLoopedInfo(opts, Vector<BaseFloat>(), nnet.get()).frames_per_chunk,
              sizes.second);
  }
}

TEST(DecodableOnlineLoopedTest, PaddingPriorsAndScale) {
  // Output frame f (input 3f) sums inputs 3f - 40, 3f and 3f + 40, clamped to
  // the ready frames; input frame i holds i.
  std::unique_ptr<Nnet> nnet = WideContextNnet();
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  opts.acoustic_scale = 0.5;
  Vector<BaseFloat> priors(1);
  priors(0) = 0.25;
  DecodableNnetSimpleLoopedInfo info(opts, priors, nnet.get());
  Matrix<BaseFloat> ramp(50, 1);
  for (int32 i = 0; i < 50; i++) ramp(i, 0) = i;
  TestFeature features(ramp);
  DecodableNnetLoopedOnline decodable(info, &features, nullptr);
  features.ready = 50;
  // 50 inputs less 40 of right context leave 10, short of a whole chunk.
  EXPECT_EQ(decodable.NumFramesReady(), 0);
  // The error is raised while the chunk's frames are being gathered, before the computer receives
  // them or a counter moves, so the same decodable can go on below once the input is finished.
  EXPECT_THROW(decodable.LogLikelihood(0, 1), KaldiFatalError);  // past the ready input
  features.finished = true;
  ASSERT_EQ(decodable.NumFramesReady(), 17);
  const BaseFloat log_prior = std::log(0.25f);
  for (int32 f : {0, 5, 16}) {
    // The three frames cover padding at the start, at both ends and at the end. Frame 0 sums 0 + 0
    // + 40 = 40, frame 5 sums 0 + 15 + 49 = 64 and frame 16 sums 8 + 48 + 49 = 105. The log prior
    // is about -1.386, so frame 0 gives 0.5 * 41.386, about 20.693.
    const BaseFloat sum = std::max(0, 3 * f - 40) + 3 * f + std::min(49, 3 * f + 40);
    EXPECT_FLOAT_EQ(decodable.LogLikelihood(f, 1), 0.5f * (sum - log_prior)) << f;
  }
}

// Node values that share storage, at times that are not evenly spaced: the
// affine layer is read only by the ReLU (so it is computed into the ReLU's
// rows), the dim-range is a view of the ReLU, and the output reads the ReLU
// at t - 1 and t for t = 0, 3, 6, ...
TEST(DecodableOnlineLoopedTest, SharedNodeValuesAtUnevenTimes) {
  const std::string text =
      "<Nnet3> \ninput-node name=input dim=2\n"
      "component-node name=affine component=affine input=input\n"
      "component-node name=relu component=relu input=affine\n"
      "dim-range-node name=second input-node=relu dim-offset=1 dim=1\n"
      "output-node name=output input=Append(Offset(relu, -1), second) objective=linear\n\n"
      "<NumComponents> 2\n<ComponentName> affine <FixedAffineComponent> <LinearParams> [\n"
      "  1 -1\n  0.5 2 ]\n<BiasParams> [ -3 1 ]\n</FixedAffineComponent>\n"
      "<ComponentName> relu <RectifiedLinearComponent> <Dim> 2 <ValueAvg> [ ]\n"
      "<DerivAvg> [ ]\n<Count> 0 </RectifiedLinearComponent>\n</Nnet3> ";
  std::istringstream is(text);
  Nnet nnet;
  nnet.Read(is, false);
  NnetSimpleLoopedComputationOptions opts;
  opts.frame_subsampling_factor = 3;
  opts.acoustic_scale = 1.0;
  DecodableNnetSimpleLoopedInfo info(opts, Vector<BaseFloat>(), &nnet);
  Matrix<BaseFloat> frames(60, 2);
  for (int32 i = 0; i < 60; i++) {
    // The two columns repeat after 7 and 5 frames, so neighbouring frames differ and a value taken
    // from the wrong time is likely to show.
    frames(i, 0) = (i % 7) - 1.5f;
    frames(i, 1) = 0.5f * (i % 5) - 1;
  }
  // Works out the ReLU output directly from the affine weights and bias in the text above. The
  // index is clamped to 0..59 just as the decodable pads its input, so output frame 0, which reads
  // time -1, uses frame 0.
  auto relu = [&](int32 i, int32 c) {
    const int32 t = std::max(0, std::min(59, i));
    const BaseFloat y =
        c == 0 ? frames(t, 0) - frames(t, 1) - 3 : 0.5f * frames(t, 0) + 2 * frames(t, 1) + 1;
    return std::max(0.0f, y);
  };
  TestFeature features(frames);
  features.ready = 60;
  features.finished = true;
  DecodableNnetLoopedOnline decodable(info, &features, nullptr);
  ASSERT_EQ(decodable.NumFramesReady(), 20);
  // Columns 1 and 2 are both ReLU values one frame earlier, and column 3 is the second ReLU value
  // at the frame itself. For f = 1, frame 2 is (0.5, 0) and gives 0 and 1.25, and frame 3 is (1.5,
  // 0.5) and gives 2.75.
  for (int32 f = 0; f < 20; f++) {
    EXPECT_FLOAT_EQ(decodable.LogLikelihood(f, 1), relu(3 * f - 1, 0)) << f;
    EXPECT_FLOAT_EQ(decodable.LogLikelihood(f, 2), relu(3 * f - 1, 1)) << f;
    EXPECT_FLOAT_EQ(decodable.LogLikelihood(f, 3), relu(3 * f, 1)) << f;
  }
}

}  // namespace
}  // namespace nnet3
}  // namespace kaldi

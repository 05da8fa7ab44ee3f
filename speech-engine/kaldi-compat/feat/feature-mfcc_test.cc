/*
 * Checks the MFCC computation from waveform to feature matrix. Most tests run a wave through
 * ComputeMfcc, which extracts and transforms one frame at a time, and compare the result with
 * stored archives, text fixtures, literal values or another option setting. The batched path is
 * held to exact equality with that frame-by-frame result, and the last test expects construction
 * to fail for bad options. EngineOptions is the common starting point, with dither off so that
 * results repeat.
 */
#include "feat/feature-mfcc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "feat/feature-test-util.h"
#include "feat/feature-window.h"
#include "matrix/matrix-test-util.h"

namespace kaldi {
namespace {

// The MFCC settings of the speech engine, without dither.
MfccOptions EngineOptions() {
  MfccOptions opts;
  opts.mel_opts.num_bins = 40;
  opts.mel_opts.low_freq = 20.0;
  // Kaldi counts a negative value down from the Nyquist frequency, so this is 7600 Hz for 16 kHz
  // audio.
  opts.mel_opts.high_freq = -400.0;
  opts.num_ceps = 40;
  opts.use_energy = false;
  opts.frame_opts.dither = 0.0;
  return opts;
}

// Runs extraction and Compute in the order they require, with one window buffer reused across
// frames. Compute destroys its contents, but ExtractWindow fills it anew each time.
Matrix<BaseFloat> ComputeMfcc(const MfccOptions &opts, const VectorBase<BaseFloat> &wave) {
  MfccComputer computer(opts);
  FeatureWindowFunction window_function(opts.frame_opts);
  int32 num_frames = NumFrames(wave.Dim(), opts.frame_opts);
  Matrix<BaseFloat> feats(num_frames, computer.Dim());
  Vector<BaseFloat> window;
  for (int32 f = 0; f < num_frames; f++) {
    BaseFloat raw_log_energy = 0.0;
    // The raw log energy is requested for every frame; Compute ignores it unless the options need
    // it.
    ExtractWindow(0, wave, f, opts.frame_opts, window_function, &window, &raw_log_energy);
    SubVector<BaseFloat> row(feats, f);
    computer.Compute(raw_log_energy, 1.0, &window, &row);
  }
  return feats;
}

// The broadband test signal: a linear congruential generator's high bits.
Vector<BaseFloat> LcgNoise(int32 n) {
  Vector<BaseFloat> wave(n);
  uint32_t s = 12345;
  for (int32 k = 0; k < n; k++) {
    // The unsigned product wraps modulo 2^32, which is part of the generator. Bits 16 to 30 give 0
    // to 32767, shifted below to -16384 to 16383. The literal values tested later depend on this
    // exact sequence and seed.
    s = 1103515245u * s + 12345u;
    wave(k) = static_cast<BaseFloat>(static_cast<int32>((s >> 16) & 32767) - 16384);
  }
  return wave;
}

TEST(MfccTest, MatchesReferenceArchivesOfSpeechAndNoise) {
  // The reference computes in single precision with the same FFT; what is
  // left is the summation order of the BLAS dot products, which may depend
  // on the processor. Speech next to digital silence takes logarithms of
  // powers at the FFT's rounding floor, so it shows any other divergence.
  for (const std::string name : {"noise_a", "speech_a"}) {
    SCOPED_TRACE(name);
    Vector<BaseFloat> wave = ReadWave16(FixturePath("audio/" + name + ".wav"));
    Matrix<BaseFloat> expected = ReadArchiveMatrix(FixturePath("mfcc/" + name + ".ark"));
    Matrix<BaseFloat> feats = ComputeMfcc(EngineOptions(), wave);
    // Stops here on a wrong frame count, because MaxAbsDiff compares only the overlapping part.
    ASSERT_EQ(feats.NumRows(), expected.NumRows());
    EXPECT_LT(MaxAbsDiff(feats, expected), 1e-4);
  }
}

// A text matrix, one row per line.
Matrix<BaseFloat> ReadTextRows(const std::string &path) {
  std::ifstream is(path);
  std::vector<std::vector<BaseFloat> > rows;
  std::string line;
  while (std::getline(is, line)) {
    std::istringstream fields(line);
    rows.emplace_back(std::istream_iterator<BaseFloat>(fields), std::istream_iterator<BaseFloat>());
  }
  // A file that cannot be opened also ends up here, as a recorded failure and an empty matrix.
  EXPECT_FALSE(rows.empty()) << path;
  // The first row sets the width; surplus fields in longer rows are dropped by the loop below.
  Matrix<BaseFloat> m(static_cast<MatrixIndexT>(rows.size()), rows.empty() ? 0 : rows[0].size());
  for (size_t r = 0; r < rows.size(); r++)
    for (size_t c = 0; c < rows[r].size() && c < static_cast<size_t>(m.NumCols()); c++)
      m(static_cast<MatrixIndexT>(r), static_cast<MatrixIndexT>(c)) = rows[r][c];
  return m;
}

TEST(MfccTest, AgreesWithTheIndependentFloat64Implementation) {
  const std::string dir = std::string(ORVANE_SOURCE_DIR) + "/speech-engine/tests/fixtures/mfcc/";
  struct Case {
    std::string name;
    int32 frames;
    BaseFloat tolerance;
  };
  // The frame count is stated separately from the fixture, so a truncated text file cannot lower
  // the expectation unnoticed.
  for (const Case &c :
       {Case{"speech_b", 335, 5e-3}, Case{"noise_b", 73, 5e-3}, Case{"silence_b", 23, 1e-3}}) {
    SCOPED_TRACE(c.name);
    Matrix<BaseFloat> expected = ReadTextRows(dir + c.name + "_torchaudio.txt");
    Matrix<BaseFloat> feats = ComputeMfcc(EngineOptions(), ReadWave16(dir + c.name + ".wav"));
    ASSERT_EQ(feats.NumRows(), c.frames);
    EXPECT_LT(MaxAbsDiff(feats, expected), c.tolerance);
  }
}

TEST(MfccTest, MatchesKnownValuesOfBroadbandSignal) {
  for (bool snip_edges : {true, false}) {
    MfccOptions opts = EngineOptions();
    opts.frame_opts.snip_edges = snip_edges;
    Matrix<BaseFloat> feats = ComputeMfcc(opts, LcgNoise(16000));
    // With 400-sample windows every 160 samples, snipping gives 1 + 15600 / 160 = 98 frames.
    // Without it the count is (16000 + 80) / 160 = 100.
    ASSERT_EQ(feats.NumRows(), snip_edges ? 98 : 100);
    // The literal values belong to the snipped framing; the other mode checks the count alone.
    if (!snip_edges) continue;
    const float frame0[] = {148.939774f, -44.4071274f, -9.06887341f, -11.3857059f, -14.7813053f};
    const float frame97[] = {149.66597f, -44.1246452f, -5.7218647f, -10.454195f, -7.15899515f};
    for (int c = 0; c < 5; c++) {
      EXPECT_NEAR(feats(0, c), frame0[c], 1e-4) << c;
      EXPECT_NEAR(feats(97, c), frame97[c], 1e-4) << c;
    }
    EXPECT_NEAR(feats(0, 39), -1.58586657f, 1e-4);
    EXPECT_NEAR(feats(97, 39), 1.21985006f, 1e-4);
  }
}

// Removing the mean turns the constant signal into zeros, so both inputs reach the mel floor in
// every bin.
TEST(MfccTest, SilenceAndConstantSignalsGiveTheFlooredSpectrum) {
  for (BaseFloat value : {0.0f, 1000.0f}) {
    Vector<BaseFloat> wave(4000);
    wave.Set(value);
    Matrix<BaseFloat> feats = ComputeMfcc(EngineOptions(), wave);
    ASSERT_EQ(feats.NumRows(), 23);
    for (int32 f = 0; f < feats.NumRows(); f++) {
      // All 40 log energies equal log(epsilon), about -15.942. The orthonormal first DCT row
      // scales their sum by 1 / sqrt(40), giving -15.942 * sqrt(40) = -100.828. The other rows sum
      // to zero, which leaves only rounding error.
      EXPECT_NEAR(feats(f, 0), -100.828491f, 1e-4);
      for (int32 c = 1; c < feats.NumCols(); c++) EXPECT_LT(std::fabs(feats(f, c)), 3e-5);
    }
  }
}

#ifdef __GLIBC__
TEST(MfccTest, DitherDrawsFromTheDefaultSeededGenerator) {
  // Each frame seeds its own generator from one value of the process-wide
  // rand(); with the default seed the first frame of silence is known.
  std::srand(1);
  MfccOptions opts = EngineOptions();
  opts.frame_opts.dither = 1.0;
  // The wave is all zeros, so the features come from the dither alone. Nothing may draw from
  // rand() between the seeding and this call.
  Matrix<BaseFloat> feats = ComputeMfcc(opts, Vector<BaseFloat>(16000));
  const float frame0[] = {33.7009544f, -44.00494f, -9.23619747f, -7.23745966f};
  for (int c = 0; c < 4; c++) EXPECT_NEAR(feats(0, c), frame0[c], 1e-4) << c;
}
#endif

TEST(MfccTest, EnergyAndHtkLayout) {
  // With energy, C0 is the raw log energy; HTK order moves it last.
  MfccOptions opts = EngineOptions();
  opts.use_energy = true;
  Vector<BaseFloat> wave = LcgNoise(800);
  Matrix<BaseFloat> plain = ComputeMfcc(EngineOptions(), wave);
  Matrix<BaseFloat> with_energy = ComputeMfcc(opts, wave);
  // Rebuilds the raw energy by hand: the first 400 samples less their mean, before pre-emphasis
  // and windowing.
  Vector<BaseFloat> frame(400);
  frame.CopyFromVec(wave.Range(0, 400));
  frame.Add(-frame.Sum() / 400);
  EXPECT_NEAR(with_energy(0, 0), std::log(VecVec(frame, frame)), 1e-3);
  // Only C0 is replaced; the neighbouring coefficient must stay bit-identical.
  EXPECT_EQ(with_energy(0, 1), plain(0, 1));
  opts.use_energy = false;
  opts.htk_compat = true;
  Matrix<BaseFloat> htk = ComputeMfcc(opts, wave);
  EXPECT_EQ(htk(0, 0), plain(0, 1));
  // The product is computed in double, hence a comparison that allows for float rounding.
  EXPECT_FLOAT_EQ(htk(0, 39), plain(0, 0) * M_SQRT2);
}

TEST(MfccTest, FramesComputedTogetherEqualFramesOneByOne) {
  // 219 frames: whole groups of SIMD lanes and a rest; the second options
  // take the energy from the prepared frame and move it last.
  MfccOptions energy_opts = EngineOptions();
  energy_opts.use_energy = true;
  energy_opts.raw_energy = false;
  energy_opts.htk_compat = true;
  Vector<BaseFloat> wave = ReadWave16(FixturePath("audio/speech_a.wav"));
  for (const MfccOptions &opts : {EngineOptions(), energy_opts}) {
    MfccComputer computer(opts);
    FeatureWindowFunction window_function(opts.frame_opts);
    int32 num_frames = NumFrames(wave.Dim(), opts.frame_opts);
    Matrix<BaseFloat> windows(num_frames, opts.frame_opts.PaddedWindowSize());
    Vector<BaseFloat> window, energies(num_frames);
    for (int32 f = 0; f < num_frames; f++) {
      ExtractWindow(0, wave, f, opts.frame_opts, window_function, &window, &energies(f));
      // ComputeFrames needs all the prepared frames at once, so each is copied out before the
      // buffer is reused.
      windows.Row(f).CopyFromVec(window);
    }
    Matrix<BaseFloat> together(num_frames, computer.Dim());
    computer.ComputeFrames(energies, 1.0, &windows, &together);
    // Equality is exact, with no tolerance. ComputeMfcc extracts the windows again because the
    // batch call has overwritten its own.
    EXPECT_TRUE(together.Equal(ComputeMfcc(opts, wave))) << opts.use_energy;
  }
}

TEST(MfccTest, BadOptionsAreErrors) {
  struct Case {
    const char *message_part;
    std::function<void(MfccOptions *)> change;
  };
  std::vector<Case> cases = {
      {"num-ceps cannot be larger than num-mel-bins", [](MfccOptions *o) { o->num_ceps = 41; }},
      {"at least 3 mel bins",
       [](MfccOptions *o) {
         // num_ceps has to drop as well, or 40 coefficients against 2 bins would raise the
         // num-ceps error first.
         o->mel_opts.num_bins = 2;
         o->num_ceps = 2;
       }},
      {"Bad values in options", [](MfccOptions *o) { o->mel_opts.low_freq = 8000; }},
      {"Bad values in options", [](MfccOptions *o) { o->mel_opts.high_freq = 9000; }},
      {"Bad values in options", [](MfccOptions *o) { o->mel_opts.high_freq = -7990; }},
      {"num-mel-bins too large", [](MfccOptions *o) { o->mel_opts.num_bins = 200; }},
      {"not a power of two", [](MfccOptions *o) { o->frame_opts.round_to_power_of_two = false; }},
  };
  for (const Case &c : cases) {
    // Fresh options for each case, so only one change can cause the error.
    MfccOptions opts = EngineOptions();
    c.change(&opts);
    // Construction alone must fail, with no frame computed; the message part shows that the
    // intended check fired.
    EXPECT_NE(ErrorOf([&] { MfccComputer computer(opts); }).find(c.message_part), std::string::npos)
        << c.message_part;
  }
}

}  // namespace
}  // namespace kaldi

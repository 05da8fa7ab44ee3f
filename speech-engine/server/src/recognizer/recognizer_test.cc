// The recognizer on the toolkit-generated model: batching at the threshold,
// interim results that leave the stream as it was, and the toolkit's own
// best path for the same audio.
#include "recognizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer_test_util.h"
#include "stderr_capture.h"

namespace speech_engine {

class RecognizerPeer {
 public:
  static size_t Pending(const Recognizer &r) { return r.pending_samples.size(); }
  static kaldi::int32 Accepted(const Recognizer &r) { return r.samples_accepted; }
  static kaldi::int32 FramesDecoded(const Recognizer &r) { return r.decoder->NumFramesDecoded(); }
};

namespace {

const GeneratedModel &Model() { return SharedGeneratedModel(); }

std::vector<float> Samples(size_t begin, size_t end) {
  return std::vector<float>(Model().speech_a.begin() + begin, Model().speech_a.begin() + end);
}

// A recognizer after Init without hint words.
struct Started {
  Recognizer recognizer{Model().config};
  Started() { recognizer.Init(Model().NoHints()); }

  // One interim result; stderr is captured into *log when log is given.
  std::optional<kaldi::Lattice> Response(std::string *log = nullptr) {
    std::optional<kaldi::Lattice> result;
    int calls = 0;
    std::optional<orvane_testing::StderrCapture> capture;
    if (log != nullptr) capture.emplace();
    recognizer.GetResponse([&](std::optional<kaldi::Lattice> lattice) {
      calls++;
      result = std::move(lattice);
    });
    if (log != nullptr) *log = capture->Text();
    EXPECT_EQ(calls, 1);
    return result;
  }
};

// Word ids and the two costs of a lattice's best path.
struct BestPath {
  std::vector<kaldi::int32> words;
  float graph_cost = 0;
  float acoustic_cost = 0;
};

BestPath Best(const kaldi::Lattice &lattice) {
  kaldi::Lattice best;
  fst::ShortestPath(lattice, &best);
  BestPath path;
  kaldi::LatticeArc::StateId state = best.Start();
  while (best.NumArcs(state) > 0) {
    fst::ArcIterator<kaldi::Lattice> arc(best, state);
    if (arc.Value().olabel != 0) path.words.push_back(arc.Value().olabel);
    path.graph_cost += arc.Value().weight.Value1();
    path.acoustic_cost += arc.Value().weight.Value2();
    state = arc.Value().nextstate;
  }
  path.graph_cost += best.Final(state).Value1();
  path.acoustic_cost += best.Final(state).Value2();
  return path;
}

TEST(RecognizerTest, FeedsOnlyBatchesOfAtLeastTheThreshold) {
  struct Case {
    std::vector<size_t> calls;  // sizes of consecutive ProcessAudio calls
    size_t pending;
    kaldi::int32 accepted;
  };
  for (const Case &c : std::vector<Case>{{{7999}, 7999, 0},
                                         {{8000}, 0, 8000},
                                         {{5000}, 5000, 0},
                                         {{5000, 5000}, 0, 10000},
                                         {{8000, 0}, 0, 8000},
                                         {{8000, 100}, 100, 8000}}) {
    Started s;
    size_t offset = 0;
    for (size_t n : c.calls) {
      s.recognizer.ProcessAudio(Samples(offset, offset + n));
      offset += n;
    }
    EXPECT_EQ(RecognizerPeer::Pending(s.recognizer), c.pending) << c.calls.size();
    EXPECT_EQ(RecognizerPeer::Accepted(s.recognizer), c.accepted);
    EXPECT_EQ(RecognizerPeer::FramesDecoded(s.recognizer) > 0, c.accepted > 0);
  }
}

TEST(RecognizerTest, ResponseFlushesPendingAndRepeatsFromTheSameCheckpoint) {
  Started s;
  s.recognizer.ProcessAudio(Samples(0, 7999));
  std::optional<kaldi::Lattice> first = s.Response();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(RecognizerPeer::Pending(s.recognizer), 0u);
  EXPECT_EQ(RecognizerPeer::Accepted(s.recognizer), 7999);
  // The 7999 samples are decoded again after the rollback to frame 0.
  EXPECT_GT(RecognizerPeer::FramesDecoded(s.recognizer), 0);
  std::optional<kaldi::Lattice> second = s.Response();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(fst::Equal(*first, *second));
  EXPECT_EQ(RecognizerPeer::Accepted(s.recognizer), 7999);
}

TEST(RecognizerTest, EmptyAndTooShortAudioGiveNoLatticeAndStreamingGoesOn) {
  Started s;
  std::string log;
  EXPECT_FALSE(s.Response(&log).has_value());
  EXPECT_EQ(log, "Can't decode empty audio.\n");
  s.recognizer.ProcessAudio(Samples(0, 100));
  EXPECT_FALSE(s.Response(&log).has_value());
  EXPECT_EQ(log, "Decoded no frames.\n");
  EXPECT_EQ(RecognizerPeer::Accepted(s.recognizer), 100);
  s.recognizer.ProcessAudio(Samples(100, 8100));
  EXPECT_EQ(RecognizerPeer::Pending(s.recognizer), 0u);
  EXPECT_TRUE(s.Response().has_value());
}

// A stream in 8000-sample batches gives the toolkit's best path. Interim
// results after every batch roll the search back, so the utterance keeps its
// best path; only the i-vector estimate, which is not rolled back and has
// seen the extra solves of each interim result, moves the acoustic cost a
// little.
TEST(RecognizerTest, BatchedStreamMatchesTheToolkitWithOrWithoutInterimResults) {
  const size_t total = Model().speech_a.size();
  Started plain, interrupted;
  for (size_t offset = 0; offset < total; offset += 8000) {
    std::vector<float> chunk = Samples(offset, std::min(total, offset + 8000));
    plain.recognizer.ProcessAudio(chunk);
    interrupted.recognizer.ProcessAudio(chunk);
    interrupted.Response();
    interrupted.Response();
  }
  std::optional<kaldi::Lattice> expected = plain.Response();
  std::optional<kaldi::Lattice> actual = interrupted.Response();
  ASSERT_TRUE(expected.has_value() && actual.has_value());
  BestPath best = Best(*expected);
  EXPECT_THAT(best.words, testing::ElementsAre(13, 12, 3, 13, 4, 10));
  EXPECT_NEAR(best.graph_cost, 74.07338, 1e-3);
  EXPECT_NEAR(best.acoustic_cost, -373.946, 1e-3);
  BestPath interim = Best(*actual);
  EXPECT_EQ(interim.words, best.words);
  EXPECT_NEAR(interim.graph_cost, best.graph_cost, 1e-3);
  EXPECT_NEAR(interim.acoustic_cost, best.acoustic_cost, 0.05);
}

// A reply that fails leaves the recognizer as a reply that succeeds does:
// later audio continues the utterance and the next result covers it all.
TEST(RecognizerTest, CallbackExceptionPropagatesAndStreamingGoesOn) {
  const size_t total = Model().speech_a.size();
  Started plain, failed;
  for (Started *s : {&plain, &failed}) s->recognizer.ProcessAudio(Samples(0, 8000));
  EXPECT_THROW(failed.recognizer.GetResponse(
                   [](std::optional<kaldi::Lattice>) { throw std::runtime_error("reply failed"); }),
               std::runtime_error);
  plain.Response();
  for (Started *s : {&plain, &failed}) s->recognizer.ProcessAudio(Samples(8000, total));
  EXPECT_EQ(RecognizerPeer::Accepted(failed.recognizer), static_cast<kaldi::int32>(total));
  std::optional<kaldi::Lattice> expected = plain.Response();
  std::optional<kaldi::Lattice> actual = failed.Response();
  ASSERT_TRUE(expected.has_value() && actual.has_value());
  EXPECT_EQ(Best(*actual).words, Best(*expected).words);
  EXPECT_NEAR(Best(*actual).acoustic_cost, Best(*expected).acoustic_cost, 1e-3);
}

}  // namespace
}  // namespace speech_engine

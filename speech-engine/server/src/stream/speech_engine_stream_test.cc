// The stream's state machine on the toolkit-generated model: replies only
// after an init request, hint filtering and the graph cache, reverts, the
// audio format, the connection list, and the toolkit's 32 best paths.
#include "speech_engine_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/kaldi-error.h"
#include "stderr_capture.h"
#include "stream_messages.h"
#include "stream_resources.h"
#include "stream_test_util.h"
#include "tone_audio.h"
#include "write_demo_model.h"

// Friend of SpeechEngineStream through which the tests see private state. The recognizer pointers
// serve for identity checks: they show which utterance is current without looking inside it.
class SpeechEngineStreamPeer {
 public:
  static const std::vector<std::string> &HintWords(const SpeechEngineStream &s) {
    return s.hint_words;
  }
  static const speech_engine::Recognizer *Current(const SpeechEngineStream &s) {
    return s.current_recognizer.get();
  }
  static const speech_engine::Recognizer *Previous(const SpeechEngineStream &s) {
    return s.previous_recognizer.get();
  }
  static size_t CacheSize(const SpeechEngineStream &s) { return s.hint_graph_cache.size(); }
  // Unlike CachedGraph, this lookup leaves the order of use alone, so a test can ask about an
  // entry without saving it from eviction.
  static bool Cached(SpeechEngineStream &s, const std::vector<std::string> &key) {
    return s.hint_graph_cache.contains(key);
  }
  // The cached graph of key (which becomes the most recently used), or null.
  static HintGraph CachedGraph(SpeechEngineStream &s, const std::vector<std::string> &key) {
    boost::optional<HintGraph> graph = s.hint_graph_cache.get(key);
    return graph ? *graph : nullptr;
  }
};

namespace {

using speech_engine::Audio;
using speech_engine::Init;
using speech_engine::RecordingConnection;
using speech_engine::Revert;
using speech_engine::SharedGeneratedModel;
using speech_engine::SharedWorld;
using speech_engine::Transcripts;

// The connection is declared before the stream, so it is built first and destroyed last, as the
// stream's borrowed pointer requires.
struct StreamUnderTest {
  RecordingConnection connection;
  SpeechEngineStream stream{SharedWorld().resources, &connection};

  // Takes the request by value because HandleAudioToAlternatives needs a non-const lvalue, while
  // the tests pass temporaries.
  void Handle(speech_engine::AudioToAlternativesRequest request) {
    stream.HandleAudioToAlternatives(request);
  }
};

TEST(PcmToSamplesTest, ConvertsLittleEndianPairsAndIgnoresAnOddByte) {
  // The explicit length 5 keeps the leading zero byte, at which a plain C string would end. 00 80
  // is 0x8000, or -32768; FF 7F is 0x7FFF, or 32767; the final 01 has no partner.
  EXPECT_THAT(PcmToSamples(std::string("\x00\x80\xFF\x7F\x01", 5)),
              testing::ElementsAre(-32768.0F, 32767.0F));
  EXPECT_THAT(PcmToSamples(std::string("\x01\x00\xFF\xFF", 4)), testing::ElementsAre(1.0F, -1.0F));
  EXPECT_TRUE(PcmToSamples("").empty());
}

TEST(SpeechEngineStreamTest, RepliesOnlyAfterAnInitRequestAndThenExactlyOnce) {
  // No request kind other than init may create a recognizer or send anything, not even a request
  // with no kind set.
  StreamUnderTest s;
  s.Handle(Audio(std::vector<float>(9000, 100.0F)));
  s.Handle(Revert());
  s.Handle(Transcripts());
  s.Handle(speech_engine::AudioToAlternativesRequest());
  EXPECT_TRUE(s.connection.sent.empty());
  EXPECT_EQ(SpeechEngineStreamPeer::Current(s.stream), nullptr);

  s.Handle(Init({}));
  {
    // An utterance without audio is still answered: the recognizer reports it on stderr and the
    // reply is a message of zero bytes, which is a response without alternatives.
    orvane_testing::StderrCapture capture;
    s.Handle(Transcripts());
    EXPECT_EQ(capture.Text(), "Can't decode empty audio.\n");
  }
  ASSERT_EQ(s.connection.sent.size(), 1u);
  EXPECT_EQ(s.connection.sent[0], "");
  // An audio request without samples must do no harm, and the recognizer that has already answered
  // once still accepts the speech that follows.
  s.Handle(Audio({}));
  s.Handle(Audio(SharedGeneratedModel().speech_a));
  s.Handle(Transcripts());
  ASSERT_EQ(s.connection.sent.size(), 2u);
  speech_engine::AlternativesResponse response;
  ASSERT_TRUE(response.ParseFromString(s.connection.sent[1]));
  EXPECT_GT(response.alternatives_size(), 0);
}

// The cases cover the filter, repeats that are not neighbours, byte order and empty results. Byte
// 0xC3 is 195 and sorts after z, which is 122; compared as a signed char it would be -61 and come
// first.
TEST(FilterHintsTest, DropsWordsOfTheWordListAndRepeatsAndSortsBytesAsUnsigned) {
  const std::set<std::string> vocabulary{"the", "a"};
  struct Case {
    std::vector<std::string> hints;
    std::vector<std::string> expected;
  };
  for (const Case &c :
       std::vector<Case>{{{"foo", "the", "Bar"}, {"Bar", "foo"}},
                         {{"x", "y", "x", "a", "x"}, {"x", "y"}},
                         {{"\xC3\xA9t\xC3\xA9", "zed", "ze"}, {"ze", "zed", "\xC3\xA9t\xC3\xA9"}},
                         {{"the"}, {}},
                         {{}, {}}}) {
    google::protobuf::RepeatedPtrField<std::string> hints(c.hints.begin(), c.hints.end());
    EXPECT_EQ(FilterHints(hints, vocabulary), c.expected);
  }
}

// Hint lists of words that the word list lacks and the lexicon holds.
std::vector<std::vector<std::string>> DistinctHintLists(size_t count) {
  // The words are in alphabetical order, so each list built from them is already sorted and equals
  // its own cache key.
  const std::vector<std::string> words{"dart", "kit",  "lemon", "melon", "mint", "pond",
                                       "ramp", "slim", "sonar", "tapes", "tea",  "tee"};
  std::vector<std::vector<std::string>> lists;
  for (size_t i = 0; i < words.size() && lists.size() < count; i++) lists.push_back({words[i]});
  // After 12 single words come pairs that start with lemon. A count of 18 gives 6 pairs, from
  // lemon and melon to lemon and sonar; at most 21 lists are possible.
  for (size_t j = 3; j < words.size() && lists.size() < count; j++)
    lists.push_back({words[2], words[j]});
  return lists;
}

TEST(SpeechEngineStreamTest, HintGraphsAreCachedPerSortedListAndTheLeastRecentEvicted) {
  StreamUnderTest s;
  // The word list holds "the", so it is filtered out, and the rest is sorted into the key {dart,
  // kit}.
  s.Handle(Init({"kit", "the", "dart"}));
  EXPECT_EQ(SpeechEngineStreamPeer::HintWords(s.stream), (std::vector<std::string>{"dart", "kit"}));
  const HintGraph first = SpeechEngineStreamPeer::CachedGraph(s.stream, {"dart", "kit"});
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->NumStates(), 0);
  // A hit: the new recognizer shares the cached graph, nothing is compiled.
  const long shares = first.use_count();
  // The replaced recognizer stays alive as the previous one and keeps its share, so the new
  // recognizer's share shows as a higher count.
  s.Handle(Init({"dart", "kit"}));
  EXPECT_GT(first.use_count(), shares);

  // An empty list is cached too, under the empty key, as a graph without states.
  s.Handle(Init({}));
  // This lookup makes the empty list more recent than {dart, kit}, which is now the least recently
  // used entry.
  EXPECT_EQ(SpeechEngineStreamPeer::CachedGraph(s.stream, {})->NumStates(), 0);

  // With 20 entries held, each new list evicts the least recently used one.
  const std::vector<std::vector<std::string>> lists = DistinctHintLists(18);
  HintGraph oldest;
  for (const std::vector<std::string> &list : lists) {
    s.Handle(Init(list));
    // Holding the first list's graph keeps its address from being reused, which the last
    // comparison of the test depends on.
    if (oldest == nullptr) oldest = SpeechEngineStreamPeer::CachedGraph(s.stream, list);
  }
  // Two earlier entries and 18 new lists fill the cache exactly, so nothing has been evicted yet.
  EXPECT_EQ(SpeechEngineStreamPeer::CacheSize(s.stream), 20u);
  EXPECT_TRUE(SpeechEngineStreamPeer::Cached(s.stream, {"dart", "kit"}));
  s.Handle(Init({"dart", "kit"}));  // now the most recent: {} is the least
  // A pair that is in none of the lists, so it needs a new entry and pushes out the empty list.
  s.Handle(Init({"sonar", "tee"}));
  EXPECT_FALSE(SpeechEngineStreamPeer::Cached(s.stream, {}));
  EXPECT_TRUE(SpeechEngineStreamPeer::Cached(s.stream, {"dart", "kit"}));
  EXPECT_EQ(SpeechEngineStreamPeer::CacheSize(s.stream), 20u);
  s.Handle(Init({}));  // compiled again, evicting lists[0]
  EXPECT_FALSE(SpeechEngineStreamPeer::Cached(s.stream, lists[0]));
  // Compiled a second time, which evicts the next oldest list in turn.
  s.Handle(Init(lists[0]));
  const HintGraph recompiled = SpeechEngineStreamPeer::CachedGraph(s.stream, lists[0]);
  ASSERT_NE(recompiled, nullptr);
  // A different address proves that the graph was built again rather than found in the cache.
  EXPECT_NE(recompiled, oldest);
}

// Recognizers are compared by address. With dart and then kit started, each revert switches
// between the two, and the hint list has to switch with them.
TEST(SpeechEngineStreamTest, RevertsAlternateAndTheHintListFollowsItsRecognizer) {
  StreamUnderTest s;
  s.Handle(Init({"dart"}));
  const speech_engine::Recognizer *first = SpeechEngineStreamPeer::Current(s.stream);
  s.Handle(Revert());  // no previous recognizer: nothing
  EXPECT_EQ(SpeechEngineStreamPeer::Current(s.stream), first);
  s.Handle(Init({"kit"}));
  const speech_engine::Recognizer *second = SpeechEngineStreamPeer::Current(s.stream);
  EXPECT_EQ(SpeechEngineStreamPeer::Previous(s.stream), first);
  s.Handle(Revert());
  EXPECT_EQ(SpeechEngineStreamPeer::Current(s.stream), first);
  EXPECT_EQ(SpeechEngineStreamPeer::HintWords(s.stream), std::vector<std::string>{"dart"});
  s.Handle(Revert());
  EXPECT_EQ(SpeechEngineStreamPeer::Current(s.stream), second);
  EXPECT_EQ(SpeechEngineStreamPeer::HintWords(s.stream), std::vector<std::string>{"kit"});
  // A new init after the reverts keeps the recognizer that is current at that moment, here the one
  // for kit, and drops the one for dart.
  s.Handle(Init({}));
  EXPECT_EQ(SpeechEngineStreamPeer::Previous(s.stream), second);
}

// A repeated hint counts once, and a hint that is not valid UTF-8 is left out
// with a warning: the utterance starts and is answered.
TEST(SpeechEngineStreamTest, HintsThatCannotBeCompiledAreLeftOutAndTheUtteranceStarts) {
  StreamUnderTest s;
  {
    orvane_testing::StderrCapture capture;
    // The literal is split because a hex escape takes in every hex digit that follows, and b, a
    // and d are all hex digits.
    s.Handle(Init({"tea",
                   "\xFF"
                   "bad",
                   "tea"}));
    EXPECT_THAT(capture.Text(),
                testing::HasSubstr("Hint word \"\\xFFbad\" left out: it is not valid UTF-8\n"));
  }
  // The hint that could not be compiled keeps its place in the list, so word ids still match
  // positions. Byte 0xFF sorts after every ASCII letter, which puts it behind tea.
  EXPECT_EQ(SpeechEngineStreamPeer::HintWords(s.stream), (std::vector<std::string>{"tea",
                                                                                   "\xFF"
                                                                                   "bad"}));
  ASSERT_NE(SpeechEngineStreamPeer::Current(s.stream), nullptr);
  // The cache key also contains the rejected hint; the graph has states because tea was compiled.
  EXPECT_GT(SpeechEngineStreamPeer::CachedGraph(s.stream, {"tea",
                                                           "\xFF"
                                                           "bad"})
                ->NumStates(),
            0);
  // The utterance must be usable as well as started: real speech has to give at least one
  // alternative.
  s.Handle(Audio(SharedGeneratedModel().speech_a));
  s.Handle(Transcripts());
  ASSERT_EQ(s.connection.sent.size(), 1u);
  speech_engine::AlternativesResponse response;
  ASSERT_TRUE(response.ParseFromString(s.connection.sent[0]));
  EXPECT_GT(response.alternatives_size(), 0);
}

// The demo model, loaded with dither off so that runs repeat.
const StreamResources &DemoResources() {
  // Built once, on the first call, and shared by all later ones. The models are never deleted, so
  // the pointers in the resources stay valid until the process ends.
  static const StreamResources resources = [] {
    const std::string root = testing::TempDir() + "/speech_engine_stream_test_demo_model";
    // Removes what an earlier run may have left, so the model is read only from files written now.
    std::filesystem::remove_all(root);
    demo_model::WriteDemoModel(root);
    auto *models = new speech_engine::LoadedModels();
    // The fatal gtest assertions need a function that returns void, so a failed load aborts
    // instead.
    if (!speech_engine::LoadModels(root, models)) std::abort();
    // Dither adds random noise to the audio before the features are computed, which could change a
    // transcript from one run to the next.
    models->feature_info.mfcc_opts.frame_opts.dither = 0.0;
    return speech_engine::StreamResourcesOf(*models);
  }();
  return resources;
}

// The best transcript of one utterance with the hint kotlin, whose audio
// bytes follow `before` (bytes sent before the init request, if any) and go
// out in audio requests of `cut` bytes.
std::string BestTranscript(const std::string &pcm, size_t cut, const std::string &before = "") {
  RecordingConnection connection;
  SpeechEngineStream stream(DemoResources(), &connection);
  speech_engine::AudioToAlternativesRequest request;
  // Plays an earlier utterance first, so that an odd byte at its end is waiting when the real init
  // request arrives.
  if (!before.empty()) {
    request = Init({});
    stream.HandleAudioToAlternatives(request);
    // The request kinds exclude one another, so setting the audio replaces the init request held
    // in the same object.
    request.mutable_audio_request()->set_audio(before);
    stream.HandleAudioToAlternatives(request);
  }
  request = Init({"kotlin"});
  stream.HandleAudioToAlternatives(request);
  // substr shortens the last piece when fewer than cut bytes remain, so all bytes are sent exactly
  // once.
  for (size_t begin = 0; begin < pcm.size(); begin += cut) {
    request.mutable_audio_request()->set_audio(pcm.substr(begin, cut));
    stream.HandleAudioToAlternatives(request);
  }
  request = Transcripts();
  stream.HandleAudioToAlternatives(request);
  speech_engine::AlternativesResponse response;
  // A wrong number of replies is recorded as a failure here; the empty string returned below then
  // fails the caller's comparison as well.
  EXPECT_EQ(connection.sent.size(), 1u);
  if (connection.sent.size() != 1 || !response.ParseFromString(connection.sent[0]) ||
      response.alternatives_size() == 0)
    return "";
  return response.alternatives(0).transcript();
}

// An odd last byte of an audio request waits for the next request's first
// byte; a new utterance starts without the byte left over from the last.
TEST(SpeechEngineStreamTest, AudioCutAtOddBytesIsRecognizedLikeAudioCutAtSamples) {
  const std::string pcm = speech_engine_test::PcmBytes(
      demo_model::ToFloat(demo_model::SynthesizeWords({"open", "kotlin", "file"}, {})));
  // The reference run: 16000 bytes are 8000 whole samples, so no byte ever waits between requests.
  EXPECT_EQ(BestTranscript(pcm, 16000), "open kotlin file");
  // With 15999 the first request ends inside a sample; with 1 every second request completes a
  // single sample. The result has to match the reference run each time.
  for (size_t cut : {15999, 1001, 1})
    EXPECT_EQ(BestTranscript(pcm, cut), "open kotlin file") << cut;
  // Three bytes give one sample and leave 03 waiting. If the init request kept it, every later
  // sample would be paired from the wrong bytes.
  EXPECT_EQ(BestTranscript(pcm, 16000, "\x01\x02\x03"), "open kotlin file");
}

// Uses the shared resources with one number changed, so that preparing the hint graph succeeds and
// only the recognizer's Init throws.
TEST(SpeechEngineStreamTest, FailedInitKeepsTheStreamConsistent) {
  // A recognizer whose Init fails is dropped: no reply until the next init.
  StreamResources bad = SharedWorld().resources;
  bad.nonterm_phones_offset = 0;  // registers the hint graph under a phone below the offset
  RecordingConnection connection;
  SpeechEngineStream stream(bad, &connection);
  speech_engine::AudioToAlternativesRequest init = Init({});
  {
    orvane_testing::StderrCapture capture;
    // The exception must reach the caller as well as stderr, since the handler writes it and
    // rethrows it.
    EXPECT_ANY_THROW(stream.HandleAudioToAlternatives(init));
    EXPECT_THAT(capture.Text(), testing::HasSubstr("AudioToAlternatives exception:\n"));
  }
  EXPECT_EQ(SpeechEngineStreamPeer::Current(stream), nullptr);
  speech_engine::AudioToAlternativesRequest transcripts = Transcripts();
  // Without a current recognizer the request returns quietly: no exception and no message.
  stream.HandleAudioToAlternatives(transcripts);
  EXPECT_TRUE(connection.sent.empty());
}

// Drives the three callbacks as the server does, with serialized payloads. The second open for the
// same connection must not add a stream, so three opens leave two streams.
TEST(StreamHandlersTest, OneStreamPerConnectionAndMessagesForClosedOnesDropped) {
  std::mutex mutex;
  StreamList list;
  RecordingConnection a, b;
  HandleStreamOpen(mutex, list, SharedWorld().resources, a);
  HandleStreamOpen(mutex, list, SharedWorld().resources, a);
  HandleStreamOpen(mutex, list, SharedWorld().resources, b);
  ASSERT_EQ(list.size(), 2u);
  std::string init, transcripts;
  Init({}).SerializeToString(&init);
  Transcripts().SerializeToString(&transcripts);
  for (RecordingConnection *c : {&a, &b}) HandleStreamMessage(mutex, list, *c, init);
  HandleStreamClose(mutex, list, a);
  ASSERT_EQ(list.size(), 1u);
  {
    // The remaining stream has received no audio, so its recognizer writes a line to stderr that
    // would clutter the test output.
    orvane_testing::StderrCapture silenced;
    HandleStreamMessage(mutex, list, a, transcripts);
    HandleStreamMessage(mutex, list, b, transcripts);
  }
  EXPECT_TRUE(a.sent.empty());
  // The one message is the reply to an utterance without audio; what counts is that it was sent,
  // and only to the open connection.
  EXPECT_EQ(b.sent.size(), 1u);
  // No bytes, bytes that are not a request, and a field outside the schema
  // do nothing.
  HandleStreamMessage(mutex, list, b, "");
  // FF FF starts a varint that never ends, so parsing fails and leaves a request with no kind set.
  HandleStreamMessage(mutex, list, b, std::string("\xFF\xFF", 2));
  // Byte 28 is 5 * 8 + 0, which means field 5 as a varint, here with the value 1. Parsing
  // succeeds, but no request kind is set.
  HandleStreamMessage(mutex, list, b, std::string("\x28\x01", 2));
  EXPECT_EQ(b.sent.size(), 1u);
}

// Lines "key value value ..." of a decode/ file, in order.
std::vector<std::vector<std::string>> ReadLines(const std::string &name) {
  std::ifstream file(kaldi::FixturePath("decode/" + name));
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string key, field;
    // The key is read only to skip it; lines are matched across files by position.
    fields >> key;
    // Added before the values are read, so a line with a key alone gives an empty entry and later
    // lines keep their index.
    lines.emplace_back();
    while (fields >> field) lines.back().push_back(field);
  }
  return lines;
}

// Compares the whole reply with reference files: entry i of each file describes the i-th best
// path, so the order of the alternatives is checked along with their words and costs.
TEST(SpeechEngineStreamTest, ReplyMatchesTheToolkitsBestPaths) {
  StreamUnderTest s;
  s.Handle(Init({}));
  const std::vector<float> &wave = SharedGeneratedModel().speech_a;
  // Sends pieces of 8000 samples, with std::min ending the last one at the end of the wave.
  for (size_t offset = 0; offset < wave.size(); offset += 8000)
    s.Handle(Audio(std::vector<float>(wave.begin() + offset,
                                      wave.begin() + std::min(wave.size(), offset + 8000))));
  s.Handle(Transcripts());
  ASSERT_EQ(s.connection.sent.size(), 1u);
  speech_engine::AlternativesResponse response;
  ASSERT_TRUE(response.ParseFromString(s.connection.sent[0]));

  const auto words = ReadLines("nbest_words.int");
  const auto graph = ReadLines("nbest_graph_cost.txt");
  const auto acoustic = ReadLines("nbest_acoustic_cost.txt");
  const auto lm_removed = ReadLines("nbest_graph_cost_final_lm_removed.txt");
  // Sizes are fatal checks because the loop below indexes the files and the reply up to 31.
  ASSERT_EQ(words.size(), 32u);
  ASSERT_EQ(response.alternatives_size(), 32);
  for (int i = 0; i < 32; i++) {
    std::string transcript;
    // No hints were given, so every id belongs to the word list and can be looked up there; words
    // are joined by single spaces.
    for (const std::string &id : words[i])
      transcript += (transcript.empty() ? "" : " ") + SharedWorld().words->Find(std::stoll(id));
    const speech_engine::Alternative &alternative = response.alternatives(i);
    EXPECT_EQ(alternative.transcript(), transcript) << i;
    // The total cost of a path is its graph cost plus its acoustic cost.
    const double cost = std::stod(graph[i][0]) + std::stod(acoustic[i][0]);
    // The share of the language model is what the graph cost loses when the final model's scores
    // are taken out. With a graph cost of 12 and 5 left after removal, it is 7.
    const double lm_cost = std::stod(graph[i][0]) - std::stod(lm_removed[i][0]);
    // The expected costs come from decimal text and pass through float arithmetic, so they are
    // compared within 0.001 rather than exactly.
    EXPECT_NEAR(alternative.language_model_cost(), lm_cost, 1e-3) << i;
    EXPECT_NEAR(alternative.cost(), cost, 1e-3) << i;
    // The reported acoustic cost is everything except the language model's share, so it still
    // contains the rest of the graph cost and differs from the value in the acoustic file by that
    // amount.
    EXPECT_NEAR(alternative.acoustic_cost(), cost - lm_cost, 1e-3) << i;
  }
}

}  // namespace

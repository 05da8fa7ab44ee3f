/*
 * Runs one recognition session per WebSocket connection and keeps the shared list of those
 * sessions. A payload is parsed, matched to its stream by connection address and dispatched by
 * request kind. An init request prepares the hint graph and a fresh recognizer, audio requests
 * feed that recognizer, and a transcripts request turns its lattice into a reply. The current and
 * previous recognizers move together with their hint lists, because word ids of hints are
 * positions in the list. Bounds are checked before a request changes any recognition state, and a
 * breach ends the session for good.
 */
#include "speech_engine_stream.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "error_line.h"
#include "stream_limits.h"

// Makes no recognizer: both stay null, so nothing is decoded or answered before the first init
// request.
SpeechEngineStream::SpeechEngineStream(const StreamResources &resources,
                                       http_server::WebSocketConnection *connection)
    : spell_suffix("(spell)"),
      recognizer_config(resources.recognizer_config),
      decoding_lm_rescorer(resources.decoding_lm_rescorer),
      final_lm_rescorer(resources.final_lm_rescorer),
      hint_graph_cache(kHintGraphCacheSize),
      hint_graph_creator(resources.hint_graph_creator),
      word_symbols(resources.word_symbols),
      vocabulary(resources.vocabulary),
      first_hint_word_id(resources.first_hint_word_id),
      nonterm_phones_offset(resources.nonterm_phones_offset),
      connection(connection) {}

// Members go in reverse order: the cache, the hint lists, the current
// recognizer, then the previous one.
SpeechEngineStream::~SpeechEngineStream() = default;

void SpeechEngineStream::HandleAudioToAlternatives(
    speech_engine::AudioToAlternativesRequest &request) {
  typedef speech_engine::AudioToAlternativesRequest Request;
  // Messages can still arrive between the close for a breach and the removal of the stream from
  // the list.
  if (closed) return;
  try {
    switch (request.request_case()) {
      case Request::kInitRequest: HandleInit(request.init_request()); break;
      case Request::kAudioRequest: HandleAudio(request.audio_request().audio()); break;
      case Request::kRevertRequest: HandleRevert(); break;
      case Request::kTranscriptsRequest: HandleTranscripts(); break;
      // Reached when the payload was empty, could not be parsed as far as a request, or held only
      // unknown fields.
      case Request::REQUEST_NOT_SET: break;
    }
  } catch (const std::exception &e) {
    speech_engine::WriteErrorLine(std::string("AudioToAlternatives exception:\n") + e.what());
    throw;
  }
}

// With the vocabulary {the, a}, the hints x, y, x, a, x become x, y. The result is both the cache
// key and the table of hint word ids, so equal sets of hints must give equal lists.
std::vector<std::string> FilterHints(const google::protobuf::RepeatedPtrField<std::string> &hints,
                                     const std::set<std::string> &vocabulary) {
  std::vector<std::string> kept;
  for (const std::string &hint : hints)
    if (vocabulary.count(hint) == 0) kept.push_back(hint);
  std::sort(kept.begin(), kept.end());  // std::string compares bytes as unsigned
  // std::unique removes only neighbouring repeats, so the sort has to come first.
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

namespace {

// The reason text of a request beyond a bound.
std::string Exceeds(const std::string &what, std::uint64_t limit, const char *unit) {
  return what + " exceeds the limit of " + std::to_string(limit) + " " + unit;
}

}  // namespace

// Counts the hints as sent, before FilterHints, so repeats and words of the word list use up the
// limit too. A request exactly at a limit passes.
std::optional<SpeechEngineStream::LimitBreach> SpeechEngineStream::InitBreach(
    const speech_engine::InitRequest &init) {
  using speech_engine::kClosePolicyViolation;
  if (init.hints_size() > speech_engine::kMaxHintWords)
    return LimitBreach{
        kClosePolicyViolation,
        Exceeds("init request of " + std::to_string(init.hints_size()) + " hint words",
                speech_engine::kMaxHintWords, "hint words")};
  for (const std::string &hint : init.hints())
    if (hint.size() > speech_engine::kMaxHintWordBytes)
      return LimitBreach{kClosePolicyViolation,
                         Exceeds("hint word of " + std::to_string(hint.size()) + " bytes",
                                 speech_engine::kMaxHintWordBytes, "bytes per hint word")};
  return std::nullopt;
}

std::optional<SpeechEngineStream::LimitBreach> SpeechEngineStream::AudioBreach(
    const std::string &audio) const {
  if (audio.size() > speech_engine::kMaxAudioMessageBytes)
    return LimitBreach{speech_engine::kCloseMessageTooBig,
                       Exceeds("audio request of " + std::to_string(audio.size()) + " bytes",
                               speech_engine::kMaxAudioMessageBytes, "bytes per audio request")};
  // The waiting byte counts: with one byte held, 3 more bytes complete 2 samples. This runs before
  // Take, so a refused request leaves the byte stream as it was. Without a current recognizer only
  // the message size is bounded.
  if (current_recognizer != nullptr &&
      current_recognizer->NumSamplesReceived() + audio_bytes.SamplesIn(audio.size()) >
          speech_engine::kMaxUtteranceSamples)
    return LimitBreach{
        speech_engine::kClosePolicyViolation,
        Exceeds("utterance", speech_engine::kMaxUtteranceSeconds, "seconds of audio")};
  return std::nullopt;
}

void SpeechEngineStream::CloseForBreach(const LimitBreach &breach) {
  speech_engine::WriteErrorLine("Stream closed: " + breach.reason);
  connection->Close(breach.close_code, breach.reason);
  // The stream object lives on until HandleStreamClose; this flag makes it ignore whatever arrives
  // before then.
  closed = true;
}

// Everything that can fail before the recognizer is replaced comes first: the bounds, the filter
// and the graph. An exception there leaves the current and previous utterances untouched.
void SpeechEngineStream::HandleInit(const speech_engine::InitRequest &init) {
  if (std::optional<LimitBreach> breach = InitBreach(init)) return CloseForBreach(*breach);
  std::vector<std::string> hints = FilterHints(init.hints(), *vocabulary);

  HintGraph graph;
  // The key is the filtered, sorted list, so requests that differ only in order, repeats or known
  // words share one graph. A hit also marks the entry as the most recently used.
  if (boost::optional<HintGraph> cached = hint_graph_cache.get(hints)) {
    graph = *cached;
  } else {
    graph = hint_graph_creator->Create(hints);
    hint_graph_cache.insert(hints, graph);
  }
  const speech_engine::Recognizer::HintFsts hint_fsts{{nonterm_phones_offset + 4, graph}};

  // The recognizer and its hint list must move as a pair, or hint word ids would be looked up in
  // the wrong list. The former previous recognizer is destroyed here.
  previous_recognizer = std::move(current_recognizer);
  previous_hint_words = std::move(hint_words);
  hint_words = std::move(hints);
  // A byte still waiting belongs to the old utterance; kept, it would shift every sample of the
  // new one by a byte.
  audio_bytes.Clear();
  current_recognizer = std::make_unique<speech_engine::Recognizer>(*recognizer_config);
  // On failure the replaced recognizer is already stored as the previous one, so a revert request
  // can bring it back.
  try {
    current_recognizer->Init(hint_fsts);
  } catch (...) {
    // A recognizer without a complete Init cannot decode: the stream goes on
    // without a current recognizer until the next init or revert request.
    current_recognizer.reset();
    throw;
  }
}

void SpeechEngineStream::HandleAudio(const std::string &audio) {
  if (std::optional<LimitBreach> breach = AudioBreach(audio)) return CloseForBreach(*breach);
  // Runs even without a current recognizer; the samples are then dropped, and a waiting byte stays
  // until the next init or revert request clears it.
  std::vector<float> samples = audio_bytes.Take(audio);
  if (current_recognizer != nullptr) current_recognizer->ProcessAudio(samples);
}

// Two reverts in a row restore the starting state when both recognizers exist. After a failed init
// the current one is null: the first revert restores the earlier recognizer and leaves null as the
// previous one, so a second revert does nothing.
void SpeechEngineStream::HandleRevert() {
  if (previous_recognizer == nullptr) return;
  std::swap(previous_recognizer, current_recognizer);
  std::swap(previous_hint_words, hint_words);
  audio_bytes.Clear();
}

void SpeechEngineStream::HandleTranscripts() {
  if (current_recognizer == nullptr) return;
  current_recognizer->GetResponse(
      [this](std::optional<kaldi::Lattice> lattice) { SendAlternatives(std::move(lattice)); });
}

// Put together anew for each call, because init and revert requests change hint_words.
speech_engine::AlternativesSources SpeechEngineStream::Sources() const {
  return speech_engine::AlternativesSources{
      *decoding_lm_rescorer, *final_lm_rescorer, *word_symbols,
      first_hint_word_id,    hint_words,         spell_suffix};
}

void SpeechEngineStream::SendAlternatives(std::optional<kaldi::Lattice> lattice) {
  speech_engine::SendAlternatives(Sources(), std::move(lattice), *connection);
}

void SpeechEngineStream::LatticeToAlternatives(const kaldi::Lattice &lattice,
                                               speech_engine::AlternativesResponse &response) {
  speech_engine::LatticeToAlternatives(Sources(), lattice, &response);
}

std::string SpeechEngineStream::LatticeToTranscript(const std::vector<kaldi::int32> &ilabels,
                                                    const std::vector<kaldi::int32> &olabels) {
  return speech_engine::LatticeToTranscript(Sources(), ilabels, olabels);
}

namespace {

// The connection's stream, or null.
std::shared_ptr<SpeechEngineStream> FindStream(const StreamList &stream_list,
                                               const http_server::WebSocketConnection &connection) {
  // Connections are compared by address, so a stream is found only through the same connection
  // object that opened it.
  for (const std::shared_ptr<SpeechEngineStream> &stream : stream_list)
    if (stream->Connection() == &connection) return stream;
  return nullptr;
}

}  // namespace

void HandleStreamOpen(std::mutex &stream_list_mutex, StreamList &stream_list,
                      const StreamResources &resources,
                      http_server::WebSocketConnection &connection) {
  // One lock spans the lookup and the insertion, so two simultaneous opens of a connection cannot
  // both add a stream.
  std::lock_guard<std::mutex> lock(stream_list_mutex);
  if (FindStream(stream_list, connection) != nullptr) return;
  stream_list.push_back(std::make_shared<SpeechEngineStream>(resources, &connection));
}

void HandleStreamClose(std::mutex &stream_list_mutex, StreamList &stream_list,
                       http_server::WebSocketConnection &connection) {
  std::lock_guard<std::mutex> lock(stream_list_mutex);
  // remove_if only moves the kept streams forward; the erase shortens the list and releases the
  // closed stream.
  stream_list.erase(std::remove_if(stream_list.begin(), stream_list.end(),
                                   [&](const std::shared_ptr<SpeechEngineStream> &stream) {
                                     return stream->Connection() == &connection;
                                   }),
                    stream_list.end());
}

void HandleStreamMessage(std::mutex &stream_list_mutex, StreamList &stream_list,
                         http_server::WebSocketConnection &connection, const std::string &payload) {
  SpeechEngineStream *stream = nullptr;
  {
    std::lock_guard<std::mutex> lock(stream_list_mutex);
    stream = FindStream(stream_list, connection).get();
  }
  if (stream == nullptr) return;
  speech_engine::AudioToAlternativesRequest request;
  request.ParseFromString(payload);  // a failed parse is handled with what it produced
  stream->HandleAudioToAlternatives(request);
}

// The per-connection state of the "/stream/" WebSocket route and the
// callbacks that keep the process-wide list of streams.
//
// An init request starts an utterance with its hint words (those not in the
// word list, sorted, each once; their graph comes from a 20-entry cache or is
// compiled) and keeps the recognizer it replaces as the previous one; audio
// requests feed 16-bit samples, an odd last byte waiting for the next audio
// request; a revert request swaps current and previous recognizer; a
// transcripts request answers with one binary AlternativesResponse. A
// request beyond the bounds of stream_limits.h closes the connection.
#ifndef SPEECH_ENGINE_SERVER_SRC_STREAM_SPEECH_ENGINE_STREAM_H_
#define SPEECH_ENGINE_SERVER_SRC_STREAM_SPEECH_ENGINE_STREAM_H_

#include <fst/fstlib.h>

#include <boost/compute/detail/lru_cache.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "alternatives.h"
#include "base/kaldi-types.h"
#include "compile_graph.h"
#include "http_server/websocket_route.h"
#include "lat/kaldi-lattice.h"
#include "pcm_samples.h"
#include "recognizer.h"
#include "rescorer.h"
#include "speech-engine.pb.h"

typedef std::shared_ptr<const fst::ConstFst<fst::StdArc>> HintGraph;

// The process-wide objects a stream reads; they outlive every stream.
struct StreamResources {
  const speech_engine::RecognizerConfig *recognizer_config;
  const speech_engine::Rescorer *decoding_lm_rescorer;
  const speech_engine::Rescorer *final_lm_rescorer;
  const speech_engine::HintGraphCreator *hint_graph_creator;
  const fst::SymbolTable *word_symbols;
  const std::set<std::string> *vocabulary;  // every text of word_symbols
  kaldi::int32 first_hint_word_id;          // symbol count of word_symbols
  kaldi::int32 nonterm_phones_offset;
};

class SpeechEngineStream {
 public:
  static constexpr size_t kHintGraphCacheSize = 20;

  // The objects that resources points to, and connection, must outlive the
  // stream.
  SpeechEngineStream(const StreamResources &resources,
                     http_server::WebSocketConnection *connection);
  SpeechEngineStream(const SpeechEngineStream &) = delete;
  SpeechEngineStream &operator=(const SpeechEngineStream &) = delete;
  ~SpeechEngineStream();

  // Handles one client request; only a transcripts request after an init
  // request sends anything (one binary message). Standard exceptions are
  // written to stderr and rethrown. Hint words that cannot be compiled are
  // left out (HintGraphCreator::Create). A failed hint graph compilation
  // changes nothing; a recognizer whose Init fails is dropped, leaving no
  // current recognizer until the next init or revert request. An init or
  // revert request drops an audio byte that waits for its pair. A request
  // beyond a bound of stream_limits.h closes the connection with the
  // bound's close code and a reason that names it, and writes that reason
  // to stderr; the stream then ignores every request.
  void HandleAudioToAlternatives(speech_engine::AudioToAlternativesRequest &request);

  // Sends the reply for a recognizer's optional lattice on the connection.
  void SendAlternatives(std::optional<kaldi::Lattice> lattice);
  // Appends the alternatives of a lattice to response.
  void LatticeToAlternatives(const kaldi::Lattice &lattice,
                             speech_engine::AlternativesResponse &response);
  // The transcript of one path's labels (only olabels are read).
  std::string LatticeToTranscript(const std::vector<kaldi::int32> &ilabels,
                                  const std::vector<kaldi::int32> &olabels);

  http_server::WebSocketConnection *Connection() const { return connection; }

 private:
  friend class SpeechEngineStreamPeer;  // tests read the recognition state

  void HandleInit(const speech_engine::InitRequest &init);
  void HandleAudio(const std::string &audio);
  void HandleRevert();
  void HandleTranscripts();
  // A request beyond a bound: the close code and the reason text.
  struct LimitBreach {
    std::uint16_t close_code;
    std::string reason;
  };
  static std::optional<LimitBreach> InitBreach(const speech_engine::InitRequest &init);
  std::optional<LimitBreach> AudioBreach(const std::string &audio) const;
  void CloseForBreach(const LimitBreach &breach);
  speech_engine::AlternativesSources Sources() const;

  std::string spell_suffix;
  const speech_engine::RecognizerConfig *recognizer_config;
  const speech_engine::Rescorer *decoding_lm_rescorer;
  const speech_engine::Rescorer *final_lm_rescorer;
  std::unique_ptr<speech_engine::Recognizer> previous_recognizer;
  std::unique_ptr<speech_engine::Recognizer> current_recognizer;
  // Filtered, sorted hints of current_recognizer's init request: word id
  // first_hint_word_id + i stands for hint_words[i]. The list follows its
  // recognizer: previous_hint_words belongs to previous_recognizer.
  std::vector<std::string> hint_words;
  std::vector<std::string> previous_hint_words;
  boost::compute::detail::lru_cache<std::vector<std::string>, HintGraph> hint_graph_cache;
  const speech_engine::HintGraphCreator *hint_graph_creator;
  const fst::SymbolTable *word_symbols;
  const std::set<std::string> *vocabulary;
  kaldi::int32 first_hint_word_id;
  kaldi::int32 nonterm_phones_offset;
  http_server::WebSocketConnection *connection;  // not owned
  PcmByteStream audio_bytes;                     // of current_recognizer's utterance
  bool closed = false;                           // by a request beyond a bound
};

typedef std::vector<std::shared_ptr<SpeechEngineStream>> StreamList;

// The hint list of an init request: the hints that are not in vocabulary, in
// unsigned byte order, each once.
std::vector<std::string> FilterHints(const google::protobuf::RepeatedPtrField<std::string> &hints,
                                     const std::set<std::string> &vocabulary);

// Creates the connection's stream unless it has one.
void HandleStreamOpen(std::mutex &stream_list_mutex, StreamList &stream_list,
                      const StreamResources &resources,
                      http_server::WebSocketConnection &connection);

// Drops (and destroys) the connection's stream.
void HandleStreamClose(std::mutex &stream_list_mutex, StreamList &stream_list,
                       http_server::WebSocketConnection &connection);

// Parses payload as a request (text and binary frames alike; a failed parse
// is handled with what it produced) and hands it to the connection's stream,
// outside the mutex. Dropped when the connection has no stream.
void HandleStreamMessage(std::mutex &stream_list_mutex, StreamList &stream_list,
                         http_server::WebSocketConnection &connection, const std::string &payload);

#endif  // SPEECH_ENGINE_SERVER_SRC_STREAM_SPEECH_ENGINE_STREAM_H_

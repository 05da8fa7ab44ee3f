// A stream's world built from the toolkit-generated model directory, a
// connection that records replies, and request builders, for tests.
#ifndef SPEECH_ENGINE_SERVER_SRC_STREAM_TEST_UTIL_H_
#define SPEECH_ENGINE_SERVER_SRC_STREAM_TEST_UTIL_H_

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "compile_graph.h"
#include "io.h"
#include "lm/const-arpa-lm.h"
#include "phoneme_converter.h"
#include "recognizer_test_util.h"
#include "speech_engine_stream.h"

namespace speech_engine {

// Records every binary message instead of sending it.
class RecordingConnection : public http_server::WebSocketConnection {
 public:
  // Takes the message by value and moves it in, so sent holds each reply whole and in the order of
  // the calls.
  void SendBinary(std::string message) override { sent.push_back(std::move(message)); }
  std::vector<std::string> sent;
};

// Everything start-up builds from the toolkit-generated model directory
// (with the test grapheme-to-phoneme model), read the way start-up reads it.
struct World {
  // Members are destroyed in reverse order, so the language models outlive the rescorers built
  // from them, and the converter and tree outlive the hint graph creator.
  std::unique_ptr<fst::SymbolTable> words;
  std::set<std::string> vocabulary;
  kaldi::ConstArpaLm decoding_lm, final_lm;
  std::unique_ptr<speech_engine::Rescorer> decoding_rescorer, final_rescorer;
  std::unique_ptr<speech_engine::PhonemeConverter> converter;
  kaldi::ContextDependency tree;
  std::unique_ptr<speech_engine::HintGraphCreator> hint_graph_creator;
  // Holds raw pointers into the members above, such as &vocabulary, so it is valid only while this
  // World exists at the same address.
  StreamResources resources;

  World() {
    const std::string root = kaldi::FixturePath("model/export/");
    std::ifstream words_file(root + "graph/words.txt");
    words.reset(fst::SymbolTable::ReadText(words_file, "words.txt"));
    // Goes by position and asks for the key there, as keys in a symbol table need not be
    // consecutive. Every entry lands in the vocabulary, special symbols such as "#nonterm:hint"
    // included.
    for (size_t n = 0; n < words->NumSymbols(); n++)
      vocabulary.insert(words->Find(words->GetNthKey(n)));
    // Hint words get ids from the table's size on: with ids 0 to 9 taken, the first is 10. This
    // needs ids without gaps from 0, or a hint would share the id of a word.
    const auto first_hint = static_cast<kaldi::int32>(words->NumSymbols());
    const auto hint_label = static_cast<kaldi::int32>(words->Find("#nonterm:hint"));
    const float hint_cost = 6.9F;
    // Both models must be filled before the rescorers below are constructed from them.
    Read(root + "lang/const_arpa", &decoding_lm);
    Read(root + "lang/final_const_arpa", &final_lm);
    decoding_rescorer =
        std::make_unique<speech_engine::Rescorer>(decoding_lm, first_hint, hint_label, hint_cost);
    final_rescorer =
        std::make_unique<speech_engine::Rescorer>(final_lm, first_hint, hint_label, hint_cost);
    converter = std::make_unique<speech_engine::PhonemeConverter>(
        ORVANE_SOURCE_DIR "/speech-engine/tests/g2p/model.fst");
    Read(root + "tree", &tree);
    std::vector<kaldi::int32> disambig;
    speech_engine::ReadIntegerVectorFile(root + "graph/phones/disambig.int", &disambig);
    const kaldi::int32 offset = SharedGeneratedModel().config.nonterm_phones_offset;
    hint_graph_creator = std::make_unique<speech_engine::HintGraphCreator>(
        *converter, SharedGeneratedModel().trans_model, tree, disambig, first_hint, hint_cost,
        offset, root + "lang/lexicon.txt", root + "lang/phones.txt",
        root + "lang/phones/left_context_phones.int");
    // The values are matched by position. The last two have the same type, so swapping them would
    // still compile.
    resources = StreamResources{&SharedGeneratedModel().config,
                                decoding_rescorer.get(),
                                final_rescorer.get(),
                                hint_graph_creator.get(),
                                words.get(),
                                &vocabulary,
                                first_hint,
                                offset};
  }

  template <class Object>
  static void Read(const std::string &path, Object *object) {
    // Set by opening the file, so the stream must be opened before the flag is passed on to the
    // object's own Read.
    bool binary = false;
    std::unique_ptr<std::istream> is = speech_engine::KaldiFileStream(path, &binary);
    object->Read(*is, binary);
  }
};

// Built on the first call and never deleted, so references to it stay valid until the process
// ends, even in static destructors.
inline const World &SharedWorld() {
  static const World *world = new World();
  return *world;
}

// Keeps the order and any duplicates: one word given 2000 times counts as 2000 hints.
inline speech_engine::AudioToAlternativesRequest Init(const std::vector<std::string> &hints) {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_init_request();  // an init request also without hints
  for (const std::string &hint : hints) request.mutable_init_request()->add_hints(hint);
  return request;
}

inline speech_engine::AudioToAlternativesRequest Audio(const std::vector<float> &samples) {
  speech_engine::AudioToAlternativesRequest request;
  std::string bytes;
  for (float sample : samples) {
    // Samples are on the 16-bit scale and must fit it; fractions are cut toward zero. Going
    // through unsigned makes the shift below fill with zeros: -2 becomes 0xFFFE, sent low byte
    // first as FE FF.
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  request.mutable_audio_request()->set_audio(bytes);
  return request;
}

inline speech_engine::AudioToAlternativesRequest Transcripts() {
  speech_engine::AudioToAlternativesRequest request;
  // The mutable call alone marks the empty request as present.
  request.mutable_transcripts_request();
  return request;
}

inline speech_engine::AudioToAlternativesRequest Revert() {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_revert_request();
  return request;
}

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_STREAM_TEST_UTIL_H_

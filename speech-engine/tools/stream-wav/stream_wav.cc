// Streams a 16 kHz 16-bit mono WAV file to a running speech engine over
// "/stream/" and prints the alternatives it answers with.
//
//   stream-wav [--port N] FILE.wav [HINT...]
//
// Sends an init request with the hint words, the audio in messages of 8000
// samples, then a transcripts request; prints one line per alternative:
// cost, acoustic cost, language-model cost, transcript.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "loopback_client.h"
#include "speech-engine.pb.h"
#include "stream_messages.h"

namespace {

constexpr size_t kBytesPerMessage = size_t{2} * 8000;

int Run(int argc, char **argv) {
  int arg = 1;
  std::uint16_t port = 17202;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--port") == 0) {
    port = static_cast<std::uint16_t>(std::stoi(argv[arg + 1]));
    arg += 2;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: stream-wav [--port N] FILE.wav [HINT...]\n");
    return 2;
  }
  const std::string audio = speech_engine_test::ReadWavData(argv[arg++]);
  const std::vector<std::string> hints(argv + arg, argv + argc);
  http_server_test::WebSocketClient client(port, "/stream/");
  client.Send(speech_engine_test::InitMessage(hints));
  for (size_t pos = 0; pos < audio.size(); pos += kBytesPerMessage)
    client.Send(speech_engine_test::AudioMessage(audio.substr(pos, kBytesPerMessage)));
  client.Send(speech_engine_test::TranscriptsMessage());

  speech_engine::AlternativesResponse response;
  if (!response.ParseFromString(client.Read().data))
    throw std::runtime_error("the reply is not an alternatives message");
  if (response.alternatives_size() == 0) std::printf("(no alternatives)\n");
  for (const speech_engine::Alternative &alternative : response.alternatives())
    std::printf("%10.3f %10.3f %10.3f  %s\n", alternative.cost(), alternative.acoustic_cost(),
                alternative.language_model_cost(), alternative.transcript().c_str());
  client.Close("done");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "stream-wav: %s\n", e.what());
    return 1;
  }
}

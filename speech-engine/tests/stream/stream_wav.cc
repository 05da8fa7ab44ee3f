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
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "loopback_client.h"
#include "speech-engine.pb.h"

namespace {

constexpr size_t kSamplesPerMessage = 8000;

std::uint32_t LittleEndian32(const std::string &bytes, size_t pos) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; i--) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
  return value;
}

// The bytes of the "data" chunk: the 16-bit little-endian samples as stored.
std::string ReadWavData(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error(path + " is not a WAV file");
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const std::uint32_t size = LittleEndian32(bytes, pos + 4);
    if (bytes.compare(pos, 4, "fmt ") == 0 && pos + 24 <= bytes.size()) {
      const unsigned channels = static_cast<unsigned char>(bytes[pos + 10]);
      const std::uint32_t rate = LittleEndian32(bytes, pos + 12);
      const unsigned bits = static_cast<unsigned char>(bytes[pos + 22]);
      if (channels != 1 || rate != 16000 || bits != 16)
        throw std::runtime_error(path + " is not 16 kHz 16-bit mono");
    }
    if (bytes.compare(pos, 4, "data") == 0) return bytes.substr(pos + 8, size);
    pos += 8 + size + (size & 1);
  }
  throw std::runtime_error(path + " has no data chunk");
}

std::string Serialize(const speech_engine::AudioToAlternativesRequest &request) {
  std::string bytes;
  request.SerializeToString(&bytes);
  return bytes;
}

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
  const std::string audio = ReadWavData(argv[arg++]);
  http_server_test::WebSocketClient client(port, "/stream/");

  speech_engine::AudioToAlternativesRequest init;
  init.mutable_init_request();  // an init request even without hints
  for (; arg < argc; arg++) init.mutable_init_request()->add_hints(argv[arg]);
  client.Send(Serialize(init));
  for (size_t pos = 0; pos < audio.size(); pos += 2 * kSamplesPerMessage) {
    speech_engine::AudioToAlternativesRequest message;
    message.mutable_audio_request()->set_audio(audio.substr(pos, 2 * kSamplesPerMessage));
    client.Send(Serialize(message));
  }
  speech_engine::AudioToAlternativesRequest transcripts;
  transcripts.mutable_transcripts_request();
  client.Send(Serialize(transcripts));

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

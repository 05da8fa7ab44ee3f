// Client messages of the "/stream/" protocol as serialized bytes, and the
// samples of a WAV file, for tests, benchmarks and tools that act as a
// client.
#ifndef SPEECH_ENGINE_TESTS_SUPPORT_STREAM_MESSAGES_H_
#define SPEECH_ENGINE_TESTS_SUPPORT_STREAM_MESSAGES_H_

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech-engine.pb.h"

namespace speech_engine_test {

inline std::string Serialize(const speech_engine::AudioToAlternativesRequest &request) {
  std::string bytes;
  request.SerializeToString(&bytes);
  return bytes;
}

// An init request, also when `hints` is empty.
inline std::string InitMessage(const std::vector<std::string> &hints) {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_init_request();
  for (const std::string &hint : hints) request.mutable_init_request()->add_hints(hint);
  return Serialize(request);
}

// An audio request carrying `pcm`, 16-bit little-endian samples as bytes.
inline std::string AudioMessage(const std::string &pcm) {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_audio_request()->set_audio(pcm);
  return Serialize(request);
}

inline std::string TranscriptsMessage() {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_transcripts_request();
  return Serialize(request);
}

inline std::string RevertMessage() {
  speech_engine::AudioToAlternativesRequest request;
  request.mutable_revert_request();
  return Serialize(request);
}

// Samples as 16-bit little-endian bytes, each rounded towards zero and
// clipped to the 16-bit range.
inline std::string PcmBytes(const std::vector<float> &samples) {
  std::string bytes;
  bytes.reserve(2 * samples.size());
  for (float sample : samples) {
    const float clipped = sample < -32768.0F ? -32768.0F : sample > 32767.0F ? 32767.0F : sample;
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(clipped));
    bytes.push_back(static_cast<char>(value & 0xFF));
    bytes.push_back(static_cast<char>(value >> 8));
  }
  return bytes;
}

// The bytes of the "data" chunk of a 16 kHz 16-bit mono WAV file: its
// samples as stored. Throws std::runtime_error for any other file.
inline std::string ReadWavData(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto little_endian32 = [&bytes](size_t pos) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; i--) value = (value << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return value;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    throw std::runtime_error(path + " is not a WAV file");
  bool format_checked = false;
  for (size_t pos = 12; pos + 8 <= bytes.size();) {
    const std::uint32_t size = little_endian32(pos + 4);
    const size_t available = bytes.size() - pos - 8;
    if (bytes.compare(pos, 4, "fmt ") == 0 && size >= 16 && size <= available) {
      const unsigned channels = static_cast<unsigned char>(bytes[pos + 10]);
      const std::uint32_t rate = little_endian32(pos + 12);
      const unsigned bits = static_cast<unsigned char>(bytes[pos + 22]);
      if (channels != 1 || rate != 16000 || bits != 16)
        throw std::runtime_error(path + " is not 16 kHz 16-bit mono");
      format_checked = true;
    }
    if (bytes.compare(pos, 4, "data") == 0) {
      if (!format_checked) throw std::runtime_error(path + " has no format before its data");
      if (size > available) throw std::runtime_error(path + " is truncated");
      return bytes.substr(pos + 8, size);
    }
    if (size > available) break;
    pos += 8 + size + (size & 1);
  }
  throw std::runtime_error(path + " has no data chunk");
}

}  // namespace speech_engine_test

#endif  // SPEECH_ENGINE_TESTS_SUPPORT_STREAM_MESSAGES_H_

/*
 * Turns byte pairs into float samples, either from one whole buffer or from a stream cut anywhere,
 * where one odd byte is carried between calls.
 */
#include "pcm_samples.h"

#include <cstdint>

namespace {

float Sample(char low, char high) {
  // Without the unsigned casts a low byte of 0xFF could sign-extend and overwrite the high byte.
  // Bytes 00 80 give 0x8000, which is -32768.
  const auto low_byte = static_cast<unsigned char>(low);
  const auto high_byte = static_cast<unsigned char>(high);
  return static_cast<float>(static_cast<std::int16_t>(low_byte | (high_byte << 8)));
}

// Appends the samples of bytes[begin, end), pairs from begin on.
void AppendSamples(const std::string &bytes, std::size_t begin, std::vector<float> *samples) {
  for (std::size_t i = begin; i + 1 < bytes.size(); i += 2)
    samples->push_back(Sample(bytes[i], bytes[i + 1]));
}

}  // namespace

std::vector<float> PcmToSamples(const std::string &audio) {
  std::vector<float> samples;
  samples.reserve(audio.size() / 2);
  AppendSamples(audio, 0, &samples);
  return samples;
}

std::vector<float> PcmByteStream::Take(const std::string &bytes) {
  std::vector<float> samples;
  samples.reserve(SamplesIn(bytes.size()));
  std::size_t begin = 0;
  if (!waiting_.empty() && !bytes.empty()) {
    samples.push_back(Sample(waiting_[0], bytes[0]));
    waiting_.clear();
    begin = 1;
  }
  AppendSamples(bytes, begin, &samples);
  // Bytes left after the joined pair decide: with one byte waiting, 4 new bytes give 2 samples and
  // leave 1.
  if ((bytes.size() - begin) % 2 == 1) waiting_ = bytes.substr(bytes.size() - 1);
  return samples;
}

/*
 * Builds 16-bit samples for words or single tones and stores samples as WAV. SynthesizeWords
 * passes the frequency of each phone to one Synthesizer, which appends tones and silences to a
 * single buffer and gives that buffer up at the end. Tones and silences draw from the same seeded
 * noise generator, so the order of the calls shapes the samples.
 */
#include "tone_audio.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>

#include "demo_model_spec.h"

namespace demo_model {

namespace {

// Rise and fall of each tone, so that its edges do not click.
const double kRampSeconds = 0.005;

class Synthesizer {
 public:
  // Keeps a reference to the options, which must therefore outlive this object.
  explicit Synthesizer(const ToneAudioOptions &options)
      : options_(options), generator_(options.seed), noise_(0.0, options.noise) {}

  void Silence(double seconds) { Tone(0.0, seconds); }

  void Tone(double frequency, double seconds) {
    // The nearest whole number of samples; a negative duration has none.
    const size_t n = static_cast<size_t>(std::max(0L, std::lround(seconds * kSampleRate)));
    // 0.005 s at 16000 Hz gives 80 samples.
    const size_t ramp = static_cast<size_t>(kRampSeconds * kSampleRate);
    for (size_t i = 0; i < n; i++) {
      double value = 0.0;
      if (frequency > 0.0) {
        // The gain rises from 1/80 on the first sample and falls back to 1/80 on the last. A tone
        // under about 160 samples never reaches full amplitude: with 100 samples the gain peaks at
        // 50/80.
        double envelope = std::min({1.0, (i + 1.0) / ramp, (n - i) / static_cast<double>(ramp)});
        value = options_.amplitude * envelope * std::sin(2.0 * M_PI * frequency * i / kSampleRate);
      }
      // Silence gets noise too, as its value starts at 0 and still passes through here.
      if (options_.noise > 0.0) value += noise_(generator_);
      // Clamping keeps a loud peak plus noise from wrapping to the opposite sign.
      samples_.push_back(
          static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L)));
    }
  }

  // Moves the buffer out, so call it last.
  std::vector<std::int16_t> Take() { return std::move(samples_); }

 private:
  const ToneAudioOptions &options_;
  std::mt19937 generator_;
  std::normal_distribution<double> noise_;
  std::vector<std::int16_t> samples_;
};

// Sends the lowest byte first whatever the host's byte order: 16000 (0x3e80) in 4 bytes becomes 80
// 3e 00 00.
void PutLittleEndian(std::ofstream &os, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; i++) os.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::vector<std::int16_t> SynthesizeWords(const std::vector<std::string> &words,
                                          const ToneAudioOptions &options) {
  Synthesizer synthesizer(options);
  synthesizer.Silence(options.edge_seconds);
  for (size_t w = 0; w < words.size(); w++) {
    std::vector<std::string> phones = Pronunciation(words[w]);
    if (phones.empty()) throw std::invalid_argument("no pronunciation for \"" + words[w] + "\"");
    // The gap comes before each word but the first, so edge silence alone surrounds the sequence.
    if (w > 0) synthesizer.Silence(options.gap_seconds);
    for (const std::string &phone : phones)
      synthesizer.Tone(ToneFrequency(phone), options.phone_seconds);
  }
  synthesizer.Silence(options.edge_seconds);
  return synthesizer.Take();
}

std::vector<std::int16_t> SynthesizeTone(double frequency, double seconds,
                                         const ToneAudioOptions &options) {
  Synthesizer synthesizer(options);
  synthesizer.Tone(frequency, seconds);
  return synthesizer.Take();
}

// Values are not scaled to 1.0: a sample of 8000 becomes 8000.0f.
std::vector<float> ToFloat(const std::vector<std::int16_t> &samples) {
  return std::vector<float>(samples.begin(), samples.end());
}

void WriteWav(const std::string &path, const std::vector<std::int16_t> &samples) {
  std::ofstream os(path, std::ios::binary);
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  os << "RIFF";
  // The size leaves out the 8 bytes of "RIFF" and the size itself: 4 for "WAVE", 24 for the format
  // chunk and 8 for the data header make 36. With 1920 samples it is 36 + 3840 = 3876.
  PutLittleEndian(os, 36 + data_bytes, 4);
  os << "WAVEfmt ";
  PutLittleEndian(os, 16, 4);  // format chunk size
  PutLittleEndian(os, 1, 2);   // PCM
  PutLittleEndian(os, 1, 2);   // mono
  PutLittleEndian(os, kSampleRate, 4);
  PutLittleEndian(os, kSampleRate * 2, 4);  // bytes per second
  PutLittleEndian(os, 2, 2);                // bytes per frame
  PutLittleEndian(os, 16, 2);               // bits per sample
  os << "data";
  PutLittleEndian(os, data_bytes, 4);
  for (std::int16_t s : samples) PutLittleEndian(os, static_cast<std::uint16_t>(s), 2);
  if (!os) throw std::runtime_error("could not write " + path);
}

}  // namespace demo_model

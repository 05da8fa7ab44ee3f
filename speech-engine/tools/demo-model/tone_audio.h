// Audio of the demo model's words: each phone a pure tone (silence a little
// noise), 16 kHz mono on the 16-bit scale, and a WAV writer for it.
#ifndef SPEECH_ENGINE_TOOLS_DEMO_MODEL_TONE_AUDIO_H_
#define SPEECH_ENGINE_TOOLS_DEMO_MODEL_TONE_AUDIO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace demo_model {

struct ToneAudioOptions {
  double phone_seconds = 0.12;  // duration of each tone
  double gap_seconds = 0.1;     // silence between words
  double edge_seconds = 0.3;    // silence before the first and after the last word
  double amplitude = 8000.0;    // peak of each tone
  double noise = 30.0;          // standard deviation of the added white noise
  unsigned seed = 1;            // of the noise
};

constexpr int kSampleRate = 16000;

// The samples of the words, each spoken with its demo-model pronunciation
// (Pronunciation()). Throws std::invalid_argument for a word without one.
std::vector<std::int16_t> SynthesizeWords(const std::vector<std::string> &words,
                                          const ToneAudioOptions &options);

// One tone (silence for frequency 0) of the given length, with the options'
// amplitude, noise and seed.
std::vector<std::int16_t> SynthesizeTone(double frequency, double seconds,
                                         const ToneAudioOptions &options);

// The same samples as floats, the form the recognizer takes.
std::vector<float> ToFloat(const std::vector<std::int16_t> &samples);

// Writes a 16-bit PCM mono WAV file at kSampleRate; throws
// std::runtime_error when the file cannot be written.
void WriteWav(const std::string &path, const std::vector<std::int16_t> &samples);

}  // namespace demo_model

#endif  // SPEECH_ENGINE_TOOLS_DEMO_MODEL_TONE_AUDIO_H_

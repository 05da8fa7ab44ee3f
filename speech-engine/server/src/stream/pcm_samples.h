// The audio of the "/stream/" protocol: signed 16-bit little-endian mono
// samples, which a client may cut into messages at any byte.
#ifndef SPEECH_ENGINE_SERVER_SRC_STREAM_PCM_SAMPLES_H_
#define SPEECH_ENGINE_SERVER_SRC_STREAM_PCM_SAMPLES_H_

#include <cstddef>
#include <string>
#include <vector>

// Signed 16-bit little-endian samples as floats of the same value; a last,
// odd byte is ignored.
std::vector<float> PcmToSamples(const std::string &audio);

// The samples of one utterance's byte stream, given in pieces: the odd last
// byte of a piece waits for the first byte of the next.
class PcmByteStream {
 public:
  // The samples that `bytes` completes.
  std::vector<float> Take(const std::string &bytes);
  // The number of samples that Take(bytes) would give for `size` bytes.
  std::size_t SamplesIn(std::size_t size) const { return (waiting_.size() + size) / 2; }
  // Drops a waiting byte: the next piece starts a new byte stream.
  void Clear() { waiting_.clear(); }

 private:
  std::string waiting_;  // no byte or one
};

#endif  // SPEECH_ENGINE_SERVER_SRC_STREAM_PCM_SAMPLES_H_

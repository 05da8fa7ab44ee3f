// What one "/stream/" connection may ask of the engine. The bounds lie far
// above the system's use, spoken commands of a few seconds and dictation of
// a few sentences, and keep one connection from taking the memory and time
// of all: a request beyond a bound closes the connection with the close
// code given here and a reason text that names the bound.
#ifndef SPEECH_ENGINE_SERVER_SRC_STREAM_STREAM_LIMITS_H_
#define SPEECH_ENGINE_SERVER_SRC_STREAM_STREAM_LIMITS_H_

#include <cstddef>
#include <cstdint>

namespace speech_engine {

// WebSocket close codes: a message too big to handle, and any other
// request beyond a bound.
constexpr std::uint16_t kCloseMessageTooBig = 1009;
constexpr std::uint16_t kClosePolicyViolation = 1008;

// Bytes of one audio request: 1 MiB, 32.8 s of 16 kHz 16-bit audio, where
// clients send a fraction of a second at a time. Converted, a message takes
// twice its size as float samples.
constexpr std::size_t kMaxAudioMessageBytes = std::size_t{1} << 20;

// Seconds of audio in one utterance (from its init request on): 5 minutes.
// The decoder keeps the whole utterance, about 23 MB a minute, for each of
// the stream's two recognizers, and a transcripts request decodes it all
// again: at the bound about 115 MB per recognizer and under a second
// per reply.
constexpr std::uint64_t kMaxUtteranceSeconds = 300;
constexpr std::uint64_t kMaxUtteranceSamples = kMaxUtteranceSeconds * 16000;

// Hint words in one init request, as sent: the identifiers in view are a
// few hundred. A compiled hint graph costs about 2.3 kB and 25 us a word,
// and a stream caches 20 of them: at the bound about 5 MB and 50 ms each.
constexpr int kMaxHintWords = 2000;

// Bytes of one hint word: four times the longest identifiers in use, and 25
// characters of a script that takes 4 bytes each.
constexpr std::size_t kMaxHintWordBytes = 100;

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_STREAM_STREAM_LIMITS_H_

// The worker-thread count of the speech engine's server.
#ifndef SPEECH_ENGINE_SERVER_SRC_STARTUP_SERVER_CONCURRENCY_H_
#define SPEECH_ENGINE_SERVER_SRC_STARTUP_SERVER_CONCURRENCY_H_

#include <cstdint>

namespace speech_engine {

// The reported hardware thread count taken as a 16-bit value, but at least 2.
std::uint16_t ServerConcurrency(unsigned hardware_threads);

}  // namespace speech_engine

#endif  // SPEECH_ENGINE_SERVER_SRC_STARTUP_SERVER_CONCURRENCY_H_

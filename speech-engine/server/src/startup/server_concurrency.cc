/*
 * Narrows first and clamps second, so a reported 0 or 65536 gives 2.
 */
#include "server_concurrency.h"

namespace speech_engine {

std::uint16_t ServerConcurrency(unsigned hardware_threads) {
  std::uint16_t threads = static_cast<std::uint16_t>(hardware_threads);
  return threads < 2 ? 2 : threads;
}

}  // namespace speech_engine

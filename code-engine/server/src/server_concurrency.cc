/*
 * Wraps a hardware thread count to 16 bits and raises small results to 2.
 */
#include "server_concurrency.h"

namespace code_engine {

std::uint16_t ServerConcurrency(unsigned hardware_threads) {
  // The cast comes before the comparison, so 65537 becomes 1 and gives 2.
  const auto threads = static_cast<std::uint16_t>(hardware_threads);
  return threads >= 3 ? threads : 2;
}

}  // namespace code_engine

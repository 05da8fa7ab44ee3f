#ifndef CODE_ENGINE_SERVER_CONCURRENCY_H_
#define CODE_ENGINE_SERVER_CONCURRENCY_H_

#include <cstdint>

namespace code_engine {

// The server's worker thread count for a machine reporting
// `hardware_threads`: that count taken as a 16-bit number when it is at least
// 3, else 2.
std::uint16_t ServerConcurrency(unsigned hardware_threads);

}  // namespace code_engine

#endif  // CODE_ENGINE_SERVER_CONCURRENCY_H_

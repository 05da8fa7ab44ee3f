#ifndef HTTP_SERVER_DESCRIPTOR_LIMIT_H_
#define HTTP_SERVER_DESCRIPTOR_LIMIT_H_

#include <cstddef>

#include "logger.h"

namespace http_server {

// Descriptors the process needs beside its connections: model files, the
// event loop's own, standard streams, connections being refused.
inline constexpr std::size_t kDescriptorMargin = 256;

// Raises the process's soft limit on open descriptors to `needed`, up to the
// hard limit; never lowers it. Logs a warning when `needed` is out of reach.
void RaiseDescriptorLimit(std::size_t needed, Logger& logger);

}  // namespace http_server

#endif  // HTTP_SERVER_DESCRIPTOR_LIMIT_H_

#ifndef HTTP_SERVER_LOG_LEVEL_H_
#define HTTP_SERVER_LOG_LEVEL_H_

namespace http_server {

// Severity of the server's own messages; a server writes those at or above its
// configured level to standard error.
enum class LogLevel { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3, kCritical = 4 };

}  // namespace http_server

#endif  // HTTP_SERVER_LOG_LEVEL_H_

#ifndef HTTP_SERVER_RUN_GUARDED_H_
#define HTTP_SERVER_RUN_GUARDED_H_

#include <exception>
#include <string>

#include "logger.h"

namespace http_server {

// Runs `body`, a call into user code. An exception that escapes it is logged
// at level Error as "<context>: <message>" and turned into a false result.
template <class Body>
bool RunGuarded(Logger& logger, const std::string& context, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception& error) {
    logger.Log(LogLevel::kError, context + ": " + error.what());
  } catch (...) {
    logger.Log(LogLevel::kError, context + ": exception of unknown type");
  }
  return false;
}

}  // namespace http_server

#endif  // HTTP_SERVER_RUN_GUARDED_H_

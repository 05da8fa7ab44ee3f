#ifndef HTTP_SERVER_RUN_GUARDED_H_
#define HTTP_SERVER_RUN_GUARDED_H_

#include <exception>
#include <string>
#include <type_traits>

#include "logger.h"

namespace http_server {

// Runs `body`, a call into user code. An exception that escapes it is logged
// at level Error as "exception in <where>: <message>" and turned into a false
// result. `where` is a string, or a callable giving one, only called on failure.
template <class Where, class Body>
bool RunGuarded(Logger& logger, const Where& where, Body&& body) {
  const auto describe = [&where] {
    if constexpr (std::is_invocable_v<const Where&>) {
      return std::string("exception in ") + where();
    } else {
      return std::string("exception in ") + where;
    }
  };
  try {
    body();
    return true;
  } catch (const std::exception& error) {
    logger.Log(LogLevel::kError, describe() + ": " + error.what());
  } catch (...) {
    logger.Log(LogLevel::kError, describe() + ": exception of unknown type");
  }
  return false;
}

}  // namespace http_server

#endif  // HTTP_SERVER_RUN_GUARDED_H_

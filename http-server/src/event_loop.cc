/*
 * Keeps a worker thread in its event loop across exceptions; run() may be called again after a
 * throw without a restart().
 */
#include "event_loop.h"

#include <exception>
#include <string>

namespace http_server {

void RunEventLoop(boost::asio::io_context& io_context, Logger& logger) {
  for (;;) {
    try {
      io_context.run();
      return;
    } catch (const std::exception& error) {
      logger.Log(LogLevel::kError, std::string("exception in a worker thread: ") + error.what());
    }
  }
}

}  // namespace http_server

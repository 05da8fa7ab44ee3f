#ifndef HTTP_SERVER_EVENT_LOOP_H_
#define HTTP_SERVER_EVENT_LOOP_H_

#include <boost/asio/io_context.hpp>

#include "logger.h"

namespace http_server {

// Runs `io_context` on the calling thread until it runs out of work or is
// stopped; an exception from inside the loop is logged and the loop resumes.
void RunEventLoop(boost::asio::io_context& io_context, Logger& logger);

}  // namespace http_server

#endif  // HTTP_SERVER_EVENT_LOOP_H_

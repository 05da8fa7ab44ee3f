#ifndef HTTP_SERVER_SERVER_CONTEXT_H_
#define HTTP_SERVER_SERVER_CONTEXT_H_

#include <string>

#include <boost/asio/io_context.hpp>

#include "connection_registry.h"
#include "http_server/connection_limits.h"
#include "logger.h"
#include "router.h"

namespace http_server {

// What every connection of one server run shares; all of it outlives the
// connections. Connections keep a copy.
struct ServerContext {
  const Router& router;
  Logger& logger;
  const std::string& server_name;
  ConnectionRegistry& registry;
  const ConnectionLimits& limits;
  // Runs route handlers (all but the quick ones) and WebSocket callbacks.
  boost::asio::io_context& handlers;
};

}  // namespace http_server

#endif  // HTTP_SERVER_SERVER_CONTEXT_H_

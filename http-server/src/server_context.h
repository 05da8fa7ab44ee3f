#ifndef HTTP_SERVER_SERVER_CONTEXT_H_
#define HTTP_SERVER_SERVER_CONTEXT_H_

#include <string>

#include "connection_registry.h"
#include "logger.h"
#include "router.h"

namespace http_server {

// What every connection of one server run shares; all of it outlives the
// connections.
struct ServerContext {
  const Router& router;
  Logger& logger;
  const std::string& server_name;
  ConnectionRegistry& registry;
};

}  // namespace http_server

#endif  // HTTP_SERVER_SERVER_CONTEXT_H_

#ifndef HTTP_SERVER_SERVER_RUN_H_
#define HTTP_SERVER_SERVER_RUN_H_

#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "connection_registry.h"
#include "connection_slots.h"
#include "http_server/connection_limits.h"
#include "logger.h"
#include "router.h"
#include "server_context.h"

namespace http_server {

// Everything the connections and handlers of one server run use. Held by
// shared pointer: a handler still running when a stop stops waiting for it
// keeps all of it alive until the handler returns.
struct ServerRun {
  ServerRun(std::shared_ptr<const Router> router, std::shared_ptr<Logger> logger,
            std::string server_name, const ConnectionLimits& limits, int io_threads)
      : router(std::move(router)),
        logger(std::move(logger)),
        server_name(std::move(server_name)),
        limits(limits),
        slots(limits.max_connections),
        io_context(io_threads) {}

  const std::shared_ptr<const Router> router;
  const std::shared_ptr<Logger> logger;
  const std::string server_name;
  const ConnectionLimits limits;
  // Declared before the event loops: connections destroyed with them give
  // back their slot and leave the registry.
  ConnectionRegistry registry;
  ConnectionSlots slots;
  // Reads, writes and quick routes.
  boost::asio::io_context io_context;
  // Declared last, destroyed first: work dropped from it still owns sockets
  // of `io_context`.
  boost::asio::io_context handlers;
  const ServerContext context{*router, *logger, server_name, registry, limits, handlers};
};

}  // namespace http_server

#endif  // HTTP_SERVER_SERVER_RUN_H_

/*
 * Registers and looks up routes in two ordered maps, one for HTTP and one for WebSocket, with both
 * add methods checking both maps, so a path has one route of one kind and one HTTP method.
 */
#include "router.h"

#include <stdexcept>
#include <utility>

namespace http_server {

void Router::AddHttp(const std::string& path, Method method, HttpHandler handler, bool quick) {
  // Must come first: emplace leaves an existing entry alone and reports no error, so a duplicate
  // would be dropped silently.
  CheckFree(path);
  http_routes_.emplace(path, HttpRoute{method, std::move(handler), quick});
}

void Router::AddWebSocket(const std::string& path, WebSocketCallbacks callbacks) {
  CheckFree(path);
  websocket_routes_.emplace(path, std::move(callbacks));
}

const HttpRoute* Router::FindHttp(const std::string& path) const {
  auto found = http_routes_.find(path);
  return found == http_routes_.end() ? nullptr : &found->second;
}

const WebSocketCallbacks* Router::FindWebSocket(const std::string& path) const {
  auto found = websocket_routes_.find(path);
  return found == websocket_routes_.end() ? nullptr : &found->second;
}

void Router::CheckFree(const std::string& path) const {
  if (http_routes_.count(path) != 0 || websocket_routes_.count(path) != 0) {
    throw std::invalid_argument("route \"" + path + "\" is registered twice");
  }
}

}  // namespace http_server

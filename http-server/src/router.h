#ifndef HTTP_SERVER_ROUTER_H_
#define HTTP_SERVER_ROUTER_H_

#include <map>
#include <string>

#include "http_server/http_route.h"
#include "http_server/websocket_route.h"

namespace http_server {

struct HttpRoute {
  Method method;
  HttpHandler handler;
  bool quick;  // runs at once on the connection's thread, not on the handler pool
};

// The route table: exact paths to HTTP handlers or WebSocket callbacks. Filled
// before serving, then only read (by every worker thread, without locks).
class Router {
 public:
  // Both throw std::invalid_argument when `path` already has a route.
  void AddHttp(const std::string& path, Method method, HttpHandler handler, bool quick);
  void AddWebSocket(const std::string& path, WebSocketCallbacks callbacks);

  // The route of `path`, or nullptr.
  const HttpRoute* FindHttp(const std::string& path) const;
  const WebSocketCallbacks* FindWebSocket(const std::string& path) const;

 private:
  void CheckFree(const std::string& path) const;

  std::map<std::string, HttpRoute> http_routes_;
  std::map<std::string, WebSocketCallbacks> websocket_routes_;
};

}  // namespace http_server

#endif  // HTTP_SERVER_ROUTER_H_

#ifndef HTTP_SERVER_HTTP_ROUTE_H_
#define HTTP_SERVER_HTTP_ROUTE_H_

#include <functional>
#include <string>

namespace http_server {

// The one method an HTTP route answers; any other method gets 405.
enum class Method { kGet, kPost };

// What a handler sees of a request: its body, as raw bytes.
struct Request {
  std::string body;
};

// What a handler answers: a status code (100 to 599) and a body of raw bytes.
// The server adds Content-Length and Server; a handler sets no header.
struct Response {
  int code = 200;
  std::string body;
};

// Runs on a worker thread; several requests (on different connections) may be
// handled at once. An exception that escapes is logged at level Error and
// answered with 500.
using HttpHandler = std::function<Response(const Request&)>;

}  // namespace http_server

#endif  // HTTP_SERVER_HTTP_ROUTE_H_

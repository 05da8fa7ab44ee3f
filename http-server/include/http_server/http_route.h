#ifndef HTTP_SERVER_HTTP_ROUTE_H_
#define HTTP_SERVER_HTTP_ROUTE_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace http_server {

// The one method an HTTP route answers; any other method gets 405.
enum class Method { kGet, kPost };

// What a handler sees of a request: its body, as raw bytes, and whether its
// answer can still be delivered.
struct Request {
  std::string body;
  // Set by the server once the answer can no longer be delivered: the client
  // has closed its connection, or the server is stopping. Null in a request
  // made by hand, which is never cancelled.
  std::shared_ptr<const std::atomic<bool>> cancelled;

  // True once the server has set `cancelled`; a long handler polls it
  // between steps and gives up early. Safe from any thread.
  bool IsCancelled() const { return cancelled != nullptr && cancelled->load(); }
};

// What a handler answers: a status code (100 to 599) and a body of raw bytes.
// The server adds Content-Length and Server; a handler sets no header.
struct Response {
  int code = 200;
  std::string body;
};

// Runs on a handler thread (a quick route's on a network thread); several
// requests (on different connections) may be handled at once. An exception
// that escapes is logged at level Error and answered with 500.
using HttpHandler = std::function<Response(const Request&)>;

}  // namespace http_server

#endif  // HTTP_SERVER_HTTP_ROUTE_H_

#ifndef HTTP_SERVER_LISTENER_H_
#define HTTP_SERVER_LISTENER_H_

#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include "connection_slots.h"
#include "log_throttle.h"
#include "server_context.h"

namespace http_server {

// Accepts TCP connections and starts an HTTP session on each, every socket on
// a strand of its own, while `slots` has room; beyond it a connection is
// refused with 503. A failing accept (out of descriptors, say) is retried
// after a pause, and such failures are logged at most once a second.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // Opens, binds and listens; throws boost::system::system_error on failure.
  Listener(boost::asio::io_context& io_context, const boost::asio::ip::tcp::endpoint& endpoint,
           const ServerContext& context, ConnectionSlots& slots);

  std::uint16_t Port() const;
  void Start();
  // Closes the listening socket; returns at once. Safe from any thread.
  void Stop();

 private:
  void Accept();
  void OnAccept(boost::beast::error_code error, boost::asio::ip::tcp::socket socket);
  void RefuseConnection(boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& io_context_;
  boost::asio::ip::tcp::acceptor acceptor_;  // on a strand
  boost::asio::steady_timer retry_timer_;    // paces accepting after a failure
  const ServerContext context_;
  ConnectionSlots& slots_;
  // Used on the acceptor's strand only.
  LogThrottle failure_log_;
  LogThrottle refusal_log_;
  bool refusing_ = false;  // the latest connection was refused
};

}  // namespace http_server

#endif  // HTTP_SERVER_LISTENER_H_

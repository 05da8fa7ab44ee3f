#ifndef HTTP_SERVER_REFUSAL_H_
#define HTTP_SERVER_REFUSAL_H_

#include <string>

#include <boost/asio/ip/tcp.hpp>

namespace http_server {

// Answers a connection that the server has no room for with 503 and
// "Connection: close", then closes it; the socket is gone within a second
// however the peer behaves. `socket` must use a strand executor.
void Refuse(boost::asio::ip::tcp::socket socket, const std::string& server_name);

}  // namespace http_server

#endif  // HTTP_SERVER_REFUSAL_H_

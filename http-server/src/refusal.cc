#include "refusal.h"

#include <array>
#include <chrono>
#include <memory>
#include <utility>

#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace http_server {
namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// How long a refused connection may take to receive its answer.
constexpr std::chrono::seconds kRefusalTime(1);

// Writes the answer, closes the sending side and reads until the peer closes
// or the time is up, so that the answer is not lost to a reset.
class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  Refusal(tcp::socket socket, const std::string& server_name)
      : stream_(std::move(socket)),
        answer_("HTTP/1.1 503 Service Unavailable\r\nServer: " + server_name +
                "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n") {}

  void Start() {
    stream_.expires_after(kRefusalTime);
    net::async_write(stream_, net::buffer(answer_),
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (error) return;
                       beast::error_code ignored;
                       self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                       self->Drain();
                     });
  }

 private:
  void Drain() {
    stream_.async_read_some(net::buffer(discard_),
                            [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (!error) self->Drain();
                            });
  }

  beast::tcp_stream stream_;
  const std::string answer_;
  std::array<char, 4096> discard_;
};

}  // namespace

void Refuse(tcp::socket socket, const std::string& server_name) {
  std::make_shared<Refusal>(std::move(socket), server_name)->Start();
}

}  // namespace http_server

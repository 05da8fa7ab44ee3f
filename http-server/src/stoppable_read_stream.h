#ifndef HTTP_SERVER_STOPPABLE_READ_STREAM_H_
#define HTTP_SERVER_STOPPABLE_READ_STREAM_H_

#include <cstddef>
#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>

namespace http_server {

// The read side of a TCP stream for reads made of several reads (a header, a
// body part): while `stopped` is set, every read it is asked to start ends at
// once with beast::error::timeout. Cancelling the stream ends only the read in
// progress; this also ends the next one that such a read would start after
// the cancel. Used from the stream's strand only; both referents outlive it.
class StoppableReadStream {
 public:
  using executor_type = boost::beast::tcp_stream::executor_type;

  StoppableReadStream(boost::beast::tcp_stream& stream, const bool& stopped)
      : stream_(stream), stopped_(stopped) {}

  executor_type get_executor() { return stream_.get_executor(); }

  template <class MutableBuffers, class ReadHandler>
  auto async_read_some(const MutableBuffers& buffers, ReadHandler&& handler) {
    return boost::asio::async_initiate<ReadHandler, void(boost::beast::error_code, std::size_t)>(
        [this](auto read_handler, const MutableBuffers& to) {
          if (!stopped_) return stream_.async_read_some(to, std::move(read_handler));
          auto executor =
              boost::asio::get_associated_executor(read_handler, stream_.get_executor());
          boost::asio::post(executor,
                            boost::beast::bind_front_handler(std::move(read_handler),
                                                             boost::beast::error::timeout, 0));
        },
        handler, buffers);
  }

 private:
  boost::beast::tcp_stream& stream_;
  const bool& stopped_;
};

}  // namespace http_server

#endif  // HTTP_SERVER_STOPPABLE_READ_STREAM_H_

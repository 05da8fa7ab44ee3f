#ifndef HTTP_SERVER_HANDLER_POOL_H_
#define HTTP_SERVER_HANDLER_POOL_H_

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "logger.h"

namespace http_server {

// The threads that run route handlers and WebSocket callbacks, apart from the
// threads that read and write, so that slow handlers hold up neither the
// network nor the quick routes.
class HandlerPool {
 public:
  // Starts `threads` threads running `handlers` until Stop(). Each thread
  // keeps `keep_alive` (what the handlers use, `logger` included) until it
  // ends.
  HandlerPool(boost::asio::io_context& handlers, unsigned threads, Logger& logger,
              const std::shared_ptr<const void>& keep_alive);
  // Stops without waiting for running handlers.
  ~HandlerPool();
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Drops the work not yet started and waits until `deadline` for the running
  // handlers to return. The threads still inside a handler then end on their
  // own once it returns. False when some were left so.
  bool Stop(std::chrono::steady_clock::time_point deadline);

 private:
  // Shared with the threads, which may outlive the pool.
  struct Running {
    std::mutex mutex;
    std::condition_variable ended;
    unsigned threads = 0;
  };

  boost::asio::io_context& handlers_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::shared_ptr<Running> running_ = std::make_shared<Running>();
  std::vector<std::thread> threads_;
};

}  // namespace http_server

#endif  // HTTP_SERVER_HANDLER_POOL_H_

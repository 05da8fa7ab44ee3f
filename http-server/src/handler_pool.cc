/*
 * Runs one event loop on several threads and ends them by a deadline, joining them if they all
 * finished and detaching them otherwise.
 */
#include "handler_pool.h"

#include <utility>

#include "event_loop.h"

namespace http_server {

HandlerPool::HandlerPool(boost::asio::io_context& handlers, unsigned threads, Logger& logger,
                         const std::shared_ptr<const void>& keep_alive)
    : handlers_(handlers), work_(handlers.get_executor()) {
  // Set before the first thread starts, since each one lowers it on ending.
  running_->threads = threads;
  for (unsigned i = 0; i < threads; ++i) {
    // Captures a copy of `running_` and not `this`, because a detached thread may outlive the
    // pool.
    threads_.emplace_back([&handlers, &logger, keep_alive, running = running_] {
      RunEventLoop(handlers, logger);
      std::lock_guard<std::mutex> lock(running->mutex);
      --running->threads;
      running->ended.notify_all();
    });
  }
}

HandlerPool::~HandlerPool() { Stop(std::chrono::steady_clock::now()); }

bool HandlerPool::Stop(std::chrono::steady_clock::time_point deadline) {
  work_.reset();
  handlers_.stop();
  bool all_ended;
  {
    std::unique_lock<std::mutex> lock(running_->mutex);
    all_ended =
        running_->ended.wait_until(lock, deadline, [this] { return running_->threads == 0; });
  }
  for (std::thread& thread : threads_) {
    // The destructor calls Stop() again; threads joined or detached earlier are no longer
    // joinable.
    if (!thread.joinable()) continue;
    if (all_ended) {
      thread.join();
    } else {
      thread.detach();
    }
  }
  return all_ended;
}

}  // namespace http_server

#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/logging.h"

namespace marian {

// A fixed set of worker threads taking tasks from a FIFO queue. With a
// bound > 0, enqueue blocks while the queue holds `bound` tasks. An
// exception escaping a task aborts the process. Destruction finishes every
// queued task, then joins the workers.
class ThreadPool {
public:
  explicit ThreadPool(size_t threads, size_t bound = 0) : bound_(bound) {
    for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
  }

  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  ~ThreadPool() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      stop_ = true;
    }
    taskAvailable_.notify_all();
    spaceAvailable_.notify_all();
    for (auto& worker : workers_) worker.join();
  }

  size_t size() const { return workers_.size(); }

  // Queues f(args...) and returns the future of its result. Throws
  // std::runtime_error("enqueue on stopped ThreadPool") after stop.
  template <class F, class... Args>
  auto enqueue(F&& f, Args&&... args) -> std::future<decltype(f(args...))> {
    using Result = decltype(f(args...));
    auto call = std::bind(std::forward<F>(f), std::forward<Args>(args)...);
    auto task = std::make_shared<std::packaged_task<Result()>>([call]() mutable -> Result {
      try {
        return call();
      } catch (const std::exception& e) {
        ABORT("Caught std::exception in sub-thread: {}", e.what());
      } catch (...) {
        ABORT("Caught unknown exception in sub-thread");
      }
    });
    std::future<Result> result = task->get_future();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      spaceAvailable_.wait(lock, [this] { return stop_ || bound_ == 0 || tasks_.size() < bound_; });
      if (stop_) throw std::runtime_error("enqueue on stopped ThreadPool");
      tasks_.emplace([task] { (*task)(); });
    }
    taskAvailable_.notify_one();
    return result;
  }

private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        taskAvailable_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (stop_ && tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop();
      }
      spaceAvailable_.notify_one();
      task();
    }
  }

  std::vector<std::thread> workers_;
  std::queue<std::function<void()>> tasks_;
  size_t bound_;
  bool stop_{false};
  std::mutex mutex_;
  std::condition_variable taskAvailable_;
  std::condition_variable spaceAvailable_;
};

}  // namespace marian

// The "/stream/" route alone, served in-process on 127.0.0.1 and a free
// port, over the stream resources a test or benchmark has loaded.
#ifndef SPEECH_ENGINE_TESTS_SUPPORT_STREAM_ROUTE_SERVER_H_
#define SPEECH_ENGINE_TESTS_SUPPORT_STREAM_ROUTE_SERVER_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "http_server/app.h"
#include "running_server.h"
#include "speech_engine_stream.h"

namespace speech_engine_test {

class StreamRouteServer {
 public:
  // Serves until destruction with `concurrency` worker threads; the objects
  // that resources points to must outlive the server.
  explicit StreamRouteServer(const StreamResources &resources, std::uint16_t concurrency = 1)
      : resources_(resources) {
    http_server::WebSocketCallbacks callbacks;
    callbacks.on_open = [this](http_server::WebSocketConnection &connection) {
      HandleStreamOpen(stream_list_mutex_, stream_list_, resources_, connection);
    };
    callbacks.on_close = [this](http_server::WebSocketConnection &connection, const std::string &) {
      HandleStreamClose(stream_list_mutex_, stream_list_, connection);
    };
    callbacks.on_message = [this](http_server::WebSocketConnection &connection,
                                  const std::string &payload, bool) {
      HandleStreamMessage(stream_list_mutex_, stream_list_, connection, payload);
    };
    app_.WebSocket("/stream/", std::move(callbacks));
    app_.SetConcurrency(concurrency);
    running_ = std::make_unique<http_server_test::RunningServer>(app_);
  }
  StreamRouteServer(const StreamRouteServer &) = delete;
  StreamRouteServer &operator=(const StreamRouteServer &) = delete;

  std::uint16_t port() const { return running_->port(); }

  // Stops serving; every connection has been closed and its stream dropped
  // once this returns.
  void Stop() { running_.reset(); }

  // The number of live streams.
  size_t NumStreams() {
    std::lock_guard<std::mutex> lock(stream_list_mutex_);
    return stream_list_.size();
  }

 private:
  const StreamResources resources_;
  std::mutex stream_list_mutex_;
  StreamList stream_list_;
  http_server::App app_;
  std::unique_ptr<http_server_test::RunningServer> running_;
};

}  // namespace speech_engine_test

#endif  // SPEECH_ENGINE_TESTS_SUPPORT_STREAM_ROUTE_SERVER_H_

#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "web/worker_pool.hpp"

namespace velbrook::web {

class Engine;

// How long peers may take and how much work may wait. Each bound keeps a slow or silent peer
// from holding a connection or a worker for ever.
struct ServerLimits {
  // From a request's first byte to the end of its header (HTTP_HEADER_TIMEOUT_SECONDS).
  std::chrono::seconds headerTimeout{10};
  // A keep-alive connection waiting for its next request; also bounds reading a body and
  // writing an answer (HTTP_IDLE_TIMEOUT_SECONDS).
  std::chrono::seconds idleTimeout{120};
  // Requests waiting for a free worker (HTTP_QUEUE_LIMIT); beyond it a request is answered 503
  // at once.
  std::size_t queueLimit = 1024;

  // The limits from those variables, each falling back to the default above.
  static ServerLimits fromEnvironment();
};

// The network side of the engine: accepts connections and reads requests on an I/O thread
// (one strand per connection), runs each request on the worker pool, whose thread then writes
// the answer itself (the rest of a large answer goes back to the strand). Keep-alive; one
// request in flight per connection.
class Server {
 public:
  Server(const Engine& engine, const ServerLimits& limits);
  // Stops serving: connections are dropped, queued requests discarded.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds "host:port" (empty host: all interfaces) and starts serving; the bound port.
  core::Result<std::uint16_t> listen(const std::string& address);

  // Stops accepting and closes the connections that wait for a request; requests already
  // begun are finished and their connections closed after the answer. True when every
  // connection ended within `drain`.
  bool shutdown(std::chrono::milliseconds drain);

  // The worker queue's depth and its refusals ("server is busy") so far.
  WorkerPool::Stats workerStats();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velbrook::web

#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.hpp"

namespace velbrook::web {

class Engine;

// The network side of the engine: accepts connections and reads requests on an I/O thread
// (one strand per connection), runs each request on the worker pool, whose thread then writes
// the answer itself (the rest of a large answer goes back to the strand). Keep-alive; one
// request in flight per connection.
class Server {
 public:
  explicit Server(const Engine& engine);
  // Stops serving: connections are dropped, queued requests discarded.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds "host:port" (empty host: all interfaces) and starts serving; the bound port.
  core::Result<std::uint16_t> listen(const std::string& address);

  // Blocks while the server runs.
  void wait();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velbrook::web

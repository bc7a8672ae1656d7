#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "pkg/redis/connection.hpp"

namespace velbrook::redis {

// Connections to one server, reused between requests: at most one is open per thread that is
// using it at the same moment. Every operation, connecting included, ends within the time-out.
class Pool {
 public:
  Pool(Address address, std::chrono::milliseconds timeout);

  // Runs one command answered by an array of integers (see Connection::integers).
  core::Result<std::vector<std::int64_t>> integers(std::span<const std::string> command);

  // Opens a connection and keeps it for later use: whether the server can be reached and
  // accepts the credentials.
  core::Result<void> check();

  const Address& address() const { return address_; }

 private:
  core::Result<Connection> take(Clock::time_point deadline);
  void giveBack(Connection connection);
  // After a failure the other idle connections are most likely dead as well (a restarted or
  // unreachable server); closing them spares the next requests a failure each.
  void dropIdle();

  Address address_;
  std::chrono::milliseconds timeout_;
  std::mutex mutex_;
  std::vector<Connection> idle_;
};

}  // namespace velbrook::redis

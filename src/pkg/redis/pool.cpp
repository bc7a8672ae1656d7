/*
 * Lends out Redis connections and keeps the returned ones for reuse. A connection leaves the idle
 * list while in use, so the mutex guards only the list and is not held during network traffic.
 */
#include "pkg/redis/pool.hpp"

#include <utility>

namespace velbrook::redis {

Pool::Pool(Address address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout) {}

core::Result<std::vector<std::int64_t>> Pool::integers(std::span<const std::string> command) {
  // One deadline covers both connecting and the command.
  Clock::time_point deadline = Clock::now() + timeout_;
  auto connection = take(deadline);
  if (!connection) return std::unexpected(connection.error());
  auto answer = connection->integers(command, deadline);
  // A Redis error answer leaves the connection in step; only a broken one is dropped.
  if (answer || connection->healthy()) {
    giveBack(std::move(*connection));
  } else {
    dropIdle();
  }
  return answer;
}

core::Result<void> Pool::check() {
  auto connection = take(Clock::now() + timeout_);
  if (!connection) return std::unexpected(connection.error());
  giveBack(std::move(*connection));
  return {};
}

core::Result<Connection> Pool::take(Clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      // The connection returned last is taken first.
      Connection connection = std::move(idle_.back());
      idle_.pop_back();
      return connection;
    }
  }
  return Connection::open(address_, deadline);
}

void Pool::giveBack(Connection connection) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

void Pool::dropIdle() {
  // Declared outside the locked block, so the connections are closed after the mutex is released.
  std::vector<Connection> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(idle_);
  }
}

}  // namespace velbrook::redis

#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "pkg/redis/address.hpp"

struct redisContext;

namespace velbrook::redis {

using Clock = std::chrono::steady_clock;

// One blocking connection to a Redis server. Every operation ends by its deadline; after a
// failure the connection is in an unknown state and must be dropped.
class Connection {
 public:
  // Connects, signs in and selects the database, all before `deadline`.
  static core::Result<Connection> open(const Address& address, Clock::time_point deadline);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Sends one command whose answer is an array of integers and reads that answer before
  // `deadline`. A Redis error answer comes back as the error's text.
  core::Result<std::vector<std::int64_t>> integers(std::span<const std::string> command,
                                                   Clock::time_point deadline);

  // False once reading or writing failed: the next answer might belong to an earlier command.
  bool healthy() const { return !broken_; }

 private:
  explicit Connection(redisContext* context) : context_(context) {}

  core::Result<void> setDeadline(Clock::time_point deadline);
  core::Result<void> send(std::string_view bytes);
  core::Result<void*> receive();
  // Marks the connection broken and describes the failure.
  core::Error ioError(std::string_view what);
  core::Error timedOut();

  redisContext* context_ = nullptr;
  bool broken_ = false;
};

}  // namespace velbrook::redis

#include "db/pool.hpp"

#include <algorithm>
#include <chrono>

namespace velbrook::db {

namespace {

// A connection idle this long is pinged before use: the server may have closed it meanwhile.
constexpr std::chrono::seconds kCheckAfterIdle{30};

}  // namespace

Pool::Lease::Lease(Pool* pool, std::unique_ptr<Connection> connection)
    : pool_(pool), connection_(std::move(connection)) {}

Pool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)) {}

Pool::Lease::~Lease() {
  if (connection_) pool_->release(std::move(connection_));
}

Pool::Pool(ConnectOptions options) : options_(std::move(options)) {
  options_.maxConnections = std::max<std::size_t>(options_.maxConnections, 1);
}

core::Result<Pool::Lease> Pool::acquire() {
  std::unique_ptr<Connection> connection;
  {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || open_ < options_.maxConnections; });
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++open_;
    }
  }
  if (connection && std::chrono::steady_clock::now() - connection->lastUsed() > kCheckAfterIdle &&
      !connection->ping()) {
    connection.reset();
  }
  if (!connection) {
    auto opened = Connection::open(options_);
    if (!opened) {
      {
        std::lock_guard lock(mutex_);
        --open_;
      }
      available_.notify_one();
      return std::unexpected(opened.error());
    }
    connection = std::move(*opened);
  }
  return Lease(this, std::move(connection));
}

void Pool::release(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(mutex_);
    if (connection->broken()) {
      --open_;
    } else {
      idle_.push_back(std::move(connection));
    }
  }
  connection.reset();  // a broken one closes outside the lock
  available_.notify_one();
}

}  // namespace velbrook::db

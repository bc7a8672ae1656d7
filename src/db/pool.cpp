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
  bool suspect = false;
  {
    std::unique_lock lock(mutex_);
    bool ready = available_.wait_for(lock, options_.acquireTimeout, [&] {
      return closed_ || !idle_.empty() || open_ < options_.maxConnections;
    });
    if (closed_) return core::fail("database is closed");
    if (!ready) return core::fail("timed out waiting for a database connection");
    if (!idle_.empty()) {
      suspect = idle_.back().breakage != breakages_;
      connection = std::move(idle_.back().connection);
      idle_.pop_back();
    } else {
      ++open_;
    }
  }
  if (connection &&
      (suspect || std::chrono::steady_clock::now() - connection->lastUsed() > kCheckAfterIdle) &&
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
    if (connection->broken() || closed_) {
      if (connection->broken()) ++breakages_;
      --open_;
    } else {
      idle_.push_back(Idle{std::move(connection), breakages_});
    }
  }
  connection.reset();  // a discarded one closes outside the lock
  available_.notify_one();
}

bool Pool::ping(std::chrono::milliseconds limit) {
  std::shared_future<bool> check;
  {
    std::lock_guard lock(checkMutex_);
    if (!check_.valid() || check_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      check_ = std::async(std::launch::async, [this] {
                 auto lease = acquire();
                 return lease && (*lease)->ping();
               }).share();
    }
    check = check_;
  }
  return check.wait_for(limit) == std::future_status::ready && check.get();
}

void Pool::close() {
  std::vector<Idle> closing;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    open_ -= idle_.size();
    closing.swap(idle_);
  }
  available_.notify_all();
}

}  // namespace velbrook::db

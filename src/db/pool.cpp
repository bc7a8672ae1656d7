/*
 * Hands out database connections under a fixed bound and takes them back when a lease is
 * destroyed. A checkout takes an idle connection or reserves a slot by raising open_, then opens
 * the connection with the lock dropped; a failed open gives the slot back and wakes a waiter.
 * mutex_ guards the counts, idle_ and closed_, while checkMutex_ guards the shared ping. The pool
 * must outlive its leases, which hold a plain pointer to it.
 */
#include "db/pool.hpp"

#include <algorithm>
#include <chrono>

#include "core/request_scope.hpp"

namespace velbrook::db {

namespace {

constexpr const char* kTimedOut = "timed out waiting for a database connection";

}  // namespace

Pool::Lease::Lease(Pool* pool, std::unique_ptr<Connection> connection)
    : pool_(pool), connection_(std::move(connection)) {}

Pool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)) {}

Pool::Lease::~Lease() {
  if (connection_) pool_->release(std::move(connection_));
}

Pool::Pool(ConnectOptions options) : options_(std::move(options)) {
  // With a bound of zero no slot could ever be free, so a checkout would wait out its deadline.
  options_.maxConnections = std::max<std::size_t>(options_.maxConnections, 1);
}

core::Result<Pool::Lease> Pool::acquire() {
  auto started = std::chrono::steady_clock::now();
  auto result = checkOut(started);
  // Added after checkOut has read the request's total, so this wait, failed or not, counts against
  // the next checkout.
  core::addDatabaseWait(std::chrono::steady_clock::now() - started);
  return result;
}

core::Result<Pool::Lease> Pool::checkOut(std::chrono::steady_clock::time_point now) {
  // A request's checkouts and statements share one allowance, so that with the read limit of
  // the statement after it the request never waits for the database longer than both limits.
  auto waited = core::databaseWaitSoFar();
  auto allowance = std::chrono::steady_clock::duration(options_.acquireTimeout);
  // With a 5 s allowance and 3.2 s already waited, 1.8 s remain for both waiting and opening.
  if (waited) allowance -= *waited;
  if (allowance <= allowance.zero()) return core::fail(kTimedOut);
  auto deadline = now + allowance;
  std::unique_ptr<Connection> connection;
  {
    std::unique_lock lock(mutex_);
    ++waiting_;
    bool ready = available_.wait_until(lock, deadline, [&] {
      return closed_ || !idle_.empty() || open_ < options_.maxConnections;
    });
    --waiting_;
    if (closed_) return core::fail("database is closed");
    if (!ready) return core::fail(kTimedOut);
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++open_;
    }
  }
  // One the server closed while it sat idle is replaced before anything is sent on it.
  if (connection && connection->closedByServer()) connection.reset();
  // The slot in open_ stays reserved when a stale connection was dropped, so its replacement is
  // not counted again.
  if (!connection) {
    auto connectTimeout = options_.connectTimeout;
    if (waited) {
      // Rounded down to whole seconds: 2.7 s left gives 2 s, and less than 1 s gives 0, which
      // fails without trying to connect.
      connectTimeout = std::min(connectTimeout, std::chrono::floor<std::chrono::seconds>(
                                                    deadline - std::chrono::steady_clock::now()));
    }
    core::Result<std::unique_ptr<Connection>> opened = core::fail(kTimedOut);
    if (connectTimeout.count() > 0) opened = Connection::open(options_, connectTimeout);
    if (!opened) {
      {
        std::lock_guard lock(mutex_);
        --open_;
      }
      available_.notify_one();
      return std::unexpected(opened.error());
    }
    connection = std::move(*opened);
    connection->observe(&observer_);
  }
  return Lease(this, std::move(connection));
}

Pool::Stats Pool::stats() {
  std::lock_guard lock(mutex_);
  return {open_ - idle_.size(), idle_.size(), waiting_};
}

void Pool::release(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(mutex_);
    if (connection->broken() || closed_) {
      --open_;
    } else {
      idle_.push_back(std::move(connection));
    }
  }
  connection.reset();  // a discarded one closes outside the lock
  available_.notify_one();
}

bool Pool::ping(std::chrono::milliseconds limit) {
  std::shared_future<bool> check;
  {
    std::lock_guard lock(checkMutex_);
    // A running check is shared, but a finished one is replaced, so its answer is not reused for a
    // later call.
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
  // Declared outside the locked block, so the connections are destroyed after mutex_ is unlocked.
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    open_ -= idle_.size();
    closing.swap(idle_);
  }
  available_.notify_all();
}

}  // namespace velbrook::db

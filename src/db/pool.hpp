#pragma once

// A bounded pool of connections: opened on demand up to the bound, reused, a checkout waits a
// bounded time while all are busy, and a connection that failed at the network level, or that
// the server closed while it sat idle, is replaced.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "core/error.hpp"
#include "db/connection.hpp"

namespace velbrook::db {

class Pool {
 public:
  // A checked-out connection; it returns to the pool (or is closed when broken) on destruction.
  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Connection> connection);
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  explicit Pool(ConnectOptions options);
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // A connection, waiting at most options().acquireTimeout while all are busy or a new one
  // opens. Within a request that allowance is what remains of it after the request's earlier
  // checkouts and statements: spent, the checkout fails at once.
  core::Result<Lease> acquire();
  const ConnectOptions& options() const { return options_; }

  // Connections leased and idle, and checkouts waiting for one, as they are now.
  struct Stats {
    std::size_t inUse = 0;
    std::size_t idle = 0;
    std::size_t waiting = 0;
  };
  Stats stats();

  // Tells `observer` of every statement; set before the pool is used.
  void observeStatements(StatementObserver observer) { observer_ = std::move(observer); }

  // Whether a pooled connection answers a ping within `limit`. A check that takes longer goes
  // on in the background, bounded by the connection's own time limits, and later callers wait
  // for that one instead of starting more.
  bool ping(std::chrono::milliseconds limit);

  // Closes the idle connections and refuses further checkouts; connections still leased are
  // closed when they come back.
  void close();

 private:
  core::Result<Lease> checkOut(std::chrono::steady_clock::time_point now);
  void release(std::unique_ptr<Connection> connection);

  ConnectOptions options_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
  std::size_t waiting_ = 0;
  StatementObserver observer_;
  bool closed_ = false;

  std::mutex checkMutex_;
  std::shared_future<bool> check_;
};

}  // namespace velbrook::db

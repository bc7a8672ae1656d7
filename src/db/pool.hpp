#pragma once

// A bounded pool of connections: opened on demand up to the bound, reused, a checkout waits
// while all are busy, and a connection that failed at the network level is replaced.

#include <condition_variable>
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

  core::Result<Lease> acquire();
  const ConnectOptions& options() const { return options_; }

 private:
  void release(std::unique_ptr<Connection> connection);

  ConnectOptions options_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
};

}  // namespace velbrook::db

#pragma once

// The database: a pool of connections to one server and database, safe for concurrent use.

#include <chrono>
#include <functional>
#include <memory>
#include <source_location>
#include <string_view>

#include "core/error.hpp"
#include "db/connection.hpp"
#include "db/dialect.hpp"
#include "db/pool.hpp"
#include "db/session.hpp"

namespace velbrook::db {

class Database final : public Session {
 public:
  // Opens the first connection, reads the server's version ("SELECT VERSION()") and pings it.
  // The error carries the client library's or server's text.
  static core::Result<std::unique_ptr<Database>> open(ConnectOptions options);

  // A database that refuses every statement ("database is closed") and never connects: for
  // building what needs a database where nothing may reach a server (the API document alone,
  // benchmarks of routing, the HTTP engine's fuzzer).
  static std::unique_ptr<Database> closed();

  const Dialect& dialect() const { return dialect_; }

  // Whether the server answers a pooled connection's ping within `limit`.
  bool ping(std::chrono::milliseconds limit) { return pool_.ping(limit); }

  // The pool's connections and waiting checkouts as they are now.
  Pool::Stats poolStats() { return pool_.stats(); }
  // Tells `observer` how long each statement took and whether it failed; set before serving.
  void observeStatements(StatementObserver observer) {
    pool_.observeStatements(std::move(observer));
  }

  // Closes the pooled connections and refuses new statements; for the end of the process.
  void close() { pool_.close(); }

  // Runs `body` in one transaction on one connection: committed when it succeeds; rolled back
  // when it fails (its error is returned) or throws.
  core::Result<void> transaction(const std::function<core::Result<void>(Session&)>& body,
                                 std::source_location where = std::source_location::current());

  // Runs `body` on one connection while it holds the server's named lock `name` (GET_LOCK), so
  // work under one name runs one at a time across every instance of the service. Each statement
  // of `body` commits on its own; the lock is released after the last, also when `body` fails or
  // throws. Not obtaining the lock within `wait` is an error and `body` does not run. Names are
  // server-wide and at most 64 characters.
  core::Result<void> withLock(std::string_view name, std::chrono::seconds wait,
                              const std::function<core::Result<void>(Session&)>& body,
                              std::source_location where = std::source_location::current());

 protected:
  core::Result<std::int64_t> execute(std::string_view sql, const Params& params,
                                     const RowSink& sink, ExecResult* result) override;

 private:
  explicit Database(ConnectOptions options);

  Pool pool_;
  Dialect dialect_;
};

}  // namespace velbrook::db

/*
 * Runs statements on connections leased from the pool. A plain statement takes a lease for itself
 * alone, while a transaction and a named lock each hold one lease for their whole body. These two
 * hand the body a session bound to the leased connection, because a transaction and a GET_LOCK
 * lock both belong to one server connection. What the body sends through the Database instead
 * takes a lease of its own and runs outside the transaction.
 */
#include "db/database.hpp"

#include <chrono>

#include "db/statement_log.hpp"

namespace velbrook::db {

namespace {

// Statements all on one connection: a transaction's, or a named lock holder's.
class ConnectionSession final : public Session {
 public:
  // Holds only a reference, so the lease must outlive the session; both users declare the lease
  // first.
  explicit ConnectionSession(Connection& connection) : connection_(connection) {}

 protected:
  core::Result<std::int64_t> execute(std::string_view sql, const Params& params,
                                     const RowSink& sink, ExecResult* result) override {
    return connection_.run(sql, params, sink, result);
  }

 private:
  Connection& connection_;
};

}  // namespace

Database::Database(ConnectOptions options) : pool_(std::move(options)) {}

core::Result<std::unique_ptr<Database>> Database::open(ConnectOptions options) {
  // The constructor is private, which rules out std::make_unique.
  std::unique_ptr<Database> database(new Database(std::move(options)));
  // Declared after `database`, so an early return gives up the lease before the pool it came from
  // is destroyed.
  auto lease = database->pool_.acquire();
  if (!lease) return std::unexpected(lease.error());
  std::string version;
  auto rows = (*lease)->run(
      "SELECT VERSION()", {},
      [&](const Row& row) {
        if (!row.empty()) version = asText(row.front());
      },
      nullptr);
  if (!rows) return std::unexpected(rows.error());
  if (!(*lease)->ping()) return core::fail("the server did not answer a ping");
  database->dialect_ = Dialect::fromVersion(version);
  return database;
}

std::unique_ptr<Database> Database::closed() {
  std::unique_ptr<Database> database(new Database(ConnectOptions{}));
  database->close();
  return database;
}

core::Result<std::int64_t> Database::execute(std::string_view sql, const Params& params,
                                             const RowSink& sink, ExecResult* result) {
  // Never repeated: a statement that ran into a time limit may still be running, and waiting for
  // it twice would double the request's wait. A connection found closed is replaced before use.
  auto lease = pool_.acquire();
  if (!lease) return std::unexpected(lease.error());
  return (*lease)->run(sql, params, sink, result);
}

core::Result<void> Database::transaction(const std::function<core::Result<void>(Session&)>& body,
                                         std::source_location where) {
  auto lease = pool_.acquire();
  if (!lease) {
    // There is no session to run anything yet, so the failed checkout is logged here, under the
    // statement it kept from running.
    logStatement(where, lease.error().message, {}, -1, "START TRANSACTION");
    return std::unexpected(lease.error());
  }
  ConnectionSession session(**lease);
  if (auto begun = session.exec("START TRANSACTION", {}, where); !begun) {
    return std::unexpected(begun.error());
  }
  core::Result<void> outcome;
  // The rollback must come before the exception leaves: unwinding ends the lease, which would
  // otherwise happen with the transaction still open.
  try {
    outcome = body(session);
  } catch (...) {
    (void)session.exec("ROLLBACK", {}, where);
    throw;
  }
  // The rollback's own result is dropped, so the caller gets the error that caused it.
  if (!outcome) {
    (void)session.exec("ROLLBACK", {}, where);
    return outcome;
  }
  if (auto committed = session.exec("COMMIT", {}, where); !committed) {
    return std::unexpected(committed.error());
  }
  return {};
}

core::Result<void> Database::withLock(std::string_view name, std::chrono::seconds wait,
                                      const std::function<core::Result<void>(Session&)>& body,
                                      std::source_location where) {
  static constexpr std::string_view kAcquire = "SELECT GET_LOCK(?, ?)";
  static constexpr std::string_view kRelease = "SELECT RELEASE_LOCK(?)";
  auto lease = pool_.acquire();
  if (!lease) {
    logStatement(where, lease.error().message, {}, -1, kAcquire);
    return std::unexpected(lease.error());
  }
  ConnectionSession session(**lease);
  Value lockName(name);
  auto acquired =
      session.query(kAcquire, {lockName, static_cast<std::int64_t>(wait.count())}, where);
  if (!acquired) return std::unexpected(acquired.error());
  // 1: obtained; 0: the wait ran out; NULL: the server refused.
  if (acquired->empty() || asSigned(acquired->front().at(0)) != 1) {
    std::string message = "lock " + std::string(name) + " not obtained";
    logError(where, message);
    return core::fail(std::move(message));
  }
  // A connection that breaks loses its locks with it, so only a live one needs the release.
  auto release = [&] { (void)session.query(kRelease, {lockName}, where); };
  core::Result<void> outcome;
  // GET_LOCK locks last as long as their connection, not until a commit. Every way out of the body
  // therefore releases before the lease ends, or a connection kept open in the pool would go on
  // holding the name.
  try {
    outcome = body(session);
  } catch (...) {
    release();
    throw;
  }
  // A failed release does not change the answer: the body's statements have taken effect by now,
  // so its outcome is what counts.
  release();
  return outcome;
}

}  // namespace velbrook::db

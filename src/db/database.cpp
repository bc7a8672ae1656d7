#include "db/database.hpp"

#include <chrono>

#include "db/statement_log.hpp"

namespace velbrook::db {

namespace {

// The statements of a transaction, all on its one connection.
class TransactionSession final : public Session {
 public:
  explicit TransactionSession(Connection& connection) : connection_(connection) {}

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
  std::unique_ptr<Database> database(new Database(std::move(options)));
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

core::Result<std::int64_t> Database::execute(std::string_view sql, const Params& params,
                                             const RowSink& sink, ExecResult* result) {
  for (bool retried = false;; retried = true) {
    auto lease = pool_.acquire();
    if (!lease) return std::unexpected(lease.error());
    bool delivered = false;
    RowSink counted;
    if (sink) {
      counted = [&](const Row& row) {
        delivered = true;
        sink(row);
      };
    }
    auto rows = (*lease)->run(sql, params, counted, result);
    // A read that found its connection dead before any row came is safe to repeat once on a
    // fresh connection; a change might have been applied, so it is never repeated.
    if (rows || retried || !sink || delivered || !(*lease)->broken()) return rows;
  }
}

core::Result<void> Database::transaction(const std::function<core::Result<void>(Session&)>& body,
                                         std::source_location where) {
  auto lease = pool_.acquire();
  if (!lease) {
    logStatement(where, lease.error().message, {}, -1, "START TRANSACTION");
    return std::unexpected(lease.error());
  }
  TransactionSession session(**lease);
  if (auto begun = session.exec("START TRANSACTION", {}, where); !begun) {
    return std::unexpected(begun.error());
  }
  core::Result<void> outcome;
  try {
    outcome = body(session);
  } catch (...) {
    (void)session.exec("ROLLBACK", {}, where);
    throw;
  }
  if (!outcome) {
    (void)session.exec("ROLLBACK", {}, where);
    return outcome;
  }
  if (auto committed = session.exec("COMMIT", {}, where); !committed) {
    return std::unexpected(committed.error());
  }
  return {};
}

}  // namespace velbrook::db

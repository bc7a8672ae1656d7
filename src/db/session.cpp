/*
 * Runs statements and logs the ones worth noticing. The calls differ in where rows go: query
 * collects them, each passes them to the caller's sink, and exec takes an ExecResult instead. They
 * all go through statement, which counts, times and logs around the virtual execute that does the
 * work.
 */
#include "db/session.hpp"

#include <chrono>

#include "db/statement_log.hpp"

namespace velbrook::db {

core::Result<std::vector<Row>> Session::query(std::string_view sql, const Params& params,
                                              std::source_location where) {
  std::vector<Row> rows;
  // The row is copied because the object passed to the sink is reused for the next one.
  auto count = statement(
      sql, params, [&](const Row& row) { rows.push_back(row); }, nullptr, where, false);
  if (!count) return std::unexpected(count.error());
  return rows;
}

core::Result<std::int64_t> Session::each(std::string_view sql, const Params& params,
                                         const RowSink& sink, std::source_location where) {
  return statement(sql, params, sink, nullptr, where, false);
}

core::Result<ExecResult> Session::exec(std::string_view sql, const Params& params,
                                       std::source_location where) {
  ExecResult result;
  auto count = statement(sql, params, nullptr, &result, where, false);
  if (!count) return std::unexpected(count.error());
  return result;
}

core::Result<std::int64_t> Session::statement(std::string_view sql, const Params& params,
                                              const RowSink& sink, ExecResult* result,
                                              std::source_location where, bool oneRecord) {
  // Counted before running, so failures are included; relaxed order is enough for a counter that
  // guards no other data.
  statements_.fetch_add(1, std::memory_order_relaxed);
  auto start = std::chrono::steady_clock::now();
  core::Result<std::int64_t> rows = execute(sql, params, sink, result);
  // Includes the time spent in the sink, which runs inside execute.
  auto elapsed = std::chrono::steady_clock::now() - start;
  if (!rows) {
    logStatement(where, rows.error().message, elapsed, -1, sql);
  } else if (oneRecord && *rows == 0) {
    logStatement(where, kRecordNotFound, elapsed, 0, sql);
    // The statement itself succeeded, but the caller of a one-record lookup gets an error instead
    // of a count of 0.
    return core::fail(std::string(kRecordNotFound), core::ErrorKind::NotFound);
  } else if (elapsed > kSlowStatement) {
    logStatement(where, kSlowStatementText, elapsed, *rows, sql);
  }
  return rows;
}

}  // namespace velbrook::db

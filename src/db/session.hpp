#pragma once

// Statements with bound parameters, their results, and the statement log. A Session is either
// the whole database (each statement on a pooled connection) or one open transaction.

#include <atomic>
#include <cstdint>
#include <source_location>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "db/connection.hpp"
#include "db/record.hpp"
#include "db/value.hpp"

namespace velbrook::db {

inline constexpr std::string_view kRecordNotFound = "record not found";

class Session {
 public:
  virtual ~Session() = default;

  // The rows of a statement that answers rows (SELECT and the like).
  core::Result<std::vector<Row>> query(
      std::string_view sql, const Params& params = {},
      std::source_location where = std::source_location::current());

  // Hands each row to `sink` as it arrives (the row object is reused); gives the row count.
  core::Result<std::int64_t> each(std::string_view sql, const Params& params, const RowSink& sink,
                                  std::source_location where = std::source_location::current());

  // A statement that changes data or schema: rows affected and the insert id.
  core::Result<ExecResult> exec(std::string_view sql, const Params& params = {},
                                std::source_location where = std::source_location::current());

  // The rows as records of T; the statement selects selectColumns<T>() (the model's columns in
  // order).
  template <class T>
  core::Result<std::vector<T>> records(
      std::string_view sql, const Params& params = {},
      std::source_location where = std::source_location::current()) {
    std::vector<T> found;
    const Model<T>& model = T::model();
    auto rows = statement(
        sql, params, [&](const Row& row) { found.push_back(decodeRecord(model, row)); }, nullptr,
        where, false);
    if (!rows) return std::unexpected(rows.error());
    return found;
  }

  // The first row as a record of T. No row is an error of kind NotFound, "record not found",
  // which the statement log records like a failed statement.
  template <class T>
  core::Result<T> first(std::string_view sql, const Params& params = {},
                        std::source_location where = std::source_location::current()) {
    T record{};
    bool found = false;
    const Model<T>& model = T::model();
    auto rows = statement(
        sql, params,
        [&](const Row& row) {
          if (found) return;
          record = decodeRecord(model, row);
          found = true;
        },
        nullptr, where, true);
    if (!rows) return std::unexpected(rows.error());
    return record;
  }

  // The statements run through this session so far, failed ones included; for a Database, those
  // of all its connections. Round trips are a budget, and this is how they are counted.
  std::uint64_t statementCount() const { return statements_.load(std::memory_order_relaxed); }

 protected:
  // Runs one statement without logging (see Connection::run).
  virtual core::Result<std::int64_t> execute(std::string_view sql, const Params& params,
                                             const RowSink& sink, ExecResult* result) = 0;

 private:
  // execute, timed and logged: failures, a one-record lookup without a row, slow statements.
  core::Result<std::int64_t> statement(std::string_view sql, const Params& params,
                                       const RowSink& sink, ExecResult* result,
                                       std::source_location where, bool oneRecord);

  std::atomic<std::uint64_t> statements_{0};
};

}  // namespace velbrook::db

#pragma once

// One client connection to the server, with its cache of prepared statements. Used by the pool
// and by transactions; nothing outside src/db sees it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/error.hpp"
#include "db/value.hpp"

struct st_mysql;
struct st_mysql_stmt;

namespace velbrook::db {

struct ConnectOptions {
  std::string host;
  unsigned port = 0;
  std::string user;
  std::string password;
  std::string database;  // empty: no default database
  std::size_t maxConnections = 1;
  // Time limits on opening a connection and on each read from and write to the server. A
  // statement that runs into one fails, and its connection is discarded.
  std::chrono::seconds connectTimeout{5};
  std::chrono::seconds readTimeout{30};
  std::chrono::seconds writeTimeout{30};
  // How long a checkout waits while every connection is busy.
  std::chrono::seconds acquireTimeout{5};
};

// Receives each row of a result; the row object is reused for the next one.
using RowSink = std::function<void(const Row&)>;

// Told of every statement run: how long it took and whether it failed.
using StatementObserver = std::function<void(std::chrono::steady_clock::duration, bool failed)>;

class Connection {
 public:
  // Opens a connection, allowing `connectTimeout` (rather than the options' own) to connect.
  static core::Result<std::unique_ptr<Connection>> open(const ConnectOptions& options,
                                                        std::chrono::seconds connectTimeout);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement. A statement with parameters, or whose rows are wanted (a sink), goes
  // through a cached prepared statement; one without either is sent as plain text (DDL,
  // transaction control). Gives the number of rows handed to the sink, or else the number of
  // rows affected, also stored in `result` with the insert id.
  core::Result<std::int64_t> run(std::string_view sql, const Params& params, const RowSink& sink,
                                 ExecResult* result);

  // Tells `observer` (which must outlive the connection) of each statement from now on.
  void observe(const StatementObserver* observer) { observer_ = observer; }

  // Asks the server whether the connection still works.
  bool ping();
  // Whether the server closed the connection (or sent something unasked) while it sat idle;
  // looks without waiting, and such a connection counts as broken.
  bool closedByServer();
  // The connection failed at the client or network level and must not be used again.
  bool broken() const { return broken_; }

 private:
  struct Statement;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  explicit Connection(st_mysql* mysql);
  core::Error failure(unsigned code, const char* text);
  core::Error statementFailure(st_mysql_stmt* handle);
  core::Result<Statement*> prepared(std::string_view sql);
  core::Result<std::int64_t> runText(std::string_view sql, ExecResult* result);
  core::Result<std::int64_t> runPrepared(Statement& statement, const Params& params,
                                         const RowSink& sink, ExecResult* result);
  core::Result<std::int64_t> fetchRows(Statement& statement, const RowSink& sink);

  st_mysql* mysql_;
  bool broken_ = false;
  const StatementObserver* observer_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> cache_;
};

}  // namespace velbrook::db

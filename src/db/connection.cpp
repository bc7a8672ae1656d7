/*
 * Runs SQL on one MySQL connection and turns the rows into Values. run picks the path: a text with
 * no parameters and no sink goes out as it is, and other texts go through prepared, which caches a
 * Statement per text, then runPrepared, which binds the parameters, and fetchRows, which hands
 * rows to the sink. A Statement keeps its buffers between runs, and the library's bindings point
 * into them. Library errors on an open connection pass through failure, where a lost connection
 * sets broken_; ping and closedByServer set it too.
 */
#include "db/connection.hpp"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>

#include <charconv>
#include <mutex>
#include <vector>

#include "core/request_scope.hpp"

namespace velbrook::db {

namespace {

// Statement texts a connection keeps prepared; generated texts (IN lists of varying length)
// could otherwise grow the cache without end.
constexpr std::size_t kMaxCachedStatements = 256;
constexpr unsigned long kInitialTextBuffer = 256;

// How a column is bound and read; Decimal travels as text and ends as a double.
enum class ColumnKind { Integer, Real, Decimal, DateTime, Text };

ColumnKind kindOf(enum_field_types type) {
  switch (type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return ColumnKind::Integer;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return ColumnKind::Real;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return ColumnKind::Decimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
      return ColumnKind::DateTime;
    // Types not named here, such as TIME, BLOB and JSON, are read as strings.
    default:
      return ColumnKind::Text;
  }
}

// Converts to local calendar fields, as fromMysqlTime reads them back. struct tm counts years from
// 1900 and months from 0, hence the offsets; nanoseconds are cut to microseconds, so 123456789
// becomes 123456.
MYSQL_TIME toMysqlTime(Time time) {
  core::LocalTime local = core::toLocal(time);
  MYSQL_TIME out{};
  out.year = static_cast<unsigned>(local.fields.tm_year + 1900);
  out.month = static_cast<unsigned>(local.fields.tm_mon + 1);
  out.day = static_cast<unsigned>(local.fields.tm_mday);
  out.hour = static_cast<unsigned>(local.fields.tm_hour);
  out.minute = static_cast<unsigned>(local.fields.tm_min);
  out.second = static_cast<unsigned>(local.fields.tm_sec);
  out.second_part = static_cast<unsigned long>(local.nanoseconds / 1000);
  out.time_type = MYSQL_TIMESTAMP_DATETIME;
  return out;
}

Value fromMysqlTime(const MYSQL_TIME& time) {
  // MySQL's zero date has no calendar day, so it becomes the empty Value that NULL gives too.
  if (time.year == 0 && time.month == 0 && time.day == 0) return {};
  return core::fromLocal(static_cast<int>(time.year), static_cast<int>(time.month),
                         static_cast<int>(time.day), static_cast<int>(time.hour),
                         static_cast<int>(time.minute), static_cast<int>(time.second),
                         static_cast<long>(time.second_part) * 1000);
}

// Compares just the fields fromMysqlTime uses; a field added there is needed here too, or
// knownValue goes stale.
bool sameTime(const MYSQL_TIME& a, const MYSQL_TIME& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.second_part == b.second_part;
}

double parseDecimal(const char* text, unsigned long length) {
  double number = 0;
  std::from_chars(text, text + length, number);
  return number;
}

}  // namespace

// One column's fetch buffers. The library writes through pointers to null, length and the buffer
// for its kind, so a ResultColumn must stay at its address while bound.
struct ResultColumn {
  ColumnKind kind = ColumnKind::Text;
  bool isUnsigned = false;
  unsigned long length = 0;
  my_bool null = 0;
  my_bool error = 0;
  std::int64_t integer = 0;
  double real = 0;
  MYSQL_TIME time{};
  // The column's last DATETIME and its value: within one result, rows often repeat a time
  // stamp (a related record in the row of each of its owners, rows written together).
  bool timeKnown = false;
  MYSQL_TIME knownTime{};
  Value knownValue;
  std::string text;
};

// What a cached statement keeps between runs. params point into the caller's values and times, and
// results point into columns, so both are filled anew before use; columns and row keep their
// string buffers for reuse.
struct Connection::Statement {
  MYSQL_STMT* handle = nullptr;
  std::vector<MYSQL_BIND> params;
  std::vector<MYSQL_TIME> times;
  std::vector<ResultColumn> columns;
  std::vector<MYSQL_BIND> results;
  Row row;

  ~Statement() {
    if (handle) mysql_stmt_close(handle);
  }
};

Connection::Connection(st_mysql* mysql) : mysql_(mysql) {}

Connection::~Connection() {
  cache_.clear();  // statements close before their connection
  mysql_close(mysql_);
}

core::Result<std::unique_ptr<Connection>> Connection::open(const ConnectOptions& options,
                                                           std::chrono::seconds connectTimeout) {
  static std::once_flag libraryReady;
  // mysql_library_init is not thread-safe, and mysql_init would otherwise call it on first use
  // from whichever threads connect at once.
  std::call_once(libraryReady, [] { mysql_library_init(0, nullptr, nullptr); });

  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql) return core::fail("out of memory for a database connection");
  // Always TCP: the client library would take "localhost" for its Unix socket.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  auto connectSeconds = static_cast<unsigned>(connectTimeout.count());
  auto readTimeout = static_cast<unsigned>(options.readTimeout.count());
  auto writeTimeout = static_cast<unsigned>(options.writeTimeout.count());
  mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectSeconds);
  mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
  mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
  // Affected rows count the rows an UPDATE matched, not only those it changed: an update that
  // writes the values already stored still tells that its row exists.
  const char* host = options.host.empty() ? nullptr : options.host.c_str();
  const char* database = options.database.empty() ? nullptr : options.database.c_str();
  if (!mysql_real_connect(mysql, host, options.user.c_str(), options.password.c_str(), database,
                          options.port, nullptr, CLIENT_FOUND_ROWS)) {
    // The message lives in the handle, so it is copied before the handle closes.
    core::Error error{mysql_error(mysql)};
    mysql_close(mysql);
    return std::unexpected(std::move(error));
  }
  return std::unique_ptr<Connection>(new Connection(mysql));
}

// Turns a library error code into an Error and decides whether the connection is still usable.
// Client-side codes and a killed connection set broken_; an ordinary SQL error such as a duplicate
// key leaves it alone, so the connection can go on.
core::Error Connection::failure(unsigned code, const char* text) {
  if ((code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || code == ER_CONNECTION_KILLED) {
    broken_ = true;
  }
  bool duplicate = code == ER_DUP_ENTRY || code == ER_DUP_ENTRY_WITH_KEY_NAME;
  std::string message = text ? text : "";
  // A failure must say something to whoever reads the log.
  if (message.empty()) {
    message = "the database client library reported a failure without a message (error " +
              std::to_string(code) + ")";
  }
  return core::Error{std::move(message),
                     duplicate ? core::ErrorKind::Duplicate : core::ErrorKind::Other};
}

core::Error Connection::statementFailure(st_mysql_stmt* handle) {
  // An error the server sends while the rows arrive is kept on the connection, not the statement.
  if (mysql_stmt_errno(handle) == 0 && mysql_errno(mysql_) != 0) {
    return failure(mysql_errno(mysql_), mysql_error(mysql_));
  }
  return failure(mysql_stmt_errno(handle), mysql_stmt_error(handle));
}

// A connection already marked broken fails here even if the server answers.
bool Connection::ping() {
  if (mysql_ping(mysql_) != 0) broken_ = true;
  return !broken_;
}

bool Connection::closedByServer() {
  // Between statements the server sends nothing: anything to read, or the end of the stream,
  // means it gave the connection up.
  pollfd idle{mysql_get_socket(mysql_), POLLIN, 0};
  // A timeout of 0 makes this a check without waiting; any result but 0, a failed poll included,
  // counts as closed.
  if (::poll(&idle, 1, 0) != 0) broken_ = true;
  return broken_;
}

// Gives the affected rows, or the number of rows handed to the sink. The time taken covers
// preparing, executing and the sink's own work; it is added to the request's wait and reported to
// the observer on failure too.
core::Result<std::int64_t> Connection::run(std::string_view sql, const Params& params,
                                           const RowSink& sink, ExecResult* result) {
  auto started = std::chrono::steady_clock::now();
  core::Result<std::int64_t> outcome;
  // Without parameters or rows to read, plain text saves the prepare round trip and a cache slot.
  if (params.empty() && !sink) {
    outcome = runText(sql, result);
  } else if (auto statement = prepared(sql)) {
    outcome = runPrepared(**statement, params, sink, result);
  } else {
    outcome = std::unexpected(statement.error());
  }
  auto took = std::chrono::steady_clock::now() - started;
  core::addDatabaseWait(took);
  if (observer_ && *observer_) (*observer_)(took, !outcome);
  return outcome;
}

core::Result<std::int64_t> Connection::runText(std::string_view sql, ExecResult* result) {
  if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
    return std::unexpected(failure(mysql_errno(mysql_), mysql_error(mysql_)));
  }
  auto affected = static_cast<std::int64_t>(mysql_affected_rows(mysql_));
  if (result) *result = ExecResult{mysql_affected_rows(mysql_), mysql_insert_id(mysql_)};
  // A result set must be taken off the connection before the next command, even if nobody reads
  // it.
  if (MYSQL_RES* rows = mysql_store_result(mysql_)) mysql_free_result(rows);
  return affected;
}

core::Result<Connection::Statement*> Connection::prepared(std::string_view sql) {
  if (auto found = cache_.find(sql); found != cache_.end()) return found->second.get();
  // Drops all statements at once, closing them on the server. Statement pointers from earlier
  // calls end here, so a caller must not keep one across calls.
  if (cache_.size() >= kMaxCachedStatements) cache_.clear();
  auto statement = std::make_unique<Statement>();
  statement->handle = mysql_stmt_init(mysql_);
  if (!statement->handle) return std::unexpected(failure(mysql_errno(mysql_), mysql_error(mysql_)));
  if (mysql_stmt_prepare(statement->handle, sql.data(), sql.size()) != 0) {
    return std::unexpected(statementFailure(statement->handle));
  }
  // One bind and one time slot per placeholder; sized once, so pointers into times stay good.
  std::size_t count = mysql_stmt_param_count(statement->handle);
  statement->params.resize(count);
  statement->times.resize(count);
  Statement* raw = statement.get();
  cache_.emplace(std::string(sql), std::move(statement));
  return raw;
}

core::Result<std::int64_t> Connection::runPrepared(Statement& statement, const Params& params,
                                                   const RowSink& sink, ExecResult* result) {
  MYSQL_STMT* handle = statement.handle;
  // The library reads one bind per placeholder, so a short params would leave binds from an
  // earlier run in use.
  if (params.size() != statement.params.size()) {
    return core::fail("statement takes " + std::to_string(statement.params.size()) +
                      " parameters, got " + std::to_string(params.size()));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    MYSQL_BIND& bind = statement.params[i];
    // The cached bind still holds the type and pointer of the last run.
    bind = MYSQL_BIND{};
    const Value& value = params[i];
    if (auto* integer = std::get_if<std::int64_t>(&value)) {
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      // Binds point straight at params, which outlive the execute below; the cast is needed
      // because the buffer field is not const, though the library just reads it.
      bind.buffer = const_cast<std::int64_t*>(integer);
    } else if (auto* natural = std::get_if<std::uint64_t>(&value)) {
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      bind.buffer = const_cast<std::uint64_t*>(natural);
      bind.is_unsigned = 1;
    } else if (auto* real = std::get_if<double>(&value)) {
      bind.buffer_type = MYSQL_TYPE_DOUBLE;
      bind.buffer = const_cast<double*>(real);
    } else if (auto* text = std::get_if<std::string>(&value)) {
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = const_cast<char*>(text->data());
      // No length pointer is set, so the library takes buffer_length as the text's length, zero
      // bytes included.
      bind.buffer_length = text->size();
    } else if (auto* time = std::get_if<Time>(&value)) {
      statement.times[i] = toMysqlTime(*time);
      bind.buffer_type = MYSQL_TYPE_DATETIME;
      bind.buffer = &statement.times[i];
      bind.buffer_length = sizeof(MYSQL_TIME);
    } else {
      bind.buffer_type = MYSQL_TYPE_NULL;
    }
  }
  if (!params.empty() && mysql_stmt_bind_param(handle, statement.params.data()) != 0) {
    return std::unexpected(statementFailure(handle));
  }
  if (mysql_stmt_execute(handle) != 0) {
    return std::unexpected(statementFailure(handle));
  }
  if (mysql_stmt_field_count(handle) == 0) {
    auto affected = mysql_stmt_affected_rows(handle);
    if (result) *result = ExecResult{affected, mysql_stmt_insert_id(handle)};
    return static_cast<std::int64_t>(affected);
  }
  // Rows nobody wants are discarded so the connection can take its next command.
  if (!sink) {
    mysql_stmt_free_result(handle);
    if (result) *result = ExecResult{};
    return 0;
  }
  return fetchRows(statement, sink);
}

// Binds a buffer to each column, then fetches, converts and passes on one row at a time. Rows are
// not stored first: the sink may have seen some before an error ends the fetch, and it must not
// run another statement on this connection. The Row is reused, so a sink copies what it wants to
// keep.
core::Result<std::int64_t> Connection::fetchRows(Statement& statement, const RowSink& sink) {
  MYSQL_STMT* handle = statement.handle;
  MYSQL_RES* metadata = mysql_stmt_result_metadata(handle);
  if (!metadata) return std::unexpected(statementFailure(handle));
  std::size_t count = mysql_num_fields(metadata);
  MYSQL_FIELD* fields = mysql_fetch_fields(metadata);
  // Sized before any pointer is taken, since resizing could move the columns. Buffers grown in an
  // earlier run are kept.
  statement.columns.resize(count);
  statement.results.assign(count, MYSQL_BIND{});
  statement.row.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    ResultColumn& column = statement.columns[i];
    MYSQL_BIND& bind = statement.results[i];
    column.kind = kindOf(fields[i].type);
    column.isUnsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
    column.timeKnown = false;
    bind.is_null = &column.null;
    bind.length = &column.length;
    bind.error = &column.error;
    switch (column.kind) {
      case ColumnKind::Integer:
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &column.integer;
        bind.is_unsigned = column.isUnsigned;
        break;
      case ColumnKind::Real:
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &column.real;
        break;
      case ColumnKind::DateTime:
        bind.buffer_type = MYSQL_TYPE_DATETIME;
        bind.buffer = &column.time;
        bind.buffer_length = sizeof(MYSQL_TIME);
        break;
      case ColumnKind::Decimal:
      case ColumnKind::Text:
        if (column.text.size() < kInitialTextBuffer) column.text.resize(kInitialTextBuffer);
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = column.text.data();
        bind.buffer_length = column.text.size();
        break;
    }
  }
  mysql_free_result(metadata);

  auto fail = [&] {
    // The error is read before the result is freed, which could clear it.
    core::Error error = statementFailure(handle);
    mysql_stmt_free_result(handle);
    return std::unexpected(std::move(error));
  };
  if (mysql_stmt_bind_result(handle, statement.results.data()) != 0) return fail();
  std::int64_t rows = 0;
  for (;;) {
    int status = mysql_stmt_fetch(handle);
    if (status == MYSQL_NO_DATA) break;
    // Truncation is expected for a text longer than its buffer and is handled below.
    if (status != 0 && status != MYSQL_DATA_TRUNCATED) return fail();
    bool rebind = false;
    for (std::size_t i = 0; i < count; ++i) {
      ResultColumn& column = statement.columns[i];
      Value& value = statement.row[i];
      if (column.null) {
        value = Value{};
        continue;
      }
      switch (column.kind) {
        case ColumnKind::Integer:
          if (column.isUnsigned) {
            // The buffer holds the raw 64 bits: 18446744073709551615 sits there as -1, and the
            // cast brings it back.
            value = static_cast<std::uint64_t>(column.integer);
          } else {
            value = column.integer;
          }
          break;
        case ColumnKind::Real:
          value = column.real;
          break;
        case ColumnKind::DateTime:
          // Converts just when the time differs from the last one, so a run of equal stamps costs
          // one conversion.
          if (!column.timeKnown || !sameTime(column.time, column.knownTime)) {
            column.knownValue = fromMysqlTime(column.time);
            column.knownTime = column.time;
            column.timeKnown = true;
          }
          value = column.knownValue;
          break;
        case ColumnKind::Decimal:
        case ColumnKind::Text: {
          MYSQL_BIND& bind = statement.results[i];
          if (column.length > bind.buffer_length) {
            // Longer than the buffer: grow it and read the whole column again.
            column.text.resize(column.length);
            bind.buffer = column.text.data();
            bind.buffer_length = column.length;
            if (mysql_stmt_fetch_column(handle, &bind, static_cast<unsigned>(i), 0) != 0) {
              return fail();
            }
            rebind = true;
          }
          if (column.kind == ColumnKind::Decimal) {
            value = parseDecimal(column.text.data(), column.length);
          } else if (auto* text = std::get_if<std::string>(&value)) {
            text->assign(column.text.data(), column.length);  // keeps the previous row's buffer
          } else {
            value.emplace<std::string>(column.text.data(), column.length);
          }
          break;
        }
      }
    }
    ++rows;
    sink(statement.row);
    // The library keeps its own copy of the binds, so without this the next fetch would write to
    // the address of a buffer that has since been replaced.
    if (rebind && mysql_stmt_bind_result(handle, statement.results.data()) != 0) return fail();
  }
  mysql_stmt_free_result(handle);
  return rows;
}

}  // namespace velbrook::db

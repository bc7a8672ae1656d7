/*
 * Turns each call into one log entry and hands it to core::standardOutput() in a single write, as
 * a JSON line or as plain text, whichever core::logFormat() names at that moment. logStatement()
 * and logError() share header() for the text form and jsonEntry() for the JSON form, so time and
 * source location come out alike for both. A row count below zero stands for not known.
 */
#include "db/statement_log.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "core/clock.hpp"
#include "core/log_format.hpp"
#include "core/request_scope.hpp"
#include "core/standard_output.hpp"

namespace velbrook::db {

namespace {

// Ends without a line break, so the caller decides what follows: logStatement() goes on with the
// message on the same line, logError() starts a new one.
std::string header(std::source_location where) {
  return fmt::format("\r\n{} {}:{}",
                     core::formatLocal(std::chrono::system_clock::now(), "%Y/%m/%d %H:%M:%S"),
                     where.file_name(), where.line());
}

// The JSON form of an entry: time, level, request_id, source, message and, for a statement,
// latency_ms, rows (null when not known) and statement.
std::string jsonEntry(std::source_location where, std::string_view level, std::string_view message,
                      const std::optional<std::pair<double, std::int64_t>>& timing,
                      std::string_view sql) {
  std::string line = R"({"time":)";
  core::appendJsonString(line, core::logTime(std::chrono::system_clock::now()));
  // The level goes in unescaped between hand-written quotes, so it must be a plain word such as
  // "warn"; the other texts pass through core::appendJsonString().
  line.append(R"(,"level":")").append(level).append(R"(","request_id":)");
  core::appendJsonString(line, core::currentRequestID());
  line.append(R"(,"source":)");
  core::appendJsonString(line, fmt::format("{}:{}", where.file_name(), where.line()));
  line.append(R"(,"message":)");
  core::appendJsonString(line, message);
  // Without timing these three keys are left out and sql is ignored.
  if (timing) {
    line.append(fmt::format(R"(,"latency_ms":{:.3f},"rows":)", timing->first));
    line.append(timing->second < 0 ? std::string("null") : std::to_string(timing->second));
    line.append(R"(,"statement":)");
    core::appendJsonString(line, sql);
  }
  line.append("}\n");
  return line;
}

}  // namespace

void logStatement(std::source_location where, std::string_view message,
                  std::chrono::nanoseconds elapsed, std::int64_t rows, std::string_view sql) {
  double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  if (core::logFormat() == core::LogFormat::Json) {
    // The row count alone picks the level: -1 gives "error", while 0 or 25 gives "warn".
    const std::string_view level = rows < 0 ? "error" : "warn";
    core::standardOutput().write(jsonEntry(where, level, message, std::pair{ms, rows}, sql));
    return;
  }
  std::string count = rows < 0 ? std::string("-") : std::to_string(rows);
  core::standardOutput().write(
      fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}\n", header(where), message, ms, count, sql));
}

void logError(std::source_location where, std::string_view message) {
  if (core::logFormat() == core::LogFormat::Json) {
    core::standardOutput().write(jsonEntry(where, "error", message, std::nullopt, {}));
    return;
  }
  core::standardOutput().write(fmt::format("{}\n[error] {}\n", header(where), message));
}

}  // namespace velbrook::db

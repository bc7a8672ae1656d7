#include "db/statement_log.hpp"

#include <fmt/format.h>

#include <string>

#include "core/clock.hpp"
#include "core/standard_output.hpp"

namespace velbrook::db {

namespace {

std::string header(std::source_location where) {
  return fmt::format("\r\n{} {}:{}",
                     core::formatLocal(std::chrono::system_clock::now(), "%Y/%m/%d %H:%M:%S"),
                     where.file_name(), where.line());
}

}  // namespace

void logStatement(std::source_location where, std::string_view message,
                  std::chrono::nanoseconds elapsed, std::int64_t rows, std::string_view sql) {
  double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  std::string count = rows < 0 ? std::string("-") : std::to_string(rows);
  core::standardOutput().write(
      fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}\n", header(where), message, ms, count, sql));
}

void logError(std::source_location where, std::string_view message) {
  core::standardOutput().write(fmt::format("{}\n[error] {}\n", header(where), message));
}

}  // namespace velbrook::db

#include "db/statement_log.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <string>

#include "core/clock.hpp"

namespace velbrook::db {

namespace {

void writeEntry(const std::string& entry) {
  std::size_t written = 0;
  while (written < entry.size()) {
    ssize_t n = ::write(STDOUT_FILENO, entry.data() + written, entry.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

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
  writeEntry(
      fmt::format("{} {}\n[{:.3f}ms] [rows:{}] {}\n", header(where), message, ms, count, sql));
}

void logError(std::source_location where, std::string_view message) {
  writeEntry(fmt::format("{}\n[error] {}\n", header(where), message));
}

}  // namespace velbrook::db

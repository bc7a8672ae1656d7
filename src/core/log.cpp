/*
 * Builds each line whole in memory before writing it to standard error.
 */
#include "core/log.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/clock.hpp"

namespace velbrook::core {

void logLine(std::string_view text) {
  std::string line = formatLocal(std::chrono::system_clock::now(), "%Y/%m/%d %H:%M:%S");
  line.reserve(line.size() + text.size() + 2);
  line.append(" ").append(text).append("\n");
  std::size_t written = 0;
  // A write may take part of the line; the loop goes on from there, and a failed write gives the
  // line up.
  while (written < line.size()) {
    ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void fatal(std::string_view text) {
  logLine(text);
  std::exit(1);
}

}  // namespace velbrook::core

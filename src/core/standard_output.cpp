/*
 * Creates the shared writer on first use, with a flush registered at exit in the same step.
 */
#include "core/standard_output.hpp"

#include <unistd.h>

#include <cstdlib>

namespace velbrook::core {

LineWriter& standardOutput() {
  static LineWriter* writer = [] {
    auto* created = new LineWriter(STDOUT_FILENO, 1 << 20);
    std::atexit(flushStandardOutput);
    return created;
  }();
  return *writer;
}

void flushStandardOutput() {
  standardOutput().flush();
}

}  // namespace velbrook::core

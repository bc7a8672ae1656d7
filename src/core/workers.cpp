/*
 * Gives the worker count: 16 unless VELBROOK_WORKERS holds 1 to 1024.
 */
#include "core/workers.hpp"

#include "core/limits.hpp"

namespace velbrook::core {

std::size_t workerThreads() {
  return envCount("VELBROOK_WORKERS", 16, 1024);
}

}  // namespace velbrook::core

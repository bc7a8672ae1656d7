#pragma once

#include "metrics/registry.hpp"

namespace velbrook::metrics {

// The process's own figures, read from the kernel when scraped: CPU seconds
// (process_cpu_seconds_total), resident memory (process_resident_memory_bytes), open descriptors
// (process_open_fds) and its start as seconds since the epoch (process_start_time_seconds).
void addProcessFigures(Registry& registry);

}  // namespace velbrook::metrics

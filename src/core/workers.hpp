#pragma once

#include <cstddef>

namespace velbrook::core {

// Threads that run request handlers (blocking database work happens there). The database
// connection pool is sized from the same number so a worker never waits for a connection.
// VELBROOK_WORKERS overrides the default of 16.
std::size_t workerThreads();

}  // namespace velbrook::core

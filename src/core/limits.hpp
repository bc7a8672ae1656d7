#pragma once

#include <chrono>
#include <cstddef>

namespace velbrook::core {

// Bounds that operators set through the environment. A value that is unset, not a whole
// number, zero or above `max` gives `fallback`: a typo never removes a bound.
std::size_t envCount(const char* name, std::size_t fallback, std::size_t max);

// A whole number of seconds, at most a day, read the same way.
std::chrono::seconds envSeconds(const char* name, std::chrono::seconds fallback);

}  // namespace velbrook::core

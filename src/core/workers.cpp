#include "core/workers.hpp"

#include <charconv>
#include <string>

#include "core/env.hpp"

namespace velbrook::core {

std::size_t workerThreads() {
  std::string text = getEnv("VELBROOK_WORKERS");
  std::size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 1024) {
    return 16;
  }
  return value;
}

}  // namespace velbrook::core

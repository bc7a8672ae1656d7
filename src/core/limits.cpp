/*
 * Reads numeric settings from the environment, using the caller's fallback for unusable values.
 */
#include "core/limits.hpp"

#include <charconv>
#include <string>

#include "core/env.hpp"
#include "core/text.hpp"

namespace velbrook::core {

// Nothing is clamped: 30s, -5, 0, an overflow or a count above max all give the fallback, which is
// not itself checked.
std::size_t envCount(const char* name, std::size_t fallback, std::size_t max) {
  std::string value = getEnv(name);
  std::string_view text = trimSpace(value);
  std::size_t count = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || count == 0 ||
      count > max) {
    return fallback;
  }
  return count;
}

// 86400 is accepted; 86401 gives the fallback.
std::chrono::seconds envSeconds(const char* name, std::chrono::seconds fallback) {
  constexpr std::size_t kDay = 24 * 60 * 60;
  return std::chrono::seconds(envCount(name, static_cast<std::size_t>(fallback.count()), kDay));
}

}  // namespace velbrook::core

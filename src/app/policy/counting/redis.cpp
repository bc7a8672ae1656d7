#include "app/policy/counting/redis.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace velbrook::app::policy {

namespace {

// A counter without an expiry can only be left over from something else; it gets one too, so
// that it cannot block a client for ever. Refused requests are counted but never extend the
// window.
constexpr std::string_view kScript = R"(local count = redis.call('INCR', KEYS[1])
local left = redis.call('PTTL', KEYS[1])
if count == 1 or left < 0 then
  redis.call('PEXPIRE', KEYS[1], ARGV[1])
  left = tonumber(ARGV[1])
end
return {count, left})";

constexpr std::string_view kKeyPrefix = "velbrook:rl:";

constexpr std::int64_t kMaxMillis = std::numeric_limits<std::int64_t>::max() / 1'000'000;

}  // namespace

std::int64_t redisWindowMillis(std::int64_t windowSeconds) {
  if (windowSeconds <= 0) return 0;
  if (windowSeconds > kMaxMillis / 1000) return kMaxMillis;
  return windowSeconds * 1000;
}

core::Result<RateLimitHit> redisHit(redis::Pool& pool, const std::string& key,
                                    std::int64_t windowSeconds) {
  static const std::string script(kScript);
  const std::array<std::string, 5> command = {"EVAL", script, "1", std::string(kKeyPrefix) + key,
                                              std::to_string(redisWindowMillis(windowSeconds))};
  auto answer = pool.integers(command);
  if (!answer) return std::unexpected(answer.error());
  if (answer->size() != 2) return core::fail("unexpected answer");
  std::int64_t leftMillis = std::clamp<std::int64_t>((*answer)[1], 0, kMaxMillis);
  return RateLimitHit{(*answer)[0], std::chrono::milliseconds(leftMillis)};
}

}  // namespace velbrook::app::policy

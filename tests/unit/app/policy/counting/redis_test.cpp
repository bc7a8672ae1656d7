/*
 * Checks the conversion of a window from seconds to the milliseconds used for Redis, at both ends
 * of the range.
 */
#include "app/policy/counting/redis.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace velbrook::app::policy {
namespace {

TEST(RedisWindow, MillisecondsAreClampedToWhatTheMemoryCountersCanHold) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Nanoseconds per millisecond divide the maximum, giving 9'223'372'036'854 ms.
  constexpr std::int64_t kLongest = kMax / 1'000'000;
  struct Case {
    std::int64_t seconds;
    std::int64_t millis;
  };
  // 9'223'372'036 seconds still fit below kLongest; one more would be 9'223'372'037'000 ms, so it
  // is clamped. Negative lengths become 0.
  const Case cases[] = {{60, 60'000},
                        {1, 1'000},
                        {0, 0},
                        {-5, 0},
                        {9'223'372'036, 9'223'372'036'000},
                        {9'223'372'037, kLongest},
                        {kMax, kLongest}};
  for (const Case& c : cases)
    EXPECT_EQ(redisWindowMillis(c.seconds), c.millis) << c.seconds;
  // The longest window still fits in nanoseconds.
  EXPECT_GT(std::chrono::nanoseconds(std::chrono::milliseconds(kLongest)).count(), 0);
}

}  // namespace
}  // namespace velbrook::app::policy

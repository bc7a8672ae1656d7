/*
 * Checks the in-memory rate limit counters: when a window starts and ends, how much time it
 * reports as left, and when ended windows are dropped. Each test moves a manual clock by hand, so
 * no test sleeps. The time passed to `hit` decides which window the hit falls in, while the time
 * left is measured with the clock function given to the constructor.
 */
#include "app/policy/counting/buckets.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velbrook::app::policy {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
  MonotonicClock::time_point now{std::chrono::hours(1)};
  RateLimitBuckets::ClockFunction function() {
    // Captures this object by pointer, so the clock must outlive the buckets; the tests declare it
    // first.
    return [this] { return now; };
  }
};

TEST(RateLimitBuckets, FixedWindowCountsRefusalsAndResetsAfterTheEnd) {
  ManualClock clock;
  RateLimitBuckets buckets(clock.function());
  for (int i = 1; i <= 15; ++i) {
    RateLimitHit hit = buckets.hit("api:1.2.3.4", 60, clock.now);
    EXPECT_EQ(hit.count, i);
    EXPECT_EQ(hit.timeLeft, 60s);
  }
  clock.now += 60s;  // exactly at the end: still the same window
  // The count goes on from 15 because a window ends only when the time is strictly past its end.
  EXPECT_EQ(buckets.hit("api:1.2.3.4", 60, clock.now).count, 16);
  clock.now += 1ns;  // strictly later: a new window
  RateLimitHit fresh = buckets.hit("api:1.2.3.4", 60, clock.now);
  EXPECT_EQ(fresh.count, 1);
  EXPECT_EQ(fresh.timeLeft, 60s);
}

TEST(RateLimitBuckets, KeysCountSeparatelyAndWindowLengthIsFixedAtItsStart) {
  ManualClock clock;
  RateLimitBuckets buckets(clock.function());
  EXPECT_EQ(buckets.hit("api:1.1.1.1", 60, clock.now).count, 1);
  EXPECT_EQ(buckets.hit("api/v1/auth/login:1.1.1.1", 60, clock.now).count, 1);
  EXPECT_EQ(buckets.hit("api:2.2.2.2", 60, clock.now).count, 1);
  clock.now += 10s;
  // A changed window length applies only from the next window.
  RateLimitHit hit = buckets.hit("api:1.1.1.1", 5, clock.now);
  EXPECT_EQ(hit.count, 2);
  // 60 - 10 = 50 seconds remain of the first window; the new length of 5 changes neither its end
  // nor its count.
  EXPECT_EQ(hit.timeLeft, 50s);
}

TEST(RateLimitBuckets, TimeLeftComesFromAFreshClockReading) {
  ManualClock clock;
  RateLimitBuckets buckets(clock.function());
  MonotonicClock::time_point requestTime = clock.now;
  clock.now += 300ms;  // time spent between reading `now` and taking the lock
  RateLimitHit hit = buckets.hit("k", 60, requestTime);
  // The window began at requestTime, 300 ms before the clock's present reading: 60000 - 300 =
  // 59700 ms. Whole seconds are cut, not rounded, hence 59.
  EXPECT_EQ(hit.timeLeft, 59700ms);
  EXPECT_EQ(resetSeconds(hit.timeLeft), 59);
}

TEST(RateLimitBuckets, SecondsRounding) {
  struct Case {
    std::chrono::nanoseconds left;
    std::int64_t retry;
    std::int64_t reset;
  };
  // Both results drop the fraction, but the retry value is at least 1 and the reset value at least
  // 0. So 400ms gives 1 and 0, and a window that ended 5 ms ago gives the same.
  const Case cases[] = {{400ms, 1, 0}, {59700ms, 59, 59}, {60s, 60, 60}, {0ns, 1, 0}, {-5ms, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(retryAfterSeconds(c.left), c.retry) << c.left.count();
    EXPECT_EQ(resetSeconds(c.left), c.reset) << c.left.count();
  }
}

TEST(RateLimitBuckets, HugeWindowsSaturateInsteadOfOverflowing) {
  ManualClock clock;
  RateLimitBuckets buckets(clock.function());
  RateLimitHit hit = buckets.hit("k", INT64_MAX, clock.now);
  // INT64_MAX seconds do not fit in 64-bit nanoseconds, which reach about 292 years. An overflow
  // could wrap to an end in the past, and the second hit would then count 1 instead of 2.
  EXPECT_GT(hit.timeLeft, std::chrono::hours(24 * 365 * 100));
  clock.now += std::chrono::hours(24 * 365);
  EXPECT_EQ(buckets.hit("k", INT64_MAX, clock.now).count, 2);
}

TEST(RateLimitBuckets, SweepDropsOnlyEndedWindows) {
  ManualClock clock;
  RateLimitBuckets buckets(clock.function(), 30s);
  for (int i = 0; i < 100; ++i)
    buckets.hit("short:" + std::to_string(i), 1, clock.now);
  buckets.hit("long", 3600, clock.now);
  EXPECT_EQ(buckets.size(), 101u);
  clock.now += 31s;
  // This hit is what triggers the sweep, 31 seconds on with a 30-second setting. The hundred
  // one-second windows go, while the hour-long one stays and keeps its count.
  EXPECT_EQ(buckets.hit("long", 3600, clock.now).count, 2);
  EXPECT_EQ(buckets.size(), 1u);
}

}  // namespace
}  // namespace velbrook::app::policy

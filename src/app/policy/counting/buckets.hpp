#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velbrook::app::policy {

using MonotonicClock = std::chrono::steady_clock;

// The counter of one key: requests counted in the current fixed window (refused ones included)
// and the window's end on the monotonic clock.
struct rateLimitBucket {
  std::int64_t Count = 0;
  MonotonicClock::time_point WindowEnds;
};

// What counting one request found: the count including it and the time left in its window.
struct RateLimitHit {
  std::int64_t count = 0;
  std::chrono::nanoseconds timeLeft{0};
};

// The process-wide table of fixed-window counters, keyed by rule name ":" client address.
// One mutex guards it and is held only for the table work. Buckets whose window has ended are
// swept periodically, which changes nothing observable (their next request starts a new window
// either way) but keeps a flood of distinct addresses from growing the table without end.
class RateLimitBuckets {
 public:
  using ClockFunction = std::function<MonotonicClock::time_point()>;

  explicit RateLimitBuckets(ClockFunction clock = MonotonicClock::now,
                            std::chrono::seconds sweepEvery = std::chrono::seconds(30));

  // Counts one request of `key` read at `now` against a window of `windowSeconds`.
  RateLimitHit hit(const std::string& key, std::int64_t windowSeconds,
                   MonotonicClock::time_point now);

  MonotonicClock::time_point now() const { return clock_(); }
  std::size_t size() const;

 private:
  void sweepExpired(MonotonicClock::time_point now);

  ClockFunction clock_;
  std::chrono::nanoseconds sweepEvery_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, rateLimitBucket> buckets_;
  MonotonicClock::time_point nextSweep_;
};

// Whole seconds left in a window, the fraction dropped; at least 1 for Retry-After and at
// least 0 for X-RateLimit-Reset.
std::int64_t retryAfterSeconds(std::chrono::nanoseconds timeLeft);
std::int64_t resetSeconds(std::chrono::nanoseconds timeLeft);

}  // namespace velbrook::app::policy

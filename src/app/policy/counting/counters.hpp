#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "app/policy/counting/buckets.hpp"
#include "pkg/redis/pool.hpp"

namespace velbrook::app::policy {

// Where the rate limiter counts: in this process's memory, or in Redis so that several
// processes share one count per key. While Redis fails or is slow, requests are counted in
// memory instead (each process then limits on its own); one log line says so when that starts
// and one when Redis answers again. Redis is tried again at most once per second meanwhile.
class RateLimitCounters {
 public:
  // In memory only.
  RateLimitCounters() = default;
  // Shared through the server that `pool` reaches; asks it once now, so that the log tells at
  // start where the counts live.
  explicit RateLimitCounters(std::unique_ptr<redis::Pool> pool);

  // Counts one request of `key` in a fixed window of `windowSeconds`.
  RateLimitHit hit(const std::string& key, std::int64_t windowSeconds);

  // Requests counted in memory so far because Redis failed or was paused after a failure.
  std::uint64_t fallbacks() const { return fallbacks_.load(std::memory_order_relaxed); }

 private:
  // Whether Redis is to be asked now: it is answering, or the pause after a failure is over.
  bool sharedDue() const;
  void sharedFailed(const core::Error& error);
  void sharedAnswered();

  RateLimitBuckets memory_;
  std::unique_ptr<redis::Pool> shared_;
  std::atomic<bool> failing_{false};
  std::atomic<MonotonicClock::rep> retryAt_{0};
  std::atomic<std::uint64_t> fallbacks_{0};
};

// The counters that RATE_LIMIT_REDIS_URL and RATE_LIMIT_REDIS_TIMEOUT_MS (milliseconds, 50 when
// unset) ask for, read now. Without a URL, in memory; a URL that cannot be used is logged and
// counting stays in memory.
std::shared_ptr<RateLimitCounters> rateLimitCountersFromEnv();

}  // namespace velbrook::app::policy

/*
 * Decides for each request whether Redis or the in-memory buckets count it, and moves between the
 * two as Redis fails and recovers. hit asks Redis when sharedDue allows it, then reports the
 * outcome to sharedAnswered or sharedFailed, which keep the failing_ flag and log only when it
 * changes. Whatever Redis did not answer is counted in memory, so the caller gets a result either
 * way.
 */
#include "app/policy/counting/counters.hpp"

#include <charconv>

#include "app/policy/counting/redis.hpp"
#include "core/env.hpp"
#include "core/log.hpp"

namespace velbrook::app::policy {

namespace {

constexpr std::chrono::seconds kRetryEvery{1};
constexpr std::chrono::milliseconds kDefaultTimeout{50};

// RATE_LIMIT_REDIS_TIMEOUT_MS: a whole number of milliseconds from 1 to 60000, else the default.
std::chrono::milliseconds timeoutFromEnv() {
  std::string text = core::getEnv("RATE_LIMIT_REDIS_TIMEOUT_MS");
  if (text.empty()) return kDefaultTimeout;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing the end pointer refuses trailing characters: "50ms" parses as 50 but stops before
  // the "m", so the default is used.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 60000) {
    core::logLine(
        "RATE_LIMIT_REDIS_TIMEOUT_MS must be a number of milliseconds from 1 to 60000; "
        "using " +
        std::to_string(kDefaultTimeout.count()));
    return kDefaultTimeout;
  }
  return std::chrono::milliseconds(value);
}

}  // namespace

RateLimitCounters::RateLimitCounters(std::unique_ptr<redis::Pool> pool) : shared_(std::move(pool)) {
  // A failed check already starts the pause, so the first requests go straight to memory instead
  // of each trying a server that just failed.
  if (auto checked = shared_->check(); !checked) {
    sharedFailed(checked.error());
  } else {
    core::logLine("rate-limit counters shared through redis at " +
                  redis::describe(shared_->address()));
  }
}

RateLimitHit RateLimitCounters::hit(const std::string& key, std::int64_t windowSeconds) {
  if (shared_) {
    if (sharedDue()) {
      auto counted = redisHit(*shared_, key, windowSeconds);
      if (counted) {
        sharedAnswered();
        return *counted;
      }
      sharedFailed(counted.error());
    }
    // Counted only when a pool exists; counting in memory by configuration is no fallback.
    fallbacks_.fetch_add(1, std::memory_order_relaxed);
  }
  // The memory buckets know nothing of the count reached in Redis, so a client's count does not
  // carry over when the counting moves.
  return memory_.hit(key, windowSeconds, memory_.now());
}

bool RateLimitCounters::sharedDue() const {
  return !failing_.load(std::memory_order_relaxed) ||
         MonotonicClock::now().time_since_epoch().count() >=
             retryAt_.load(std::memory_order_relaxed);
}

void RateLimitCounters::sharedFailed(const core::Error& error) {
  retryAt_.store((MonotonicClock::now() + kRetryEvery).time_since_epoch().count(),
                 std::memory_order_relaxed);
  // Each failure moves the next try one second ahead, but only the thread whose exchange flips the
  // flag logs, so many failures at once give one line.
  if (!failing_.exchange(true)) {
    core::logLine("rate-limit counters in memory, each process counting on its own: redis at " +
                  redis::describe(shared_->address()) + " failed: " + error.message);
  }
}

void RateLimitCounters::sharedAnswered() {
  // The plain load comes first so that ordinary hits do not write to the shared flag; the exchange
  // then picks the one thread that logs.
  if (failing_.load(std::memory_order_relaxed) && failing_.exchange(false)) {
    core::logLine("rate-limit counters shared again: redis at " +
                  redis::describe(shared_->address()) + " answers");
  }
}

std::shared_ptr<RateLimitCounters> rateLimitCountersFromEnv() {
  std::string url = core::getEnv("RATE_LIMIT_REDIS_URL");
  if (url.empty()) return std::make_shared<RateLimitCounters>();
  auto address = redis::parseUrl(url);
  if (!address) {
    core::logLine("rate-limit counters in memory: RATE_LIMIT_REDIS_URL: " +
                  address.error().message);
    return std::make_shared<RateLimitCounters>();
  }
  // The timeout variable is read only on this path, so a bad value is not logged when there is no
  // usable URL.
  return std::make_shared<RateLimitCounters>(
      std::make_unique<redis::Pool>(std::move(*address), timeoutFromEnv()));
}

}  // namespace velbrook::app::policy

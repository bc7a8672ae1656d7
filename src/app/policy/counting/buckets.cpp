/*
 * Counts requests per key in fixed windows, in a hash table under one mutex. A hit sweeps if that
 * is due, finds or creates its bucket, restarts it if the window is over, and adds one. Two
 * helpers turn the time left into whole seconds and differ only in their lower bound.
 */
#include "app/policy/counting/buckets.hpp"

#include <algorithm>
#include <limits>

namespace velbrook::app::policy {

namespace {

// now + windowSeconds, saturating instead of overflowing the clock's 64-bit nanoseconds.
MonotonicClock::time_point windowEnd(MonotonicClock::time_point now, std::int64_t windowSeconds) {
  using std::chrono::nanoseconds;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
  // Above 9223372036 seconds the product would overflow, so the length is capped; a negative
  // length counts as 0.
  std::int64_t length = windowSeconds > kMax / kNanosPerSecond
                            ? kMax
                            : std::max<std::int64_t>(windowSeconds, 0) * kNanosPerSecond;
  std::int64_t start = std::chrono::duration_cast<nanoseconds>(now.time_since_epoch()).count();
  // Compares by subtraction, because the sum could overflow before it was checked.
  std::int64_t end = length > kMax - start ? kMax : start + length;
  return MonotonicClock::time_point(
      std::chrono::duration_cast<MonotonicClock::duration>(nanoseconds(end)));
}

}  // namespace

// nextSweep_ is computed from clock_ and sweepEvery_, so both must stay declared before it in the
// class.
RateLimitBuckets::RateLimitBuckets(ClockFunction clock, std::chrono::seconds sweepEvery)
    : clock_(std::move(clock)), sweepEvery_(sweepEvery), nextSweep_(clock_() + sweepEvery_) {}

RateLimitHit RateLimitBuckets::hit(const std::string& key, std::int64_t windowSeconds,
                                   MonotonicClock::time_point now) {
  std::lock_guard lock(mutex_);
  // Sweeping comes before the lookup, so no reference into the table is held while entries are
  // erased.
  if (now >= nextSweep_) sweepExpired(now);
  auto [it, inserted] = buckets_.try_emplace(key);
  rateLimitBucket& bucket = it->second;
  // A request exactly at the end still belongs to the old window; the sweep uses the same strict
  // test.
  if (inserted || now > bucket.WindowEnds) {
    bucket.Count = 0;
    bucket.WindowEnds = windowEnd(now, windowSeconds);
  }
  bucket.Count += 1;
  // The clock is read again here, so the time left can be slightly negative, for example with a
  // window of 0; the seconds helpers clamp it.
  return RateLimitHit{bucket.Count, bucket.WindowEnds - clock_()};
}

void RateLimitBuckets::sweepExpired(MonotonicClock::time_point now) {
  std::erase_if(buckets_, [now](const auto& entry) { return now > entry.second.WindowEnds; });
  nextSweep_ = now + sweepEvery_;
}

std::size_t RateLimitBuckets::size() const {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

std::int64_t resetSeconds(std::chrono::nanoseconds timeLeft) {
  return std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(timeLeft).count(),
                                0);
}

// With 0.4 seconds left this gives 1, where resetSeconds gives 0.
std::int64_t retryAfterSeconds(std::chrono::nanoseconds timeLeft) {
  return std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(timeLeft).count(),
                                1);
}

}  // namespace velbrook::app::policy

#pragma once

#include <cstdint>
#include <string>

#include "app/policy/counting/buckets.hpp"
#include "core/error.hpp"
#include "pkg/redis/pool.hpp"

namespace velbrook::app::policy {

// The window length in milliseconds as Redis keeps it: at least 0, and capped where its
// nanoseconds would no longer fit a signed 64-bit integer (as the in-memory windows are).
std::int64_t redisWindowMillis(std::int64_t windowSeconds);

// Counts one request of `key` in Redis, in one round trip: the counter "velbrook:rl:" + key is
// incremented, given the window's length as its expiry when the increment created it, and its
// time to live read, all in one atomic step. Several processes on one Redis share the count.
core::Result<RateLimitHit> redisHit(redis::Pool& pool, const std::string& key,
                                    std::int64_t windowSeconds);

}  // namespace velbrook::app::policy

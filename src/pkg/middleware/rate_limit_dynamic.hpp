#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "web/context.hpp"

namespace velbrook::middleware {

// What counting takes of a stored rate-limit rule.
struct RateLimitRule {
  std::string Name;
  std::int64_t MaxRequests = 0;
  std::int64_t WindowSeconds = 0;
};

// The active rule named after the request path, else the active fallback rule "api", else
// none. Both are asked in one statement; a failed query counts as no rule.
std::optional<RateLimitRule> resolveRateLimitRule(std::string_view requestPath);

// Fixed-window rate limiting per rule and client address, rules read from the database on every
// counted request. Documentation paths and allow-listed origins are not counted.
// RATE_LIMIT_DEBUG and where the counts live (see rateLimitCountersFromEnv) are read once, now.
web::Handler DynamicRateLimit();

}  // namespace velbrook::middleware

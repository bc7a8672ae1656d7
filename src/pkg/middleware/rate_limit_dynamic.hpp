#pragma once

#include <optional>
#include <string_view>

#include "app/settings/models/setting.hpp"
#include "web/context.hpp"

namespace velbrook::middleware {

// The active rule named after the request path, else the active fallback rule "api", else
// none. Both are asked in one statement; a failed query counts as no rule.
std::optional<app::settings::RateLimitSetting> resolveRateLimitRule(std::string_view requestPath);

// Fixed-window rate limiting per rule and client address, rules read from the database on every
// counted request. Documentation paths and allow-listed origins are not counted.
// RATE_LIMIT_DEBUG and where the counts live (see rateLimitCountersFromEnv) are read once, now.
web::Handler DynamicRateLimit();

}  // namespace velbrook::middleware

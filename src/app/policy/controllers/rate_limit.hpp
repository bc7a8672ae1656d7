#pragma once

#include "app/policy/counting/counters.hpp"
#include "db/database.hpp"
#include "web/context.hpp"

namespace velbrook::app::policy {

// Fixed-window rate limiting per rule and client address, counted in `counters`: the active
// rule named after the matched route pattern (or the path), else the active fallback rule "api",
// read from the database on every counted request (a failed read counts as no rule).
// Documentation paths and allow-listed origins are not counted. RATE_LIMIT_DEBUG is read once,
// now.
web::Handler DynamicRateLimit(db::Database& database, RateLimitCounters& counters);

}  // namespace velbrook::app::policy

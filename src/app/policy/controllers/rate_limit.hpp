#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "app/policy/counting/counters.hpp"
#include "app/policy/counting/refusals.hpp"
#include "db/database.hpp"
#include "json/form.hpp"
#include "web/context.hpp"

namespace velbrook::app::policy {

// The headers of a counted request that passed: its rule's limit, what is left of it in the
// window and the seconds until the window ends. A refused one carries Retry-After instead.
inline constexpr std::string_view kLimitHeaders[] = {"X-RateLimit-Limit", "X-RateLimit-Remaining",
                                                     "X-RateLimit-Reset"};
inline constexpr std::string_view kRetryAfterHeader = "Retry-After";

// The paths that are never counted: the API documents.
inline constexpr std::string_view kUncountedPaths[] = {"swagger", "openapi.json"};

// The answer of a refused request (429).
struct RateLimited {
  std::string ClientIP;
  std::string_view Error = "rate limit exceeded";
  std::int64_t Limit = 0;
  std::string RequestPath;
  std::int64_t RetryAfter = 0;
  std::string RuleName;
  std::int64_t WindowSeconds = 0;

  static constexpr auto form() {
    using T = RateLimited;
    return json::Form{
        "RateLimited",
        std::tuple{json::key("client_ip", &T::ClientIP), json::key("error", &T::Error),
                   json::key("limit", &T::Limit), json::key("request_path", &T::RequestPath),
                   json::key("retry_after", &T::RetryAfter), json::key("rule_name", &T::RuleName),
                   json::key("window_sec", &T::WindowSeconds)}};
  }
};

// Fixed-window rate limiting per rule and client address, counted in `counters`: the active
// rule named after the matched route pattern (or the path), else the active fallback rule "api",
// read from the database on every counted request (a failed read counts as no rule).
// Documentation paths and allow-listed origins are not counted. RATE_LIMIT_DEBUG is read once,
// now. Each refusal is counted in `refusals` under its rule's name.
web::Handler DynamicRateLimit(db::Database& database, RateLimitCounters& counters,
                              Refusals& refusals);

}  // namespace velbrook::app::policy

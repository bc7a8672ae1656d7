/*
 * Builds the request step that enforces the rate-limit rules. A request goes through the skip
 * list, the allow-listed-origin mark and the rule lookup, each of which can end the step
 * uncounted, and is then counted once. Over the limit it gets a 429 answer and the context is
 * aborted; otherwise it gets the limit headers. The handler keeps references to the database, the
 * counters and the refusals, so all three must outlive it.
 */
#include "app/policy/controllers/rate_limit.hpp"

#include <algorithm>
#include <string>

#include "app/policy/controllers/log_flags.hpp"
#include "app/policy/controllers/rule_lookup.hpp"
#include "app/policy/counting/counters.hpp"
#include "app/policy/models/policy.hpp"
#include "json/answer.hpp"

namespace velbrook::app::policy {

web::Handler DynamicRateLimit(db::Database& database, RateLimitCounters& counters,
                              Refusals& refusals) {
  bool debug = envBool("RATE_LIMIT_DEBUG", false);
  return [debug, &database, &counters, &refusals](web::Context& ctx) {
    std::string_view path = ruleNameOf(ctx);
    if (std::ranges::any_of(kUncountedPaths, [&](std::string_view uncounted) {
          return path.starts_with(uncounted);
        })) {
      policyLogf(debug, "[rate-limit] skip path={} reason=skip-list", path);
      return;
    }
    if (ctx.getBool("origin_whitelisted")) {
      policyLogf(debug, "[rate-limit] skip path={} reason=origin-whitelisted", path);
      return;
    }
    // The CORS step read the rule when the request has an Origin; a failed lookup counts as no
    // rule.
    std::optional<std::optional<RateLimitRule>> kept = keptRule(ctx);
    // An empty outer optional means that no lookup was kept, so the database is asked here. An
    // outer one holding an empty inner one means that a lookup already found no rule, and no
    // second query runs.
    std::optional<RateLimitRule> rule =
        kept ? std::move(*kept)
             : findRateLimitRule(database, path, kFallbackRule).value_or(std::nullopt);
    if (!rule) {
      policyLogf(debug, "[rate-limit] no-rule path={}", path);
      return;
    }
    const std::string& client = ctx.clientIP();
    // The key uses the name of the rule found, not the path, so routes without a rule of their own
    // add up in one fallback counter per client.
    std::string key = rule->Name + ":" + client;
    RateLimitHit hit = counters.hit(key, rule->WindowSeconds);
    // The count includes this request: with a limit of 5, the fifth leaves 0 and passes, the sixth
    // leaves -1 and is refused.
    std::int64_t remaining = rule->MaxRequests - hit.count;
    if (remaining < 0) {
      policyLogf(debug, "[rate-limit] blocked path={} rule={} ip={} limit={} window={}", path,
                 rule->Name, client, rule->MaxRequests, rule->WindowSeconds);
      refusals.overLimit(rule->Name);
      std::int64_t retryAfter = retryAfterSeconds(hit.timeLeft);
      ctx.setHeader(kRetryAfterHeader, std::to_string(retryAfter));
      json::respondForm(ctx, 429,
                        RateLimited{.ClientIP = client,
                                    .Limit = rule->MaxRequests,
                                    .RequestPath = std::string(path),
                                    .RetryAfter = retryAfter,
                                    .RuleName = rule->Name,
                                    .WindowSeconds = rule->WindowSeconds});
      ctx.abort();
      return;
    }
    ctx.setHeader(kLimitHeaders[0], std::to_string(rule->MaxRequests));
    ctx.setHeader(kLimitHeaders[1], std::to_string(remaining));
    ctx.setHeader(kLimitHeaders[2], std::to_string(resetSeconds(hit.timeLeft)));
    policyLogf(debug, "[rate-limit] pass path={} rule={} ip={} remaining={}", path, rule->Name,
               client, remaining);
  };
}

}  // namespace velbrook::app::policy

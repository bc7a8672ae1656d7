/*
 * Limits requests by rules kept in the database. Each request is reduced to a path, skipped if it
 * is exempt, matched to a rule, and counted under the rule's name and the client address. The
 * count then decides between a 429 answer and a pass with X-RateLimit headers. The exemption for
 * allow-listed origins relies on the flag DynamicCORS puts in the context, so that handler must
 * run first.
 */
#include "pkg/middleware/rate_limit_dynamic.hpp"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "app/settings/models/setting.hpp"
#include "config/database.hpp"
#include "json/answer.hpp"
#include "pkg/middleware/log_flags.hpp"
#include "pkg/middleware/rate_limit_counters.hpp"

namespace velbrook::middleware {

using app::settings::RateLimitSetting;

namespace {

constexpr std::string_view kFallbackRule = "api";

// The matched route pattern (or, without one, the URL path) without its leading "/".
std::string_view requestPathOf(const web::Context& ctx) {
  std::string_view path = ctx.fullPath();
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Reached for a request without a route pattern and also for the pattern "/", which is empty
  // once its slash is gone.
  if (path.empty()) {
    path = ctx.path();
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  }
  return path;
}

}  // namespace

std::optional<RateLimitRule> resolveRateLimitRule(std::string_view requestPath) {
  db::Database* database = config::DB();
  if (!database) return std::nullopt;
  // The route's own rule sorts before the fallback when both exist.
  static const std::string sql = fmt::format(
      "SELECT `name`, `max_requests`, `window_seconds` FROM `{}` WHERE `name` IN (?, ?) AND "
      "`is_active` = ? AND `deleted_at` IS NULL ORDER BY `name` = ? DESC, `id` LIMIT 1",
      RateLimitSetting::model().table);
  std::string path(requestPath);
  std::optional<RateLimitRule> rule;
  // The path is bound twice: for the IN list and for the sort. `name` = ? gives 1 for the route's
  // own rule and 0 for "api", so DESC puts the former first.
  auto rows =
      database->each(sql, {path, std::string(kFallbackRule), true, path}, [&](const db::Row& row) {
        rule =
            RateLimitRule{db::asText(row.at(0)), db::asSigned(row.at(1)), db::asSigned(row.at(2))};
      });
  if (!rows) return std::nullopt;
  return rule;
}

web::Handler DynamicRateLimit() {
  bool debug = envBool("RATE_LIMIT_DEBUG", false);
  // Held by shared pointer so that copies of the handler go on counting in the same place.
  std::shared_ptr<RateLimitCounters> counters = rateLimitCountersFromEnv();
  return [debug, counters](web::Context& ctx) {
    std::string_view path = requestPathOf(ctx);
    // A prefix test: "swagger/index.html" is skipped, and so is any other path beginning with
    // these letters.
    if (path.starts_with("swagger")) {
      policyLogf(debug, "[rate-limit] skip path={} reason=skip-list", path);
      return;
    }
    if (ctx.getBool("origin_whitelisted")) {
      policyLogf(debug, "[rate-limit] skip path={} reason=origin-whitelisted", path);
      return;
    }
    // Checked here because resolveRateLimitRule also returns nothing without a database, which
    // would pass for "no rule" and let the request through.
    if (!config::DB()) {
      json::respondError(ctx, 503, config::kNotConnected);
      ctx.abort();
      return;
    }
    std::optional<RateLimitRule> rule = resolveRateLimitRule(path);
    if (!rule) {
      policyLogf(debug, "[rate-limit] no-rule path={}", path);
      return;
    }
    const std::string& client = ctx.clientIP();
    // The key holds the rule's name, not the path, so all routes that fall back to "api" share one
    // count per client.
    std::string key = rule->Name + ":" + client;
    RateLimitHit hit = counters->hit(key, rule->WindowSeconds);
    // With a limit of 5, a count of 5 leaves 0 and passes; a count of 6 gives -1 and is blocked.
    std::int64_t remaining = rule->MaxRequests - hit.count;
    if (remaining < 0) {
      policyLogf(debug, "[rate-limit] blocked path={} rule={} ip={} limit={} window={}", path,
                 rule->Name, client, rule->MaxRequests, rule->WindowSeconds);
      std::int64_t retryAfter = retryAfterSeconds(hit.timeLeft);
      ctx.setHeader("Retry-After", std::to_string(retryAfter));
      json::respond(ctx, 429, [&](json::Writer& w) {
        w.beginObject()
            .member("client_ip", client)
            .member("error", "rate limit exceeded")
            .member("limit", rule->MaxRequests)
            .member("request_path", path)
            .member("retry_after", retryAfter)
            .member("rule_name", rule->Name)
            .member("window_sec", rule->WindowSeconds)
            .endObject();
      });
      ctx.abort();
      return;
    }
    ctx.setHeader("X-RateLimit-Limit", std::to_string(rule->MaxRequests));
    ctx.setHeader("X-RateLimit-Remaining", std::to_string(remaining));
    ctx.setHeader("X-RateLimit-Reset", std::to_string(resetSeconds(hit.timeLeft)));
    policyLogf(debug, "[rate-limit] pass path={} rule={} ip={} remaining={}", path, rule->Name,
               client, remaining);
  };
}

}  // namespace velbrook::middleware

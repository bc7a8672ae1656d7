/*
 * Seeds the request policy's tables with starting origins and rate-limit rules, taken from the
 * environment and built-in defaults. SeedSecurityDefaults builds the rows and passes each to
 * seedRow, which inserts it only if its unique value was never stored. Origins go through
 * normalizeOrigin first, so that lookups and duplicate checks compare one spelling. Unusable
 * settings do not stop the seeding: a bad origin is dropped and a bad number gives way to its
 * default, while a database error ends the run.
 */
#include "startup/security_seed.hpp"

#include <boost/url/parse.hpp>
#include <charconv>

#include <fmt/format.h>

#include "app/policy/models/policy.hpp"
#include "core/env.hpp"
#include "core/text.hpp"
#include "db/operations.hpp"

namespace velbrook::startup {

using app::policy::CorsBlacklist;
using app::policy::CorsWhitelist;
using app::policy::RateLimitSetting;

namespace {

// Inserts `record` unless a row, live or soft-deleted, holds its value of the unique `member`. A
// deleted seed row counts as present: inserting again would only collide with it on the unique
// index, and reviving it would undo an administrator's delete. Errors carry `context`.
template <class T>
core::Result<void> seedRow(db::Session& database, std::string T::*member, T record,
                           std::string_view context) {
  // Refers to the field inside the local record, so it stays usable for the error texts after the
  // insert.
  const std::string& value = record.*member;
  // Lookup and insert are separate statements, so instances starting together depend on the
  // start-up lock to keep them from both finding the row absent.
  auto exists = db::existsEver<T>(database, db::where(member, value));
  if (!exists)
    return std::unexpected(core::wrap(fmt::format("{} ({})", context, value), exists.error()));
  if (*exists) return {};
  if (auto created = db::create(database, record); !created) {
    return std::unexpected(core::wrap(fmt::format("{} ({})", context, value), created.error()));
  }
  return {};
}

}  // namespace

// Stops at the first failure and returns it. Running it again is harmless, because rows already
// present are skipped.
core::Result<void> SeedSecurityDefaults(db::Session& database) {
  for (const std::string& origin : bootstrapWhitelistOrigins()) {
    CorsWhitelist row;
    row.Origin = origin;
    row.IsActive = true;
    auto seeded = seedRow(database, &CorsWhitelist::Origin, row, "seed cors whitelist");
    if (!seeded) return seeded;
  }
  // This list may hold the same origin twice; the second one is then found by seedRow's lookup and
  // skipped.
  for (const std::string& origin :
       parseOriginList(core::getEnv("CORS_BOOTSTRAP_BLACKLIST_ORIGINS"))) {
    CorsBlacklist row;
    row.Origin = origin;
    row.IsActive = true;
    auto seeded = seedRow(database, &CorsBlacklist::Origin, row, "seed cors blacklist");
    if (!seeded) return seeded;
  }
  // Rules are matched by name alone. Changing a limit in the environment after the first start
  // therefore leaves the stored row as it is.
  for (const rateLimitSeedRule& rule : bootstrapRateLimitRules()) {
    RateLimitSetting row;
    row.Name = rule.Name;
    row.Description = rule.Description;
    row.MaxRequests = rule.MaxRequests;
    row.WindowSeconds = rule.WindowSeconds;
    row.IsActive = true;
    auto seeded = seedRow(database, &RateLimitSetting::Name, row, "seed rate limit");
    if (!seeded) return seeded;
  }
  return {};
}

std::string normalizeOrigin(std::string_view text) {
  auto isQuote = [](char c) { return c == '\'' || c == '"'; };
  while (!text.empty() && isQuote(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isQuote(text.back()))
    text.remove_suffix(1);
  text = core::trimSpace(text);
  if (text.empty()) return {};

  // A full URI with a scheme is required, so "example.com" and "*" both yield an empty result
  // instead of an origin.
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return {};
  std::string_view scheme = parsed->scheme();
  std::string_view host = parsed->encoded_host_and_port();
  // Some URIs parse without having a host, such as "mailto:someone"; they have no origin to allow
  // or block.
  if (scheme.empty() || parsed->encoded_host().empty()) return {};
  std::string origin;
  origin.reserve(scheme.size() + 3 + host.size());
  origin.append(scheme).append("://").append(host);
  return core::toLower(origin);
}

std::vector<std::string> parseOriginList(std::string_view text) {
  std::vector<std::string> origins;
  if (text.empty()) return origins;
  for (std::string_view piece : core::split(text, ',')) {
    std::string origin = normalizeOrigin(piece);
    if (!origin.empty()) origins.push_back(std::move(origin));
  }
  return origins;
}

std::vector<std::string> bootstrapWhitelistOrigins() {
  std::vector<std::string> origins;
  // Skips empty results, which is how unset variables drop out, and origins already collected. The
  // linear scan keeps first-seen order and is cheap for a list this short.
  auto add = [&origins](std::string origin) {
    if (origin.empty()) return;
    for (const std::string& existing : origins) {
      if (existing == origin) return;
    }
    origins.push_back(std::move(origin));
  };
  for (std::string& origin : parseOriginList(core::getEnv("CORS_BOOTSTRAP_WHITELIST_ORIGINS"))) {
    add(std::move(origin));
  }
  // These settings are whole URLs, of which only the origin is kept. A callback on the same host
  // as APP_BASE_URL adds nothing new.
  for (const char* name :
       {"APP_BASE_URL", "SOCIAL_AUTH_GOOGLE_REDIRECT_URL", "SOCIAL_AUTH_GITHUB_REDIRECT_URL"}) {
    add(normalizeOrigin(core::getEnv(name)));
  }
  // Two hosts times three ports give six local origins, added whatever the environment says.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    for (const char* port : {"8080", "3000", "5173"}) {
      add(normalizeOrigin(std::string("http://") + host + ":" + port));
    }
  }
  return origins;
}

// The two mail rules read the same pair of variables, so one setting changes both, yet each has
// its own name and therefore its own row. Their default is 5 requests in 3600 seconds, against
// 60-second windows for the others.
std::vector<rateLimitSeedRule> bootstrapRateLimitRules() {
  return {
      {"api/v1/auth/login", "Bootstrap login rate limit",
       envInt64Or("RL_BOOTSTRAP_LOGIN_MAX_REQUESTS", 10),
       envIntOr("RL_BOOTSTRAP_LOGIN_WINDOW_SECONDS", 60)},
      {"api/v1/auth/register", "Bootstrap register rate limit",
       envInt64Or("RL_BOOTSTRAP_REGISTER_MAX_REQUESTS", 5),
       envIntOr("RL_BOOTSTRAP_REGISTER_WINDOW_SECONDS", 60)},
      {"api", "Bootstrap default API rate limit", envInt64Or("RL_BOOTSTRAP_API_MAX_REQUESTS", 120),
       envIntOr("RL_BOOTSTRAP_API_WINDOW_SECONDS", 60)},
      {"api/v1/auth/password/forgot", "Bootstrap password reset mail rate limit",
       envInt64Or("RL_BOOTSTRAP_MAIL_MAX_REQUESTS", 5),
       envIntOr("RL_BOOTSTRAP_MAIL_WINDOW_SECONDS", 3600)},
      {"api/v1/auth/verify-email/resend", "Bootstrap verification mail rate limit",
       envInt64Or("RL_BOOTSTRAP_MAIL_MAX_REQUESTS", 5),
       envIntOr("RL_BOOTSTRAP_MAIL_WINDOW_SECONDS", 3600)},
  };
}

std::int64_t envInt64Or(const char* name, std::int64_t fallback) {
  // Keeps the text alive, since the trimmed view below points into it.
  std::string raw = core::getEnv(name);
  std::string_view text = core::trimSpace(raw);
  if (text.empty()) return fallback;
  // An explicit "+" is a valid sign; from_chars only knows "-".
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return fallback;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a positive number in range: "25" and "+25" give 25, while "10s", "0",
  // "-3" and an overflowing value give the fallback.
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return fallback;
  return value;
}

std::int64_t envIntOr(const char* name, std::int64_t fallback) {
  return envInt64Or(name, fallback);
}

}  // namespace velbrook::startup

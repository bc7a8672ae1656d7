#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "db/session.hpp"

namespace velbrook::startup {

// One built-in rate-limit rule to seed.
struct rateLimitSeedRule {
  std::string Name;
  std::string Description;
  std::int64_t MaxRequests = 0;
  std::int64_t WindowSeconds = 0;
};

// Inserts the allow-list and block-list origins and the three rate-limit rules that are missing.
// It never changes, revives or removes a row: an administrator's edits survive restarts, and a
// seed row they soft-deleted stays deleted.
core::Result<void> SeedSecurityDefaults(db::Session& database);

// Lower-case scheme "://" host[:port] of a URL or origin text, or "" when it has none.
std::string normalizeOrigin(std::string_view text);

// The normalised origins of a comma-separated text, in order, empties dropped, duplicates kept.
std::vector<std::string> parseOriginList(std::string_view text);

// The distinct origins to put on the allow list: the configured ones, the service's own and its
// sign-in callbacks' origins, then the local development origins.
std::vector<std::string> bootstrapWhitelistOrigins();

// The login, register, fallback "api" and the two mail-sending routes' rules, counts from the
// environment when valid.
std::vector<rateLimitSeedRule> bootstrapRateLimitRules();

// A positive base-10 integer from the variable, else the default.
std::int64_t envIntOr(const char* name, std::int64_t fallback);
std::int64_t envInt64Or(const char* name, std::int64_t fallback);

}  // namespace velbrook::startup

/*
 * Maps the three policy tables to their records and reads from them what one request needs. The
 * models also supply the table names for the queries. findRateLimitRule reads the rule alone,
 * while findPolicy joins the same rule query with both origin lists, so that one statement answers
 * everything. Parameters are positional: a change to a query's question marks needs the same
 * change in the parameter list beside it. Only active rows that are not marked deleted match.
 */
#include "app/policy/models/policy.hpp"

#include <fmt/format.h>

#include "db/sql.hpp"

namespace velbrook::app::policy {

using db::column;

// The lookups also use `id` and `deleted_at`, which are not listed here and are left to withBase.
// The table is built once, on the first call, and shared by reference.
const db::Model<CorsWhitelist>& CorsWhitelist::model() {
  static const db::Model<CorsWhitelist> model{
      "cors_whitelists",
      db::withBase<CorsWhitelist>({
          column("origin", "varchar(255)", &CorsWhitelist::Origin)
              .notNull()
              .uniqueIndex("idx_cors_whitelists_origin")
              .json(),
          column("description", "varchar(255)", &CorsWhitelist::Description).json(),
          column("is_active", "boolean", &CorsWhitelist::IsActive).defaults("true").json(),
          column("created_by", "varchar(255)", &CorsWhitelist::CreatedBy).omitEmptyJson(),
      }),
      {},
  };
  return model;
}

// An active row here outranks an allow-list row for the same origin; findPolicy settles that.
const db::Model<CorsBlacklist>& CorsBlacklist::model() {
  static const db::Model<CorsBlacklist> model{
      "cors_blacklists",
      db::withBase<CorsBlacklist>({
          column("origin", "varchar(255)", &CorsBlacklist::Origin)
              .notNull()
              .uniqueIndex("idx_cors_blacklists_origin")
              .json(),
          column("reason", "varchar(255)", &CorsBlacklist::Reason).json(),
          column("is_active", "boolean", &CorsBlacklist::IsActive).defaults("true").json(),
          column("created_by", "varchar(255)", &CorsBlacklist::CreatedBy).omitEmptyJson(),
      }),
      {},
  };
  return model;
}

// The name is compared with a route pattern without its leading "/", so a pattern longer than 100
// characters cannot have a rule of its own. Both numbers are bigint to match the limiter's 64-bit
// arithmetic.
const db::Model<RateLimitSetting>& RateLimitSetting::model() {
  static const db::Model<RateLimitSetting> model{
      "rate_limit_settings",
      db::withBase<RateLimitSetting>({
          column("name", "varchar(100)", &RateLimitSetting::Name)
              .notNull()
              .uniqueIndex("idx_rate_limit_settings_name")
              .json(),
          column("description", "varchar(255)", &RateLimitSetting::Description).json(),
          column("max_requests", "bigint", &RateLimitSetting::MaxRequests).notNull().json(),
          column("window_seconds", "bigint", &RateLimitSetting::WindowSeconds).notNull().json(),
          column("is_active", "boolean", &RateLimitSetting::IsActive).defaults("true").json(),
          column("updated_by", "varchar(255)", &RateLimitSetting::UpdatedBy).omitEmptyJson(),
      }),
      {},
  };
  return model;
}

namespace {

// The rule lookup after `lead` columns; the named rule sorts before the fallback when both exist.
// Parameters: name, fallback, true, name.
std::string ruleQuery(std::string_view lead) {
  // The lead text goes directly before the first column, so it must be empty or end with a comma,
  // as "0, " does. In the ordering, the comparison is 1 for the named rule and 0 for the fallback,
  // and LIMIT 1 keeps the first: with both "users/:id" and "api" active, "users/:id" is taken.
  return fmt::format(
      "SELECT {}`name`, `max_requests`, `window_seconds` FROM `{}` WHERE `name` IN (?, ?) AND "
      "`is_active` = ? AND `deleted_at` IS NULL ORDER BY `name` = ? DESC, `id` LIMIT 1",
      lead, RateLimitSetting::model().table);
}

// Reads name, limit and window from three neighbouring columns in the order ruleQuery selects
// them. The first index is 0 for the plain query and 1 when a kind column leads.
RateLimitRule ruleOf(const db::Row& row, std::size_t first) {
  return {db::asText(row.at(first)), db::asSigned(row.at(first + 1)),
          db::asSigned(row.at(first + 2))};
}

}  // namespace

core::Result<std::optional<RateLimitRule>> findRateLimitRule(db::Session& session,
                                                             std::string_view name,
                                                             std::string_view fallback) {
  static const std::string sql = ruleQuery("");
  std::string wanted(name);
  std::optional<RateLimitRule> rule;
  // No matching row leaves the optional empty, which is a success without a rule; only a failed
  // read returns an error.
  auto rows = session.each(sql, {wanted, std::string(fallback), true, wanted},
                           [&](const db::Row& row) { rule = ruleOf(row, 0); });
  if (!rows) return std::unexpected(rows.error());
  return rule;
}

// At most three rows come back, one of each kind, because each branch has its own LIMIT 1. The
// list branches fill the rule columns with '' and 0 so that the column counts agree. A kind
// without a row leaves its part of the result at its initial value.
core::Result<PolicyLookup> findPolicy(db::Session& session, const std::string& origin,
                                      std::string_view ruleName, std::string_view fallback) {
  // Each row says what it is in its first column: the rule (0), a block-list row (1) or an
  // allow-list row (2). The rule comes first so that its columns give the union's types.
  static const std::string sql = fmt::format(
      "({}) UNION ALL (SELECT 1, '', 0, 0 FROM `{}` WHERE "
      "`origin` = ? AND `is_active` = ? AND `deleted_at` IS NULL LIMIT 1) UNION ALL (SELECT 2, "
      "'', 0, 0 FROM `{}` WHERE `origin` = ? AND `is_active` = ? AND `deleted_at` IS NULL LIMIT "
      "1)",
      ruleQuery("0, "), CorsBlacklist::model().table, CorsWhitelist::model().table);
  std::string wanted(ruleName);
  PolicyLookup lookup;
  // The eight parameters follow the text: four for the rule query, then the origin and true for
  // the block list, and the same pair for the allow list.
  auto rows =
      session.each(sql, {wanted, std::string(fallback), true, wanted, origin, true, origin, true},
                   [&](const db::Row& row) {
                     switch (db::asSigned(row.at(0))) {
                       case 0:
                         lookup.rule = ruleOf(row, 1);
                         break;
                       case 1:
                         lookup.listing = OriginListing::Blocked;
                         break;
                       default:
                         // UNION ALL promises no row order, so blocking must win whichever row
                         // arrives first: the block-list case overwrites an earlier Whitelisted,
                         // and this test keeps a later allow-list row from replacing Blocked.
                         if (lookup.listing != OriginListing::Blocked)
                           lookup.listing = OriginListing::Whitelisted;
                     }
                   });
  if (!rows) return std::unexpected(rows.error());
  return lookup;
}

}  // namespace velbrook::app::policy

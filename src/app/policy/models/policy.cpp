#include "app/policy/models/policy.hpp"

#include <fmt/format.h>

#include "db/sql.hpp"

namespace velbrook::app::policy {

using db::column;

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

core::Result<OriginListing> findOriginListing(db::Session& session, const std::string& origin) {
  static const std::string sql = fmt::format(
      "(SELECT 1 FROM `{}` WHERE `origin` = ? AND `is_active` = ? AND `deleted_at` IS NULL "
      "LIMIT 1) UNION ALL (SELECT 2 FROM `{}` WHERE `origin` = ? AND `is_active` = ? AND "
      "`deleted_at` IS NULL LIMIT 1)",
      CorsBlacklist::model().table, CorsWhitelist::model().table);
  auto rows = session.query(sql, {origin, true, origin, true});
  if (!rows) return std::unexpected(rows.error());
  OriginListing listing = OriginListing::NotListed;
  for (const db::Row& row : *rows) {
    if (db::asSigned(row.at(0)) == 1) return OriginListing::Blocked;
    listing = OriginListing::Whitelisted;
  }
  return listing;
}

core::Result<std::optional<RateLimitRule>> findRateLimitRule(db::Session& session,
                                                             std::string_view name,
                                                             std::string_view fallback) {
  // The named rule sorts before the fallback when both exist.
  static const std::string sql = fmt::format(
      "SELECT `name`, `max_requests`, `window_seconds` FROM `{}` WHERE `name` IN (?, ?) AND "
      "`is_active` = ? AND `deleted_at` IS NULL ORDER BY `name` = ? DESC, `id` LIMIT 1",
      RateLimitSetting::model().table);
  std::string wanted(name);
  std::optional<RateLimitRule> rule;
  auto rows =
      session.each(sql, {wanted, std::string(fallback), true, wanted}, [&](const db::Row& row) {
        rule =
            RateLimitRule{db::asText(row.at(0)), db::asSigned(row.at(1)), db::asSigned(row.at(2))};
      });
  if (!rows) return std::unexpected(rows.error());
  return rule;
}

}  // namespace velbrook::app::policy

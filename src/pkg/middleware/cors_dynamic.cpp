/*
 * Checks the Origin header of each request against the stored block and allow lists. A blocked
 * origin ends with 403; otherwise the CORS headers are set, and an OPTIONS request is answered on
 * the spot. The result is also left in the context as "origin_whitelisted", which DynamicRateLimit
 * reads, so this handler has to run before that one.
 */
#include "pkg/middleware/cors_dynamic.hpp"

#include <fmt/format.h>

#include <string>

#include "app/settings/models/setting.hpp"
#include "config/database.hpp"
#include "core/text.hpp"
#include "json/answer.hpp"
#include "pkg/middleware/log_flags.hpp"

namespace velbrook::middleware {

namespace {

enum class OriginListing { Blocked, Whitelisted, NotListed };

// Both lists in one round trip; a block-list row outranks an allow-list row. A failed lookup
// counts as neither.
OriginListing lookUpOrigin(db::Session& database, const std::string& origin) {
  // The constants 1 and 2 tell which list a row came from, and each half yields at most one row.
  // The origin is bound twice, once for each half.
  static const std::string sql = fmt::format(
      "(SELECT 1 FROM `{}` WHERE `origin` = ? AND `is_active` = ? AND `deleted_at` IS NULL "
      "LIMIT 1) UNION ALL (SELECT 2 FROM `{}` WHERE `origin` = ? AND `is_active` = ? AND "
      "`deleted_at` IS NULL LIMIT 1)",
      app::settings::CorsBlacklist::model().table, app::settings::CorsWhitelist::model().table);
  auto rows = database.query(sql, {origin, true, origin, true});
  if (!rows) return OriginListing::NotListed;
  OriginListing listing = OriginListing::NotListed;
  for (const db::Row& row : *rows) {
    // The result does not depend on row order: with rows 2 then 1, the listing is first
    // Whitelisted, then Blocked is returned.
    if (db::asSigned(row.at(0)) == 1) return OriginListing::Blocked;
    listing = OriginListing::Whitelisted;
  }
  return listing;
}

}  // namespace

web::Handler DynamicCORS() {
  // Read once when the handler is built; a later change of the variable has no effect on it.
  bool debug = envBool("CORS_DEBUG", false);
  return [debug](web::Context& ctx) {
    // Set before the early returns, so later handlers find a definite value even when there is no
    // Origin.
    ctx.set("origin_whitelisted", false);
    std::string origin(core::trimSpace(ctx.firstHeader("Origin")));
    if (origin.empty()) {
      policyLogf(debug, "[cors] skip: no origin method={} path={}", ctx.method(), ctx.path());
      return;
    }
    db::Database* database = config::DB();
    if (!database) {
      json::respondError(ctx, 503, config::kNotConnected);
      ctx.abort();
      return;
    }
    OriginListing listing = lookUpOrigin(*database, origin);
    if (listing == OriginListing::Blocked) {
      policyLogf(debug, "[cors] blocked origin={} method={} path={}", origin, ctx.method(),
                 ctx.path());
      json::respondError(ctx, 403, "origin is blocked");
      ctx.abort();
      return;
    }
    if (listing == OriginListing::Whitelisted) {
      ctx.set("origin_whitelisted", true);
      policyLogf(debug, "[cors] whitelisted origin={} method={} path={}", origin, ctx.method(),
                 ctx.path());
    } else {
      policyLogf(debug, "[cors] pass(non-listed) origin={} method={} path={}", origin, ctx.method(),
                 ctx.path());
    }
    ctx.setHeader("Access-Control-Allow-Origin", origin);
    ctx.setHeader("Vary", "Origin");
    ctx.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    ctx.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type, Accept");
    ctx.setHeader("Access-Control-Allow-Credentials", "true");
    // An OPTIONS request that carries an Origin ends here with an empty 204; one without an Origin
    // has already left above and goes on to the later handlers.
    if (ctx.method() == "OPTIONS") {
      policyLogf(debug, "[cors] preflight origin={} path={}", origin, ctx.path());
      ctx.respond(204, "", "");
      ctx.abort();
    }
  };
}

}  // namespace velbrook::middleware

/*
 * Guards routes in two stages. The first handler checks the bearer token and stores the user's id,
 * email and name in the request context; the second reads that id back and looks up the
 * administrator flag in the database. AdminRequired therefore has to run after AuthRequired, or it
 * finds no id and answers 401.
 */
#include "pkg/middleware/auth.hpp"

#include <fmt/format.h>

#include <string>

#include "app/accounts/models/accounts.hpp"
#include "config/database.hpp"
#include "core/env.hpp"
#include "db/sql.hpp"
#include "json/answer.hpp"
#include "pkg/jwt/jwt.hpp"

namespace velbrook::middleware {

namespace {

constexpr std::string_view kBearer = "Bearer ";

// This returns normally, so a caller with further steps below must leave its handler itself.
void refuse(web::Context& ctx, int status, std::string_view text) {
  json::respondError(ctx, status, text);
  ctx.abort();
}

}  // namespace

web::Handler AuthRequired() {
  return [](web::Context& ctx) {
    std::string authorization = ctx.firstHeader("Authorization");
    // The match is case-sensitive and includes the space, so "bearer x" is refused.
    if (!authorization.starts_with(kBearer)) {
      refuse(ctx, 401, "authorization header missing or malformed");
      return;
    }
    std::string_view token = std::string_view(authorization).substr(kBearer.size());
    auto claims = jwt::ValidateToken(token, core::getEnv("JWT_SECRET"));
    if (!claims) {
      refuse(ctx, 401, "invalid or expired access token");
      return;
    }
    ctx.set("user_id", claims->UserID);
    ctx.set("email", claims->Email);
    ctx.set("username", claims->UserName);
  };
}

web::Handler AdminRequired() {
  return [](web::Context& ctx) {
    std::uint64_t userID = ctx.getUint("user_id");
    if (userID == 0) {
      refuse(ctx, 401, "unauthorized");
      return;
    }
    db::Database* database = config::DB();
    if (!database) {
      refuse(ctx, 500, config::kNotConnected);
      return;
    }
    // Built once, on the first call; only the id varies, as a bound parameter.
    static const std::string sql = fmt::format(
        "SELECT `id`,`is_admin` FROM {} WHERE `id` = ? AND `deleted_at` IS NULL ORDER BY `id` "
        "LIMIT 1",
        db::quoteIdentifier(app::accounts::User::model().table));
    auto rows = database->query(sql, {userID});
    if (!rows || rows->empty()) {
      refuse(ctx, 401, "invalid user");
      return;
    }
    // NULL reads as 0: not an administrator.
    if (db::asSigned(rows->front().at(1)) == 0) refuse(ctx, 403, "admin role required");
  };
}

}  // namespace velbrook::middleware

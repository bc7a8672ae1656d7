#include "app/accounts/controllers/guards.hpp"

#include <string>

#include "app/accounts/models/accounts.hpp"
#include "core/env.hpp"
#include "json/answer.hpp"
#include "pkg/jwt/jwt.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr std::string_view kBearer = "Bearer ";

void refuse(web::Context& ctx, int status, std::string_view text) {
  json::respondError(ctx, status, text);
  ctx.abort();
}

}  // namespace

web::Handler AuthRequired() {
  return [](web::Context& ctx) {
    std::string authorization = ctx.firstHeader("Authorization");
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

web::Handler AdminRequired(db::Database& database) {
  return [&database](web::Context& ctx) {
    std::uint64_t userID = ctx.getUint("user_id");
    if (userID == 0) {
      refuse(ctx, 401, "unauthorized");
      return;
    }
    auto isAdmin = findIsAdmin(database, userID);
    if (!isAdmin) {
      refuse(ctx, 401, "invalid user");
      return;
    }
    if (!*isAdmin) refuse(ctx, 403, "admin role required");
  };
}

}  // namespace velbrook::app::accounts

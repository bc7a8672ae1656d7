#include "app/accounts/controllers/token_pair.hpp"

#include "json/answer.hpp"
#include "pkg/jwt/jwt.hpp"

namespace velbrook::app::accounts {

void respondTokenPair(web::Context& ctx, const User& user,
                      std::optional<std::string_view> provider) {
  auto access = jwt::GenerateAccessToken(user.ID, user.Email, user.UserName);
  if (!access) return json::respondError(ctx, 500, "could not generate access token");
  auto refresh = jwt::GenerateRefreshToken(user.ID, user.Email, user.UserName);
  if (!refresh) return json::respondError(ctx, 500, "could not generate refresh token");
  json::respond(ctx, 200, [&](json::Writer& w) {
    w.beginObject().member("access_token", *access);
    if (provider) w.member("provider", *provider);
    w.member("refresh_token", *refresh).member("token_type", "Bearer").endObject();
  });
}

}  // namespace velbrook::app::accounts

/*
 * Builds the closing answer of a sign-in. Both tokens are generated before anything is sent, so a
 * failure in either gives a 500 and no half pair goes out.
 */
#include "app/accounts/controllers/token_pair.hpp"

#include "app/accounts/controllers/token_cutoff.hpp"
#include "app/common/failure.hpp"
#include "json/answer.hpp"
#include "pkg/jwt/jwt.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr struct {
  Answer accessFailed{500, "could not generate access token"};
  Answer refreshFailed{500, "could not generate refresh token"};
} kTokenPair;

}  // namespace

void respondTokenPair(web::Context& ctx, const User& user,
                      std::optional<std::string_view> provider) {
  // Taken once for both tokens. With a cutoff of 11 s and a sign-in at 10.7 s both are dated 11 s;
  // dated 10 s, the refresh token would count as revoked.
  const core::Time issued = issueTime(user);
  auto access = jwt::GenerateAccessToken(user.ID, user.Email, user.UserName, issued);
  if (!access) return respondAnswer(ctx, kTokenPair.accessFailed);
  auto refresh = jwt::GenerateRefreshToken(user.ID, user.Email, user.UserName, issued);
  if (!refresh) return respondAnswer(ctx, kTokenPair.refreshFailed);
  json::respondForm(ctx, 200,
                    TokenPair{.AccessToken = std::move(*access),
                              .Provider = provider.value_or(std::string_view()),
                              .RefreshToken = std::move(*refresh)});
}

}  // namespace velbrook::app::accounts

#include "app/accounts/controllers/social.hpp"

#include <expected>
#include <string>
#include <string_view>

#include "app/accounts/controllers/oauth_config.hpp"
#include "app/accounts/controllers/oauth_state.hpp"
#include "app/accounts/controllers/providers.hpp"
#include "app/accounts/controllers/social_login.hpp"
#include "core/text.hpp"
#include "json/answer.hpp"

namespace velbrook::app::accounts {

namespace {

// A provider's profile read: the profile, or the text of the 401 answer.
using ProfileRead = std::expected<socialUserProfile, std::string_view> (*)(const OAuthConfig&,
                                                                           const ProviderToken&);

// What tells the two providers' sign-ins apart.
struct SocialProvider {
  std::string_view name;
  std::string_view cookie;
  core::Result<OAuthConfig> (*config)();
  const CodeExchange& exchange;
  ProfileRead profile;
  std::string_view notConfigured;
  std::string_view initFailed;
  std::string_view authorizationFailed;
  std::string_view exchangeFailed;
};

std::expected<socialUserProfile, std::string_view> googleProfile(const OAuthConfig& config,
                                                                 const ProviderToken& token) {
  auto info = fetchGoogleUserInfo(config, token);
  if (!info) return std::unexpected("failed to fetch google profile");
  if (info->Sub.empty() || info->Email.empty()) {
    return std::unexpected("google profile is missing required fields");
  }
  return socialUserProfile{
      .ProviderID = info->Sub,
      .Email = info->Email,
      .Name = resolveUserNameFromGoogleProfile(*info),
      .AvatarURL = info->Picture,
      .EmailVerified = info->EmailVerified,
  };
}

std::expected<socialUserProfile, std::string_view> githubProfile(const OAuthConfig& config,
                                                                 const ProviderToken& token) {
  auto profile = fetchGitHubProfile(config, token);
  if (!profile) return std::unexpected("failed to fetch github profile");
  return std::move(*profile);
}

const SocialProvider kGoogle{
    .name = "google",
    .cookie = "google_oauth_state",
    .config = getGoogleOAuthConfig,
    .exchange = exchangeGoogleCode,
    .profile = googleProfile,
    .notConfigured = "google oauth is not configured",
    .initFailed = "could not initialize google login",
    .authorizationFailed = "google authorization failed",
    .exchangeFailed = "failed to exchange google code",
};

const SocialProvider kGitHub{
    .name = "github",
    .cookie = "github_oauth_state",
    .config = getGitHubOAuthConfig,
    .exchange = exchangeGitHubCode,
    .profile = githubProfile,
    .notConfigured = "github oauth is not configured",
    .initFailed = "could not initialize github login",
    .authorizationFailed = "github authorization failed",
    .exchangeFailed = "failed to exchange github code",
};

void login(web::Context& ctx, const SocialProvider& provider) {
  auto config = provider.config();
  if (!config) return json::respondError(ctx, 503, provider.notConfigured);
  auto state = generateOAuthStateToken();
  if (!state) return json::respondError(ctx, 500, provider.initFailed);
  setStateCookie(ctx, provider.cookie, *state);
  json::respond(ctx, 200, [&](json::Writer& w) {
    w.beginObject().member("auth_url", authCodeURL(*config, *state)).endObject();
  });
}

void callback(web::Context& ctx, db::Database& database, const SocialProvider& provider) {
  auto config = provider.config();
  if (!config) return json::respondError(ctx, 503, provider.notConfigured);
  std::string error = ctx.query("error");
  if (!core::trimSpace(error).empty()) {
    return json::respondError(ctx, 400, provider.authorizationFailed);
  }
  std::string rawState = ctx.query("state");
  std::string rawCode = ctx.query("code");
  std::string_view state = core::trimSpace(rawState);
  std::string code(core::trimSpace(rawCode));
  if (state.empty() || code.empty()) {
    return json::respondError(ctx, 400, "state and code are required");
  }
  std::string expected = requestCookie(ctx, provider.cookie);
  if (expected.empty() || expected != state) {
    return json::respondError(ctx, 400, "invalid oauth state");
  }
  clearStateCookie(ctx, provider.cookie);

  auto token = provider.exchange(*config, code);
  if (!token) return json::respondError(ctx, 401, provider.exchangeFailed);
  auto profile = provider.profile(*config, *token);
  if (!profile) return json::respondError(ctx, 401, profile.error());
  completeSocialLogin(ctx, database, provider.name, *profile);
}

}  // namespace

void GoogleLogin(web::Context& ctx) {
  login(ctx, kGoogle);
}

void GitHubLogin(web::Context& ctx) {
  login(ctx, kGitHub);
}

void GoogleCallback(db::Database& database, web::Context& ctx) {
  callback(ctx, database, kGoogle);
}

void GitHubCallback(db::Database& database, web::Context& ctx) {
  callback(ctx, database, kGitHub);
}

}  // namespace velbrook::app::accounts

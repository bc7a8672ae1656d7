/*
 * Runs the two-step OAuth sign-in with one pair of functions, login and callback, while a
 * SocialProvider record supplies what differs between the providers. The first step puts a random
 * state both in the provider's address and in a cookie. The second goes on only if the returned
 * state equals the cookie's, then trades the code for a token, reads the profile with it and hands
 * that to completeSocialLogin. A step that fails answers at once and ends the request.
 */
#include "app/accounts/controllers/social.hpp"

#include <expected>
#include <string>
#include <string_view>

#include "app/accounts/controllers/oauth_config.hpp"
#include "app/accounts/controllers/oauth_state.hpp"
#include "app/accounts/controllers/providers.hpp"
#include "app/accounts/controllers/social_login.hpp"
#include "app/common/failure.hpp"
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
  // A reference to the replaceable global, not a copy: a replacement assigned later takes effect
  // here too, and the binding holds even if the global is initialised after this record.
  const CodeExchange& exchange;
  ProfileRead profile;
  Answer notConfigured;
  Answer initFailed;
  Answer authorizationFailed;
  Answer exchangeFailed;
};

// What a callback answers whichever the provider.
constexpr struct {
  Answer incomplete{400, "state and code are required"};
  Answer wrongState{400, "invalid oauth state"};
} kCallback;

// The errors are string literals, so the returned view stays valid after the call. An unverified
// address is not refused here but passed on in the profile; completeSocialLogin answers 403 for
// it.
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
    .notConfigured = {503, "google oauth is not configured"},
    .initFailed = {500, "could not initialize google login"},
    .authorizationFailed = {400, "google authorization failed"},
    .exchangeFailed = {401, "failed to exchange google code"},
};

const SocialProvider kGitHub{
    .name = "github",
    .cookie = "github_oauth_state",
    .config = getGitHubOAuthConfig,
    .exchange = exchangeGitHubCode,
    .profile = githubProfile,
    .notConfigured = {503, "github oauth is not configured"},
    .initFailed = {500, "could not initialize github login"},
    .authorizationFailed = {400, "github authorization failed"},
    .exchangeFailed = {401, "failed to exchange github code"},
};

void login(web::Context& ctx, const SocialProvider& provider) {
  auto config = provider.config();
  if (!config) return respondAnswer(ctx, provider.notConfigured);
  auto state = generateOAuthStateToken();
  if (!state) return respondAnswer(ctx, provider.initFailed);
  // The cookie and the address get the same value, which lets the callback tie the provider's
  // answer to the browser that started the sign-in.
  setStateCookie(ctx, provider.cookie, *state);
  json::respondForm(ctx, 200, AuthURL{authCodeURL(*config, *state)});
}

void callback(web::Context& ctx, db::Database& database, const SocialProvider& provider) {
  auto config = provider.config();
  if (!config) return respondAnswer(ctx, provider.notConfigured);
  // Looked at before state and code, so that a refusal reported by the provider is answered as a
  // failed authorization even when it comes without a code.
  std::string error = ctx.query("error");
  if (!core::trimSpace(error).empty()) return respondAnswer(ctx, provider.authorizationFailed);
  std::string rawState = ctx.query("state");
  std::string rawCode = ctx.query("code");
  std::string_view state = core::trimSpace(rawState);
  std::string code(core::trimSpace(rawCode));
  if (state.empty() || code.empty()) return respondAnswer(ctx, kCallback.incomplete);
  std::string expected = requestCookie(ctx, provider.cookie);
  if (expected.empty() || expected != state) return respondAnswer(ctx, kCallback.wrongState);
  // Cleared before the exchange, whatever its outcome: a state serves one attempt, and after a
  // failure the browser starts again at login.
  clearStateCookie(ctx, provider.cookie);

  auto token = provider.exchange(*config, code);
  if (!token) return respondAnswer(ctx, provider.exchangeFailed);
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

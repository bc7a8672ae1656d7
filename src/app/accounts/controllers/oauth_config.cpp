/*
 * Assembles each provider's sign-in settings from environment variables and builds the address
 * that starts the sign-in. Both providers share one builder, driven by a table of variable names
 * and defaults. The environment is read on every call, so nothing from it is cached here.
 */
#include "app/accounts/controllers/oauth_config.hpp"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>

#include <charconv>

#include "app/accounts/controllers/base_url.hpp"
#include "core/env.hpp"
#include "core/text.hpp"

namespace velbrook::app::accounts {

namespace {

constexpr std::chrono::seconds kDefaultTimeout{30};

// The names and defaults that tell the two providers apart.
struct ProviderSettings {
  const char* keyVariable;
  const char* secretVariable;
  const char* redirectVariable;
  const char* scopesVariable;
  const char* callbackPath;
  std::vector<std::string> defaultScopes;
  const ProviderEndpoints& endpoints;
  const char* incomplete;
};

std::vector<std::string> parseScopes(const std::string& text,
                                     const std::vector<std::string>& defaults) {
  std::vector<std::string> scopes;
  // Blank items are dropped: "a, ,b" gives a and b, while "," alone gives the defaults.
  for (std::string_view item : core::split(text, ',')) {
    item = core::trimSpace(item);
    if (!item.empty()) scopes.emplace_back(item);
  }
  return scopes.empty() ? defaults : scopes;
}

// SOCIAL_AUTH_HTTP_TIMEOUT_SECONDS as a positive number of seconds, or the default.
std::chrono::seconds providerTimeout() {
  std::string text = envValue("SOCIAL_AUTH_HTTP_TIMEOUT_SECONDS");
  long seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be a number, so "30s", an empty value, "0" and an out-of-range figure all
  // fall back to 30 seconds.
  if (error != std::errc() || end != text.data() + text.size() || seconds <= 0) {
    return kDefaultTimeout;
  }
  return std::chrono::seconds(seconds);
}

core::Result<OAuthConfig> buildConfig(const ProviderSettings& settings) {
  OAuthConfig config;
  config.clientID = envValue(settings.keyVariable);
  config.clientSecret = envValue(settings.secretVariable);
  config.redirectURL = envValue(settings.redirectVariable);
  if (config.redirectURL.empty())
    config.redirectURL = fallbackRedirectURL() + settings.callbackPath;
  // Only the client id and secret are mandatory; redirect, scopes and timeout have defaults.
  if (config.clientID.empty() || config.clientSecret.empty())
    return core::fail(settings.incomplete);
  config.scopes = parseScopes(envValue(settings.scopesVariable), settings.defaultScopes);
  config.endpoints = settings.endpoints;
  config.timeout = providerTimeout();
  return config;
}

}  // namespace

std::string envValue(const char* name) {
  std::string raw = core::getEnv(name);
  std::string_view value = core::trimSpace(raw);
  auto isQuote = [](char c) { return c == '\'' || c == '"'; };
  // Quotes are stripped from each end independently, without needing to match, and white space
  // inside them stays.
  while (!value.empty() && isQuote(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && isQuote(value.back()))
    value.remove_suffix(1);
  return std::string(value);
}

core::Result<OAuthConfig> getGoogleOAuthConfig() {
  static const ProviderSettings settings{
      "SOCIAL_AUTH_GOOGLE_OAUTH2_KEY",
      "SOCIAL_AUTH_GOOGLE_OAUTH2_SECRET",
      "SOCIAL_AUTH_GOOGLE_REDIRECT_URL",
      "SOCIAL_AUTH_GOOGLE_SCOPES",
      "/api/v1/auth/google/callback",
      {"openid", "email", "profile"},
      kGoogleEndpoints,
      "google oauth configuration is incomplete",
  };
  return buildConfig(settings);
}

core::Result<OAuthConfig> getGitHubOAuthConfig() {
  static const ProviderSettings settings{
      "SOCIAL_AUTH_GITHUB_KEY",
      "SOCIAL_AUTH_GITHUB_SECRET",
      "SOCIAL_AUTH_GITHUB_REDIRECT_URL",
      "SOCIAL_AUTH_GITHUB_SCOPES",
      "/api/v1/auth/github/callback",
      {"read:user", "user:email"},
      kGitHubEndpoints,
      "github oauth configuration is incomplete",
  };
  return buildConfig(settings);
}

// Everything outside the unreserved characters is percent-encoded, except that a space becomes
// "+"; a literal "+" becomes %2B, so the two remain distinct.
std::string formEncode(std::string_view text) {
  return boost::urls::encode(text, boost::urls::unreserved_chars, boost::urls::encoding_opts(true));
}

std::string authCodeURL(const OAuthConfig& config, std::string_view state) {
  std::string scope;
  // Scopes are joined with single spaces before encoding, so openid and email are sent as
  // "openid+email".
  for (const std::string& item : config.scopes) {
    if (!scope.empty()) scope += ' ';
    scope += item;
  }
  std::string url = config.endpoints.authURL;
  // An endpoint that already carries a query is extended with "&" instead of starting a second
  // one.
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += "access_type=online&client_id=" + formEncode(config.clientID);
  url += "&redirect_uri=" + formEncode(config.redirectURL);
  url += "&response_type=code&scope=" + formEncode(scope);
  url += "&state=" + formEncode(state);
  return url;
}

}  // namespace velbrook::app::accounts

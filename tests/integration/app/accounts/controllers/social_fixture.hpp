/*
 * Base for the social sign-in tests: it swaps the provider hooks, which are replaceable function
 * objects in `accounts`, for lambdas bound to the fixture, and puts the saved ones back on
 * destruction. A test fills `google` or `github`, then calls `signIn`, which carries the state
 * from the login leg's cookie into the callback. The faked exchange hands out a fixed token, and
 * the faked profile reads accept only that token, so the steps are tied together. Profiles must be
 * set before any concurrent callbacks start, because the fakes read them without a lock.
 */
#pragma once

// The sign-in routes with the four provider calls replaced by fakes that answer what a test
// sets, and readers of the rows that sign-in writes.

#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "app/accounts/controllers/providers.hpp"
#include "support/content_fixture.hpp"

namespace velbrook::routes {

namespace accounts = app::accounts;

class SocialTest : public ContentTest {
 protected:
  SocialTest() : ContentTest({"social_accounts"}) {
    // The lambdas hold `this`, so they must not outlive the fixture; the destructor replaces them.
    accounts::exchangeGoogleCode = [this](const accounts::OAuthConfig& config,
                                          const std::string& code) {
      return exchange(config, code);
    };
    accounts::exchangeGitHubCode = [this](const accounts::OAuthConfig& config,
                                          const std::string& code) {
      return exchange(config, code);
    };
    accounts::fetchGoogleUserInfo =
        [this](const accounts::OAuthConfig&,
               const accounts::ProviderToken& token) -> core::Result<accounts::googleUserInfo> {
      // Also fails when the token is not the one the exchange gave out, so a route that passes on
      // the wrong value cannot succeed.
      if (!google || token.AccessToken != kProviderToken) return core::fail("userinfo status: 401");
      return *google;
    };
    accounts::fetchGitHubProfile =
        [this](const accounts::OAuthConfig&,
               const accounts::ProviderToken& token) -> core::Result<accounts::socialUserProfile> {
      if (!github || token.AccessToken != kProviderToken)
        return core::fail("github userinfo status: 401");
      return *github;
    };
  }

  // The body runs before the members are destroyed, so the saved functions are still there to be
  // put back.
  ~SocialTest() override {
    accounts::exchangeGoogleCode = savedGoogleExchange_;
    accounts::exchangeGitHubCode = savedGitHubExchange_;
    accounts::fetchGoogleUserInfo = savedGoogleFetch_;
    accounts::fetchGitHubProfile = savedGitHubFetch_;
  }

  static constexpr const char* kProviderToken = "provider-access-token";
  static constexpr const char* kCode = "auth-code";

  // The state cookie that a login leg set; "" when it set none.
  static std::string stateFromCookie(const web::Context& reply, std::string_view provider) {
    // Matches the whole header, so a changed lifetime, path or flag counts as no cookie. The state
    // must be 48 lowercase hex digits.
    static const std::regex cookie(
        R"(^(\w+)_oauth_state=([0-9a-f]{48}); Path=/; Max-Age=600; HttpOnly; SameSite=Lax$)");
    std::smatch match;
    std::string header = reply.responseHeader("Set-Cookie");
    // `header` has to be a named string, because the matches point into it. A cookie meant for the
    // other provider gives "" as well.
    if (!std::regex_match(header, match, cookie) || match.str(1) != provider) return {};
    return match[2];
  }

  static std::string clearedCookie(std::string_view provider) {
    return std::string(provider) + "_oauth_state=; Path=/; Max-Age=0; HttpOnly";
  }

  // A callback with that query and, unless empty, that state cookie.
  web::Context callback(std::string_view provider, std::string query,
                        std::string cookie = {}) const {
    web::Headers headers;
    if (!cookie.empty()) {
      // Puts another cookie in front, so the route has to pick its own out of a list: for google
      // and "abc" the header is "theme=dark; google_oauth_state=abc".
      headers.push_back(
          {"Cookie", "theme=dark; " + std::string(provider) + "_oauth_state=" + cookie});
    }
    // The query is appended as it stands, so the caller must encode it where needed.
    return call("GET", "/api/v1/auth/" + std::string(provider) + "/callback?" + query, {},
                std::move(headers));
  }

  // The whole flow: the login leg, then the callback with its state and cookie.
  web::Context signIn(std::string_view provider) {
    web::Context login = call("GET", "/api/v1/auth/" + std::string(provider) + "/login");
    std::string state = stateFromCookie(login, provider);
    // Does not stop the flow: with an empty state the callback still runs, but without a cookie.
    EXPECT_EQ(state.size(), 48u) << login.responseHeader("Set-Cookie");
    return callback(provider, "state=" + state + "&code=" + kCode, state);
  }

  // Table and condition become part of the SQL text and only `params` are bound, so pass fixed
  // text for the first two. A failed query is reported and counts as 0.
  static std::uint64_t count(std::string_view table, std::string_view condition,
                             const db::Params& params) {
    auto rows = db().query(
        "SELECT COUNT(*) FROM `" + std::string(table) + "` WHERE " + std::string(condition),
        params);
    EXPECT_TRUE(rows) << rows.error().message;
    return rows && !rows->empty() ? db::asUnsigned(rows->front().at(0)) : 0;
  }

  static app::accounts::User userRow(std::uint64_t id) {
    auto user = db::findByID<app::accounts::User>(db(), id);
    EXPECT_TRUE(user) << user.error().message;
    return user.value_or(app::accounts::User{});
  }

  // What the fakes answer: a failed exchange when `exchangeWorks` is false, a failed profile
  // read when the profile is empty.
  bool exchangeWorks = true;
  // Empty by default, so a test that forgets to set a profile gets a failed sign-in and not an
  // invented user.
  std::optional<accounts::googleUserInfo> google;
  std::optional<accounts::socialUserProfile> github;
  // What the last exchange was given.
  std::optional<accounts::OAuthConfig> exchangedWith;
  std::string exchangedCode;

  // GoogleTest builds a new fixture for each test, so these settings live as long as one test
  // does.
  startup::ScopedEnv googleKey_{"SOCIAL_AUTH_GOOGLE_OAUTH2_KEY", "google-client"};
  startup::ScopedEnv googleSecret_{"SOCIAL_AUTH_GOOGLE_OAUTH2_SECRET", "google-secret"};
  startup::ScopedEnv googleRedirect_{"SOCIAL_AUTH_GOOGLE_REDIRECT_URL", nullptr};
  startup::ScopedEnv googleScopes_{"SOCIAL_AUTH_GOOGLE_SCOPES", nullptr};
  startup::ScopedEnv githubKey_{"SOCIAL_AUTH_GITHUB_KEY", "github-client"};
  startup::ScopedEnv githubSecret_{"SOCIAL_AUTH_GITHUB_SECRET", "github-secret"};
  startup::ScopedEnv githubRedirect_{"SOCIAL_AUTH_GITHUB_REDIRECT_URL", nullptr};
  startup::ScopedEnv githubScopes_{"SOCIAL_AUTH_GITHUB_SCOPES", nullptr};

 private:
  core::Result<accounts::ProviderToken> exchange(const accounts::OAuthConfig& config,
                                                 const std::string& code) {
    std::lock_guard lock(exchangeMutex_);
    // Recorded before the failure check, so a test can see what was sent even when the exchange is
    // set to fail.
    exchangedWith = config;
    exchangedCode = code;
    if (!exchangeWorks) return core::fail("token status: 401");
    return accounts::ProviderToken{kProviderToken, "Bearer"};
  }

  // Guards `exchangedWith` and `exchangedCode`; tests read these without the lock, so only after
  // the sign-ins have ended.
  std::mutex exchangeMutex_;  // concurrent sign-ins call the fakes at once
  // Default member initializers run before the constructor's body, so these four hold the
  // functions as they were before the fakes went in. Saving them after the swap would make the
  // destructor restore the fakes.
  accounts::CodeExchange savedGoogleExchange_ = accounts::exchangeGoogleCode;
  accounts::CodeExchange savedGitHubExchange_ = accounts::exchangeGitHubCode;
  accounts::GoogleUserInfoFetch savedGoogleFetch_ = accounts::fetchGoogleUserInfo;
  accounts::GitHubProfileFetch savedGitHubFetch_ = accounts::fetchGitHubProfile;
};

}  // namespace velbrook::routes

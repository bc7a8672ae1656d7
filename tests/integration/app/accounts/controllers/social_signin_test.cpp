/*
 * Drives the Google and GitHub sign-in routes through the fixture's login and callback shorthands
 * and checks status, body, cookie and stored rows. A login hands out a state value twice, in the
 * provider address and in a cookie, and the callback has to bring both back before the code is
 * exchanged. The tests follow that path in order: client settings, the login answer, refusals
 * before the state matches, then provider failures after it. Fixture members stand in for the
 * provider: exchangeWorks, google and github set what it answers, while exchangedWith and
 * exchangedCode show what it was asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/app/accounts/controllers/social_fixture.hpp"

namespace velbrook::routes {
namespace {

using accounts::googleUserInfo;
using accounts::socialUserProfile;

class SocialSignIn : public SocialTest {};

// The settings check comes before the query is looked at: error=denied would give a 400 on a
// configured provider, yet here it gives the same 503 as the login.
TEST_F(SocialSignIn, WithoutClientSettingsBothRoutesAnswer503First) {
  {
    startup::ScopedEnv key("SOCIAL_AUTH_GOOGLE_OAUTH2_KEY", nullptr);
    web::Context login = call("GET", "/api/v1/auth/google/login");
    EXPECT_EQ(login.status(), 503);
    EXPECT_EQ(login.responseBody(), error("google oauth is not configured"));
    // No state cookie may be handed out for a sign-in that cannot be completed.
    EXPECT_EQ(login.responseHeader("Set-Cookie"), "");
    web::Context back = callback("google", "error=denied");
    EXPECT_EQ(back.status(), 503);
    EXPECT_EQ(back.responseBody(), error("google oauth is not configured"));
  }
  // A secret made of blanks around an empty pair of quotes counts as not configured, even though
  // the variable is present.
  startup::ScopedEnv secret("SOCIAL_AUTH_GITHUB_SECRET", " '' ");
  web::Context login = call("GET", "/api/v1/auth/github/login");
  EXPECT_EQ(login.status(), 503);
  EXPECT_EQ(login.responseBody(), error("github oauth is not configured"));
  web::Context back = callback("github", "");
  EXPECT_EQ(back.responseBody(), error("github oauth is not configured"));
}

TEST_F(SocialSignIn, LoginAnswersTheAuthorizationAddressAndSetsTheStateCookie) {
  // A list holding nothing but separators names no scope, so the address below still carries
  // openid, email and profile.
  startup::ScopedEnv scopes("SOCIAL_AUTH_GOOGLE_SCOPES", " , ,");
  web::Context googleLogin = call("GET", "/api/v1/auth/google/login");
  ASSERT_EQ(googleLogin.status(), 200) << googleLogin.responseBody();
  std::string state = stateFromCookie(googleLogin, "google");
  // The length is asserted before the value is used, because an empty state would make the address
  // comparison below meaningless.
  ASSERT_EQ(state.size(), 48u) << googleLogin.responseHeader("Set-Cookie");
  // The state is not a member of its own in the answer; a client sees it only inside the address
  // and the cookie.
  EXPECT_EQ(keysOf(parsed(googleLogin).as_object()), std::vector<std::string>{"auth_url"});
  // The address is compared as exact text, so parameter order and encoding matter: names run
  // alphabetically, ':' becomes %3A, '/' becomes %2F and the blanks between scopes become '+'.
  EXPECT_EQ(parsed(googleLogin).at("auth_url").as_string(),
            R"(https://accounts.google.com/o/oauth2/v2/auth?access_type=online)"
            R"(&client_id=google-client&redirect_uri=http%3A%2F%2Fx.example%2Fapi%2Fv1%2Fauth)"
            R"(%2Fgoogle%2Fcallback&response_type=code&scope=openid+email+profile&state=)" +
                state);

  // Outer blanks and the pair of double quotes are both stripped: the address below carries
  // client_id=github-quoted.
  startup::ScopedEnv key("SOCIAL_AUTH_GITHUB_KEY", " \"github-quoted\" ");
  // An explicit redirect address replaces the callback address on x.example that the Google half
  // expects.
  startup::ScopedEnv redirect("SOCIAL_AUTH_GITHUB_REDIRECT_URL", "https://site.example/cb");
  web::Context githubLogin = call("GET", "/api/v1/auth/github/login");
  ASSERT_EQ(githubLogin.status(), 200) << githubLogin.responseBody();
  std::string other = stateFromCookie(githubLogin, "github");
  ASSERT_EQ(other.size(), 48u) << githubLogin.responseHeader("Set-Cookie");
  // Two logins must not share a state, or one sign-in's value would be accepted for another.
  EXPECT_NE(other, state);
  EXPECT_EQ(parsed(githubLogin).at("auth_url").as_string(),
            R"(https://github.com/login/oauth/authorize?access_type=online)"
            R"(&client_id=github-quoted&redirect_uri=https%3A%2F%2Fsite.example%2Fcb)"
            R"(&response_type=code&scope=read%3Auser+user%3Aemail&state=)" +
                other);

  // The quoted key reaches the provider call without its quotes.
  github = socialUserProfile{"77", "q@example.com", "q", "", true};
  // The state goes in twice, in the query and as the cookie argument, so that the two match. The
  // code decodes to " c1 " and has to reach the exchange trimmed to "c1".
  web::Context back = callback("github", "state=" + other + "&code=%20c1%20", other);
  EXPECT_EQ(back.status(), 200) << back.responseBody();
  // This has to be an ASSERT, since the lines below dereference the optional.
  ASSERT_TRUE(exchangedWith);
  EXPECT_EQ(exchangedWith->clientID, "github-quoted");
  EXPECT_EQ(exchangedWith->clientSecret, "github-secret");
  // The exchange has to repeat the redirect address sent at login, because OAuth providers compare
  // the two.
  EXPECT_EQ(exchangedWith->redirectURL, "https://site.example/cb");
  EXPECT_EQ(exchangedCode, "c1");
}

TEST_F(SocialSignIn, CallbackRefusals) {
  // The state has the 48 characters a login hands out, so rows fail for the reason they name and
  // not for its length.
  const std::string state(48, 'a');
  const std::string good = "state=" + state + "&code=c";
  struct Case {
    const char* what;
    std::string provider;
    std::string query;
    std::string cookie;
    int status;
    std::string text;
    bool cookieCleared;
  };
  // The first two rows carry a matching state, cookie and code, so only the provider's error can
  // refuse them. A blank error (%20) is ignored and a blank code ('+' decodes to a space) counts
  // as missing. The last rows compare query and cookie exactly, so 48 times 'a' does not match 48
  // times 'A'.
  const std::vector<Case> cases = {
      {"provider error", "google", good + "&error=access_denied", state, 400,
       "google authorization failed", false},
      {"provider error", "github", good + "&error=x", state, 400, "github authorization failed",
       false},
      {"blank error is no error, missing state", "google", "error=%20&code=c", state, 400,
       "state and code are required", false},
      {"blank code", "github", "state=" + state + "&code=+", state, 400,
       "state and code are required", false},
      {"no cookie", "google", good, "", 400, "invalid oauth state", false},
      {"other cookie", "google", good, std::string(48, 'b'), 400, "invalid oauth state", false},
      {"cookie differs in case", "github", good, std::string(48, 'A'), 400, "invalid oauth state",
       false},
  };
  for (const Case& c : cases) {
    web::Context reply = callback(c.provider, c.query, c.cookie);
    EXPECT_EQ(reply.status(), c.status) << c.what << " " << c.provider;
    EXPECT_EQ(reply.responseBody(), error(c.text)) << c.what << " " << c.provider;
    EXPECT_EQ(reply.responseHeader("Set-Cookie"), "") << c.what << ": the cookie stays";
  }
  EXPECT_FALSE(exchangedWith) << "no refusal may reach the provider";
}

TEST_F(SocialSignIn, ProviderFailuresAfterTheStateMatched) {
  // The baseline profile would pass; the three copies below each spoil one field, so a refusal can
  // be traced to that field alone.
  const googleUserInfo verified{.Sub = "g-1", .Email = "f@example.com", .EmailVerified = true};
  struct Case {
    const char* what;
    std::string provider;
    bool exchangeWorks;
    // An empty optional makes the profile read fail; a filled one is the profile the provider
    // answers with.
    std::optional<googleUserInfo> google;
    std::optional<socialUserProfile> github;
    int status;
    std::string text;
  };
  googleUserInfo noSub = verified;
  noSub.Sub = "";
  googleUserInfo noEmail = verified;
  noEmail.Email = "";
  googleUserInfo unverified = verified;
  unverified.EmailVerified = false;
  // Rows follow the order of the checks: exchange, profile read, required fields, verified email.
  // The first three end in 401 and an unverified email in 403. The first row keeps a good profile,
  // so its failure can come only from the exchange.
  const std::vector<Case> cases = {
      {"exchange", "google", false, verified, {}, 401, "failed to exchange google code"},
      {"exchange", "github", false, {}, {}, 401, "failed to exchange github code"},
      {"profile read", "google", true, {}, {}, 401, "failed to fetch google profile"},
      {"profile read", "github", true, {}, {}, 401, "failed to fetch github profile"},
      {"no sub", "google", true, noSub, {}, 401, "google profile is missing required fields"},
      {"no email", "google", true, noEmail, {}, 401, "google profile is missing required fields"},
      {"unverified", "google", true, unverified, {}, 403, "provider email is not verified"},
      {"no id",
       "github",
       true,
       {},
       socialUserProfile{"", "f@example.com", "f", "", true},
       401,
       "provider profile is missing required fields"},
      {"unverified",
       "github",
       true,
       {},
       socialUserProfile{"9", "f@example.com", "f", "", false},
       403,
       "provider email is not verified"},
  };
  for (const Case& c : cases) {
    // All three members are set anew for each row before the sign-in runs, so nothing carries over
    // from the row before.
    exchangeWorks = c.exchangeWorks;
    google = c.google;
    github = c.github;
    web::Context reply = signIn(c.provider);
    EXPECT_EQ(reply.status(), c.status) << c.what << " " << c.provider;
    EXPECT_EQ(reply.responseBody(), error(c.text)) << c.what << " " << c.provider;
    // Once the state has matched the cookie is spent, so even a failed sign-in clears it, unlike
    // the refusals in CallbackRefusals.
    EXPECT_EQ(reply.responseHeader("Set-Cookie"), clearedCookie(c.provider)) << c.what;
  }
  // The rows that have an email share this address, so one count covers them; the condition "1"
  // below matches any row of the table.
  EXPECT_EQ(count("users", "`email` = ?", {"f@example.com"}), 0u);
  EXPECT_EQ(count("social_accounts", "1", {}), 0u);
}

}  // namespace
}  // namespace velbrook::routes

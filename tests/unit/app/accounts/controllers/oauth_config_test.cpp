/*
 * Checks how the OAuth settings of Google and GitHub are read from environment variables, how the
 * authorization address is built from them and what a state token looks like. The SocialConfig
 * fixture gives each test the same starting environment, and a test then overrides single
 * variables with its own ScopedEnv before it asks for a configuration. Most tests walk a table of
 * raw values and expected results, and print the raw value when a row fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/accounts/controllers/oauth_config.hpp"
#include "app/accounts/controllers/oauth_state.hpp"
#include "support/scoped_env.hpp"

namespace velbrook::app::accounts {
namespace {

using test::ScopedEnv;
using Strings = std::vector<std::string>;

// Both providers start with a key and a secret, the least a configuration needs. The variables
// given nullptr have no value, so settings on the machine that runs the tests cannot change the
// defaults under test.
class SocialConfig : public ::testing::Test {
 protected:
  ScopedEnv googleKey_{"SOCIAL_AUTH_GOOGLE_OAUTH2_KEY", "g-id"};
  ScopedEnv googleSecret_{"SOCIAL_AUTH_GOOGLE_OAUTH2_SECRET", "g-secret"};
  ScopedEnv googleRedirect_{"SOCIAL_AUTH_GOOGLE_REDIRECT_URL", nullptr};
  ScopedEnv googleScopes_{"SOCIAL_AUTH_GOOGLE_SCOPES", nullptr};
  ScopedEnv githubKey_{"SOCIAL_AUTH_GITHUB_KEY", "h-id"};
  ScopedEnv githubSecret_{"SOCIAL_AUTH_GITHUB_SECRET", "h-secret"};
  ScopedEnv githubRedirect_{"SOCIAL_AUTH_GITHUB_REDIRECT_URL", nullptr};
  ScopedEnv githubScopes_{"SOCIAL_AUTH_GITHUB_SCOPES", nullptr};
  ScopedEnv base_{"APP_BASE_URL", nullptr};
  ScopedEnv timeout_{"SOCIAL_AUTH_HTTP_TIMEOUT_SECONDS", nullptr};
};

// The order of the two steps shows in the last row: white space goes first, so the spaces inside '
// spaced ' survive the removal of the quotes. Quotes of both kinds are stripped from the ends,
// however many there are, while those inside the text stay, as in in'side"s.
TEST_F(SocialConfig, EnvValueStripsWhiteSpaceThenEveryQuote) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"  plain\t", "plain"},
      {"\"quoted\"", "quoted"},
      {" '\"both\"' ", "both"},
      {"in'side\"s", "in'side\"s"},
      {"\"'\"", ""},
      {"' spaced '", " spaced "},
  };
  for (const auto& [raw, expected] : cases) {
    ScopedEnv value("VELBROOK_TEST_VALUE", raw);
    EXPECT_EQ(envValue("VELBROOK_TEST_VALUE"), expected) << raw;
  }
}

TEST_F(SocialConfig, DefaultsForBothProviders) {
  auto google = getGoogleOAuthConfig();
  ASSERT_TRUE(google);
  EXPECT_EQ(google->clientID, "g-id");
  EXPECT_EQ(google->clientSecret, "g-secret");
  EXPECT_EQ(google->redirectURL, "http://localhost:8080/api/v1/auth/google/callback");
  EXPECT_EQ(google->scopes, (Strings{"openid", "email", "profile"}));
  EXPECT_EQ(google->timeout, std::chrono::seconds(30));
  EXPECT_EQ(google->endpoints.authURL, "https://accounts.google.com/o/oauth2/v2/auth");
  EXPECT_TRUE(google->extraRoots.empty());

  auto github = getGitHubOAuthConfig();
  ASSERT_TRUE(github);
  EXPECT_EQ(github->redirectURL, "http://localhost:8080/api/v1/auth/github/callback");
  EXPECT_EQ(github->scopes, (Strings{"read:user", "user:email"}));
  EXPECT_EQ(github->endpoints.apiURL, "https://api.github.com");
}

TEST_F(SocialConfig, MissingKeyOrSecret) {
  {
    // Two quotes between spaces clean up to an empty string, which counts as missing just like an
    // unset variable.
    ScopedEnv key("SOCIAL_AUTH_GOOGLE_OAUTH2_KEY", " \"\" ");
    auto config = getGoogleOAuthConfig();
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().message, "google oauth configuration is incomplete");
  }
  ScopedEnv secret("SOCIAL_AUTH_GITHUB_SECRET", nullptr);
  auto config = getGitHubOAuthConfig();
  ASSERT_FALSE(config);
  EXPECT_EQ(config.error().message, "github oauth configuration is incomplete");
}

TEST_F(SocialConfig, QuotedValuesAreUsedWithoutQuotes) {
  ScopedEnv key("SOCIAL_AUTH_GITHUB_KEY", "\"h-quoted\"");
  ScopedEnv redirect("SOCIAL_AUTH_GITHUB_REDIRECT_URL", " 'https://site.example/cb' ");
  auto config = getGitHubOAuthConfig();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->clientID, "h-quoted");
  EXPECT_EQ(config->redirectURL, "https://site.example/cb");
}

TEST_F(SocialConfig, DefaultRedirectFollowsTheBaseAddress) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"https://site.example", "https://site.example"},
      {"  https://site.example//  ", "https://site.example"},
      {"'https://site.example/'", "'https://site.example/'"},  // quotes are not stripped here
      {" / ", "http://localhost:8080"},
  };
  for (const auto& [base, expected] : cases) {
    ScopedEnv value("APP_BASE_URL", base);
    auto config = getGoogleOAuthConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->redirectURL, expected + "/api/v1/auth/google/callback") << base;
  }
}

// The text is split at commas, each part is trimmed and empty parts are dropped. A list with at
// least one scope left replaces the defaults instead of adding to them; a list with none, such as
// " , ,, ", brings the defaults back.
TEST_F(SocialConfig, Scopes) {
  const std::vector<std::pair<const char*, Strings>> cases = {
      {" , ,, ", {"openid", "email", "profile"}},
      {"\"\"", {"openid", "email", "profile"}},
      {" email , ,https://www.googleapis.com/auth/drive ",
       {"email", "https://www.googleapis.com/auth/drive"}},
      {"one", {"one"}},
  };
  for (const auto& [text, expected] : cases) {
    ScopedEnv value("SOCIAL_AUTH_GOOGLE_SCOPES", text);
    auto config = getGoogleOAuthConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->scopes, expected) << text;
  }
}

// A setting counts only if, after the usual cleanup, it is a whole number above zero. " '7' "
// gives 7, while zero, a negative number, "2s" and an empty value give the default of 30 seconds
// instead of an error.
TEST_F(SocialConfig, TimeoutSetting) {
  const std::vector<std::pair<const char*, long>> cases = {
      {"5", 5}, {" '7' ", 7}, {"0", 30}, {"-3", 30}, {"2s", 30}, {"", 30},
  };
  for (const auto& [text, seconds] : cases) {
    ScopedEnv value("SOCIAL_AUTH_HTTP_TIMEOUT_SECONDS", text);
    auto config = getGitHubOAuthConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->timeout, std::chrono::seconds(seconds)) << text;
  }
}

// The configuration is filled in by hand, so the environment plays no part. Comparing the complete
// string fixes the order of the parameters as well as their encoding: a space becomes + and a
// literal + becomes %2B, so "id+1 x" turns into id%2B1+x. The scopes are joined with spaces before
// they are encoded.
TEST_F(SocialConfig, AuthorizationAddress) {
  OAuthConfig config;
  config.clientID = "id+1 x";
  config.redirectURL = "https://site.example/cb?a=1&b=2";
  config.scopes = {"openid", "email", "read:user"};
  config.endpoints.authURL = "https://idp.example/authorize";
  EXPECT_EQ(authCodeURL(config, "abc"),
            "https://idp.example/authorize?access_type=online&client_id=id%2B1+x"
            "&redirect_uri=https%3A%2F%2Fsite.example%2Fcb%3Fa%3D1%26b%3D2&response_type=code"
            "&scope=openid+email+read%3Auser&state=abc");
  // An endpoint that already has a query must be extended with & and not with a second question
  // mark.
  config.endpoints.authURL = "https://idp.example/authorize?hd=example.com";
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the address begins with this text.
  EXPECT_EQ(authCodeURL(config, "s")
                .rfind("https://idp.example/authorize?hd=example.com&access_type=online&", 0),
            0u);
}

// 48 hexadecimal digits stand for 24 bytes. Two tokens in a row must differ, which a constant or a
// generator restarted on each call would fail; equal random values of this length are too unlikely
// to matter.
TEST(OAuthStateToken, FortyEightLowerCaseHexCharactersFreshEachTime) {
  auto first = generateOAuthStateToken();
  auto second = generateOAuthStateToken();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 48u);
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
  EXPECT_NE(*first, *second);
}

}  // namespace
}  // namespace velbrook::app::accounts

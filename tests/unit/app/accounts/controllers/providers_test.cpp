/*
 * Runs the Google and GitHub sign-in calls over real HTTPS against a local provider and checks
 * both what they return and what they put on the wire. A test builds a config through the fixture,
 * scripts replies per path with `answer`, makes the call, then reads the recorded requests back
 * through `hits`. Replies for one path are used in the order given, so a list such as 401 then 200
 * plays out a retry. Settings come from environment variables that the fixture holds for the
 * length of each test, and they must be in place before a config is built.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <string>

#include "app/accounts/controllers/oauth_config.hpp"
#include "app/accounts/controllers/providers.hpp"
#include "support/https_provider.hpp"
#include "support/scoped_env.hpp"
#include "support/test_pki.hpp"

namespace velbrook::app::accounts {
namespace {

using test::CannedReply;
using test::HttpsProvider;
using test::ProviderHit;
using test::ScopedEnv;

// Expected content type of the token requests, whose parameters travel as a form even though the
// replies are JSON.
constexpr const char* kForm = "application/x-www-form-urlencoded";
// The credentials and code hold characters that form encoding must escape.
constexpr const char* kCodeForm =
    "grant_type=authorization_code&code=4%2Fcode+x&redirect_uri=https%3A%2F%2Fsite.example%2Fcb";
// Follows kCodeForm when the credentials travel in the body. The fixture's "cli ent" becomes
// "cli+ent" and "s&cret=" becomes "s%26cret%3D"; a bare "&" would otherwise end the secret early
// and start a new parameter.
constexpr const char* kCredentialsForm = "&client_id=cli+ent&client_secret=s%26cret%3D";

// Sizes the output as four characters for each started group of three bytes: the 19 bytes of
// "cli+ent:s%26cret%3D" give 4 * ((19 + 2) / 3) = 28. EVP_EncodeBlock also writes a closing NUL,
// which lands on the string's own terminator.
std::string base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  return out;
}

// The default provider calls against a local HTTPS provider whose certificate a throwaway CA
// signed.
class ProviderCalls : public ::testing::Test {
 protected:
  // Built through the configuration reader, then pointed at the local provider.
  OAuthConfig configFor(core::Result<OAuthConfig> (*build)(), const std::string& apiPath) {
    // The builder reads the environment here, so a test that wants another value must set it
    // before calling configFor.
    auto config = build();
    EXPECT_TRUE(config);
    config->redirectURL = "https://site.example/cb";
    // Order is authorize page, token endpoint, then the provider's API address. Google tests pass
    // the full userinfo path; GitHub tests pass an empty one, and the calls add "/user" and
    // "/user/emails" themselves.
    config->endpoints = {provider_.baseURL() + "/authorize", provider_.baseURL() + "/token",
                         provider_.baseURL() + apiPath};
    // Adds the throwaway CA to the accepted roots. Without it the handshake with the local
    // provider fails, as CertificateChecksStayOn shows.
    config->extraRoots = pki_.caCertificate;
    return config.value_or(OAuthConfig{});
  }

  ScopedEnv googleKey_{"SOCIAL_AUTH_GOOGLE_OAUTH2_KEY", "cli ent"};
  ScopedEnv googleSecret_{"SOCIAL_AUTH_GOOGLE_OAUTH2_SECRET", "s&cret="};
  ScopedEnv githubKey_{"SOCIAL_AUTH_GITHUB_KEY", "cli ent"};
  ScopedEnv githubSecret_{"SOCIAL_AUTH_GITHUB_SECRET", "s&cret="};
  ScopedEnv timeout_{"SOCIAL_AUTH_HTTP_TIMEOUT_SECONDS", "5"};
  // Must stay above provider_: members are built in declaration order, and the provider is
  // constructed from this key material.
  mailer::test::TestPki pki_ = mailer::test::makeTestPki("velbrook provider test CA");
  HttpsProvider provider_{pki_};
};

TEST_F(ProviderCalls, GoogleTokenRequestAndUserInfo) {
  OAuthConfig config = configFor(getGoogleOAuthConfig, "/oauth2/v3/userinfo");
  provider_.answer("/token",
                   {{200, R"({"access_token":"ya29.t","token_type":"Bearer","expires_in":3599})"}});
  // The two replies serve two fetches in turn, the first succeeding and the second meeting a 503.
  provider_.answer("/oauth2/v3/userinfo",
                   {{200, R"({"sub":"109","email":"ada@example.com","email_verified":true})"},
                    {503, R"({"error":"backend detail"})"}});

  auto token = exchangeGoogleCode(config, "4/code x");
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(token->AccessToken, "ya29.t");
  auto info = fetchGoogleUserInfo(config, *token);
  ASSERT_TRUE(info) << info.error().message;
  EXPECT_EQ(info->Sub, "109");
  auto refused = fetchGoogleUserInfo(config, *token);
  ASSERT_FALSE(refused);
  // The error names the status but leaves out the provider's body, so "backend detail" does not
  // reach the message.
  EXPECT_EQ(refused.error().message, "userinfo status: 503");

  std::vector<ProviderHit> hits = provider_.hits();
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].method, "POST");
  EXPECT_EQ(hits[0].target, "/token");
  EXPECT_EQ(hits[0].contentType, kForm);
  EXPECT_EQ(hits[0].accept, "application/json");
  // Google receives the client credentials in the form body, so the token request carries no
  // Authorization header.
  EXPECT_EQ(hits[0].authorization, "");
  EXPECT_EQ(hits[0].body, std::string(kCodeForm) + kCredentialsForm);
  EXPECT_EQ(hits[1].method, "GET");
  EXPECT_EQ(hits[1].authorization, "Bearer ya29.t");
}

// A 401 to the Basic attempt leads to a second request with the credentials in the body, all
// inside one exchangeGitHubCode call.
TEST_F(ProviderCalls, GitHubTriesBasicFirstThenTheFormBody) {
  OAuthConfig config = configFor(getGitHubOAuthConfig, "");
  provider_.answer("/token", {{401, R"({"error":"invalid_client"})"},
                              {200, R"({"access_token":"gho_1","token_type":"bearer"})"}});
  auto token = exchangeGitHubCode(config, "4/code x");
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(token->AccessToken, "gho_1");

  std::vector<ProviderHit> hits = provider_.hits();
  ASSERT_EQ(hits.size(), 2u);
  // Client id and secret are form-encoded before they are joined by ":" and base64-encoded. The
  // body of this first attempt holds the code but no credentials.
  EXPECT_EQ(hits[0].authorization, "Basic " + base64("cli+ent:s%26cret%3D"));
  EXPECT_EQ(hits[0].body, kCodeForm);
  EXPECT_EQ(hits[1].authorization, "");
  EXPECT_EQ(hits[1].body, std::string(kCodeForm) + kCredentialsForm);
  EXPECT_EQ(hits[1].contentType, kForm);
}

// Hits accumulate over both exchanges. The first gets a token at once and costs one request; the
// second gets status 200 without a token, which counts as a refusal, so it tries both credential
// styles: 1 + 2 = 3.
TEST_F(ProviderCalls, GitHubTokenAcceptedAtOnceOrRefusedTwice) {
  OAuthConfig config = configFor(getGitHubOAuthConfig, "");
  provider_.answer("/token", {{200, R"({"access_token":"gho_2"})"},
                              {200, R"({"error":"bad_verification_code"})"}});
  ASSERT_TRUE(exchangeGitHubCode(config, "c"));
  EXPECT_EQ(provider_.hits().size(), 1u);
  EXPECT_FALSE(exchangeGitHubCode(config, "c"));
  EXPECT_EQ(provider_.hits().size(), 3u);
}

TEST_F(ProviderCalls, GitHubProfileReadsTheAddressList) {
  OAuthConfig config = configFor(getGitHubOAuthConfig, "");
  // The null email forces a lookup in the address list. The numeric id must come back as text, and
  // with no name in the reply the login stands in for it.
  provider_.answer("/user", {{200, R"({"id":583231,"login":"octocat","email":null})"}});
  provider_.answer("/user/emails",
                   {{200, R"([{"email":"old@x.example","verified":true,"primary":false},)"
                          R"({"email":"main@x.example","verified":true,"primary":true}])"},
                    {500, "{}"}});
  const ProviderToken token{"gho_3", "bearer"};
  auto profile = fetchGitHubProfile(config, token);
  ASSERT_TRUE(profile) << profile.error().message;
  EXPECT_EQ(profile->ProviderID, "583231");
  // The primary verified address wins although another verified one comes first in the list.
  EXPECT_EQ(profile->Email, "main@x.example");
  EXPECT_EQ(profile->Name, "octocat");
  EXPECT_TRUE(profile->EmailVerified);
  std::vector<ProviderHit> hits = provider_.hits();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1].target, "/user/emails");
  EXPECT_EQ(hits[1].authorization, "Bearer gho_3");

  // Without a readable list and without a public address there is nothing to sign in with.
  auto missing = fetchGitHubProfile(config, token);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "github profile is missing required fields");
}

TEST_F(ProviderCalls, CertificateChecksStayOn) {
  OAuthConfig config = configFor(getGoogleOAuthConfig, "/oauth2/v3/userinfo");
  provider_.answer("/token", {{200, R"({"access_token":"ya29.t"})"}});
  // Dropping the extra root leaves the local certificate without a known issuer. The handshake
  // then fails before any HTTP request is sent, which is why no hit is recorded.
  config.extraRoots.clear();
  EXPECT_FALSE(exchangeGoogleCode(config, "c"));
  EXPECT_TRUE(provider_.hits().empty());
}

TEST_F(ProviderCalls, SilentProviderEndsAtTheLimit) {
  // Overrides the fixture's 5 seconds for this test and has to precede configFor.
  ScopedEnv limit("SOCIAL_AUTH_HTTP_TIMEOUT_SECONDS", "1");
  OAuthConfig config = configFor(getGitHubOAuthConfig, "");
  provider_.answer("/token", {{.silent = true}});
  auto started = std::chrono::steady_clock::now();
  auto token = exchangeGitHubCode(config, "c");
  auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().message, "provider call timed out");
  // The retry belongs to the same call and its limit: no second request once time is up.
  EXPECT_EQ(provider_.hits().size(), 1u);
  // Far looser than the one-second limit, so a slow machine does not fail the test while a call
  // that hangs on still does.
  EXPECT_LT(waited, std::chrono::seconds(10));
}

}  // namespace
}  // namespace velbrook::app::accounts

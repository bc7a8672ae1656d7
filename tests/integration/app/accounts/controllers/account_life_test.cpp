/*
 * Walks one account through its life by way of the HTTP routes: register, follow the mailed link,
 * log in, renew the access token, ask who is signed in. Each request feeds the next: the
 * verification token is cut out of the captured mail, the refresh token out of the login answer,
 * and the renewed access token opens /me, so the steps cannot be reordered. Two further tests
 * cover how the mailed link is built and what remains after a mail that could not be sent. Answers
 * are compared as exact text, so a changed key order or wording fails too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "pkg/jwt/jwt.hpp"
#include "support/api_fixture.hpp"
#include "support/service_process.hpp"

namespace velbrook::routes {
namespace {

using ::testing::Contains;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Not;

class AccountLife : public ApiTest {};

// The complete message, headers and body, with CRLF line ends. Callers compare it byte for byte,
// so a reordered or added header fails as well.
std::string expectedMail(const std::string& to, const std::string& userName,
                         const std::string& link) {
  return "From: noreply@velbrook.test\r\nTo: " + to +
         "\r\nSubject: Verify your email\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\n\r\nHello " +
         userName + ",\r\n\r\nPlease verify your email by clicking the link below:\r\n" + link +
         "\r\n\r\nIf you did not create this account, you can ignore this email.\r\n";
}

// The claims of a token that must verify under `secret` and not under `other`.
jwt::Claims claimsOf(const std::string& token, const char* secret, const char* other) {
  // Access and refresh tokens are signed with different secrets. Were one accepted under the
  // other's secret, a refresh token could be used in place of an access token.
  EXPECT_FALSE(jwt::ValidateToken(token, other));
  auto claims = jwt::ValidateToken(token, secret);
  EXPECT_TRUE(claims) << claims.error().message;
  // EXPECT_TRUE does not stop the test, so a failed validation yields default claims. The caller's
  // comparisons then run on a real object instead of an empty result.
  return claims.value_or(jwt::Claims{});
}

TEST_F(AccountLife, RegisterVerifyLoginRefreshAndMe) {
  const std::string email = "alice@example.com";
  // Set up before the request because registration delivers its mail before it answers: with no
  // server to take the mail it answers 500.
  Mailbox mailbox;
  web::Context registered = call("POST", "/api/v1/auth/register",
                                 registerBody("alice", email, "correct horse", "correct horse"));
  mailer::test::Transcript mail = mailbox.finish();
  const std::uint64_t id = idOf(email);
  // An id of 0 means that no row has the address. The queries below select by this id, so the test
  // stops here.
  ASSERT_NE(id, 0u);
  EXPECT_EQ(registered.status(), 201);
  EXPECT_EQ(registered.responseHeader("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(registered.responseBody(),
            R"({"message":"user created. please verify your email","user_id":)" +
                std::to_string(id) + "}");

  const std::string token = mailedToken(mail.data);
  // A hex SHA-256 digest also has 64 characters, so the length cannot tell token from digest. The
  // comparison with the stored column does that.
  ASSERT_EQ(token.size(), 64u) << mail.data;
  EXPECT_EQ(mail.data, expectedMail(email, "alice",
                                    "http://x.example/api/v1/auth/verify-email?token=" + token));
  EXPECT_THAT(mail.commands,
              Contains(Field(&mailer::test::Command::line, "MAIL FROM:<noreply@velbrook.test>")));
  EXPECT_THAT(mail.commands,
              Contains(Field(&mailer::test::Command::line, "RCPT TO:<alice@example.com>")));

  // The row holds the digest of the mailed token and a bcrypt hash; the token itself appears
  // nowhere, and the digest is no key to the link.
  auto stored = db().query(
      "SELECT `email_verify_token`, `email_verified`, `password`, `is_admin`, "
      "CONCAT_WS('|', `user_name`, `email`, `password`, `email_verify_token`) FROM `users` "
      "WHERE `id` = ?",
      {id});
  // Stops before front() would read from an empty result.
  ASSERT_TRUE(stored && stored->size() == 1);
  const db::Row& row = stored->front();
  EXPECT_EQ(db::asText(row[0]), sha256Hex(token));
  EXPECT_EQ(db::asSigned(row[1]), 0);
  // A bcrypt string of 60 characters: the 7 of "$2a$10$" (variant and cost 10), then 53 for salt
  // and hash.
  EXPECT_THAT(db::asText(row[2]), ::testing::MatchesRegex(R"(\$2a\$10\$.{53})"));
  EXPECT_EQ(db::asSigned(row[3]), 0);
  // The query joins the four text columns into this one, so a single search covers them.
  EXPECT_THAT(db::asText(row[4]), Not(HasSubstr(token)));
  // Asked while the token is still pending. After the real verification below, a 400 would no
  // longer show that the digest itself is refused.
  web::Context byDigest = call("GET", "/api/v1/auth/verify-email?token=" + sha256Hex(token));
  EXPECT_EQ(byDigest.status(), 400);
  EXPECT_EQ(byDigest.responseBody(), R"({"error":"invalid or expired verification token"})");

  web::Context verified = call("GET", "/api/v1/auth/verify-email?token=" + token);
  EXPECT_EQ(verified.status(), 200);
  EXPECT_EQ(verified.responseBody(), R"({"message":"email verified successfully"})");
  auto after = db().query(
      "SELECT `email_verified`, `email_verify_token`, `email_verified_at` IS NOT NULL FROM "
      "`users` WHERE `id` = ?",
      {id});
  ASSERT_TRUE(after && after->size() == 1);
  // In the order of the SELECT: verified is 1, the token column is emptied to "" rather than NULL,
  // and the time of verification is set.
  EXPECT_EQ(after->front(), (db::Row{std::int64_t{1}, std::string(), std::int64_t{1}}));

  // The link works once: its stored digest was cleared by the first use.
  web::Context again = call("GET", "/api/v1/auth/verify-email?token=" + token);
  EXPECT_EQ(again.status(), 400);
  EXPECT_EQ(again.responseBody(), R"({"error":"invalid or expired verification token"})");

  web::Context login = call("POST", "/api/v1/auth/login", loginBody(email, "correct horse"));
  ASSERT_EQ(login.status(), 200) << login.responseBody();
  static const std::regex pair(
      R"re(\{"access_token":"([^"]+)","refresh_token":"([^"]+)","token_type":"Bearer"\})re");
  // The match refers into the body held by `login`, so the two tokens are copied out as strings
  // before further use.
  std::smatch tokens;
  ASSERT_TRUE(std::regex_match(login.responseBody(), tokens, pair)) << login.responseBody();
  const std::string access = tokens[1].str();
  const std::string refresh = tokens[2].str();
  jwt::Claims accessClaims = claimsOf(access, kAccessSecret, kRefreshSecret);
  EXPECT_EQ(accessClaims.UserID, id);
  EXPECT_EQ(accessClaims.Email, email);
  EXPECT_EQ(accessClaims.UserName, "alice");
  jwt::Claims refreshClaims = claimsOf(refresh, kRefreshSecret, kAccessSecret);
  EXPECT_EQ(refreshClaims.UserID, id);
  EXPECT_EQ(refreshClaims.Email, email);
  EXPECT_EQ(refreshClaims.UserName, "alice");

  web::Context renewed = call("POST", "/api/v1/auth/refresh", refreshBody(refresh));
  ASSERT_EQ(renewed.status(), 200) << renewed.responseBody();
  // regex_match must cover the whole body, so an answer that also carried a new refresh token
  // would fail here.
  static const std::regex single(R"re(\{"access_token":"([^"]+)","token_type":"Bearer"\})re");
  std::smatch renewedToken;
  ASSERT_TRUE(std::regex_match(renewed.responseBody(), renewedToken, single));
  jwt::Claims renewedClaims = claimsOf(renewedToken[1].str(), kAccessSecret, kRefreshSecret);
  EXPECT_EQ(renewedClaims.UserID, id);
  EXPECT_EQ(renewedClaims.Email, email);
  EXPECT_EQ(renewedClaims.UserName, "alice");

  // Uses the renewed token, not the one from login, to show that a renewal gives a working access
  // token.
  web::Context me = call("GET", "/api/v1/me", {}, bearer(renewedToken[1].str()));
  EXPECT_EQ(me.status(), 200);
  EXPECT_EQ(me.responseBody(), R"({"email":"alice@example.com","user_id":)" + std::to_string(id) +
                                   R"(,"username":"alice"})");
}

TEST_F(AccountLife, TheLinkStartsWithTheBaseAddressWithoutTrailingSlashes) {
  struct Case {
    std::optional<std::string> base;
    std::string link;
  };
  // Trailing slashes are cut however many there are, while a path such as /app stays. In the third
  // case the text ends in a space, so its slash is not trailing and both are kept. An unset and an
  // empty variable give the same default.
  const Case cases[] = {
      {"http://x.example//", "http://x.example/api/v1/auth/verify-email?token="},
      {"https://site.example/app/", "https://site.example/app/api/v1/auth/verify-email?token="},
      {"http://x.example/ ", "http://x.example/ /api/v1/auth/verify-email?token="},
      {std::nullopt, "http://localhost:8080/api/v1/auth/verify-email?token="},
      {"", "http://localhost:8080/api/v1/auth/verify-email?token="},
  };
  int n = 0;
  for (const Case& c : cases) {
    startup::ScopedEnv base("APP_BASE_URL", c.base);
    // A new address for each case, base1 to base5: a repeated one would be refused as already in
    // use.
    const std::string email = "base" + std::to_string(++n) + "@example.com";
    Mailbox mailbox;
    web::Context reply =
        call("POST", "/api/v1/auth/register", registerBody("base", email, "password", "password"));
    std::string data = mailbox.finish().data;
    EXPECT_EQ(reply.status(), 201) << reply.responseBody();
    const std::string token = mailedToken(data);
    EXPECT_EQ(data, expectedMail(email, "base", c.link + token)) << c.base.value_or("<unset>");
  }
}

TEST_F(AccountLife, AFailedMailRemovesTheAccountSoTheAddressCanRegisterAgain) {
  const std::string email = "bob@example.com";
  {
    // Nothing is expected to listen on a free port, so sending fails. The block ends the override
    // before the second registration, which needs its mail delivered.
    startup::ScopedEnv closed("EMAIL_PORT", std::to_string(test::freePort()));
    web::Context reply =
        call("POST", "/api/v1/auth/register", registerBody("bob", email, "password", "password"));
    EXPECT_EQ(reply.status(), 500);
    EXPECT_EQ(reply.responseBody(), R"({"error":"failed to send verification email"})");
    EXPECT_EQ(idOf(email), 0u) << "the row must be gone, not soft-deleted";
  }
  // Succeeds only if the failed attempt left no row behind, since a taken address is answered with
  // 409.
  Registered again = registerAccount("bob", email, "password");
  EXPECT_NE(again.id, 0u);
  EXPECT_EQ(again.token.size(), 64u);
}

}  // namespace
}  // namespace velbrook::routes

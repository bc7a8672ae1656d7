/*
 * Integration tests for the routes through which users look after their own access: password
 * reset, password change, a first password, logout and a resent verification link. Requests go
 * through `call`, mailed tokens are cut out of a captured mail transcript, and the answers are
 * compared with exact texts. Tokens from `forgot` or `login` feed the request under test, and
 * `refresh` then shows whether an earlier session survived it. Some tests edit the tables directly
 * to age a row or soft-delete a user. Steps within a test depend on their order, since later ones
 * use tokens that earlier ones issued, replaced or revoked.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <regex>
#include <string>

#include "support/api_fixture.hpp"

namespace velbrook::routes {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The wording is conditional, so one text can answer for an address with an account and for one
// without.
constexpr const char* kForgotAnswer =
    R"({"message":"if the address is registered, a reset link has been sent"})";
constexpr const char* kResendAnswer =
    R"({"message":"if the address needs verifying, a new link has been sent"})";
constexpr const char* kRevoked = R"({"error":"invalid or expired refresh token"})";
// One text covers an unknown, used, replaced or expired token, so the answer does not tell the
// caller which it was.
constexpr const char* kBadResetToken = R"({"error":"invalid or expired reset token"})";

std::string emailBody(std::string_view email) {
  return fmt::format(R"({{"email":"{}"}})", email);
}

std::string resetBody(std::string_view token, std::string_view password, std::string_view confirm) {
  return fmt::format(R"({{"token":"{}","password":"{}","confirm_password":"{}"}})", token, password,
                     confirm);
}

// Sends `next` as both the new password and its confirmation, so this builder cannot produce a
// mismatch; a test that needs one writes its body by hand.
std::string changeBody(std::string_view current, std::string_view next) {
  return fmt::format(R"({{"current_password":"{}","new_password":"{}","confirm_password":"{}"}})",
                     current, next, next);
}

// The token of a mailed reset link; "" when there is none.
std::string resetToken(const std::string& data) {
  // The pattern wants exactly 64 lowercase hex digits followed by CRLF, so a longer token or a
  // link with more text after it does not match. The matches point into `data`, and str() copies
  // the token out before returning.
  static const std::regex link(R"(http://x\.example/reset-password\?token=([0-9a-f]{64})\r\n)");
  std::smatch match;
  return std::regex_search(data, match, link) ? match[1].str() : std::string();
}

class SelfService : public ApiTest {
 protected:
  // Each test starts without accounts.
  SelfService() {
    sql("DELETE FROM `password_resets`", {});
    sql("DELETE FROM `users`", {});
  }

  struct Sent {
    web::Context reply;
    mailer::test::Transcript mail;  // `connected` is false when no mail was sent
  };

  // The answer and the mail it leads to, once the work after the answer is done.
  Sent mailAfter(std::string target, std::string body) {
    // The mailbox must exist before the request, because the mail goes out in work that the
    // request starts.
    Mailbox mailbox;
    web::Context reply = call("POST", std::move(target), std::move(body));
    // Waits for the background work before the mailbox is stopped. Without it the transcript could
    // be taken too early, and a mail still on its way would look like no mail at all.
    background_.drain();
    return {std::move(reply), mailbox.stop()};
  }

  // Asks for a reset of `email`; the mailed token, "" when no mail came.
  std::string forgot(std::string_view email) {
    // The status and text are checked here whether or not a mail came, so callers that expect ""
    // also prove that the answer stays the same.
    Sent sent = mailAfter("/api/v1/auth/password/forgot", emailBody(email));
    EXPECT_EQ(sent.reply.status(), 200);
    EXPECT_EQ(sent.reply.responseBody(), kForgotAnswer);
    return resetToken(sent.mail.data);
  }

  struct Pair {
    std::string access;
    std::string refresh;
  };

  // Boost.JSON throws when the body is not JSON, a key is missing or a value is not a string.
  // Callers therefore check for status 200 first, to get a readable failure instead of an
  // exception.
  static Pair pairOf(const web::Context& reply) {
    auto parsed = boost::json::parse(reply.responseBody()).as_object();
    return {std::string(parsed.at("access_token").as_string()),
            std::string(parsed.at("refresh_token").as_string())};
  }

  // Uses EXPECT because ASSERT needs a function that returns void. After a failed login the test
  // goes on with an empty pair, so later checks may fail as a consequence.
  Pair login(std::string_view email, std::string_view password) {
    web::Context reply = call("POST", "/api/v1/auth/login", loginBody(email, password));
    EXPECT_EQ(reply.status(), 200) << reply.responseBody();
    return reply.status() == 200 ? pairOf(reply) : Pair{};
  }

  // Returns the status for the caller to judge. Only a 401 has its body checked here, so each
  // expected refusal also proves the error text.
  int refresh(const std::string& token) {
    web::Context reply = call("POST", "/api/v1/auth/refresh", refreshBody(token));
    if (reply.status() == 401) {
      EXPECT_EQ(reply.responseBody(), kRevoked);
    }
    return reply.status();
  }
};

TEST_F(SelfService, ForgotAnswersAlikeForEveryAddressAndMailsOnlyALiveAccount) {
  verifiedAccount("alice", "alice@example.com", "old password");
  const std::uint64_t gone = insertUser("gone", "gone@example.com", true);
  // A soft delete: the row stays in the table with its address, but the account must now be
  // treated like one that does not exist.
  sql("UPDATE `users` SET `deleted_at` = NOW(3) WHERE `id` = ?", {gone});

  // Keeps the whole result in a named variable, because `first` below is a reference into it.
  const Sent registered = mailAfter("/api/v1/auth/password/forgot", emailBody("alice@example.com"));
  const web::Context& first = registered.reply;
  const std::string token = resetToken(registered.mail.data);
  ASSERT_EQ(token.size(), 64u) << registered.mail.data;
  EXPECT_THAT(registered.mail.data, HasSubstr("Subject: Reset your password\r\n"));
  EXPECT_THAT(registered.mail.data, HasSubstr("To: alice@example.com\r\n"));
  // Status, body and headers are compared with the registered case, not just with constants. Any
  // difference would let a caller find out which addresses have an account; only the mailbox may
  // show one.
  for (const char* other : {"nobody@example.com", "gone@example.com"}) {
    const Sent sent = mailAfter("/api/v1/auth/password/forgot", emailBody(other));
    EXPECT_FALSE(sent.mail.connected) << other;
    EXPECT_EQ(sent.reply.status(), first.status()) << other;
    EXPECT_EQ(sent.reply.responseBody(), first.responseBody()) << other;
    EXPECT_EQ(sent.reply.responseHeaders(), first.responseHeaders()) << other;
  }
  EXPECT_EQ(first.status(), 200);
  EXPECT_EQ(first.responseBody(), kForgotAnswer);

  // Only the digest is stored.
  auto rows = db().query("SELECT `token_digest` FROM `password_resets`", {});
  // Three requests were made but one row exists, so the unknown and the deleted address left
  // nothing behind. ASSERT stops the test before front() could run on an empty result.
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ(db::asText(rows->front()[0]), sha256Hex(token));

  // A malformed address may get a different answer, since that depends on its form alone and says
  // nothing about accounts.
  web::Context invalid = call("POST", "/api/v1/auth/password/forgot", emailBody("not-an-address"));
  EXPECT_EQ(invalid.status(), 400);
  EXPECT_EQ(invalid.responseBody(),
            R"({"error":"Key: 'EmailRequest.Email' Error:Field validation for 'Email' failed on )"
            R"(the 'email' tag"})");
}

TEST_F(SelfService, AResetTokenWorksOnceVerifiesTheAddressAndRevokesRefreshTokens) {
  verifiedAccount("alice", "alice@example.com", "old password");
  const Pair before = login("alice@example.com", "old password");
  const std::string token = forgot("alice@example.com");
  ASSERT_FALSE(token.empty());

  // Each body must be refused and leave the token usable, as the successful reset further down
  // uses the same one. "short" has five characters and fails in both fields, whose messages are
  // joined by a JSON-escaped newline. The last body sends the SHA-256 digest of the token, the
  // form kept in the table, which must not pass as a token itself.
  const struct {
    std::string body;
    std::string answer;
  } refusals[] = {
      {resetBody(token, "new password", "other password"),
       R"({"error":"password and confirm_password do not match"})"},
      {resetBody(token, "short", "short"),
       R"({"error":"Key: 'ResetPasswordRequest.Password' Error:Field validation for 'Password' )"
       R"(failed on the 'min' tag\nKey: 'ResetPasswordRequest.ConfirmPassword' Error:Field )"
       R"(validation for 'ConfirmPassword' failed on the 'min' tag"})"},
      {resetBody(sha256Hex(token), "new password", "new password"), kBadResetToken},
  };
  for (const auto& refusal : refusals) {
    web::Context reply = call("POST", "/api/v1/auth/password/reset", refusal.body);
    EXPECT_EQ(reply.status(), 400) << refusal.body;
    EXPECT_EQ(reply.responseBody(), refusal.answer);
  }

  web::Context reset =
      call("POST", "/api/v1/auth/password/reset", resetBody(token, "new password", "new password"));
  EXPECT_EQ(reset.status(), 200);
  EXPECT_EQ(reset.responseBody(), R"({"message":"password updated"})");
  // Repeats the reset with another valid password, so the spent token is the only reason left for
  // a refusal.
  web::Context again = call("POST", "/api/v1/auth/password/reset",
                            resetBody(token, "third password", "third password"));
  EXPECT_EQ(again.status(), 400);
  EXPECT_EQ(again.responseBody(), kBadResetToken);

  // This refresh token was not used before the reset, so its refusal comes from the reset and not
  // from an earlier use.
  EXPECT_EQ(refresh(before.refresh), 401);
  EXPECT_EQ(
      call("POST", "/api/v1/auth/login", loginBody("alice@example.com", "old password")).status(),
      401);
  EXPECT_EQ(refresh(login("alice@example.com", "new password").refresh), 200);

  // An address never verified counts as verified once a reset mail reached it.
  registerAccount("bob", "bob@example.com", "bob's password");
  // Bob never opens his verification link; the reset token is the only mailed token he uses before
  // logging in.
  const std::string bobToken = forgot("bob@example.com");
  ASSERT_FALSE(bobToken.empty());
  EXPECT_EQ(call("POST", "/api/v1/auth/password/reset",
                 resetBody(bobToken, "bob's new password", "bob's new password"))
                .status(),
            200);
  EXPECT_EQ(refresh(login("bob@example.com", "bob's new password").refresh), 200);
}

TEST_F(SelfService, ANewerRequestReplacesTheTokenExpiredOnesFailAndMailIsThrottled) {
  verifiedAccount("alice", "alice@example.com", "old password");
  const std::string first = forgot("alice@example.com");
  ASSERT_FALSE(first.empty());
  // Within the minute the same address gets no second mail, and the first token stays.
  EXPECT_EQ(forgot("alice@example.com"), "");

  // Moves the last request two minutes back, past the one-minute limit, so the test need not wait.
  // No WHERE is needed, since the table started empty and only alice has asked.
  sql("UPDATE `password_resets` SET `updated_at` = NOW(3) - INTERVAL 2 MINUTE", {});
  const std::string second = forgot("alice@example.com");
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  // The first token is well within its lifetime here; the second request is what ended it.
  web::Context replaced =
      call("POST", "/api/v1/auth/password/reset", resetBody(first, "new password", "new password"));
  EXPECT_EQ(replaced.status(), 400);
  EXPECT_EQ(replaced.responseBody(), kBadResetToken);

  // Puts the expiry one second in the past. The second token has not been used or replaced, so
  // only its age can make the reset fail.
  sql("UPDATE `password_resets` SET `expires_at` = NOW(3) - INTERVAL 1 SECOND", {});
  web::Context expired = call("POST", "/api/v1/auth/password/reset",
                              resetBody(second, "new password", "new password"));
  EXPECT_EQ(expired.status(), 400);
  EXPECT_EQ(expired.responseBody(), kBadResetToken);
}

TEST_F(SelfService, ChangingThePasswordRevokesEarlierTokensAndAnswersWithAFreshPair) {
  const std::uint64_t id = verifiedAccount("alice", "alice@example.com", "old password");
  const Pair before = login("alice@example.com", "old password");
  // Passes the access token explicitly, because the route acts on the signed-in user and the body
  // names no account.
  const auto change = [&](const std::string& body, const std::string& access) {
    return call("POST", "/api/v1/me/password", body, bearer(access));
  };

  web::Context wrong = change(changeBody("not it", "new password"), before.access);
  EXPECT_EQ(wrong.status(), 400);
  EXPECT_EQ(wrong.responseBody(), R"({"error":"current password is incorrect"})");
  web::Context mismatch = change(
      R"({"current_password":"old password","new_password":"new password","confirm_password":"other password"})",
      before.access);
  EXPECT_EQ(mismatch.status(), 400);
  EXPECT_EQ(mismatch.responseBody(),
            R"({"error":"new_password and confirm_password do not match"})");
  // Both refused attempts must leave the existing session alone; revoking before the checks had
  // passed would show up here.
  EXPECT_EQ(refresh(before.refresh), 200);

  web::Context changed = change(changeBody("old password", "new password"), before.access);
  ASSERT_EQ(changed.status(), 200) << changed.responseBody();
  EXPECT_THAT(changed.responseBody(), HasSubstr(R"("token_type":"Bearer")"));
  const Pair after = pairOf(changed);
  EXPECT_EQ(refresh(before.refresh), 401);
  // This pair was issued by the same request that revoked the earlier tokens, so the revocation
  // must not catch it, however close in time the two are.
  EXPECT_EQ(refresh(after.refresh), 200);
  EXPECT_EQ(call("GET", "/api/v1/me", {}, bearer(after.access)).status(), 200);
  // The returned pair is not needed; `login` itself expects status 200.
  login("alice@example.com", "new password");

  // The stored hash is a new bcrypt text; the password appears nowhere.
  auto rows = db().query("SELECT `password` FROM `users` WHERE `id` = ?", {id});
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_THAT(db::asText(rows->front()[0]), Not(HasSubstr("new password")));
}

TEST_F(SelfService, AnAccountWithoutPasswordSetsItsFirstOne) {
  const std::uint64_t id = insertUser("social", "social@example.com", true);
  // The account has no password to log in with, so the access token is made directly instead of
  // through the login route.
  auto access = jwt::GenerateAccessToken(id, "social@example.com", "social");
  ASSERT_TRUE(access);
  // Leaves out current_password, which is accepted only as long as the account has no password.
  web::Context set = call(
      "POST", "/api/v1/me/password",
      R"({"new_password":"first password","confirm_password":"first password"})", bearer(*access));
  EXPECT_EQ(set.status(), 200) << set.responseBody();
  login("social@example.com", "first password");
  // Now that it has one, changing it asks for it.
  web::Context again = call(
      "POST", "/api/v1/me/password",
      R"({"new_password":"other password","confirm_password":"other password"})", bearer(*access));
  // A missing current password is now answered like a wrong one. The status is 400 and not 401, so
  // the access token made at the start still passes.
  EXPECT_EQ(again.status(), 400);
  EXPECT_EQ(again.responseBody(), R"({"error":"current password is incorrect"})");
}

TEST_F(SelfService, LogoutRefusesEveryEarlierRefreshTokenButNotLaterOnes) {
  verifiedAccount("alice", "alice@example.com", "old password");
  const Pair first = login("alice@example.com", "old password");
  const Pair second = login("alice@example.com", "old password");
  // Signs out with the first session's access token, yet the second session's refresh token is
  // refused as well: logout covers the whole account, not one session.
  web::Context out = call("POST", "/api/v1/auth/logout", {}, bearer(first.access));
  EXPECT_EQ(out.status(), 200);
  EXPECT_EQ(out.responseBody(), R"({"message":"signed out"})");
  EXPECT_EQ(refresh(first.refresh), 401);
  EXPECT_EQ(refresh(second.refresh), 401);
  const Pair later = login("alice@example.com", "old password");
  EXPECT_EQ(refresh(later.refresh), 200);

  // Signing out twice within a second still refuses what the first sign-out let through.
  EXPECT_EQ(call("POST", "/api/v1/auth/logout", {}, bearer(later.access)).status(), 200);
  EXPECT_EQ(refresh(later.refresh), 401);
}

TEST_F(SelfService, ResendReplacesTheVerificationLinkOfAnUnverifiedAccountOnly) {
  const Registered bob = registerAccount("bob", "bob@example.com", "bob's password");
  const Sent sent = mailAfter("/api/v1/auth/verify-email/resend", emailBody("bob@example.com"));
  EXPECT_EQ(sent.reply.status(), 200);
  EXPECT_EQ(sent.reply.responseBody(), kResendAnswer);
  const std::string fresh = mailedToken(sent.mail.data);
  ASSERT_EQ(fresh.size(), 64u) << sent.mail.data;
  EXPECT_NE(fresh, bob.token);
  // The old link is tried before the fresh one is used. After a successful verification it might
  // fail for that reason alone, and the test would not show that the resend replaced it.
  EXPECT_EQ(call("GET", "/api/v1/auth/verify-email?token=" + bob.token).status(), 400);
  EXPECT_EQ(call("GET", "/api/v1/auth/verify-email?token=" + fresh).status(), 200);

  // Bob is verified by now, so he gets the same text as an unknown address and neither gets a
  // mail.
  for (const char* address : {"bob@example.com", "nobody@example.com"}) {
    const Sent other = mailAfter("/api/v1/auth/verify-email/resend", emailBody(address));
    EXPECT_FALSE(other.mail.connected) << address;
    EXPECT_EQ(other.reply.responseBody(), kResendAnswer);
  }
}

}  // namespace
}  // namespace velbrook::routes

/*
 * Pins down the status and exact answer of the account routes when they refuse a request, and
 * which name and address they use when token and stored user disagree. Most tests first create
 * users, either through the registration route or by direct insertion, then send a table of cases
 * through one loop. Cases in a table share those users and run in the order written, which matters
 * where a request changes a row. A failed expectation does not end the loop, so one run can report
 * several cases.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "pkg/jwt/jwt.hpp"
#include "support/api_fixture.hpp"

namespace velbrook::routes {
namespace {

// One POST and its expected outcome. The name is not sent; it labels a failure, as several cases
// differ in a single field of the body.
struct Refusal {
  std::string name;
  std::string body;
  int status;
  std::string answer;
};

class AccountRefusals : public ApiTest {
 protected:
  // Posts each case's body to the target and checks status and exact answer.
  void expectAnswers(const std::string& target, const std::vector<Refusal>& cases) const {
    for (const Refusal& c : cases) {
      web::Context reply = call("POST", target, c.body);
      EXPECT_EQ(reply.status(), c.status) << c.name;
      EXPECT_EQ(reply.responseBody(), c.answer) << c.name;
    }
  }
};

TEST_F(AccountRefusals, Register) {
  const std::string email = "carol@example.com";
  // One byte more than the 72 that bcrypt takes. Both password fields get it, so the request
  // passes validation and the comparison and fails at hashing, hence 500 and not 400.
  const std::string long73(73, 'p');
  // An empty body fails while the JSON is read ("EOF"), whereas "{}" is read and then fails
  // validation, with one line per missing field. In these raw strings \n is a backslash and an n,
  // the escape as it stands in the JSON answer. The names of 2 and 51 letters fall outside the
  // permitted length at either end.
  const std::vector<Refusal> cases = {
      {"empty body", "", 400, R"({"error":"EOF"})"},
      {"empty object", "{}", 400,
       R"({"error":"Key: 'RegisterRequest.UserName' Error:Field validation for 'UserName' failed on the 'required' tag\n)"
       R"(Key: 'RegisterRequest.Email' Error:Field validation for 'Email' failed on the 'required' tag\n)"
       R"(Key: 'RegisterRequest.Password' Error:Field validation for 'Password' failed on the 'required' tag\n)"
       R"(Key: 'RegisterRequest.ConfirmPassword' Error:Field validation for 'ConfirmPassword' failed on the 'required' tag"})"},
      {"two-letter user name", registerBody("ab", email, "password", "password"), 400,
       R"({"error":"Key: 'RegisterRequest.UserName' Error:Field validation for 'UserName' failed on the 'min' tag"})"},
      {"51-letter user name", registerBody(std::string(51, 'u'), email, "password", "password"),
       400,
       R"({"error":"Key: 'RegisterRequest.UserName' Error:Field validation for 'UserName' failed on the 'max' tag"})"},
      {"no address", registerBody("carol", "carol.example.com", "password", "password"), 400,
       R"({"error":"Key: 'RegisterRequest.Email' Error:Field validation for 'Email' failed on the 'email' tag"})"},
      {"passwords differ in case", registerBody("carol", email, "password", "Password"), 400,
       R"({"error":"password and confirm_password do not match"})"},
      {"73-byte password", registerBody("carol", email, long73, long73), 500,
       R"({"error":"could not process password"})"},
  };
  expectAnswers("/api/v1/auth/register", cases);
  // No refused case may leave a row under this address, not even the one that got as far as
  // hashing.
  EXPECT_EQ(idOf(email), 0u);
}

TEST_F(AccountRefusals, RegisterTwiceWithOneAddress) {
  registerAccount("dave", "dave@example.com", "password");
  // Name and password differ from the first registration, so the address alone causes the
  // conflict.
  web::Context reply = call("POST", "/api/v1/auth/register",
                            registerBody("david", "dave@example.com", "password2", "password2"));
  EXPECT_EQ(reply.status(), 409);
  EXPECT_EQ(reply.responseBody(), R"({"error":"email already in use"})");
}

TEST_F(AccountRefusals, VerifyEmail) {
  // Registered but not verified, so its token is still waiting to be used.
  Registered pending = registerAccount("gina", "gina@example.com", "password");
  // The order matters: the valid token comes last, which also shows that the refused requests
  // before it did not use it up. %20 is a space, so three of them trim to nothing and are answered
  // like a missing token.
  const struct {
    std::string target;
    int status;
    std::string answer;
  } cases[] = {
      {"/api/v1/auth/verify-email", 400, R"({"error":"verification token is required"})"},
      {"/api/v1/auth/verify-email?token=%20%20%20", 400,
       R"({"error":"verification token is required"})"},
      {"/api/v1/auth/verify-email?token=" + std::string(64, '0'), 400,
       R"({"error":"invalid or expired verification token"})"},
      // Surrounding white space is not part of the token.
      {"/api/v1/auth/verify-email?token=%20" + pending.token + "%20", 200,
       R"({"message":"email verified successfully"})"},
  };
  for (const auto& c : cases) {
    web::Context reply = call("GET", c.target);
    EXPECT_EQ(reply.status(), c.status) << c.target;
    EXPECT_EQ(reply.responseBody(), c.answer) << c.target;
  }
}

TEST_F(AccountRefusals, Login) {
  verifiedAccount("erin", "erin@example.com", "erin's password");
  // Registered without following the link, so frank stays unverified.
  registerAccount("frank", "frank@example.com", "frank's password");
  // A wrong password and an unknown address get the same answer, so it does not tell which of the
  // two was wrong. Verification is checked before the password: frank gets 403 even with a wrong
  // one, not 401.
  const std::vector<Refusal> cases = {
      {"empty object", "{}", 400,
       R"({"error":"Key: 'LoginRequest.Email' Error:Field validation for 'Email' failed on the 'required' tag\n)"
       R"(Key: 'LoginRequest.Password' Error:Field validation for 'Password' failed on the 'required' tag"})"},
      {"wrong password", loginBody("erin@example.com", "frank's password"), 401,
       R"({"error":"invalid email or password"})"},
      {"unknown address", loginBody("nobody@example.com", "erin's password"), 401,
       R"({"error":"invalid email or password"})"},
      {"unverified", loginBody("frank@example.com", "frank's password"), 403,
       R"({"error":"email is not verified"})"},
      {"unverified, wrong password", loginBody("frank@example.com", "wrong"), 403,
       R"({"error":"email is not verified"})"},
  };
  expectAnswers("/api/v1/auth/login", cases);

  // Right credentials, but a signing secret is missing.
  const struct {
    const char* secret;
    std::string answer;
  } unsigned_[] = {
      {"JWT_SECRET", R"({"error":"could not generate access token"})"},
      {"JWT_REFRESH_SECRET", R"({"error":"could not generate refresh token"})"},
  };
  // Each turn unsets one secret while the other stays set, so the message shows which of the two
  // tokens could not be signed. The credentials are right, which rules out the refusals above.
  for (const auto& c : unsigned_) {
    startup::ScopedEnv unset(c.secret, std::nullopt);
    expectAnswers("/api/v1/auth/login",
                  {{c.secret, loginBody("erin@example.com", "erin's password"), 500, c.answer}});
  }
}

TEST_F(AccountRefusals, Refresh) {
  // The last argument is the verified flag: grace and ivan may sign in, henry may not.
  const std::uint64_t grace = insertUser("grace", "grace@example.com", true);
  const std::uint64_t henry = insertUser("henry", "henry@example.com", false);
  const std::uint64_t ivan = insertUser("ivan", "ivan@example.com", true);
  // A soft delete: the row stays but counts as gone, so ivan's correctly signed token gets the
  // same "invalid user" as an id that was never stored.
  sql("UPDATE `users` SET `deleted_at` = NOW(3) WHERE `id` = ?", {ivan});
  // The access token fails because it is signed with the other secret. The expired one is minted
  // one lifetime and two seconds in the past, so it ran out two seconds ago. The remaining tokens
  // are valid in themselves and are refused because of the user they name.
  const std::vector<Refusal> cases = {
      {"empty object", "{}", 400,
       R"({"error":"Key: 'RefreshRequest.RefreshToken' Error:Field validation for 'RefreshToken' failed on the 'required' tag"})"},
      {"access token", refreshBody(*jwt::GenerateAccessToken(grace, "grace@example.com", "grace")),
       401, R"({"error":"invalid or expired refresh token"})"},
      {"expired",
       refreshBody(*jwt::GenerateRefreshToken(grace, "grace@example.com", "grace",
                                              std::chrono::system_clock::now() -
                                                  jwt::kRefreshTokenLifetime -
                                                  std::chrono::seconds(2))),
       401, R"({"error":"invalid or expired refresh token"})"},
      {"deleted user", refreshBody(*jwt::GenerateRefreshToken(ivan, "ivan@example.com", "ivan")),
       401, R"({"error":"invalid user"})"},
      {"unknown user", refreshBody(*jwt::GenerateRefreshToken(987654, "x@example.com", "x")), 401,
       R"({"error":"invalid user"})"},
      {"unverified user",
       refreshBody(*jwt::GenerateRefreshToken(henry, "henry@example.com", "henry")), 403,
       R"({"error":"email is not verified"})"},
  };
  expectAnswers("/api/v1/auth/refresh", cases);
}

TEST_F(AccountRefusals, RefreshTakesTheStoredAddressAndTheTokensNameWhenItHasOne) {
  const std::uint64_t hana = insertUser("hana", "hana@example.com", true);
  // An empty name in the token falls back to the stored "hana"; "hani" differs from the stored
  // name and is kept, so the token's name wins when there is one.
  const struct {
    std::string tokenName;
    std::string expectedName;
  } cases[] = {{"", "hana"}, {"hani", "hani"}};
  for (const auto& c : cases) {
    auto refresh = jwt::GenerateRefreshToken(hana, "old@example.com", c.tokenName);
    // Stops before the result is dereferenced in the request below.
    ASSERT_TRUE(refresh);
    web::Context reply = call("POST", "/api/v1/auth/refresh", refreshBody(*refresh));
    ASSERT_EQ(reply.status(), 200) << reply.responseBody();
    std::smatch token;
    static const std::regex single(R"re(\{"access_token":"([^"]+)","token_type":"Bearer"\})re");
    ASSERT_TRUE(std::regex_match(reply.responseBody(), token, single));
    auto claims = jwt::ValidateToken(token[1].str(), kAccessSecret);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->UserID, hana);
    EXPECT_EQ(claims->Email, "hana@example.com");
    EXPECT_EQ(claims->UserName, c.expectedName);
  }
}

TEST_F(AccountRefusals, MeFillsAMissingNameFromTheStoredUser) {
  const std::uint64_t jane = insertUser("jane", "jane@example.com", true);
  const std::uint64_t jill = insertUser("jill", "jill@example.com", true);
  // Soft-deleted, so her stored name must no longer be used.
  sql("UPDATE `users` SET `deleted_at` = NOW(3) WHERE `id` = ?", {jill});
  auto answer = [](std::uint64_t id, const char* name) {
    // Doubled braces are fmt's escape for literal ones; the single pairs take the id and the name.
    // The address belongs to neither user, which shows that /me repeats the token's address and
    // does not look it up.
    return fmt::format(R"({{"email":"who@example.com","user_id":{},"username":"{}"}})", id, name);
  };
  // With an empty name in the token, jane's comes from her row, while "jay" is kept although the
  // row says "jane". For the deleted jill and the unknown id there is no name to fill in: the
  // answer is still 200, with an empty username, where a refresh would be refused.
  const struct {
    std::uint64_t id;
    std::string tokenName;
    std::string answer;
  } cases[] = {
      {jane, "", answer(jane, "jane")},
      {jane, "jay", answer(jane, "jay")},
      {jill, "", answer(jill, "")},
      {987654, "", answer(987654, "")},
  };
  // The id labels a failed status; the body comparison shows the name as well, which tells jane's
  // two cases apart.
  for (const auto& c : cases) {
    auto access = jwt::GenerateAccessToken(c.id, "who@example.com", c.tokenName);
    ASSERT_TRUE(access);
    web::Context reply = call("GET", "/api/v1/me", {}, bearer(*access));
    EXPECT_EQ(reply.status(), 200) << c.id;
    EXPECT_EQ(reply.responseBody(), c.answer);
  }
}

}  // namespace
}  // namespace velbrook::routes

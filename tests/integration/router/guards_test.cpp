/*
 * Sends requests through the fixture's engine and compares status and exact body for the sign-in
 * guard, the administrator guard and the trailing-slash redirect. Tokens are signed in the test
 * while user rows are inserted and altered through SQL, so a token and its row can disagree.
 * Inputs and expected answers sit in one table per test, and a failure is labelled with the case's
 * name or target.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "api_fixture.hpp"
#include "pkg/jwt/jwt.hpp"
#include "pkg/middleware/auth.hpp"

namespace velbrook::router {
namespace {

constexpr const char* kMalformed = R"({"error":"authorization header missing or malformed"})";
constexpr const char* kInvalid = R"({"error":"invalid or expired access token"})";

// The route table plus one administrator route whose handler only says it ran.
class Guards : public ApiTest {
 protected:
  // The inner group has an empty prefix, so the path stays /api/v1/admin-probe and the
  // administrator guard is stacked behind the sign-in guard.
  Guards() {
    engine_.group("/api/v1", middleware::AuthRequired())
        .group("", middleware::AdminRequired())
        .GET("/admin-probe", [](web::Context& ctx) { ctx.respond(200, "text/plain", "admitted"); });
  }

  // Uses EXPECT because ASSERT cannot return from a non-void function; a failed signing yields an
  // empty token and the test runs on.
  static std::string accessToken(std::uint64_t id, const std::string& name) {
    auto token = jwt::GenerateAccessToken(id, name + "@example.com", name);
    EXPECT_TRUE(token) << token.error().message;
    return token.value_or("");
  }

  static std::string meAnswer(std::uint64_t id, const std::string& name) {
    return R"({"email":")" + name + R"(@example.com","user_id":)" + std::to_string(id) +
           R"(,"username":")" + name + R"("})";
  }
};

TEST_F(Guards, SignedInRoutesNeedAValidAccessTokenInABearerHeader) {
  const std::uint64_t kim = insertUser("kim", "kim@example.com", true);
  const std::string token = accessToken(kim, "kim");
  const std::string refresh = *jwt::GenerateRefreshToken(kim, "kim@example.com", "kim");
  // Issued one full lifetime plus two seconds ago, so the token ran out two seconds before the
  // test and not right on the boundary.
  const std::string expired = *jwt::GenerateAccessToken(
      kim, "kim@example.com", "kim",
      std::chrono::system_clock::now() - jwt::kAccessTokenLifetime - std::chrono::seconds(2));
  // With two spaces the "Bearer " prefix still matches and the rest, starting with a space, fails
  // as a token: hence kInvalid and not kMalformed.
  const struct {
    std::string name;
    web::Headers headers;
    int status;
    std::string answer;
  } cases[] = {
      {"valid", bearer(token), 200, meAnswer(kim, "kim")},
      {"no header", {}, 401, kMalformed},
      {"lower-case bearer", {{"Authorization", "bearer " + token}}, 401, kMalformed},
      {"bare token", {{"Authorization", token}}, 401, kMalformed},
      {"two spaces", {{"Authorization", "Bearer  " + token}}, 401, kInvalid},
      {"refresh token", bearer(refresh), 401, kInvalid},
      {"expired", bearer(expired), 401, kInvalid},
  };
  for (const auto& c : cases) {
    web::Context reply = call("GET", "/api/v1/me", {}, c.headers);
    EXPECT_EQ(reply.status(), c.status) << c.name;
    EXPECT_EQ(reply.responseBody(), c.answer) << c.name;
    EXPECT_EQ(reply.responseHeader("Content-Type"), "application/json; charset=utf-8") << c.name;
  }

  // Comes after the loop because the variable stays unset to the end of the test. The token that
  // just got 200 must now be refused with 401, not with a server error.
  config::ScopedEnv unset("JWT_SECRET", std::nullopt);
  web::Context reply = call("GET", "/api/v1/me", {}, bearer(token));
  EXPECT_EQ(reply.status(), 401);
  EXPECT_EQ(reply.responseBody(), kInvalid);
}

TEST_F(Guards, AdministratorRoutesNeedALiveUserMarkedAdmin) {
  const std::uint64_t plain = insertUser("plain", "plain@example.com", true);
  const std::uint64_t unset = insertUser("unset", "unset@example.com", true);
  const std::uint64_t admin = insertUser("admin", "admin@example.com", true);
  const std::uint64_t gone = insertUser("gone", "gone@example.com", true);
  sql("UPDATE `users` SET `is_admin` = NULL WHERE `id` = ?", {unset});
  // The deleted user is an administrator too, so its 401 can only come from deleted_at and not
  // from a missing flag.
  sql("UPDATE `users` SET `is_admin` = TRUE WHERE `id` IN (?, ?)", {admin, gone});
  sql("UPDATE `users` SET `deleted_at` = NOW(3) WHERE `id` = ?", {gone});
  const struct {
    std::string name;
    std::uint64_t id;
    int status;
    std::string answer;
  } cases[] = {
      {"admin", admin, 200, "admitted"},
      {"not admin", plain, 403, R"({"error":"admin role required"})"},
      {"is_admin NULL", unset, 403, R"({"error":"admin role required"})"},
      {"soft-deleted admin", gone, 401, R"({"error":"invalid user"})"},
      {"user id 0", 0, 401, R"({"error":"unauthorized"})"},
  };
  for (const auto& c : cases) {
    // Email and name in the token come from the case name, not from the row; the id alone links
    // the token to a user.
    web::Context reply = call("GET", "/api/v1/admin-probe", {}, bearer(accessToken(c.id, c.name)));
    EXPECT_EQ(reply.status(), c.status) << c.name;
    EXPECT_EQ(reply.responseBody(), c.answer) << c.name;
  }

  // The sign-in guard trusts the token alone: the deleted admin still gets in there.
  web::Context me = call("GET", "/api/v1/me", {}, bearer(accessToken(gone, "gone")));
  EXPECT_EQ(me.status(), 200);
  EXPECT_EQ(me.responseBody(), meAnswer(gone, "gone"));
}

// No token is sent, so a guard running first would show up as 401. The POST expects 307, which
// makes the client repeat method and body.
TEST_F(Guards, ATrailingSlashRedirectsBeforeAnyGuard) {
  const struct {
    std::string method;
    std::string target;
    int status;
    std::string location;
  } cases[] = {
      {"GET", "/api/v1/me/", 301, "/api/v1/me"},
      {"POST", "/api/v1/auth/login/", 307, "/api/v1/auth/login"},
  };
  for (const auto& c : cases) {
    web::Context reply = call(c.method, c.target);
    EXPECT_EQ(reply.status(), c.status) << c.target;
    EXPECT_EQ(reply.responseHeader("Location"), c.location) << c.target;
  }
}

}  // namespace
}  // namespace velbrook::router

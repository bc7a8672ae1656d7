/*
 * Checks who gets past the guards, first case by case on two routes and then over the whole route
 * table. The table test takes the routes from the engine itself, looks up the expected access in
 * kGuarded and calls them without a token, as a plain user and as an administrator. Its passes run
 * in a fixed order: the calls that must leave the database unchanged come first, between two
 * checksums, and those that may write follow. Tokens are signed in the test, while the rows behind
 * them are inserted and altered through SQL.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/accounts/controllers/guards.hpp"
#include "pkg/jwt/jwt.hpp"
#include "startup/database.hpp"
#include "support/api_fixture.hpp"

namespace velbrook::routes {
namespace {

// The answer to a bearer header whose token fails verification; a header without the exact "Bearer
// " prefix gets kMalformed instead.
constexpr const char* kInvalid = R"({"error":"invalid or expired access token"})";

// The route table plus one administrator route whose handler only says it ran.
class Guards : public ApiTest {
 protected:
  Guards() {
    // Without a handle the probe route is left out, because AdminRequired is built from db(). A
    // constructor cannot use ASSERT, so it just returns.
    if (!handle) return;
    // The two groups stack their guards: the sign-in guard runs first and the administrator guard
    // then works with the user it found in the token.
    engine_.group("/api/v1", app::accounts::AuthRequired())
        .group("", app::accounts::AdminRequired(db()))
        .GET("/admin-probe", [](web::Context& ctx) { ctx.respond(200, "text/plain", "admitted"); });
  }

  // A failed signing is recorded by EXPECT and gives an empty token, so the caller carries on and
  // its own checks fail as well.
  static std::string accessToken(std::uint64_t id, const std::string& name) {
    auto token = jwt::GenerateAccessToken(id, name + "@example.com", name);
    EXPECT_TRUE(token) << token.error().message;
    return token.value_or("");
  }

  // Matches the body byte for byte, so the keys must stay in this order and user_id must stay a
  // bare number: 7, not "7".
  static std::string meAnswer(std::uint64_t id, const std::string& name) {
    return R"({"email":")" + name + R"(@example.com","user_id":)" + std::to_string(id) +
           R"(,"username":")" + name + R"("})";
  }
};

TEST_F(Guards, SignedInRoutesNeedAValidAccessTokenInABearerHeader) {
  const std::uint64_t kim = insertUser("kim", "kim@example.com", true);
  const std::string token = accessToken(kim, "kim");
  // Carries the same identity as the access token; it must be refused for its kind, not for its
  // user.
  const std::string refresh = *jwt::GenerateRefreshToken(kim, "kim@example.com", "kim");
  // The last argument sets the issue time. One lifetime plus two seconds back puts the expiry two
  // seconds in the past.
  const std::string expired = *jwt::GenerateAccessToken(
      kim, "kim@example.com", "kim",
      std::chrono::system_clock::now() - jwt::kAccessTokenLifetime - std::chrono::seconds(2));
  // The split between the two answers is the point: a wrong scheme or no header is malformed,
  // whereas "Bearer  " with two spaces passes the prefix check and leaves a token that starts with
  // a space, which is invalid.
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

  // Kept last because the variable stays unset until the test ends. It shows that the secret is
  // read per request and that its absence refuses a good token with 401.
  startup::ScopedEnv unset("JWT_SECRET", std::nullopt);
  web::Context reply = call("GET", "/api/v1/me", {}, bearer(token));
  EXPECT_EQ(reply.status(), 401);
  EXPECT_EQ(reply.responseBody(), kInvalid);
}

TEST_F(Guards, AdministratorRoutesNeedALiveUserMarkedAdmin) {
  const std::uint64_t plain = insertUser("plain", "plain@example.com", true);
  const std::uint64_t unset = insertUser("unset", "unset@example.com", true);
  const std::uint64_t admin = insertUser("admin", "admin@example.com", true);
  const std::uint64_t gone = insertUser("gone", "gone@example.com", true);
  // NULL is a third state beside TRUE and FALSE and must count as not being an administrator.
  sql("UPDATE `users` SET `is_admin` = NULL WHERE `id` = ?", {unset});
  sql("UPDATE `users` SET `is_admin` = TRUE WHERE `id` IN (?, ?)", {admin, gone});
  // A soft delete: the row and its is_admin flag stay, so the guard has to look at deleted_at to
  // refuse this user.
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
    // The token is valid in all cases, id 0 included, so the refusals come from the user id and
    // the row behind it. The name in the token need not match the row.
    web::Context reply = call("GET", "/api/v1/admin-probe", {}, bearer(accessToken(c.id, c.name)));
    EXPECT_EQ(reply.status(), c.status) << c.name;
    EXPECT_EQ(reply.responseBody(), c.answer) << c.name;
  }

  // The sign-in guard trusts the token alone: the deleted admin still gets in there.
  web::Context me = call("GET", "/api/v1/me", {}, bearer(accessToken(gone, "gone")));
  EXPECT_EQ(me.status(), 200);
  EXPECT_EQ(me.responseBody(), meAnswer(gone, "gone"));
}

// Who may call a route of the table.
enum class Access { Public, SignedIn, Admin };

// Every route of the service that needs more than nothing; a route left out is public.
const std::map<std::string, Access> kGuarded = {
    {"GET /api/v1/me", Access::SignedIn},
    {"POST /api/v1/me/password", Access::SignedIn},
    {"POST /api/v1/auth/logout", Access::SignedIn},
    {"GET /api/v1/settings/cors/whitelist", Access::SignedIn},
    {"GET /api/v1/settings/cors/blacklist", Access::SignedIn},
    {"GET /api/v1/settings/rate-limits", Access::SignedIn},
    {"GET /api/v1/shop/cart", Access::SignedIn},
    {"POST /api/v1/shop/cart/items", Access::SignedIn},
    {"PUT /api/v1/shop/cart/items/:itemId", Access::SignedIn},
    {"DELETE /api/v1/shop/cart/items/:itemId", Access::SignedIn},
    {"PUT /api/v1/settings", Access::Admin},
    {"POST /api/v1/settings/heroes", Access::Admin},
    {"PUT /api/v1/settings/heroes/:id", Access::Admin},
    {"DELETE /api/v1/settings/heroes/:id", Access::Admin},
    {"POST /api/v1/settings/cors/whitelist", Access::Admin},
    {"PUT /api/v1/settings/cors/whitelist/:id", Access::Admin},
    {"DELETE /api/v1/settings/cors/whitelist/:id", Access::Admin},
    {"POST /api/v1/settings/cors/blacklist", Access::Admin},
    {"PUT /api/v1/settings/cors/blacklist/:id", Access::Admin},
    {"DELETE /api/v1/settings/cors/blacklist/:id", Access::Admin},
    {"POST /api/v1/settings/rate-limits", Access::Admin},
    {"PUT /api/v1/settings/rate-limits/:id", Access::Admin},
    {"DELETE /api/v1/settings/rate-limits/:id", Access::Admin},
    {"POST /api/v1/blog/categories", Access::Admin},
    {"PUT /api/v1/blog/categories/:id", Access::Admin},
    {"DELETE /api/v1/blog/categories/:id", Access::Admin},
    {"POST /api/v1/blog/tags", Access::Admin},
    {"PUT /api/v1/blog/tags/:id", Access::Admin},
    {"DELETE /api/v1/blog/tags/:id", Access::Admin},
    {"POST /api/v1/blog/posts", Access::Admin},
    {"PUT /api/v1/blog/posts/:id", Access::Admin},
    {"DELETE /api/v1/blog/posts/:id", Access::Admin},
    {"POST /api/v1/shop/categories", Access::Admin},
    {"PUT /api/v1/shop/categories/:id", Access::Admin},
    {"DELETE /api/v1/shop/categories/:id", Access::Admin},
    {"POST /api/v1/shop/tags", Access::Admin},
    {"PUT /api/v1/shop/tags/:id", Access::Admin},
    {"DELETE /api/v1/shop/tags/:id", Access::Admin},
    {"POST /api/v1/shop/products", Access::Admin},
    {"PUT /api/v1/shop/products/:id", Access::Admin},
    {"DELETE /api/v1/shop/products/:id", Access::Admin},
};

// A request path for a pattern: each parameter an id, a trailing wildcard one file.
std::string pathOf(const std::string& pattern) {
  // Turns "/api/v1/shop/cart/items/:itemId" into "/api/v1/shop/cart/items/1". Parameter names are
  // taken to be letters only; a digit or underscore would be left behind in the path.
  std::string path = std::regex_replace(pattern, std::regex(":[A-Za-z]+"), "1");
  return std::regex_replace(path, std::regex("\\*[A-Za-z]+$"), "index.html");
}

// A checksum of every table of the service, to see that nothing was written.
std::string databaseChecksum() {
  std::string sum;
  for (const db::TableSpec& table : startup::tables()) {
    // The table name is put into the text because SQL placeholders cannot stand for identifiers.
    auto rows =
        startup::MigratedDatabase::db().query("CHECKSUM TABLE `" + std::string(table.name) + "`");
    EXPECT_TRUE(rows) << rows.error().message;
    // Column 0 is the table name and column 1 the checksum. The space keeps neighbours apart: 1
    // and 23 would otherwise read the same as 12 and 3.
    if (rows && !rows->empty()) sum += db::asText(rows->front().at(1)) + " ";
  }
  return sum;
}

// Every route of the table answers each kind of caller as its access says: without a token the
// guarded ones 401, with a plain user's token the administrator ones 403, and neither refusal
// writes anything; with an administrator's token none of them answers 401 or 403. The body is "{}":
// what a handler makes of it after the guards is not this test's business.
TEST_F(Guards, EveryRouteOfTheTableAdmitsWhomItsAccessSays) {
  // Both users must exist before the first checksum is taken, or inserting them would count as a
  // write.
  const std::string user = accessToken(insertUser("caller", "caller@example.com", true), "caller");
  const std::uint64_t adminID = insertUser("keeper", "keeper@example.com", true);
  sql("UPDATE `users` SET `is_admin` = TRUE WHERE `id` = ?", {adminID});
  const std::string admin = accessToken(adminID, "keeper");
  const std::string notAdmin = R"({"error":"admin role required"})";

  struct Entry {
    std::string name;
    std::string method;
    std::string path;
    Access access;
  };
  std::vector<Entry> entries;
  for (const web::RouteInfo& route : engine_.routes()) {
    std::string name = route.method + " " + route.pattern;
    // Added by the fixture and not part of the service's table; it would be taken for a public
    // route and fail.
    if (route.pattern == "/api/v1/admin-probe") continue;
    auto found = kGuarded.find(name);
    // The lookup has to come before this line, which moves name away. A route missing from
    // kGuarded is expected to be public, so a new guarded route fails here until it is listed.
    entries.push_back({std::move(name), route.method, pathOf(route.pattern),
                       found == kGuarded.end() ? Access::Public : found->second});
  }
  const std::string before = databaseChecksum();
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    web::Context anonymous = call(entry.method, entry.path, "{}");
    // A public handler may well answer "{}" with 400 or 404, just not with a guard's status. These
    // calls also fall between the two checksums, so they must not write either.
    if (entry.access == Access::Public) {
      EXPECT_NE(anonymous.status(), 401);
      EXPECT_NE(anonymous.status(), 403);
    } else {
      EXPECT_EQ(anonymous.status(), 401);
      EXPECT_EQ(anonymous.responseBody(), kMalformed);
    }
    // Signed-in routes are not called with the plain user's token yet, since they would be
    // admitted and could change the tables before the second checksum.
    if (entry.access != Access::Admin) continue;
    web::Context plain = call(entry.method, entry.path, "{}", bearer(user));
    EXPECT_EQ(plain.status(), 403);
    EXPECT_EQ(plain.responseBody(), notAdmin);
  }
  EXPECT_EQ(databaseChecksum(), before);
  // Signed-in routes may write for the plain user (signing out does).
  for (const Entry& entry : entries) {
    if (entry.access == Access::Admin) continue;
    SCOPED_TRACE(entry.name);
    // One token serves the whole pass, so it must still be accepted after the call that signs out.
    web::Context plain = call(entry.method, entry.path, "{}", bearer(user));
    EXPECT_NE(plain.status(), 401) << plain.responseBody();
    EXPECT_NE(plain.status(), 403) << plain.responseBody();
  }
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    // Runs last because these calls are admitted everywhere and may really change or delete rows
    // with id 1.
    web::Context administrator = call(entry.method, entry.path, "{}", bearer(admin));
    EXPECT_NE(administrator.status(), 401) << administrator.responseBody();
    EXPECT_NE(administrator.status(), 403) << administrator.responseBody();
  }
  // The table names only routes that exist.
  for (const auto& [name, access] : kGuarded) {
    // The loops above go from routes to kGuarded, so an entry for a renamed or removed route would
    // go unnoticed without this check in the other direction.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const Entry& entry) { return entry.name == name; }))
        << name << " is not a route";
  }
}

// Neither request carries a token: 301 or 307 instead of 401 shows that the redirect is decided
// before the guards run.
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
}  // namespace velbrook::routes

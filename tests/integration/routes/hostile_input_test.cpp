// The service binary under hostile input on every route: broken and extreme JSON bodies, odd path
// identifiers, huge and forged Authorization and X-Forwarded-For headers. Every request must be
// answered without a fault (no recovery report, no 5xx), and the process must go on serving.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/accounts/models/accounts.hpp"
#include "db/operations.hpp"
#include "pkg/jwt/base64url.hpp"
#include "pkg/jwt/jwt.hpp"
#include "support/http_client.hpp"
#include "support/migrated_database.hpp"
#include "support/service_process.hpp"

namespace velbrook::routes {
namespace {

// Signs the administrator's token in this process and is handed to the service as JWT_SECRET; the
// two must be equal or the token is refused there.
constexpr const char* kSecret = "hostile input access secret";

struct Route {
  std::string_view method;
  std::string_view path;  // ":id" stands for the path identifier
};

// Every route of the table; one line per route.
constexpr Route kRoutes[] = {
    {"GET", "/swagger/index.html"},
    {"POST", "/api/v1/auth/register"},
    {"GET", "/api/v1/auth/verify-email"},
    {"POST", "/api/v1/auth/login"},
    {"POST", "/api/v1/auth/refresh"},
    {"GET", "/api/v1/auth/google/login"},
    {"GET", "/api/v1/auth/google/callback"},
    {"GET", "/api/v1/auth/github/login"},
    {"GET", "/api/v1/auth/github/callback"},
    {"GET", "/api/v1/settings"},
    {"GET", "/api/v1/settings/heroes"},
    {"GET", "/api/v1/blog/categories"},
    {"GET", "/api/v1/blog/tags"},
    {"GET", "/api/v1/blog/posts"},
    {"GET", "/api/v1/blog/posts/:id"},
    {"GET", "/api/v1/shop/categories"},
    {"GET", "/api/v1/shop/tags"},
    {"GET", "/api/v1/shop/products"},
    {"GET", "/api/v1/shop/products/:id"},
    {"GET", "/api/v1/me"},
    {"GET", "/api/v1/shop/cart"},
    {"POST", "/api/v1/shop/cart/items"},
    {"PUT", "/api/v1/shop/cart/items/:id"},
    {"DELETE", "/api/v1/shop/cart/items/:id"},
    {"GET", "/api/v1/settings/cors/whitelist"},
    {"GET", "/api/v1/settings/cors/blacklist"},
    {"GET", "/api/v1/settings/rate-limits"},
    {"PUT", "/api/v1/settings"},
    {"POST", "/api/v1/settings/heroes"},
    {"PUT", "/api/v1/settings/heroes/:id"},
    {"DELETE", "/api/v1/settings/heroes/:id"},
    {"POST", "/api/v1/settings/cors/whitelist"},
    {"PUT", "/api/v1/settings/cors/whitelist/:id"},
    {"DELETE", "/api/v1/settings/cors/whitelist/:id"},
    {"POST", "/api/v1/settings/cors/blacklist"},
    {"PUT", "/api/v1/settings/cors/blacklist/:id"},
    {"DELETE", "/api/v1/settings/cors/blacklist/:id"},
    {"POST", "/api/v1/settings/rate-limits"},
    {"PUT", "/api/v1/settings/rate-limits/:id"},
    {"DELETE", "/api/v1/settings/rate-limits/:id"},
    {"POST", "/api/v1/blog/categories"},
    {"PUT", "/api/v1/blog/categories/:id"},
    {"DELETE", "/api/v1/blog/categories/:id"},
    {"POST", "/api/v1/blog/tags"},
    {"PUT", "/api/v1/blog/tags/:id"},
    {"DELETE", "/api/v1/blog/tags/:id"},
    {"POST", "/api/v1/blog/posts"},
    {"PUT", "/api/v1/blog/posts/:id"},
    {"DELETE", "/api/v1/blog/posts/:id"},
    {"POST", "/api/v1/shop/categories"},
    {"PUT", "/api/v1/shop/categories/:id"},
    {"DELETE", "/api/v1/shop/categories/:id"},
    {"POST", "/api/v1/shop/tags"},
    {"PUT", "/api/v1/shop/tags/:id"},
    {"DELETE", "/api/v1/shop/tags/:id"},
    {"POST", "/api/v1/shop/products"},
    {"PUT", "/api/v1/shop/products/:id"},
    {"DELETE", "/api/v1/shop/products/:id"},
};

// Replaces the first ":id" and returns other paths unchanged: "/api/v1/blog/posts/:id" with "0x10"
// gives "/api/v1/blog/posts/0x10". The identifier goes in as it is, without escaping, so odd bytes
// reach the service.
std::string withID(std::string_view path, std::string_view id) {
  std::string out(path);
  if (std::size_t at = out.find(":id"); at != std::string::npos) out.replace(at, 3, id);
  return out;
}

// Reserves the full size up front, as callers ask for thousands of copies; zero times gives an
// empty string.
std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out += text;
  return out;
}

// Keys of every request record at once, so each route finds its own fields in the body.
constexpr std::string_view kEveryKey[] = {
    "username",      "email", "password",     "confirm_password",
    "refresh_token", "title", "meta_title",   "color",
    "origin",        "name",  "description",  "reason",
    "text1",         "url",   "max_requests", "width",
    "is_active"};
// The required text of every record: seven of them stay below the 8 MB body limit at 1 MB each.
constexpr std::string_view kRequiredText[] = {"email", "password", "refresh_token", "title",
                                              "color", "origin",   "name"};

// Gives all keys the same value. The value is raw JSON text and is neither quoted nor checked: a
// string must bring its own quotes, and broken bytes pass through. With the keys "a" and "b" and
// the value 1 the result is {"a":1,"b":1}.
template <std::size_t N>
std::string object(const std::string_view (&keys)[N], std::string_view value) {
  std::string body = "{";
  for (std::string_view key : keys) {
    // A size of 1 means that only the opening brace is there, so the first key gets no comma.
    if (body.size() > 1) body += ',';
    body.append("\"").append(key).append("\":").append(value);
  }
  return body + "}";
}

std::string everyKey(std::string_view value) {
  return object(kEveryKey, value);
}

// Encodes one segment without signing anything, which lets a test put together tokens that the
// signing function would not produce.
std::string tokenPart(std::string_view json) {
  return jwt::encodeSegment(json);
}

// One service process, port and administrator token serve the whole suite, so damage done by one
// request can surface in a later one. TearDown checks the process after each test.
class HostileInput : public startup::MigratedDatabase {
 protected:
  static void SetUpTestSuite() {
    // The base class comes first: the administrator is inserted through its database handle, and
    // the service is pointed at the same database. If it fails, service_ stays null.
    MigratedDatabase::SetUpTestSuite();
    if (setupError) return;
    app::accounts::User admin;
    admin.UserName = "hostile-admin";
    admin.Email = "hostile-admin@example.com";
    admin.EmailVerified = true;
    admin.IsAdmin = true;
    // Must precede the signing below, because the token carries admin.ID.
    if (auto created = db::create(db(), admin); !created) {
      setupError = created.error().message;
      return;
    }
    // The signer takes the secret from this process's environment, so it has to be set before the
    // token is generated. The service gets its own copy further down.
    startup::ScopedEnv secret("JWT_SECRET", kSecret);
    adminToken_ = jwt::GenerateAccessToken(admin.ID, admin.Email, admin.UserName).value_or("");

    port_ = test::freePort();
    test::Environment environment = test::inheritedEnvironment(
        {"PATH", "TZ", "DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD", "DB_NAME"});
    environment["PORT"] = std::to_string(port_);
    environment["JWT_SECRET"] = kSecret;
    environment["JWT_REFRESH_SECRET"] = "hostile input refresh secret";
    // Configured sign-in clients, so those routes answer as for a visitor rather than with 503;
    // no callback here carries a valid state, so no provider is ever called.
    for (const char* variable :
         {"SOCIAL_AUTH_GOOGLE_OAUTH2_KEY", "SOCIAL_AUTH_GOOGLE_OAUTH2_SECRET",
          "SOCIAL_AUTH_GITHUB_KEY", "SOCIAL_AUTH_GITHUB_SECRET"}) {
      environment[variable] = "hostile-input";
    }
    // The pass sends many requests from one address: the limits must not answer for the handlers.
    for (const char* rule : {"LOGIN", "REGISTER", "API"}) {
      // Builds names such as RL_BOOTSTRAP_LOGIN_MAX_REQUESTS. The bodies test alone sends 58
      // routes times 19 bodies, 1102 requests; a low limit would turn most of them away before
      // their handler ran.
      environment[std::string("RL_BOOTSTRAP_") + rule + "_MAX_REQUESTS"] = "1000000";
    }
    // Owned by the suite through a static pointer, since gtest makes a new fixture object for each
    // test; TearDownTestSuite deletes it.
    service_ = new test::ServiceProcess(test::ServiceOptions{VELBROOK_BINARY, environment});
    if (!service_->waitListening(port_))
      setupError = "service did not start: " + service_->standardError();
  }

  static void TearDownTestSuite() {
    // The service goes before the base class tears down the database it is connected to. Deleting
    // null is harmless when setup stopped early.
    delete service_;
    service_ = nullptr;
    MigratedDatabase::TearDownTestSuite();
  }

  void TearDown() override {
    // Null when setup failed before the start, and then there is nothing to check.
    if (!service_) return;
    // Still alive, free of fault reports, and serving a normal request correctly.
    ASSERT_TRUE(service_->running()) << service_->standardError();
    // A handler fault that was caught leaves the process running, so being alive is not enough:
    // the log must be free of recovery reports too.
    EXPECT_EQ(service_->standardError().find("[Recovery]"), std::string::npos)
        << service_->standardError();
    test::HttpResponse answer = test::httpRequest(
        port_, {"GET", "/api/v1/me", {{"Authorization", "Bearer " + adminToken_}}, ""});
    EXPECT_EQ(answer.status, 200) << answer.body;
    // A body that is not JSON makes parse throw, which fails the test as well.
    EXPECT_EQ(boost::json::parse(answer.body).at("email"), "hostile-admin@example.com");
  }

  // Sends the request and checks that it was answered without a server fault.
  static void expectAnswered(const test::HttpRequest& request) {
    // Targets can hold an identifier of 10000 digits, so the trace is cut to 200 characters.
    SCOPED_TRACE(request.method + " " + request.target.substr(0, 200));
    test::HttpResponse answer;
    // The answer is declared outside because the macro puts its statement in a block of its own.
    // On failure ASSERT leaves just this function, and the caller's loop goes on with the next
    // request.
    ASSERT_NO_THROW(answer = test::httpRequest(port_, request));
    // Success, redirect and refusal all pass, since the routes differ in what they make of the
    // same input; statuses from 500 up are the failure.
    EXPECT_GE(answer.status, 200);
    EXPECT_LT(answer.status, 500) << answer.body.substr(0, 300);
  }

  static test::HeaderList asAdmin() { return {{"Authorization", "Bearer " + adminToken_}}; }

  static inline test::ServiceProcess* service_ = nullptr;
  static inline std::uint16_t port_ = 0;
  static inline std::string adminToken_;
};

TEST_F(HostileInput, BodiesThatAreBrokenOrExtremeAreRefusedOnEveryRoute) {
  // 1 << 20 is 1048576 bytes. Seven such values come to about 7 MB, so that body stays under the
  // limit and really gets parsed.
  const std::string megabyte(1 << 20, 'a');
  // Covers broken syntax, wrong top-level types, nesting 10000 deep, huge strings, invalid UTF-8
  // and numbers out of range: 18446744073709551616 is 2^64, 9223372036854775808 is 2^63, and 1e309
  // exceeds a double. The explicit lengths 5 and 15 keep the NUL bytes, at which a plain literal
  // would end.
  const std::vector<std::string> bodies = {
      "{",
      R"({"title":"unterminated)",
      R"({"name": tru})",
      "[1,2,3]",
      "\"just a string\"",
      repeated("[", 10000) + repeated("]", 10000),
      repeated("{\"a\":", 10000) + "1" + repeated("}", 10000),
      repeated("[", 10000),
      object(kRequiredText, "\"" + megabyte + "\""),
      "{\"" + megabyte + "\":1}",
      everyKey("\"\xff\xfe\xc0\xaf\xed\xa0\x80\""),
      "\xff\xfe{\"name\":1}",
      everyKey(R"("a\u0000b")"),
      everyKey(std::string("\"a\0b\"", 5)),
      std::string("{\"name\":\"x\"}\0\0\0", 15),
      everyKey("1e400"),
      everyKey("-99999999999999999999999"),
      R"({"max_requests":18446744073709551616,"window_seconds":-1,"width":1e309,)"
      R"("is_active":12,"w_width":9223372036854775808,"category_ids":[-1,1.5,"x"]})",
      everyKey(R"({"nested":[1,{"deeper":null}]})"),
  };
  for (const Route& route : kRoutes) {
    for (const std::string& body : bodies) {
      // Sent as administrator so that the guards let the body through to the handler.
      expectAnswered({std::string(route.method), withID(route.path, "1"), asAdmin(), body});
    }
  }
}

TEST_F(HostileInput, OddPathIdentifiersAreAnswered) {
  // Mixes numbers just outside the range (-1 and 2^64), other notations, broken escapes such as
  // "%zz", and escapes that decode to a NUL, to dots or to a slash. "%EF%BC%91" is a full-width
  // digit one, which a parser must not confuse with "1".
  const std::vector<std::string> ids = {
      "0",
      "-1",
      "18446744073709551616",
      "99999999999999999999999999",
      "1e3",
      "0x10",
      "%00",
      "%ff%fe",
      "%2e%2e",
      "..%2F..%2Fetc",
      "%",
      "%zz",
      "%EF%BC%91",
      " 1",
      "1;DROP",
      std::string(10000, '9'),
  };
  for (const Route& route : kRoutes) {
    if (route.path.find(":id") == std::string_view::npos) continue;
    for (const std::string& id : ids) {
      // The body is well-formed JSON with plausible values, which leaves the identifier as the odd
      // part of the request.
      expectAnswered({std::string(route.method), withID(route.path, id), asAdmin(),
                      R"({"color":"red","origin":"http://a.example","name":"n",)"
                      R"("max_requests":1,"window_seconds":1})"});
    }
  }
}

TEST_F(HostileInput, HugeAndForgedAuthorizationAndForwardingHeadersAreAnswered) {
  // Building blocks for forged tokens: an ordinary header, one that claims no signature algorithm,
  // and claims that nobody signed.
  const std::string header = tokenPart(R"({"alg":"HS256","typ":"JWT"})");
  const std::string none = tokenPart(R"({"alg":"none","typ":"JWT"})");
  const std::string claims = tokenPart(R"({"user_id":1,"email":"a@b.co"})");
  // The first ten sets attack the token: its length, its signature, a user_id of the wrong type,
  // thousands of dots, and a good token with a spoiled prefix or a second header. The other five
  // carry no token and strain the parsing of client addresses, with lists of 6500 and 7000 bytes,
  // malformed addresses and single values of up to 60000 characters.
  const std::vector<test::HeaderList> headerSets = {
      {{"Authorization", "Bearer " + std::string(6000, 'x')}},
      {{"Authorization", "Bearer " + std::string(60000, 'x')}},
      {{"Authorization", "Bearer " + none + "." + claims + "."}},
      {{"Authorization", "Bearer " + header + "." + claims + ".c2lnbmF0dXJl"}},
      {{"Authorization", "Bearer " + header + "." + tokenPart(R"({"user_id":"1"})") + ".x"}},
      {{"Authorization", "Bearer " + repeated("a.", 3000)}},
      {{"Authorization", "Bearer \xff\xfe\x80"}},
      {{"Authorization", "bearer " + adminToken_}},
      {{"Authorization", "Bearer  " + adminToken_}},
      {{"Authorization", "Bearer " + adminToken_}, {"Authorization", "Bearer x"}},
      {{"X-Forwarded-For", repeated("203.0.113.7, ", 500)}},
      {{"X-Forwarded-For", repeated("127.0.0.1,", 700)}},
      {{"X-Forwarded-For", "not-an-ip, ::ffff:999.1.1.1, [::1]"}, {"X-Real-IP", "\xff\xfe"}},
      {{"X-Forwarded-For", std::string(60000, '1')}},
      {{"X-Real-IP", std::string(7000, ':')}},
  };
  for (const Route& route : kRoutes) {
    for (const test::HeaderList& headers : headerSets) {
      // Sends exactly this header set without adding the administrator's, so many of the guarded
      // routes should refuse here; which status below 500 comes back is not checked.
      expectAnswered({std::string(route.method), withID(route.path, "1"), headers, "{}"});
    }
  }
}

}  // namespace
}  // namespace velbrook::routes

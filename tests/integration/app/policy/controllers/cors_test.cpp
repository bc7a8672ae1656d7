/*
 * Checks how the `Origin` header, the two origin lists and the rate-limit rules together decide an
 * answer. Each test writes list and rule rows, builds a `PolicyEngine` on the same database and
 * sends it requests, reading the outcome from the status, the body and the CORS and rate-limit
 * headers. The ping route's body tells whether the origin was trusted. The order the tests pin
 * down is blocking first, then preflight, then rate limiting, then routing. Some tests also count
 * statements, to fix how much database work a request may cost.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/policy_fixture.hpp"

namespace velbrook::app::policy {
namespace {

constexpr const char* kBlocked = R"({"error":"origin is blocked"})";

class Cors : public PolicyDatabase {};

TEST_F(Cors, WithoutAnOriginNothingIsWrittenAndNothingTrusted) {
  addAllowed("http://trusted.test");
  PolicyEngine engine(db());
  // The cast gives the braced list a single type. The null entry stands for sending no header at
  // all, the others for a header that is blank.
  for (const char* origin : {static_cast<const char*>(nullptr), "", "   ", "\t \t"}) {
    // Checks for null first, because building a `std::string` from a null pointer is undefined.
    SCOPED_TRACE(origin ? "Origin \"" + std::string(origin) + "\"" : "no Origin");
    web::Headers headers;
    if (origin) headers.push_back({"Origin", origin});
    web::Context ctx = engine.send({.target = "/api/v1/ping", .headers = headers});
    EXPECT_EQ(ctx.status(), 200);
    EXPECT_EQ(ctx.responseBody(), "not whitelisted");
    EXPECT_EQ(corsHeaders(ctx), HeaderList{});
  }
}

// Blocking wins when an origin is on both lists. Rows added with `false`, and rows marked deleted,
// count as not listed, so those origins are answered like a stranger.
TEST_F(Cors, ListingDecidesTrustAndBlocking) {
  addBlocked("http://blocked.test");
  addBlocked("http://both.test");
  addAllowed("http://both.test");
  addBlocked("http://was-blocked.test", false);
  addAllowed("http://trusted.test");
  addAllowed("http://was-trusted.test", false);
  addBlocked("http://unblocked.test");
  addAllowed("http://untrusted.test");
  // The row is first added as a live one, so the deletion mark is all that separates it from the
  // origin that stays blocked.
  exec("UPDATE cors_blacklists SET deleted_at = NOW(3) WHERE origin = 'http://unblocked.test'");
  exec("UPDATE cors_whitelists SET deleted_at = NOW(3) WHERE origin = 'http://untrusted.test'");
  PolicyEngine engine(db());
  struct Case {
    std::string origin;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"http://blocked.test", 403, kBlocked},
      {"http://both.test", 403, kBlocked},
      {"http://was-blocked.test", 200, "not whitelisted"},
      {"http://trusted.test", 200, "whitelisted"},
      {"http://was-trusted.test", 200, "not whitelisted"},
      {"http://unblocked.test", 200, "not whitelisted"},
      {"http://untrusted.test", 200, "not whitelisted"},
      {"http://stranger.test", 200, "not whitelisted"},
  };
  for (const Case& c : cases) {
    web::Context ctx = engine.send({.target = "/api/v1/ping", .headers = {{"Origin", c.origin}}});
    EXPECT_EQ(ctx.status(), c.status) << c.origin;
    EXPECT_EQ(ctx.responseBody(), c.body) << c.origin;
    // An origin on neither list still gets its CORS headers; a refused one gets none.
    EXPECT_EQ(corsHeaders(ctx), c.status == 403 ? HeaderList{} : expectedCorsHeaders(c.origin))
        << c.origin;
    if (c.status == 403) {
      EXPECT_EQ(ctx.responseHeader("Content-Type"), "application/json; charset=utf-8");
    }
  }
}

// `OPTIONS` together with an `Origin` is enough to count as a preflight; no
// `Access-Control-Request-Method` is sent. A path without a route gets 204 as well, because the
// answer is given before routing.
TEST_F(Cors, PreflightIsAnsweredBeforeRoutingUnlessBlocked) {
  addBlocked("http://blocked.test");
  addAllowed("http://trusted.test");
  addRule("api", 1);
  PolicyEngine engine(db());
  struct Case {
    std::string origin;
    std::string target;
  };
  // Two preflights per origin against a limit of 1: the limiter never sees them.
  const Case cases[] = {
      {"http://trusted.test", "/api/v1/ping"},  {"http://trusted.test", "/no/such/path"},
      {"http://stranger.test", "/api/v1/ping"}, {"http://stranger.test", "/no/such/path"},
      {"http://stranger.test", "/api/v1/ping"},
  };
  for (const Case& c : cases) {
    web::Context ctx =
        engine.send({.method = "OPTIONS", .target = c.target, .headers = {{"Origin", c.origin}}});
    EXPECT_EQ(ctx.status(), 204) << c.origin << " " << c.target;
    EXPECT_EQ(ctx.responseBody(), "") << c.origin << " " << c.target;
    EXPECT_EQ(corsHeaders(ctx), expectedCorsHeaders(c.origin)) << c.origin << " " << c.target;
    // No rate-limit headers may appear, a further sign that the limiter was not reached.
    EXPECT_EQ(rateLimitHeaders(ctx), HeaderList{}) << c.origin << " " << c.target;
  }

  // Blocking is decided ahead of the preflight answer, so this is 403 and not 204.
  web::Context blocked = engine.send({.method = "OPTIONS",
                                      .target = "/api/v1/ping",
                                      .headers = {{"Origin", "http://blocked.test"}}});
  EXPECT_EQ(blocked.status(), 403);
  EXPECT_EQ(blocked.responseBody(), kBlocked);
  EXPECT_EQ(corsHeaders(blocked), HeaderList{});
}

// Without an `Origin` the request is no preflight and takes the ordinary path. The first uses up
// the limit of 1, leaving 0, and then finds no route; the second is refused before routing.
TEST_F(Cors, PreflightWithoutOriginIsCountedThenNotFound) {
  addRule("api", 1);
  PolicyEngine engine(db());
  web::Context first = engine.send({.method = "OPTIONS", .target = "/api/v1/ping"});
  EXPECT_EQ(first.status(), 404);
  EXPECT_EQ(first.responseBody(), "404 page not found");
  EXPECT_EQ(first.responseHeader("X-RateLimit-Remaining"), "0");
  EXPECT_EQ(corsHeaders(first), HeaderList{});

  web::Context second = engine.send({.method = "OPTIONS", .target = "/api/v1/ping"});
  EXPECT_EQ(second.status(), 429);
}

TEST_F(Cors, SurroundingSpacesAreTrimmedForLookupAndEcho) {
  addAllowed("http://trusted.test");
  addBlocked("http://blocked.test");
  PolicyEngine engine(db());
  web::Context trusted =
      engine.send({.target = "/api/v1/ping", .headers = {{"Origin", "  http://trusted.test \t"}}});
  EXPECT_EQ(trusted.responseBody(), "whitelisted");
  // The echoed origin must be the trimmed one, not the header's value as sent.
  EXPECT_EQ(corsHeaders(trusted), expectedCorsHeaders("http://trusted.test"));

  web::Context blocked =
      engine.send({.target = "/api/v1/ping", .headers = {{"Origin", " http://blocked.test "}}});
  EXPECT_EQ(blocked.status(), 403);
}

// The blocked origin is sent second on purpose: were it looked up too, the answer would be 403.
TEST_F(Cors, OnlyTheFirstOriginHeaderCounts) {
  addBlocked("http://blocked.test");
  PolicyEngine engine(db());
  web::Context ctx = engine.send(
      {.target = "/api/v1/ping",
       .headers = {{"Origin", "http://stranger.test"}, {"Origin", "http://blocked.test"}}});
  EXPECT_EQ(ctx.status(), 200);
  EXPECT_EQ(corsHeaders(ctx), expectedCorsHeaders("http://stranger.test"));
}

TEST_F(Cors, APolicyChangeAppliesToTheNextRequest) {
  // One engine serves all the steps, so a list remembered from an earlier request would show up as
  // a stale answer.
  PolicyEngine engine(db());
  const Call call{.target = "/api/v1/ping", .headers = {{"Origin", "http://site.test"}}};
  auto answer = [&] {
    web::Context ctx = engine.send(call);
    return std::to_string(ctx.status()) + " " + ctx.responseBody();
  };
  EXPECT_EQ(answer(), "200 not whitelisted");
  addAllowed("http://site.test");
  EXPECT_EQ(answer(), "200 whitelisted");
  exec("UPDATE cors_whitelists SET is_active = 0 WHERE origin = 'http://site.test'");
  EXPECT_EQ(answer(), "200 not whitelisted");
  addBlocked("http://site.test");
  EXPECT_EQ(answer(), std::string("403 ") + kBlocked);
  exec("UPDATE cors_blacklists SET deleted_at = NOW(3) WHERE origin = 'http://site.test'");
  // Removing the block does not bring trust back, since the whitelist row is still inactive from
  // the step above.
  EXPECT_EQ(answer(), "200 not whitelisted");
}

// The missing path uses up the one request the `api` rule allows, so the two requests must stay in
// this order for the second to get 429.
TEST_F(Cors, HeadersStayOnNotFoundAndTooManyRequests) {
  addRule("api", 1);
  PolicyEngine engine(db());
  const std::string origin = "http://stranger.test";
  web::Context missing = engine.send({.target = "/no/such/path", .headers = {{"Origin", origin}}});
  EXPECT_EQ(missing.status(), 404);
  EXPECT_EQ(corsHeaders(missing), expectedCorsHeaders(origin));

  web::Context refused = engine.send({.target = "/api/v1/ping", .headers = {{"Origin", origin}}});
  EXPECT_EQ(refused.status(), 429);
  EXPECT_EQ(corsHeaders(refused), expectedCorsHeaders(origin));
}

// With an Origin the rate-limit rule is read in the statement that reads the lists, and it is the
// rule a request without one gets.
TEST_F(Cors, TheListsAndTheRuleAreReadInOneStatement) {
  addRule("api/v1/ping", 7);
  addRule("api", 9);
  // Inactive, so `/api/v1/other` falls back to the `api` rule and reports 9, not 5.
  addRule("api/v1/other", 5, 60, false);
  addAllowed("http://trusted.test");
  addBlocked("http://blocked.test");
  PolicyEngine engine(db());
  struct Case {
    std::string target;
    std::string origin;
    int status;
    std::string limit;
    std::uint64_t statements;
  };
  const auto check = [&](const Case& c) {
    SCOPED_TRACE(c.target + " Origin \"" + c.origin + "\"");
    web::Headers headers;
    if (!c.origin.empty()) headers.push_back({"Origin", c.origin});
    // The counter is read right around `send`, so the difference is the cost of that one request.
    const std::uint64_t before = db().statementCount();
    web::Context ctx = engine.send({.target = c.target, .headers = headers});
    EXPECT_EQ(db().statementCount() - before, c.statements);
    EXPECT_EQ(ctx.status(), c.status);
    EXPECT_EQ(ctx.responseHeader("X-RateLimit-Limit"), c.limit);
  };
  const std::string stranger = "http://stranger.test";
  // A trusted or blocked origin shows no limit although a rule exists for the path.
  // `/openapi.json` has no limit either, so without an origin it needs no statement, and with one
  // it needs just the read of the lists.
  for (const Case& c : {
           Case{"/api/v1/ping", "", 200, "7", 1},
           Case{"/api/v1/ping", stranger, 200, "7", 1},
           Case{"/api/v1/other", "", 200, "9", 1},
           Case{"/api/v1/other", stranger, 200, "9", 1},
           Case{"/api/v1/other", "http://trusted.test", 200, "", 1},
           Case{"/api/v1/other", "http://blocked.test", 403, "", 1},
           Case{"/openapi.json", stranger, 200, "", 1},
           Case{"/openapi.json", "", 200, "", 0},
       }) {
    check(c);
  }
  // With no rules left, the stranger's request must still cost one statement: a joint read that
  // finds no rule is an answer, not a reason to read again.
  exec("DELETE FROM rate_limit_settings");
  check({"/api/v1/ping", "", 200, "", 1});
  check({"/api/v1/ping", stranger, 200, "", 1});
}

// A joint read that fails counts as neither list, and the rate-limit step then reads the rule by
// itself, as it does for a request without an Origin.
TEST_F(Cors, AFailedJointReadPassesTheOriginAndTheRuleIsReadAlone) {
  addRule("api", 9);
  addBlocked("http://blocked.test");
  PolicyEngine engine(db());
  // Makes the joint statement fail while the rule table stays readable.
  exec("RENAME TABLE cors_blacklists TO cors_blacklists_away");
  const std::uint64_t before = db().statementCount();
  web::Context ctx =
      engine.send({.target = "/api/v1/ping", .headers = {{"Origin", "http://blocked.test"}}});
  // Taken before the table is renamed back, so that neither rename falls within the measured span.
  const std::uint64_t statements = db().statementCount() - before;
  exec("RENAME TABLE cors_blacklists_away TO cors_blacklists");
  // The failed joint read, then the read of the rule alone.
  EXPECT_EQ(statements, 2u);
  EXPECT_EQ(ctx.status(), 200);
  EXPECT_EQ(ctx.responseBody(), "not whitelisted");
  EXPECT_EQ(corsHeaders(ctx), expectedCorsHeaders("http://blocked.test"));
  EXPECT_EQ(ctx.responseHeader("X-RateLimit-Limit"), "9");
}

}  // namespace
}  // namespace velbrook::app::policy

/*
 * Tests the rate-limit step: which rule a request falls under, which client it is counted for, and
 * what headers and body the answer carries. Each test writes rules to the database with addRule,
 * builds a PolicyEngine and sends it requests; rules changed afterwards with exec take effect on
 * the same engine. The whole suite runs twice, with counters in memory and in Redis, and SetUp
 * chooses between them through an environment variable that has to be set before the engine is
 * built. Redis keeps its counts from one engine to the next, so they must be flushed where a fresh
 * start is needed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "support/policy_fixture.hpp"
#include "support/redis_server.hpp"

namespace velbrook::app::policy {
namespace {

// Every behaviour holds alike with counters in memory and counters shared through Redis.
enum class Counters { Memory, Redis };

const char* nameOf(Counters counters) {
  return counters == Counters::Memory ? "Memory" : "Redis";
}
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Counters.
void PrintTo(Counters counters, std::ostream* out) {
  *out << nameOf(counters);
}

class RateLimit : public PolicyDatabase, public ::testing::WithParamInterface<Counters> {
 protected:
  void SetUp() override {
    PolicyDatabase::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be checked here
    // before going on.
    if (HasFatalFailure()) return;
    if (GetParam() == Counters::Redis) {
      // Counts left by an earlier test would otherwise meet the same rule names and client address
      // again.
      sharedRedis().flush();
      redisUrl_.emplace("RATE_LIMIT_REDIS_URL", sharedRedis().url());
    } else {
      // The variable is overridden in this case too, so that a value from the surrounding
      // environment cannot turn the memory run into a Redis run.
      redisUrl_.emplace("RATE_LIMIT_REDIS_URL", nullptr);
    }
  }

  // Counts start afresh for the next engine: memory counters do so by themselves.
  void freshCounters() const {
    if (GetParam() == Counters::Redis) sharedRedis().flush();
  }

 private:
  // Optional because its value depends on the parameter and is known only in SetUp. It lives as
  // long as the fixture, and so outlasts the engine inside the test body.
  std::optional<startup::ScopedEnv> redisUrl_;
};

// The lambda supplies the ending of each test name, as in "Counters/RateLimit.SomeTest/Redis"; the
// endings must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Counters, RateLimit, ::testing::Values(Counters::Memory, Counters::Redis),
                         [](const auto& info) { return nameOf(info.param); });

// The status and the X-RateLimit-Limit header, "-" when there is none.
std::string outcome(const web::Context& ctx) {
  // A request that passes under a limit of 5 gives "200 5", and one that no rule counted gives
  // "200 -".
  std::string limit = ctx.responseHeader("X-RateLimit-Limit");
  return std::to_string(ctx.status()) + " " + (limit.empty() ? "-" : limit);
}

TEST_P(RateLimit, TheRequestOverTheLimitIsRefused) {
  addRule("api/v1/ping", 1, 90);
  PolicyEngine engine(db());
  web::Context first = engine.send({.target = "/api/v1/ping"});
  EXPECT_EQ(first.status(), 200);
  HeaderList passed = rateLimitHeaders(first);
  // Must hold before the entries are read by index; it also shows that no further rate-limit
  // header is sent.
  ASSERT_EQ(passed.size(), 3u);
  EXPECT_EQ(passed[0], (std::pair<std::string, std::string>{"X-RateLimit-Limit", "1"}));
  EXPECT_EQ(passed[1], (std::pair<std::string, std::string>{"X-RateLimit-Remaining", "0"}));
  EXPECT_EQ(passed[2].first, "X-RateLimit-Reset");
  // The moment since the window began drops the fraction, unless none was measurable.
  EXPECT_TRUE(passed[2].second == "89" || passed[2].second == "90") << passed[2].second;

  web::Context second = engine.send({.target = "/api/v1/ping"});
  EXPECT_EQ(second.status(), 429);
  EXPECT_EQ(second.responseHeader("Content-Type"), "application/json; charset=utf-8");
  HeaderList refused = rateLimitHeaders(second);
  // A refusal drops the three X-RateLimit headers and carries Retry-After alone.
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].first, "Retry-After");
  // The exact number of seconds depends on timing, so it is checked as a range and then reused to
  // demand the same number in the body.
  const std::string retry = refused[0].second;
  // std::stoll throws on an empty string, so the test ends here if the header is missing.
  ASSERT_FALSE(retry.empty());
  EXPECT_GE(std::stoll(retry), 1);
  EXPECT_LE(std::stoll(retry), 90);
  EXPECT_EQ(second.responseBody(),
            R"({"client_ip":"192.0.2.10","error":"rate limit exceeded","limit":1,)"
            R"("request_path":"api/v1/ping","retry_after":)" +
                retry + R"(,"rule_name":"api/v1/ping","window_sec":90})");
}

TEST_P(RateLimit, RefusedRequestsKeepCountingAndARaisedLimitAppliesAtOnce) {
  addRule("api", 1);
  PolicyEngine engine(db());
  EXPECT_EQ(engine.send({.target = "/api/v1/ping"}).status(), 200);
  EXPECT_EQ(engine.send({.target = "/api/v1/ping"}).status(), 429);
  // The count stands at 2 by now, the refused request included.
  exec("UPDATE rate_limit_settings SET max_requests = 3 WHERE name = 'api'");
  web::Context third = engine.send({.target = "/api/v1/ping"});
  EXPECT_EQ(third.status(), 200);
  EXPECT_EQ(third.responseHeader("X-RateLimit-Limit"), "3");
  // This request is number 3 of 3, so nothing remains; had the refusal not been counted, it would
  // be number 2 and 1 would remain.
  EXPECT_EQ(third.responseHeader("X-RateLimit-Remaining"), "0");
  EXPECT_EQ(engine.send({.target = "/api/v1/ping"}).status(), 429);
}

TEST_P(RateLimit, AnEndedWindowStartsAFreshCountWithTheLengthThenSet) {
  addRule("api", 1, 1);
  PolicyEngine engine(db());
  EXPECT_EQ(engine.send({.target = "/api/v1/ping"}).status(), 200);
  exec("UPDATE rate_limit_settings SET window_seconds = 60 WHERE name = 'api'");
  // The running window keeps the length it started with.
  web::Context refused = engine.send({.target = "/api/v1/ping"});
  EXPECT_EQ(refused.status(), 429);
  // Less than a second is left and it is reported as 1. If the new length applied to the running
  // window, the answer would be close to 60.
  EXPECT_EQ(refused.responseHeader("Retry-After"), "1");
  // Outlasts the window of one second by a small margin.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  web::Context fresh = engine.send({.target = "/api/v1/ping"});
  EXPECT_EQ(fresh.status(), 200);
  EXPECT_EQ(fresh.responseHeader("X-RateLimit-Remaining"), "0");
  const std::string reset = fresh.responseHeader("X-RateLimit-Reset");
  // The new window has taken up the 60 seconds; 59 appears once a measurable part of the first
  // second has passed.
  EXPECT_TRUE(reset == "59" || reset == "60") << reset;
}

TEST_P(RateLimit, ARouteWithItsOwnRuleCountsApartFromTheFallback) {
  addRule("api/v1/ping", 1);
  addRule("api", 1);
  PolicyEngine engine(db());
  EXPECT_EQ(outcome(engine.send({.target = "/api/v1/ping"})), "200 1");
  // The fallback allows a single request, so this one passes only if the request to /ping was not
  // counted there as well.
  EXPECT_EQ(outcome(engine.send({.target = "/api/v1/items/7"})), "200 1");
  web::Context ownRefused = engine.send({.target = "/api/v1/ping"});
  EXPECT_EQ(ownRefused.status(), 429);
  EXPECT_NE(ownRefused.responseBody().find(R"("rule_name":"api/v1/ping")"), std::string::npos);
  // /other has no rule of its own and shares the "api" bucket that /items/7 used up.
  web::Context sharedRefused = engine.send({.target = "/api/v1/other"});
  EXPECT_EQ(sharedRefused.status(), 429);
  EXPECT_NE(sharedRefused.responseBody().find(R"("request_path":"api/v1/other")"),
            std::string::npos);
  EXPECT_NE(sharedRefused.responseBody().find(R"("rule_name":"api")"), std::string::npos);
}

TEST_P(RateLimit, APatternRuleGovernsItsRouteNotTheConcretePath) {
  addRule("api/v1/items/:id", 1);
  // A decoy: it names the concrete path, and the limit of 1 in the outcome below shows that it is
  // not consulted.
  addRule("api/v1/items/1", 50);
  addRule("api", 100);
  PolicyEngine engine(db());
  EXPECT_EQ(outcome(engine.send({.target = "/api/v1/items/1"})), "200 1");
  // A different id, but the same route pattern and thus the same bucket, which /items/1 has
  // already filled.
  web::Context refused = engine.send({.target = "/api/v1/items/2"});
  EXPECT_EQ(refused.status(), 429);
  EXPECT_NE(refused.responseBody().find(R"("request_path":"api/v1/items/:id")"), std::string::npos);
  EXPECT_NE(refused.responseBody().find(R"("rule_name":"api/v1/items/:id")"), std::string::npos);
}

TEST_P(RateLimit, AnUnknownPathIsCountedByItsOwnRuleOrTheFallbackThenNotFound) {
  addRule("api/v1/nowhere", 1);
  addRule("api", 5);
  PolicyEngine engine(db());
  // The query string plays no part in finding the rule: the next request, sent without it, lands
  // in the same bucket.
  web::Context first = engine.send({.target = "/api/v1/nowhere?x=1"});
  EXPECT_EQ(first.status(), 404);
  EXPECT_EQ(first.responseBody(), "404 page not found");
  EXPECT_EQ(first.responseHeader("X-RateLimit-Limit"), "1");
  web::Context refused = engine.send({.target = "/api/v1/nowhere"});
  // The refusal comes before the route lookup can answer 404.
  EXPECT_EQ(refused.status(), 429);
  EXPECT_NE(refused.responseBody().find(R"("request_path":"api/v1/nowhere")"), std::string::npos);
  EXPECT_NE(refused.responseBody().find(R"("rule_name":"api/v1/nowhere")"), std::string::npos);

  web::Context fallback = engine.send({.target = "/api/v1/elsewhere"});
  EXPECT_EQ(fallback.status(), 404);
  EXPECT_EQ(fallback.responseHeader("X-RateLimit-Limit"), "5");
  // One of 5 is used, so the two requests to /nowhere left the fallback bucket alone.
  EXPECT_EQ(fallback.responseHeader("X-RateLimit-Remaining"), "4");
}

TEST_P(RateLimit, DocumentationPathsAndTrustedOriginsAreNeverCounted) {
  addRule("api", 1);
  // Even a rule that names the documentation route itself must have no effect.
  addRule("swagger/*any", 1);
  addAllowed("http://trusted.test");
  PolicyEngine engine(db());
  const Call calls[] = {
      {.target = "/swagger/index.html"},
      {.target = "/swaggerish/unknown"},
      {.target = "/openapi.json"},
      {.target = "/api/v1/ping", .headers = {{"Origin", "http://trusted.test"}}},
  };
  for (const Call& call : calls) {
    // With limits of 1, a request that was counted would be refused on the second try at the
    // latest.
    for (int i = 0; i < 3; ++i) {
      web::Context ctx = engine.send(call);
      // Some of these targets exist and others do not, so the status may differ; it just must not
      // be a refusal.
      EXPECT_NE(ctx.status(), 429) << call.target;
      EXPECT_EQ(rateLimitHeaders(ctx), HeaderList{}) << call.target;
    }
  }
  // The fallback bucket is still untouched.
  EXPECT_EQ(engine.send({.target = "/api/v1/ping"}).responseHeader("X-RateLimit-Remaining"), "0");
}

TEST_P(RateLimit, WithoutItsOwnRuleARouteFallsBackAndWithoutAnyRuleIsUnlimited) {
  // Two ways to retire a rule, switching it off and marking it as deleted, which must have the
  // same effect.
  const char* removals[] = {
      "UPDATE rate_limit_settings SET is_active = 0 WHERE name = ?",
      "UPDATE rate_limit_settings SET deleted_at = NOW(3) WHERE name = ?",
  };
  for (const char* removal : removals) {
    SCOPED_TRACE(removal);
    // The second round adds the same names again, so the retired rows of the first have to go.
    exec("DELETE FROM rate_limit_settings");
    // Needed for Redis, where the first round's counts would otherwise use up the limits of the
    // second.
    freshCounters();
    addRule("api/v1/ping", 1);
    addRule("api", 2);
    PolicyEngine engine(db());
    EXPECT_EQ(outcome(engine.send({.target = "/api/v1/ping"})), "200 1");
    EXPECT_EQ(engine.send({.target = "/api/v1/ping"}).status(), 429);

    exec(removal, {"api/v1/ping"});
    web::Context fallback = engine.send({.target = "/api/v1/ping"});
    EXPECT_EQ(outcome(fallback), "200 2");
    // The fallback allows 2 and this is its first request; the two sent under the route's own rule
    // were not counted there.
    EXPECT_EQ(fallback.responseHeader("X-RateLimit-Remaining"), "1");

    exec(removal, {"api"});
    for (int i = 0; i < 3; ++i) {
      // With both rules retired there is no limit header, and three requests pass where the
      // fallback allowed two.
      EXPECT_EQ(outcome(engine.send({.target = "/api/v1/ping"})), "200 -");
    }
  }
}

TEST_P(RateLimit, OnlyTheTrustedProxyNamesTheClient) {
  addRule("api", 1);
  PolicyEngine engine(db());
  // Sends one request from the address `peer` that claims to be forwarded for the clients in
  // `forwarded`.
  auto from = [&](std::string peer, std::string forwarded) {
    return engine.send({.target = "/api/v1/ping",
                        .headers = {{"X-Forwarded-For", std::move(forwarded)}},
                        .peer = std::move(peer)});
  };
  // Forwarded by the proxy: each named client has its own bucket.
  EXPECT_EQ(from("127.0.0.1", "203.0.113.7, 127.0.0.1").status(), 200);
  EXPECT_EQ(from("127.0.0.1", "203.0.113.8").status(), 200);
  // The same client as in the first request, where the list also ended in the proxy's own address;
  // that entry was passed over, so both share one bucket.
  web::Context forwarded = from("127.0.0.1", "203.0.113.7");
  EXPECT_EQ(forwarded.status(), 429);
  EXPECT_NE(forwarded.responseBody().find(R"("client_ip":"203.0.113.7")"), std::string::npos);

  // Any other peer is keyed by its own address, whatever it claims.
  EXPECT_EQ(from("192.0.2.20", "203.0.113.9").status(), 200);
  // The claimed client is new but the peer is not, so this is its second request against a limit
  // of 1.
  web::Context direct = from("192.0.2.20", "203.0.113.10");
  EXPECT_EQ(direct.status(), 429);
  EXPECT_NE(direct.responseBody().find(R"("client_ip":"192.0.2.20")"), std::string::npos);
}

}  // namespace
}  // namespace velbrook::app::policy

// Counters shared through Redis, seen from one engine: where they live, what a silent Redis
// costs, and settings that cannot be used.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/policy_fixture.hpp"
#include "support/redis_server.hpp"
#include "support/service_process.hpp"

namespace velbrook::app::policy {
namespace {

using startup::ScopedEnv;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Adds to the policy database a Redis that is emptied before each test, so that keys and counts
// can be checked exactly. Tests set the Redis address themselves, before they build an engine.
class SharedCounters : public PolicyDatabase {
 protected:
  void SetUp() override {
    PolicyDatabase::SetUp();
    // The base SetUp may have failed fatally, which by itself does not end this function.
    if (HasFatalFailure()) return;
    sharedRedis().flush();
  }

  static std::string redisAt(unsigned database) {
    return "redis at 127.0.0.1:" + std::to_string(sharedRedis().port()) + "/" +
           std::to_string(database);
  }
};

const Call kPing = {.target = "/api/v1/ping"};

TEST_F(SharedCounters, CountsLiveUnderTheirPrefixInTheChosenDatabaseAndExpireWithTheWindow) {
  addRule("api", 5, 60);
  // Database 2 is not the default, so a choice that was ignored would show up as keys in database
  // 0.
  ScopedEnv url("RATE_LIMIT_REDIS_URL", sharedRedis().url(RedisServer::kPassword, 2));
  ::testing::internal::CaptureStderr();
  // The engine connects and logs while it is being built, so the capture has to start before it.
  PolicyEngine engine(db());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("rate-limit counters shared through " + redisAt(2) + "\n"));
  for (const char* remaining : {"4", "3", "2"})
    EXPECT_EQ(engine.send(kPing).responseHeader("X-RateLimit-Remaining"), remaining);

  // The key is made of the prefix, the name of the rule and the client's address.
  const std::string key = "velbrook:rl:api:192.0.2.10";
  // Adding 0 reads the count without changing it or its expiry, and the answer comes as a plain
  // integer, ":3" after three requests.
  EXPECT_EQ(sharedRedis().ask("INCRBY " + key + " 0", 2), ":3");
  std::string ttl = sharedRedis().ask("PTTL " + key, 2);
  ASSERT_TRUE(ttl.starts_with(":")) << ttl;
  // PTTL counts in milliseconds. A key without an expiry would give -1 and a missing key -2, and
  // both fail here.
  EXPECT_GT(std::stoll(ttl.substr(1)), 50'000);
  EXPECT_LE(std::stoll(ttl.substr(1)), 60'000);
  EXPECT_EQ(sharedRedis().ask("DBSIZE", 0), ":0");
}

TEST_F(SharedCounters, ASilentRedisCostsOneTimeOutThenTheProcessCountsAlone) {
  addRule("api", 1, 60);
  ScopedEnv url("RATE_LIMIT_REDIS_URL", sharedRedis().url());
  // Short enough to keep the test quick, and far below the 3 seconds allowed for both requests
  // together.
  ScopedEnv timeout("RATE_LIMIT_REDIS_TIMEOUT_MS", "200");
  PolicyEngine engine(db());
  // Uses up the single request that the shared count allows.
  EXPECT_EQ(engine.send(kPing).status(), 200);

  // From here on Redis gives no answer, which is found out only by waiting, unlike a refused
  // connection.
  sharedRedis().pause();
  ::testing::internal::CaptureStderr();
  auto started = std::chrono::steady_clock::now();
  web::Context alone = engine.send(kPing);
  // Already counted in memory, where the request before it used up the limit.
  web::Context refused = engine.send(kPing);
  auto took = std::chrono::steady_clock::now() - started;
  std::string failedLog = ::testing::internal::GetCapturedStderr();
  // Resumed before any check, so that Redis is running again whatever the results are.
  sharedRedis().resume();
  // The shared count is used up, the process's own is not.
  EXPECT_EQ(alone.status(), 200);
  EXPECT_EQ(alone.responseHeader("X-RateLimit-Remaining"), "0");
  EXPECT_EQ(refused.status(), 429);
  // Without the time-out the first request would wait for as long as Redis stays frozen.
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_THAT(failedLog, HasSubstr("rate-limit counters in memory, each process counting on its "
                                   "own: " +
                                   redisAt(0) + " failed: timed out\n"));
  // The first and the last match are at the same place, so two requests without Redis logged the
  // change just once.
  EXPECT_EQ(failedLog.find("rate-limit counters in memory"),
            failedLog.rfind("rate-limit counters in memory"))
      << "logged more than once: " << failedLog;

  // Long enough for the engine to be ready to try Redis again, and far too short for the window of
  // 60 seconds to end.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ::testing::internal::CaptureStderr();
  web::Context shared = engine.send(kPing);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("rate-limit counters shared again: " + redisAt(0) + " answers\n"));
  // Redis kept its count of 1 through the pause, so this request is over the limit there.
  EXPECT_EQ(shared.status(), 429);
  EXPECT_NE(shared.responseBody().find(R"("limit":1)"), std::string::npos);
}

TEST_F(SharedCounters, UnusableSettingsAtStartLeaveEachProcessCountingAlone) {
  addRule("api", 1, 60);
  const std::string unreachable = "127.0.0.1:" + std::to_string(test::freePort());
  struct Case {
    std::string url;
    std::string logged;
  };
  // The first two URLs are well formed but the server refuses the password or nothing listens; the
  // other three cannot be used at all, for their scheme, port or path. Wherever a URL has a
  // password it is the same word, so one check covers them all.
  const Case cases[] = {
      {sharedRedis().url("wrong-password"),
       "rate-limit counters in memory, each process counting on its own: " + redisAt(0) +
           " failed: AUTH: WRONGPASS"},
      {"redis://" + unreachable + "/0",
       "rate-limit counters in memory, each process counting on its own: redis at " + unreachable +
           "/0 failed: Connection refused"},
      {"http://:wrong-password@127.0.0.1:6379/0",
       "rate-limit counters in memory: RATE_LIMIT_REDIS_URL: the scheme must be redis://\n"},
      {"redis://:wrong-password@127.0.0.1:99999/0",
       "rate-limit counters in memory: RATE_LIMIT_REDIS_URL: the port must be a number from 1 to "
       "65535\n"},
      {"redis://:wrong-password@127.0.0.1/zero",
       "rate-limit counters in memory: RATE_LIMIT_REDIS_URL: the path must be a database number\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Set anew in each round and ahead of the engine, which reads it when it is built.
    ScopedEnv url("RATE_LIMIT_REDIS_URL", c.url);
    ::testing::internal::CaptureStderr();
    PolicyEngine engine(db());
    EXPECT_EQ(engine.send(kPing).status(), 200);
    // The limit of 1 still holds, so the counting goes on in memory, and each new engine starts
    // from zero.
    EXPECT_EQ(engine.send(kPing).status(), 429);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                AllOf(HasSubstr(c.logged), Not(HasSubstr("wrong-password"))));
  }
  // SetUp emptied Redis, so a count that had reached it in any of the rounds would show here.
  EXPECT_EQ(sharedRedis().ask("DBSIZE"), ":0");
}

}  // namespace
}  // namespace velbrook::app::policy

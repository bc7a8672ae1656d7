/*
 * Checks which debug lines the CORS and rate-limit steps write to standard error, and under which
 * settings. `runScript` sends a fixed series of requests while capturing the stream, `logMessages`
 * strips the time stamps, and the result is compared with `kScriptLines` or the part of it that
 * the flags allow. The flags come from the environment and are read while the engine is built, so
 * they must be set before that.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/policy_fixture.hpp"
#include "support/redis_server.hpp"

namespace velbrook::app::policy {
namespace {

using startup::ScopedEnv;

class PolicyDebugLog : public PolicyDatabase {};

// The captured standard-log lines without their "YYYY/MM/DD HH:MM:SS " prefix; a line without
// that prefix is kept whole so that it shows up in a failure.
std::vector<std::string> logMessages(const std::string& captured) {
  static const std::regex stamped(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} (.*)$)");
  std::vector<std::string> messages;
  std::istringstream lines(captured);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // The text is copied out of the match at once, because `match` points into `line`, which the
    // next read overwrites.
    messages.push_back(std::regex_match(line, match, stamped) ? match[1].str() : line);
  }
  return messages;
}

// Requests covering every decision of both steps, and the lines each writes when logging.
std::vector<std::string> runScript(const PolicyEngine& engine) {
  // The order matters: under a limit of 1 the first ping passes and the second is refused. The
  // trusted ping comes after that and still passes, since it skips the limiter.
  const Call script[] = {
      {.target = "/api/v1/ping"},
      {.target = "/api/v1/ping"},
      {.target = "/api/v1/items/5"},
      {.target = "/api/v1/ping", .headers = {{"Origin", "http://blocked.test"}}},
      {.target = "/api/v1/ping", .headers = {{"Origin", "http://trusted.test"}}},
      {.method = "OPTIONS", .target = "/no/such", .headers = {{"Origin", "http://stranger.test"}}},
      {.target = "/swagger/index.html"},
  };
  ::testing::internal::CaptureStderr();
  for (const Call& call : script)
    engine.send(call);
  // Ends the capture, which must happen before another run can start one.
  return logMessages(::testing::internal::GetCapturedStderr());
}

// Seven requests give 13 lines: two each, except the blocked origin, which stops after one. The
// CORS step logs the path as requested, the limiter the route pattern, so `/api/v1/items/5`
// appears there as `api/v1/items/:id`.
const std::vector<std::string> kScriptLines = {
    "[cors] skip: no origin method=GET path=/api/v1/ping",
    "[rate-limit] pass path=api/v1/ping rule=api/v1/ping ip=192.0.2.10 remaining=0",
    "[cors] skip: no origin method=GET path=/api/v1/ping",
    "[rate-limit] blocked path=api/v1/ping rule=api/v1/ping ip=192.0.2.10 limit=1 window=60",
    "[cors] skip: no origin method=GET path=/api/v1/items/5",
    "[rate-limit] no-rule path=api/v1/items/:id",
    "[cors] blocked origin=http://blocked.test method=GET path=/api/v1/ping",
    "[cors] whitelisted origin=http://trusted.test method=GET path=/api/v1/ping",
    "[rate-limit] skip path=api/v1/ping reason=origin-whitelisted",
    "[cors] pass(non-listed) origin=http://stranger.test method=OPTIONS path=/no/such",
    "[cors] preflight origin=http://stranger.test path=/no/such",
    "[cors] skip: no origin method=GET path=/swagger/index.html",
    "[rate-limit] skip path=swagger/*any reason=skip-list",
};

TEST_F(PolicyDebugLog, FlagsReadWhenBuiltDecideWhichLinesAreWritten) {
  addRule("api/v1/ping", 1);
  addBlocked("http://blocked.test");
  addAllowed("http://trusted.test");
  struct Case {
    std::optional<std::string> cors;
    std::optional<std::string> rateLimit;
    std::optional<std::string> afterBuilding;  // both flags, once the engine exists
    bool corsLogged;
    bool rateLimitLogged;
  };
  // Case and surrounding spaces do not matter for turning a flag on. Empty or unknown words leave
  // it off, and a change made after building has no effect.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false, false},
      {"", "maybe", std::nullopt, false, false},
      {std::nullopt, std::nullopt, "1", false, false},
      {" TRUE ", "On", std::nullopt, true, true},
      {"yes", "0", std::nullopt, true, false},
      {"off", "1", "0", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "CORS_DEBUG=" << c.cors.value_or("(unset)")
                                      << " RATE_LIMIT_DEBUG=" << c.rateLimit.value_or("(unset)")
                                      << " then " << c.afterBuilding.value_or("(unchanged)"));
    ScopedEnv cors("CORS_DEBUG", c.cors);
    ScopedEnv rateLimit("RATE_LIMIT_DEBUG", c.rateLimit);
    // Built anew for each case, as the first ping must pass again every time.
    PolicyEngine engine(db());
    // Declared outside the `if` so that the later values are still set while the script runs.
    std::optional<ScopedEnv> corsLater;
    std::optional<ScopedEnv> rateLimitLater;
    if (c.afterBuilding) {
      corsLater.emplace("CORS_DEBUG", c.afterBuilding);
      rateLimitLater.emplace("RATE_LIMIT_DEBUG", c.afterBuilding);
    }
    std::vector<std::string> expected;
    for (const std::string& line : kScriptLines) {
      // A line without the `[cors]` prefix is taken to belong to the limiter.
      if (line.starts_with("[cors] ") ? c.corsLogged : c.rateLimitLogged) expected.push_back(line);
    }
    EXPECT_EQ(runScript(engine), expected);
  }
}

TEST_F(PolicyDebugLog, CountersSharedThroughRedisWriteTheSameLines) {
  addRule("api/v1/ping", 1);
  addBlocked("http://blocked.test");
  addAllowed("http://trusted.test");
  // With a limit of 1, a count left on the shared server would turn the first pass into a refusal.
  sharedRedis().flush();
  ScopedEnv url("RATE_LIMIT_REDIS_URL", sharedRedis().url());
  ScopedEnv cors("CORS_DEBUG", "1");
  ScopedEnv rateLimit("RATE_LIMIT_DEBUG", "1");
  // Built before the capture starts, so lines written while building are not part of the
  // comparison.
  PolicyEngine engine(db());
  EXPECT_EQ(runScript(engine), kScriptLines);
}

}  // namespace
}  // namespace velbrook::app::policy

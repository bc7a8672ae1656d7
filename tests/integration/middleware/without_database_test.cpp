#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/database.hpp"
#include "config/security_seed.hpp"
#include "policy_fixture.hpp"

namespace velbrook::middleware {
namespace {

// What the seeding and the policy steps answer while DB is empty, one line each.
std::string answersWithoutDatabase() {
  std::string report = config::DB() ? "DB is set\n" : "";
  auto seeded = config::SeedSecurityDefaults();
  report += "seed: " + (seeded ? std::string("success") : seeded.error().message) + "\n";
  PolicyEngine engine;
  const Call calls[] = {
      {.target = "/api/v1/ping", .headers = {{"Origin", "http://site.test"}}},
      {.method = "OPTIONS", .target = "/api/v1/ping", .headers = {{"Origin", "http://site.test"}}},
      {.target = "/api/v1/ping"},
      {.target = "/swagger/index.html"},
  };
  for (const Call& call : calls) {
    web::Context ctx = engine.send(call);
    report += call.method + " " + call.target + ": " + std::to_string(ctx.status()) + " " +
              ctx.responseBody() + " cors headers " + std::to_string(corsHeaders(ctx).size()) +
              "\n";
  }
  return report;
}

// DB is set once and never cleared, so this runs in a child process of its own, where no
// other test of this program has connected.
TEST(WithoutDatabase, SeedingFailsAndThePolicyStepsAnswer503) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fputs(answersWithoutDatabase().c_str(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::HasSubstr(
          "seed: database is not connected\n"
          R"(GET /api/v1/ping: 503 {"error":"database is not connected"} cors headers 0)"
          "\n"
          R"(OPTIONS /api/v1/ping: 503 {"error":"database is not connected"} cors headers 0)"
          "\n"
          R"(GET /api/v1/ping: 503 {"error":"database is not connected"} cors headers 0)"
          "\n"
          "GET /swagger/index.html: 200 not whitelisted cors headers 0\n"));
}

}  // namespace
}  // namespace velbrook::middleware

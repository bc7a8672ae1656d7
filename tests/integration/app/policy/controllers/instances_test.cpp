// Several service processes on one database and one Redis, as operators run them behind a
// load balancer: one count per client between them, and each on its own while Redis is away.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.hpp"
#include "support/redis_server.hpp"
#include "support/service_process.hpp"
#include "support/test_database.hpp"

namespace velbrook::app::policy {
namespace {

using test::Environment;
using test::HttpResponse;
using test::ServiceProcess;

// One service process and its port.
struct Instance {
  std::uint16_t port;
  std::unique_ptr<ServiceProcess> process;
};

class SeveralInstances : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto name = test::freshDatabase("several_instances");
    ASSERT_TRUE(name.has_value()) << name.error().message;
    database_ = *name;
  }
  static void TearDownTestSuite() { (void)test::dropDatabase(database_); }

  // A service on a free port whose seeded fallback rule allows 5 requests a minute.
  static Instance startInstance(const std::string& redisUrl) {
    Environment environment =
        test::inheritedEnvironment({"PATH", "TZ", "DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"});
    std::uint16_t port = test::freePort();
    environment["DB_NAME"] = database_;
    environment["PORT"] = std::to_string(port);
    environment["JWT_SECRET"] = "instances-access";
    environment["JWT_REFRESH_SECRET"] = "instances-refresh";
    environment["RL_BOOTSTRAP_API_MAX_REQUESTS"] = "5";
    environment["RL_BOOTSTRAP_API_WINDOW_SECONDS"] = "60";
    environment["RATE_LIMIT_REDIS_URL"] = redisUrl;
    Instance instance{
        port, std::make_unique<ServiceProcess>(test::ServiceOptions{VELBROOK_BINARY, environment})};
    EXPECT_TRUE(instance.process->waitListening(port)) << instance.process->standardError();
    return instance;
  }

  static inline std::string database_;
};

// A path without a route: counted under the fallback rule, then 404 when it passes.
HttpResponse ping(const Instance& instance) {
  return test::httpRequest(instance.port, {"GET", "/api/v1/ping", {}, ""});
}

// How many log lines of the instance contain `text`.
std::size_t logLines(const ServiceProcess& process, const std::string& text) {
  std::string log = process.standardError();
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
    ++count;
  return count;
}

// Sends 12 requests alternating between the two instances and returns, per request, "pass" and
// the remaining count, or "refused".
std::vector<std::string> alternate(const std::vector<Instance*>& instances) {
  std::vector<std::string> outcomes;
  for (int i = 0; i < 12; ++i) {
    HttpResponse answer = ping(*instances[i % 2]);
    if (answer.status == 429) {
      // The same refusal as with counters in memory: Retry-After alone, and the full body.
      const std::string retry = answer.header("Retry-After");
      EXPECT_FALSE(retry.empty());
      if (!retry.empty()) {
        EXPECT_GE(std::stoll(retry), 1);
        EXPECT_LE(std::stoll(retry), 60);
      }
      EXPECT_FALSE(answer.hasHeader("X-RateLimit-Limit"));
      EXPECT_FALSE(answer.hasHeader("X-RateLimit-Remaining"));
      EXPECT_FALSE(answer.hasHeader("X-RateLimit-Reset"));
      EXPECT_EQ(answer.body, R"({"client_ip":"127.0.0.1","error":"rate limit exceeded","limit":5,)"
                             R"("request_path":"api/v1/ping","retry_after":)" +
                                 retry + R"(,"rule_name":"api","window_sec":60})");
      outcomes.push_back("refused");
    } else {
      EXPECT_EQ(answer.status, 404);
      EXPECT_EQ(answer.header("X-RateLimit-Limit"), "5");
      EXPECT_FALSE(answer.header("X-RateLimit-Reset").empty());
      outcomes.push_back("pass " + answer.header("X-RateLimit-Remaining"));
    }
  }
  return outcomes;
}

TEST_F(SeveralInstances, ShareOneCountThroughRedisAndCountAloneWhileItIsAway) {
  RedisServer redis;
  Instance first = startInstance(redis.url());
  Instance second = startInstance(redis.url());
  for (Instance* instance : {&first, &second}) {
    EXPECT_EQ(logLines(*instance->process, "rate-limit counters shared through redis at"), 1u)
        << instance->process->standardError();
  }
  const std::vector<std::string> sharedRound = {"pass 4",  "pass 3",  "pass 2",  "pass 1",
                                                "pass 0",  "refused", "refused", "refused",
                                                "refused", "refused", "refused", "refused"};
  EXPECT_EQ(alternate({&first, &second}), sharedRound);

  // Each instance now counts in its own memory, where nothing was counted yet.
  redis.stop();
  EXPECT_EQ(
      alternate({&first, &second}),
      (std::vector<std::string>{"pass 4", "pass 4", "pass 3", "pass 3", "pass 2", "pass 2",
                                "pass 1", "pass 1", "pass 0", "pass 0", "refused", "refused"}));

  // Back, empty; the instances ask it again within a second.
  redis.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_EQ(alternate({&first, &second}), sharedRound);

  for (Instance* instance : {&first, &second}) {
    const ServiceProcess& process = *instance->process;
    EXPECT_EQ(logLines(process,
                       "rate-limit counters in memory, each process counting on its own: "
                       "redis at 127.0.0.1:" +
                           std::to_string(redis.port()) + "/0 failed: "),
              1u)
        << process.standardError();
    EXPECT_EQ(logLines(process, "rate-limit counters shared again: redis at 127.0.0.1:" +
                                    std::to_string(redis.port()) + "/0 answers"),
              1u)
        << process.standardError();
    EXPECT_EQ(process.standardError().find(RedisServer::kPassword), std::string::npos);
  }
}

TEST_F(SeveralInstances, AWrongPasswordOrNoRedisAtStartDoesNotStopTheService) {
  RedisServer redis;
  const std::string urls[] = {redis.url("wrong-password"),
                              "redis://127.0.0.1:" + std::to_string(test::freePort()) + "/0"};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    Instance instance = startInstance(url);
    HttpResponse answer = ping(instance);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.header("X-RateLimit-Remaining"), "4");
    EXPECT_EQ(logLines(*instance.process, "rate-limit counters in memory"), 1u)
        << instance.process->standardError();
    EXPECT_TRUE(instance.process->running());
  }
}

}  // namespace
}  // namespace velbrook::app::policy

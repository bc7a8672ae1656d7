// scripts/cluster 3: three instances of the real binary behind a real HAProxy, sharing a real
// Redis and the private MariaDB, behave as one service. A request "lost" means one that got no
// HTTP answer (a connection error or time-out) or a 5xx, whether HAProxy's own 502/503 or an
// instance's; the steady clients read a public list, so every answer must be exactly 200.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>

#include "integration/scripts/cluster_fixture.hpp"
#include "integration/scripts/steady_load.hpp"
#include "support/http_client.hpp"

namespace velbrook::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kList = "/api/v1/blog/posts";

std::string instanceName(int k) {
  return "velbrook-" + std::to_string(k);
}

// Waits up to `timeout` until `load` has had `more` answers beyond `from`.
bool awaitAnswers(const SteadyLoad& load, std::uint64_t from, std::uint64_t more,
                  std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (load.answered() < from + more) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

void expectNothingLost(const SteadyLoad::Tally& tally) {
  EXPECT_TRUE(tally.failures.empty())
      << tally.failures.size()
      << " requests without an answer, the first: " << tally.failures.front();
  EXPECT_EQ(tally.statuses.size(), 1u) << "answers other than 200";
  for (const auto& [status, count] : tally.statuses)
    EXPECT_EQ(status, 200) << count << " answers";
}

TEST_F(ClusterTest, ARuleOfFiveCountsFiveAcrossTheInstances) {
  const HttpRequest login{"POST",
                          "/api/v1/auth/login",
                          {{"Content-Type", "application/json"}},
                          R"({"email":"nobody@example.com","password":"not-the-password"})"};
  // A client of its own address: HAProxy forwards it and the instances believe it.
  HttpClient client(port_, "127.0.0.2");
  for (int i = 1; i <= 5; ++i) {
    HttpResponse answer = client.send(login);
    EXPECT_EQ(answer.status, 401) << "request " << i << ": " << answer.body;
  }
  HttpResponse sixth = client.send(login);
  EXPECT_EQ(sixth.status, 429) << sixth.body;
  // Another client has a count of its own (were the balancer's address counted, it would share
  // the first one's and be refused).
  EXPECT_EQ(HttpClient(port_, "127.0.0.3").send(login).status, 401);
  // A client on the balancer's own address, which the instances trust, cannot pass for the
  // first one through a forwarding header of its own: HAProxy drops it.
  HttpRequest disguised = login;
  disguised.headers.emplace_back("X-Forwarded-For", "127.0.0.2");
  EXPECT_EQ(HttpClient(port_, "127.0.0.1").send(disguised).status, 401);

  // The six went round the instances, and none of them saw five: the count is shared.
  std::size_t seen = 0;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       seen < 6 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
    seen = 0;
    for (int k = 1; k <= kInstances; ++k)
      seen += countLines(instanceLog(k), {"127.0.0.2 |", "\"/api/v1/auth/login\""});
  }
  EXPECT_EQ(seen, 6u);
  for (int k = 1; k <= kInstances; ++k) {
    std::size_t here = countLines(instanceLog(k), {"127.0.0.2 |", "\"/api/v1/auth/login\""});
    EXPECT_GE(here, 1u) << instanceName(k) << " answered none of the six";
    EXPECT_LT(here, 5u) << instanceName(k) << " answered most of them alone";
  }
}

TEST_F(ClusterTest, AKilledInstanceLeavesAndRequestsKeepBeingAnswered) {
  SteadyLoad load(port_, kList, 4);
  ASSERT_TRUE(awaitAnswers(load, 0, 50, 30s));
  pid_t victim = status()[instanceName(2)].pid;
  ASSERT_GT(victim, 0);
  ASSERT_EQ(::kill(victim, SIGKILL), 0);
  // The health checks find it gone within about a second and a quarter.
  EXPECT_TRUE(awaitView(2, "DOWN", 15s)) << status()[instanceName(2)].haproxyView;
  EXPECT_TRUE(awaitAnswers(load, load.answered(), 200, 30s)) << "answers stopped coming";
  expectNothingLost(load.stop());

  // Started again, it is taken back.
  ScriptResult restarted = cluster({"restart", "2"});
  ASSERT_EQ(restarted.status, 0) << restarted.output;
  EXPECT_EQ(status()[instanceName(2)].haproxyView, "UP/L7OK");
}

TEST_F(ClusterTest, ARollingRestartUnderSteadyLoadLosesNoRequest) {
  SteadyLoad load(port_, kList, 4);
  ASSERT_TRUE(awaitAnswers(load, 0, 50, 30s));
  for (int k = 1; k <= kInstances; ++k) {
    pid_t before = status()[instanceName(k)].pid;
    std::uint64_t answered = load.answered();
    ScriptResult restarted = cluster({"restart", std::to_string(k)});
    ASSERT_EQ(restarted.status, 0) << restarted.output;
    EXPECT_GT(load.answered(), answered) << "no load while instance " << k << " restarted";
    ClusterMember member = status()[instanceName(k)];
    EXPECT_NE(member.pid, before);
    EXPECT_EQ(member.haproxyView, "UP/L7OK");
    // It went through its orderly stop, not an abrupt end.
    EXPECT_EQ(countLines(instanceLog(k), {"server: Terminated, shutting down"}), 1u);
  }
  EXPECT_TRUE(awaitAnswers(load, load.answered(), 100, 30s)) << "answers stopped coming";
  expectNothingLost(load.stop());
}

}  // namespace
}  // namespace velbrook::test

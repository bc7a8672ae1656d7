// Health and readiness while the service's database is up, frozen, stopped and started again,
// under a light steady load: every request is answered, and the service recovers by itself.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "integration/web/service_fixture.hpp"
#include "support/http_client.hpp"

namespace velbrook::test {
namespace {

using namespace std::chrono_literals;

// Runs a shell command; its standard output, or a failure of the test.
std::string shell(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, n);
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return output;
}

// A MariaDB server of this test's own, which it may stop, freeze and start again.
class PrivateServer {
 public:
  explicit PrivateServer(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::string started = run("start --port 0");
    for (std::string_view line : core::splitLines(started)) {
      std::size_t eq = line.find('=');
      if (eq != std::string_view::npos) {
        settings_[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
      }
    }
  }
  ~PrivateServer() {
    resume();
    run("stop");
  }

  const Environment& settings() const { return settings_; }
  void stop() { run("stop"); }
  void startAgain() { run("start --port " + settings_["DB_PORT"]); }
  // The stop reaches each of the server's threads a moment after the signal was sent (longer
  // on a busy machine): probing before that could still be answered.
  void freeze() {
    signal(SIGSTOP);
    for (int i = 0; i < 300 && !stopped(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void resume() { signal(SIGCONT); }

 private:
  std::string run(const std::string& arguments) {
    return shell(std::string(VELBROOK_SOURCE_DIR) + "/scripts/db " + arguments + " --dir " +
                 dir_.string() + " 2>/dev/null");
  }
  pid_t serverPid() const {
    pid_t pid = 0;
    std::ifstream(dir_ / "mariadbd.pid") >> pid;
    return pid;
  }
  void signal(int number) const {
    if (pid_t pid = serverPid(); pid > 0) ::kill(pid, number);
  }
  // Every thread of the server in the stopped state ("T" in its /proc stat line).
  bool stopped() const {
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(serverPid()) + "/task",
                                              error);
    if (error) return false;
    for (const auto& task : tasks) {
      std::string line;
      std::getline(std::ifstream(task.path() / "stat"), line);
      std::size_t close = line.rfind(')');
      if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T') {
        return false;
      }
    }
    return true;
  }

  std::filesystem::path dir_;
  Environment settings_;
};

class DatabaseOutage : public ServiceTest {
 protected:
  // The service's settings for a database of the test's own.
  Environment serviceEnvironment(const PrivateServer& database) {
    Environment environment = inheritedEnvironment({"PATH", "TZ"});
    for (const auto& [name, value] : database.settings())
      environment[name] = value;
    environment["PORT"] = std::to_string(port_);
    environment["JWT_SECRET"] = "outage-test-access";
    environment["JWT_REFRESH_SECRET"] = "outage-test-refresh";
    environment["RL_BOOTSTRAP_API_MAX_REQUESTS"] = "1000000";
    return environment;
  }
};

TEST_F(DatabaseOutage, ProbesFollowTheDatabaseAndRequestsRecoverWithoutARestart) {
  PrivateServer database(directory_ / "db");
  ASSERT_FALSE(database.settings().empty());
  Environment environment = serviceEnvironment(database);
  environment["DB_READ_TIMEOUT_SECONDS"] = "5";
  auto service = start(environment);

  auto probe = [&](const char* path) { return httpRequest(port_, {"GET", path, {}, {}}); };
  HttpResponse healthy = probe("/healthz");
  EXPECT_EQ(healthy.status, 200);
  EXPECT_EQ(healthy.body, R"({"status":"ok"})");
  HttpResponse ready = probe("/readyz");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(ready.body, R"({"database":"ok","status":"ok"})");
  EXPECT_EQ(ready.header("Content-Type"), "application/json; charset=utf-8");

  // A light steady load for the whole outage; a request that hung would throw after 30 s.
  std::atomic<bool> loading{true};
  auto load = std::async(std::launch::async, [&] {
    int unanswered = 0;
    while (loading) {
      try {
        httpRequest(port_, {"GET", "/api/v1/settings/heroes", {}, {}});
      } catch (const std::exception&) {
        ++unanswered;
      }
      std::this_thread::sleep_for(100ms);
    }
    return unanswered;
  });
  auto waitReady = [&](int status) {
    for (int i = 0; i < 150; ++i) {
      if (probe("/readyz").status == status) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  const std::string unavailable = R"({"database":"unavailable","status":"unavailable"})";

  // Frozen: the server accepts nothing and answers nothing.
  database.freeze();
  auto asked = std::chrono::steady_clock::now();
  HttpResponse frozen = probe("/readyz");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  EXPECT_EQ(frozen.status, 503);
  EXPECT_EQ(frozen.body, unavailable);
  EXPECT_EQ(probe("/healthz").status, 200);
  std::this_thread::sleep_for(1s);
  database.resume();
  EXPECT_TRUE(waitReady(200)) << "not ready again after the freeze";

  // Stopped, then started again on the same port.
  database.stop();
  HttpResponse stopped = probe("/readyz");
  EXPECT_EQ(stopped.status, 503);
  EXPECT_EQ(stopped.body, unavailable);
  std::this_thread::sleep_for(1s);
  database.startAgain();
  EXPECT_TRUE(waitReady(200)) << "not ready again after the restart";
  loading = false;
  EXPECT_EQ(load.get(), 0) << "requests went unanswered";

  for (int i = 0; i < 5; ++i) {
    HttpResponse heroes = httpRequest(port_, {"GET", "/api/v1/settings/heroes", {}, {}});
    EXPECT_EQ(heroes.status, 200) << heroes.body;
  }
  service->signal(SIGTERM);
  EXPECT_EQ(service->waitExit(15s), std::optional<int>(0)) << service->standardError();
}

// Each request below runs at least two statements (the request policy's lookup, which fails open,
// then its route's own), and each would wait out a limit of its own without a bound for the whole
// request.
TEST_F(DatabaseOutage, AFrozenDatabaseHoldsNoRequestLongerThanThePoolAndReadLimits) {
  PrivateServer database(directory_ / "db");
  ASSERT_FALSE(database.settings().empty());
  Environment environment = serviceEnvironment(database);
  environment["DB_READ_TIMEOUT_SECONDS"] = "2";
  environment["DB_POOL_TIMEOUT_SECONDS"] = "1";
  environment["DB_CONNECT_TIMEOUT_SECONDS"] = "5";
  const std::vector<std::string> paths = {"/api/v1/settings/heroes", "/api/v1/blog/posts",
                                          "/api/v1/shop/products", "/api/v1/shop/products/1"};
  environment["VELBROOK_WORKERS"] = std::to_string(paths.size());
  auto service = start(environment);
  for (const std::string& path : paths)
    httpRequest(port_, {"GET", path, {}, {}});

  database.freeze();
  std::vector<std::future<std::pair<int, std::chrono::steady_clock::duration>>> answers;
  for (const std::string& path : paths) {
    answers.push_back(std::async(std::launch::async, [this, path] {
      auto asked = std::chrono::steady_clock::now();
      HttpResponse answer = httpRequest(port_, {"GET", path, {}, {}});
      return std::pair{answer.status, std::chrono::steady_clock::now() - asked};
    }));
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    auto [status, waited] = answers[i].get();
    EXPECT_EQ(status, 500) << paths[i];
    // Both limits, and a second for the rest of the request's work on a busy machine.
    EXPECT_LT(waited, 3s + 1s) << paths[i];
  }
  database.resume();
  service->signal(SIGTERM);
  EXPECT_EQ(service->waitExit(15s), std::optional<int>(0)) << service->standardError();
}

}  // namespace
}  // namespace velbrook::test

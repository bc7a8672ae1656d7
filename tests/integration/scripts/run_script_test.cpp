// scripts/run's choice of database, run as a new user would, in a scratch copy of the project
// so that its private server and .env are the test's own.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "integration/scripts/scratch_project.hpp"
#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "support/test_database.hpp"

namespace velbrook::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string readFile(const fs::path& path) {
  std::ostringstream text;
  text << std::ifstream(path).rdbuf();
  return text.str();
}

class RunScript : public ::testing::Test {
 protected:
  void TearDown() override { db({"stop"}); }

  // The copy's scripts/db with the default directory (.db/dev), as scripts/run uses it.
  std::optional<int> db(std::vector<std::string> arguments) {
    return project_.run("db", std::move(arguments), inheritedEnvironment({"PATH", "TZ", "HOME"}))
        .status;
  }

  // scripts/run with the test binary: the service comes up and answers /readyz 200, then stops
  // on SIGTERM with status 0.
  void runUntilReady(Environment environment) {
    std::uint16_t port = freePort();
    environment["PORT"] = std::to_string(port);
    ServiceProcess service(ServiceOptions{(project_.root() / "scripts" / "run").string(),
                                          environment,
                                          project_.root(),
                                          {VELBROOK_BINARY}});
    ASSERT_TRUE(service.waitListening(port, 90s)) << service.standardError();
    HttpResponse ready = httpRequest(port, {"GET", "/readyz", {}, {}});
    EXPECT_EQ(ready.status, 200) << ready.body;
    service.signal(SIGTERM);
    EXPECT_EQ(service.waitExit(15s), std::optional<int>(0)) << service.standardError();
  }

  ScratchProject project_{std::string("run-") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(RunScript, StartsThePrivateServerAgainAfterItStopped) {
  // Started ahead on a free port, as a first run would start it on its default one.
  ASSERT_EQ(db({"start", "--port", "0"}), 0);
  Environment environment = inheritedEnvironment({"PATH", "TZ", "HOME"});
  runUntilReady(environment);
  std::string dotenv = readFile(project_.root() / ".env");
  EXPECT_NE(dotenv.find("DB_HOST=127.0.0.1\n"), std::string::npos) << dotenv;

  ASSERT_EQ(db({"stop"}), 0);
  ASSERT_NE(db({"status"}), 0);
  runUntilReady(environment);
  EXPECT_EQ(db({"status"}), 0) << "the private server was not started again";
  EXPECT_EQ(readFile(project_.root() / ".env"), dotenv);
}

TEST_F(RunScript, LeavesAUsersOwnDatabaseAlone) {
  auto name = freshDatabase("run_script");
  ASSERT_TRUE(name.has_value()) << name.error().message;
  Environment own = inheritedEnvironment({"DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"});
  own["DB_NAME"] = *name;
  ASSERT_EQ(own.count("DB_HOST"), 1u);

  // Once in .env, once in the environment.
  {
    std::ofstream dotenv(project_.root() / ".env");
    dotenv << "JWT_SECRET=run-test-access\nJWT_REFRESH_SECRET=run-test-refresh\n";
    for (const auto& [variable, value] : own)
      dotenv << variable << "='" << value << "'\n";
  }
  runUntilReady(inheritedEnvironment({"PATH", "TZ", "HOME"}));
  fs::remove(project_.root() / ".env");
  Environment environment = inheritedEnvironment({"PATH", "TZ", "HOME"});
  environment.insert(own.begin(), own.end());
  runUntilReady(environment);
  EXPECT_FALSE(fs::exists(project_.root() / ".db")) << "a private server was set up";
  (void)dropDatabase(*name);
}

}  // namespace
}  // namespace velbrook::test

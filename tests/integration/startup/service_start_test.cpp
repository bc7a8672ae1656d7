// The service binary's start-up as an operator sees it: environment and .env, the port, the
// fatal line for an unreachable database, the request log.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.hpp"
#include "support/service_process.hpp"
#include "support/test_database.hpp"

namespace velbrook::test {
namespace {

// The tests share one database, created once for the suite, but each has its own directory, so a
// .env written by one is not seen by another.
class ServiceStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto name = freshDatabase("service_start");
    ASSERT_TRUE(name.has_value()) << name.error().message;
    database_ = *name;
  }
  static void TearDownTestSuite() { (void)dropDatabase(database_); }

  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("velbrook-start-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The process id in the name can recur, and a .env left there by an earlier run would change
    // what the service reads.
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // The database settings of the test server, and token secrets.
  static Environment baseEnvironment() {
    // PORT is deliberately not among the inherited names: each test supplies it, in the
    // environment or in .env.
    Environment environment =
        inheritedEnvironment({"PATH", "TZ", "DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"});
    environment["DB_NAME"] = database_;
    environment["JWT_SECRET"] = "start-test-access";
    environment["JWT_REFRESH_SECRET"] = "start-test-refresh";
    return environment;
  }

  // The service looks for .env in directory_, so a test decides by writing there whether one is
  // found.
  ServiceOptions options(Environment environment) const {
    return ServiceOptions{VELBROOK_BINARY, std::move(environment), directory_, {}};
  }

  static inline std::string database_;
  std::filesystem::path directory_;
};

// The standard log's "YYYY/MM/DD HH:MM:SS " prefix.
const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )";

// The test's directory is empty, hence the notice about the missing .env on standard error; the
// request log goes to standard output.
TEST_F(ServiceStart, ListensOnPortWithoutDotEnvAndLogsRequests) {
  std::uint16_t port = freePort();
  Environment environment = baseEnvironment();
  environment["PORT"] = std::to_string(port);
  ServiceProcess service(options(environment));
  ASSERT_TRUE(service.waitListening(port)) << service.standardError();

  HttpResponse answer = httpRequest(port, HttpRequest{"GET", "/no/such/path?q=1", {}, ""});
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.body, "404 page not found");

  // The log line is written by a background thread shortly after the answer.
  for (int i = 0; i < 100 && service.standardOutput().find("/no/such/path") == std::string::npos;
       ++i) {
    // At most 100 waits of 50 ms, so about 5 seconds before the check below fails with the output
    // so far.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(std::regex_search(
      service.standardError(),
      std::regex(kStamp + "no \\.env file found, relying on environment variables\n")))
      << service.standardError();
  EXPECT_TRUE(std::regex_search(
      service.standardOutput(),
      std::regex(R"(\| 404 \|.*\|\s+127\.0\.0\.1 \| GET\s+"/no/such/path\?q=1")")))
      << service.standardOutput();
}

TEST_F(ServiceStart, DotEnvFillsOnlyWhatTheEnvironmentLacks) {
  std::uint16_t port = freePort();
  // The file names the port (absent from the environment) and a wrong database name, which the
  // environment's own DB_NAME must override.
  std::ofstream(directory_ / ".env") << "# test settings\n"
                                     << "export PORT=" << port << "\n"
                                     << "DB_NAME='no_such_database'\n";
  ServiceProcess service(options(baseEnvironment()));
  // Listening here proves both halves: the port can only have come from the file, and with the
  // file's database name start-up would have failed before listening.
  ASSERT_TRUE(service.waitListening(port)) << service.standardError();
  EXPECT_EQ(service.standardError().find(".env"), std::string::npos) << service.standardError();
}

TEST_F(ServiceStart, UnreachableDatabaseEndsWithStatusOneBeforeListening) {
  std::uint16_t port = freePort();
  Environment environment = baseEnvironment();
  environment["PORT"] = std::to_string(port);
  environment["DB_PORT"] = std::to_string(freePort());  // nothing listens there
  ServiceProcess service(options(environment));
  std::optional<int> status = service.waitExit();
  ASSERT_TRUE(status.has_value()) << "the service kept running";
  EXPECT_EQ(*status, 1);
  // The stamp and reason must be the last line of standard error, since the pattern ends right
  // after its newline.
  EXPECT_TRUE(std::regex_search(service.standardError(),
                                std::regex(kStamp + "database: database connection failed: .+\n$")))
      << service.standardError();
  EXPECT_NE(service.standardOutput().find("failed to initialize database, got error"),
            std::string::npos)
      << service.standardOutput();
  // The process has already ended, so a short wait is enough to show that nothing took the port.
  EXPECT_FALSE(service.waitListening(port, std::chrono::milliseconds(200)));
}

TEST_F(ServiceStart, PortInUseEndsWithTheServerLine) {
  std::uint16_t port = freePort();
  Environment environment = baseEnvironment();
  environment["PORT"] = std::to_string(port);
  ServiceProcess first(options(environment));
  ASSERT_TRUE(first.waitListening(port)) << first.standardError();
  // Same port and same database as the first, which is already listening. The second therefore
  // gets past the database step and fails on the port, which the "server:" prefix tells apart from
  // "database:".
  ServiceProcess second(options(environment));
  std::optional<int> status = second.waitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);
  EXPECT_TRUE(std::regex_search(second.standardError(), std::regex(kStamp + "server: .+\n$")))
      << second.standardError();
}

// Instances started at the same moment on a new database take turns at creating the schema and
// the seed rows: every one of them comes up.
TEST_F(ServiceStart, InstancesStartedTogetherOnANewDatabaseAllComeUp) {
  // The suite's database may already hold the schema from an earlier test, which would leave
  // nothing to take turns at.
  auto fresh = freshDatabase("start_together");
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message;
  Environment environment = baseEnvironment();
  environment["DB_NAME"] = *fresh;
  std::vector<std::uint16_t> ports;
  std::vector<std::unique_ptr<ServiceProcess>> services;
  // All three are launched before any is waited for; waiting inside this loop would start them one
  // after another and the start-ups would not overlap.
  for (int i = 0; i < 3; ++i) {
    ports.push_back(freePort());
    environment["PORT"] = std::to_string(ports.back());
    // options() takes the environment by value, so changing PORT in the next round does not affect
    // an instance already created.
    services.push_back(std::make_unique<ServiceProcess>(options(environment)));
  }
  for (std::size_t i = 0; i < services.size(); ++i) {
    // The limit is generous because the last instance also waits through the turns of the others.
    EXPECT_TRUE(services[i]->waitListening(ports[i], std::chrono::seconds(60)))
        << services[i]->standardError();
  }
  // The service objects go first, so that the database is not dropped while they still exist.
  services.clear();
  (void)dropDatabase(*fresh);
}

}  // namespace
}  // namespace velbrook::test

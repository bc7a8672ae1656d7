#pragma once

// The service binary as an operator runs it, on a database of its own suite, in a scratch
// working directory.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/service_process.hpp"
#include "support/test_database.hpp"

namespace velbrook::test {

class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto name = freshDatabase("web_operations");
    ASSERT_TRUE(name.has_value()) << name.error().message;
    database_ = *name;
  }
  static void TearDownTestSuite() { (void)dropDatabase(database_); }

  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("velbrook-ops-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory_);
    std::filesystem::create_directories(directory_);
    port_ = freePort();
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  // The shared test server's settings, token secrets and the port.
  Environment environment() const {
    Environment environment =
        inheritedEnvironment({"PATH", "TZ", "DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"});
    environment["DB_NAME"] = database_;
    environment["JWT_SECRET"] = "operations-test-access";
    environment["JWT_REFRESH_SECRET"] = "operations-test-refresh";
    environment["PORT"] = std::to_string(port_);
    return environment;
  }

  // The service, listening; the test fails when it does not come up.
  std::unique_ptr<ServiceProcess> start(const Environment& environment) {
    auto service = std::make_unique<ServiceProcess>(
        ServiceOptions{VELBROOK_BINARY, environment, directory_, {}});
    // Standard output carries the statement log: the statement that failed at start, if any.
    EXPECT_TRUE(service->waitListening(port_))
        << service->standardError() << service->standardOutput();
    return service;
  }

  // Waits a little for the request log, which a background thread writes, to show `text`.
  static bool waitForOutput(const ServiceProcess& service, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (service.standardOutput().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static inline std::string database_;
  std::filesystem::path directory_;
  std::uint16_t port_ = 0;
};

}  // namespace velbrook::test

#pragma once

// Shared pieces of the database tests: environment overrides and a fixture whose suite gets a
// fresh database, connected through ConnectDB and migrated.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/env.hpp"
#include "core/text.hpp"
#include "startup/database.hpp"
#include "support/scoped_env.hpp"
#include "support/test_database.hpp"

namespace velbrook::startup {

using test::ScopedEnv;

// The connection settings of the environment, for opening a db::Database directly.
inline db::ConnectOptions optionsFromEnv(std::size_t maxConnections) {
  db::ConnectOptions options;
  options.host = core::getEnv("DB_HOST");
  options.port = static_cast<unsigned>(std::atoi(core::getEnv("DB_PORT").c_str()));
  options.user = core::getEnv("DB_USER");
  options.password = core::getEnv("DB_PASSWORD");
  options.database = core::getEnv("DB_NAME");
  options.maxConnections = maxConnections;
  return options;
}

// Each suite deriving from this gets its own database (named after the suite), opened through
// ConnectDB and migrated; a failure there fails every test of the suite.
class MigratedDatabase : public ::testing::Test {
 public:
  // The suite's database, open from SetUpTestSuite to TearDownTestSuite.
  static db::Database& db() { return *handle; }

  static void SetUpTestSuite() {
    setupError.reset();
    std::string suite =
        core::toLower(::testing::UnitTest::GetInstance()->current_test_suite()->name());
    auto name = test::freshDatabase(suite);
    if (!name) {
      setupError = name.error().message;
      return;
    }
    database = *name;
    auto connected = ConnectDB();
    if (!connected) {
      setupError = connected.error().message;
      return;
    }
    handle = std::move(*connected);
    if (auto migrated = RunAutoMigrate(*handle, handle->dialect()); !migrated)
      setupError = migrated.error().message;
  }

  static void TearDownTestSuite() {
    handle.reset();
    if (!database.empty()) (void)test::dropDatabase(database);
    database.clear();
  }

 protected:
  void SetUp() override {
    ASSERT_FALSE(setupError) << *setupError;
    ASSERT_NE(handle, nullptr);
  }

  static inline std::optional<std::string> setupError;
  static inline std::string database;
  static inline std::unique_ptr<db::Database> handle;
};

}  // namespace velbrook::startup

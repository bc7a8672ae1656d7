#pragma once

// Shared pieces of the database tests: environment overrides and a fixture whose suite gets a
// fresh database, connected through ConnectDB and migrated.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "config/database.hpp"
#include "core/env.hpp"
#include "core/text.hpp"
#include "support/scoped_env.hpp"
#include "support/test_database.hpp"

namespace velbrook::config {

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

// Each suite deriving from this gets its own database (named after the suite), DB set to it and
// the schema migrated; a failure there fails every test of the suite.
class MigratedDatabase : public ::testing::Test {
 public:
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
    if (auto connected = ConnectDB(); !connected) {
      setupError = connected.error().message;
    } else if (auto migrated = RunAutoMigrate(); !migrated) {
      setupError = migrated.error().message;
    }
  }

  static void TearDownTestSuite() {
    if (!database.empty()) (void)test::dropDatabase(database);
    database.clear();
  }

 protected:
  void SetUp() override {
    ASSERT_FALSE(setupError) << *setupError;
    ASSERT_NE(DB(), nullptr);
  }

  static db::Database& db() { return *DB(); }

  static inline std::optional<std::string> setupError;
  static inline std::string database;
};

}  // namespace velbrook::config

/*
 * Runs ConnectDB against unusable settings, a wrong password and a working database. The failure
 * cases change the environment, capture standard output around the call and check both the
 * returned error and the logged line. The success case goes through the fixture's connection and
 * asks the server itself what was opened.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/captured_stdout.hpp"
#include "support/migrated_database.hpp"

namespace velbrook::startup {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Both settings are text because they go into environment variables, which lets a case hold a port
// such as "33o6" that no integer could express.
struct BadSetting {
  const char* what;
  const char* port;
  const char* host;
};

TEST(ConnectDB, FailureSaysWhy) {
  ASSERT_FALSE(core::getEnv("DB_HOST").empty()) << "DB_HOST is not set: start scripts/db";
  const BadSetting settings[] = {
      {"nothing listens on port 1", "1", "127.0.0.1"},
      {"a port that is not a number", "33o6", "127.0.0.1"},
      {"an empty port", "", "127.0.0.1"},
      {"a port out of range", "70000", "127.0.0.1"},
      {"an empty host and port", "", ""},
  };
  for (const BadSetting& setting : settings) {
    SCOPED_TRACE(setting.what);
    ScopedEnv port("DB_PORT", setting.port);
    ScopedEnv host("DB_HOST", setting.host);
    ::testing::internal::CaptureStdout();
    auto connected = ConnectDB();
    std::string log = test::capturedStdout();
    ASSERT_FALSE(connected);
    EXPECT_THAT(connected.error().message, StartsWith("database connection failed: "));
    // The bare prefix alone would satisfy StartsWith; a longer message means a reason follows it.
    EXPECT_GT(connected.error().message.size(), std::string("database connection failed: ").size());
    EXPECT_THAT(log, StartsWith("\r\n"));
    EXPECT_THAT(log, HasSubstr("failed to initialize database, got error "));
  }
}

TEST(ConnectDB, WrongPasswordIsAConnectionFailure) {
  // With no server to refuse the password, the failure would carry some other reason than "Access
  // denied".
  ASSERT_FALSE(core::getEnv("DB_HOST").empty()) << "DB_HOST is not set: start scripts/db";
  ScopedEnv password("DB_PASSWORD", "not-the-password");
  ::testing::internal::CaptureStdout();
  auto connected = ConnectDB();
  std::string log = test::capturedStdout();
  ASSERT_FALSE(connected);
  EXPECT_THAT(connected.error().message, StartsWith("database connection failed: Access denied"));
  EXPECT_THAT(log, HasSubstr("failed to initialize database, got error Access denied"));
}

class ConnectDBSuccess : public MigratedDatabase {};

TEST_F(ConnectDBSuccess, RecognisesTheServerAndOpensItsDatabase) {
  EXPECT_TRUE(db().dialect().mariadb) << db().dialect().version;
  EXPECT_TRUE(db().dialect().fractionalSeconds);
  // The session's own values show that the database was selected and the character set took
  // effect.
  auto rows = db().query("SELECT DATABASE(), @@character_set_connection");
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(db::asText(rows->front()[0]), database);
  EXPECT_EQ(db::asText(rows->front()[1]), "utf8mb4");
}

}  // namespace
}  // namespace velbrook::startup

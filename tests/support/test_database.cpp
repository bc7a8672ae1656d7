/*
 * Gives a test suite a MySQL database of its own and removes it again. freshDatabase() and
 * dropDatabase() each open a short-lived connection through connectToServer() and send their
 * statements with run(). Failures travel back as core::Result errors, and DB_NAME changes only
 * after both the drop and the create have succeeded.
 */
#include "support/test_database.hpp"

#include <mysql.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "core/env.hpp"

namespace velbrook::test {

namespace {

using Connection = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

core::Result<Connection> connectToServer() {
  std::string host = core::getEnv("DB_HOST");
  if (host.empty()) {
    return core::fail(
        "DB_HOST is not set: start a server with `scripts/db start --port 0` and export the "
        "lines it prints");
  }
  Connection connection(mysql_init(nullptr), &mysql_close);
  // TCP is forced because the client library would use a Unix socket for the host "localhost" and
  // ignore the port.
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  mysql_optionsv(connection.get(), MYSQL_OPT_PROTOCOL, &protocol);
  std::string user = core::getEnv("DB_USER");
  std::string password = core::getEnv("DB_PASSWORD");
  auto port = static_cast<unsigned>(std::atoi(core::getEnv("DB_PORT").c_str()));
  // No database is selected, since the one wanted may not exist yet. A DB_PORT that is not a
  // number becomes 0, which the library takes as its default port.
  if (!mysql_real_connect(connection.get(), host.c_str(), user.c_str(), password.c_str(), nullptr,
                          port, nullptr, 0)) {
    return core::fail("cannot reach the test database server: " +
                      std::string(mysql_error(connection.get())));
  }
  return connection;
}

core::Result<void> run(MYSQL* connection, const std::string& sql) {
  if (mysql_query(connection, sql.c_str()) != 0) {
    return core::fail(sql + ": " + mysql_error(connection));
  }
  return {};
}

}  // namespace

core::Result<std::string> freshDatabase(std::string_view suite) {
  auto connection = connectToServer();
  if (!connection) return std::unexpected(connection.error());
  // Suite "accounts" in process 4242 gives velbrook_accounts_4242. Process ids are reused, so a
  // database left by an earlier run can bear the same name and is dropped first.
  std::string name = "velbrook_" + std::string(suite) + "_" + std::to_string(::getpid());
  for (const std::string& sql :
       {"DROP DATABASE IF EXISTS `" + name + "`", "CREATE DATABASE `" + name + "`"}) {
    if (auto done = run(connection->get(), sql); !done) return std::unexpected(done.error());
  }
  ::setenv("DB_NAME", name.c_str(), 1);
  return name;
}

core::Result<void> dropDatabase(std::string_view name) {
  auto connection = connectToServer();
  if (!connection) return std::unexpected(connection.error());
  // IF EXISTS lets a second drop of the same name succeed.
  return run(connection->get(), "DROP DATABASE IF EXISTS `" + std::string(name) + "`");
}

}  // namespace velbrook::test

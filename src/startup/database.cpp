/*
 * Turns environment settings into an open database and brings its schema up to date. ConnectDB
 * gathers the options through open, which checks the port before any connection is tried, and
 * passes on either the database or a wrapped error. RunAutoMigrate then hands the list from tables
 * to the migration, using a session the caller supplies. Failures are returned as results, each
 * wrapped with the step that failed.
 */
#include "startup/database.hpp"

#include <charconv>
#include <memory>
#include <vector>

#include "app/accounts/models/accounts.hpp"
#include "app/blog/models/blog.hpp"
#include "app/policy/models/policy.hpp"
#include "app/settings/models/setting.hpp"
#include "app/shop/models/shop.hpp"
#include "core/env.hpp"
#include "core/limits.hpp"
#include "core/workers.hpp"
#include "db/migrate.hpp"
#include "db/statement_log.hpp"

namespace velbrook::startup {

namespace {

// Connections beyond the worker count, for start-up work and the odd background statement.
constexpr std::size_t kSpareConnections = 4;

}  // namespace

// The order matters to the migration: Cart stands before CartItem, and productCategoriesTable
// after both ProductCategory and Product. A new record type has to be added here, behind the
// tables it references, or RunAutoMigrate will not pass it on.
std::vector<db::TableSpec> tables() {
  return {
      app::accounts::User::model().tableSpec(),
      app::accounts::SocialAccount::model().tableSpec(),
      app::accounts::Profile::model().tableSpec(),
      app::accounts::PasswordReset::model().tableSpec(),
      app::settings::Setting::model().tableSpec(),
      app::settings::Hero::model().tableSpec(),
      app::policy::CorsWhitelist::model().tableSpec(),
      app::policy::CorsBlacklist::model().tableSpec(),
      app::policy::RateLimitSetting::model().tableSpec(),
      app::shop::ProductCategory::model().tableSpec(),
      app::shop::Product::model().tableSpec(),
      app::shop::productCategoriesTable(),
      app::shop::ProductTag::model().tableSpec(),
      app::shop::productTagsTable(),
      app::shop::ProductCategoryView::model().tableSpec(),
      app::shop::ProductComment::model().tableSpec(),
      app::shop::Cart::model().tableSpec(),
      app::shop::CartItem::model().tableSpec(),
      app::blog::Category::model().tableSpec(),
      app::blog::Post::model().tableSpec(),
      app::blog::postCategoriesTable(),
      app::blog::Tag::model().tableSpec(),
      app::blog::postTagsTable(),
      app::blog::CategoryView::model().tableSpec(),
      app::blog::Comment::model().tableSpec(),
  };
}

namespace {

// Accepts plain decimal digits from 1 to 65535. An empty text, as from an unset variable, is an
// error rather than a default port; the host is used only to word the message.
core::Result<unsigned> parsePort(const std::string& host, const std::string& text) {
  unsigned port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character it cannot use and still reports success, so the end
  // check is what rejects "3306x". "70000" fits an unsigned and is caught by the range check
  // instead.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port == 0 ||
      port > 65535) {
    return core::fail("invalid port \"" + text + "\" in address " + host + ":" + text);
  }
  return port;
}

core::Result<std::unique_ptr<db::Database>> open() {
  db::ConnectOptions options;
  options.user = core::getEnv("DB_USER");
  options.password = core::getEnv("DB_PASSWORD");
  options.host = core::getEnv("DB_HOST");
  options.database = core::getEnv("DB_NAME");
  // The pool grows with the worker count, so that each worker can hold a connection while the
  // spare ones remain: 8 workers give a limit of 12.
  options.maxConnections = core::workerThreads() + kSpareConnections;
  // Each time limit passes the option's present value as the fallback, so the defaults live in
  // ConnectOptions and not here.
  options.connectTimeout = core::envSeconds("DB_CONNECT_TIMEOUT_SECONDS", options.connectTimeout);
  options.readTimeout = core::envSeconds("DB_READ_TIMEOUT_SECONDS", options.readTimeout);
  options.writeTimeout = core::envSeconds("DB_WRITE_TIMEOUT_SECONDS", options.writeTimeout);
  options.acquireTimeout = core::envSeconds("DB_POOL_TIMEOUT_SECONDS", options.acquireTimeout);
  auto port = parsePort(options.host, core::getEnv("DB_PORT"));
  if (!port) return std::unexpected(port.error());
  options.port = *port;
  return db::Database::open(std::move(options));
}

}  // namespace

core::Result<std::unique_ptr<db::Database>> ConnectDB() {
  auto database = open();
  if (!database) {
    // The cause is logged here and also returned, so a caller that prints the result reports it a
    // second time. A bad port takes this path too.
    db::logError(std::source_location::current(),
                 "failed to initialize database, got error " + database.error().message);
    return std::unexpected(core::wrap("database connection failed", database.error()));
  }
  return database;
}

core::Result<void> RunAutoMigrate(db::Session& session, const db::Dialect& dialect) {
  if (auto done = db::migrate(session, tables(), dialect); !done) {
    return std::unexpected(core::wrap("auto-migrate failed", done.error()));
  }
  return {};
}

}  // namespace velbrook::startup

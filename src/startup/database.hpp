#pragma once

// Opening the service's database and bringing its schema up to date, before the first request.

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "db/model.hpp"

namespace velbrook::startup {

// Every table of the service's records, in creation order: each after the tables its foreign
// keys reference, each join table after the two tables it links.
std::vector<db::TableSpec> tables();

// Opens the database named by DB_USER, DB_PASSWORD, DB_HOST, DB_PORT and DB_NAME (taken as they
// are; an unset one is empty). The connection time limits and the wait for a pooled connection
// come from DB_CONNECT_TIMEOUT_SECONDS (5), DB_READ_TIMEOUT_SECONDS (30),
// DB_WRITE_TIMEOUT_SECONDS (30) and DB_POOL_TIMEOUT_SECONDS (5). On failure the statement log
// gets "failed to initialize database, got error <cause>" and the result is "database connection
// failed: <cause>".
core::Result<std::unique_ptr<db::Database>> ConnectDB();

// Creates or completes every table of the service's records, in dependency order; a failure is
// "auto-migrate failed: <cause>".
core::Result<void> RunAutoMigrate(db::Session& session, const db::Dialect& dialect);

// The server's named lock held through the start-up writes (migration and seed), so instances
// started together take turns: the first brings the schema and the seed rows into place, the
// others find them there. An instance waits for the one before it at most kStartupLockWait, which
// stays below the default limit on one read from the server (DB_READ_TIMEOUT_SECONDS, 30).
inline constexpr std::string_view kStartupLock = "velbrook.startup";
inline constexpr std::chrono::seconds kStartupLockWait{20};

}  // namespace velbrook::startup

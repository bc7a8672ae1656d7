#pragma once

// Opening the service's database and bringing its schema up to date, before the first request.

#include <memory>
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
core::Result<void> RunAutoMigrate(db::Database& database);

}  // namespace velbrook::startup

#pragma once

// The process-wide database handle, its opening and the schema migration at start-up.

#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "db/database.hpp"
#include "db/model.hpp"

namespace velbrook::config {

inline constexpr std::string_view kNotConnected = "database is not connected";

// Every table of the service's records, in creation order: each after the tables its foreign
// keys reference, each join table after the two tables it links.
std::vector<db::TableSpec> tables();

// The shared handle: nullptr until ConnectDB succeeds, then open until CloseDB.
db::Database* DB();

// {"database is not connected", NotConnected}: what code that finds DB() empty returns.
core::Error notConnected();

// Opens the database named by DB_USER, DB_PASSWORD, DB_HOST, DB_PORT and DB_NAME (taken as they
// are; an unset one is empty) and sets DB. The connection time limits and the wait for a
// pooled connection come from DB_CONNECT_TIMEOUT_SECONDS (5), DB_READ_TIMEOUT_SECONDS (30),
// DB_WRITE_TIMEOUT_SECONDS (30) and DB_POOL_TIMEOUT_SECONDS (5). On failure DB is left as it was,
// the statement log gets "failed to initialize database, got error <cause>" and the result is
// "database connection failed: <cause>".
core::Result<void> ConnectDB();

// Closes the pooled connections at the end of the process; later statements fail. The handle
// itself stays, so code still holding it fails cleanly.
void CloseDB();

// Creates or completes every table of the service's records, in dependency order; a failure is
// "auto-migrate failed: <cause>".
core::Result<void> RunAutoMigrate();

}  // namespace velbrook::config

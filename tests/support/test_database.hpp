#pragma once

// A private database for one test suite on the server that scripts/db started.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace velbrook::test {

// Drops and creates the database velbrook_<suite>_<process id> on the server named by DB_HOST,
// DB_PORT, DB_USER and DB_PASSWORD, and sets DB_NAME to it (the process id keeps suites that
// run in parallel processes apart). Fails, never skips, when DB_HOST is unset.
core::Result<std::string> freshDatabase(std::string_view suite);

// Drops a database made by freshDatabase.
core::Result<void> dropDatabase(std::string_view name);

}  // namespace velbrook::test

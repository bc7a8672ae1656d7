#pragma once

// Schema migration: brings tables up to their specs without ever dropping, renaming or
// rewriting anything.

#include <vector>

#include "core/error.hpp"
#include "db/dialect.hpp"
#include "db/model.hpp"
#include "db/session.hpp"

namespace velbrook::db {

// In the order given: creates each missing table whole; in an existing one adds missing
// columns, modifies a column whose type or default differs or that refuses NULL while declared
// to accept it, and creates missing indexes and foreign keys (by name). The first failing
// statement ends it with that statement's error.
core::Result<void> migrate(Session& session, const std::vector<TableSpec>& tables,
                           const Dialect& dialect);

}  // namespace velbrook::db

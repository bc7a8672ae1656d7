#pragma once

#include <string>
#include <string_view>

namespace velbrook::db {

// The start of a SELECT whose answer MariaDB may keep in its query cache, when the server runs
// the cache on demand, until any write to one of the statement's tables: for statements that
// read much to answer little, on tables written seldom. MySQL skips the /*M! */ comment.
inline constexpr std::string_view kCachedSelect = "SELECT /*M! SQL_CACHE */";

// `name` with backquotes doubled: a table, column, index or key name inside statement text.
std::string quoteIdentifier(std::string_view name);

}  // namespace velbrook::db

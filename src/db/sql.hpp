#pragma once

#include <string>
#include <string_view>

namespace velbrook::db {

// `name` with backquotes doubled: a table, column, index or key name inside statement text.
std::string quoteIdentifier(std::string_view name);

}  // namespace velbrook::db

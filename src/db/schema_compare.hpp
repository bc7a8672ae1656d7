#pragma once

// Comparing a declared column with what information_schema reports for it. The server rewrites
// what it was given ("boolean" becomes tinyint(1), "bigint" may gain a display width, a default
// false reads back as '0', a text default comes back quoted on MariaDB), so both sides are
// brought to one form first; a second migration must find nothing to change.

#include <optional>
#include <string>
#include <string_view>

namespace velbrook::db {

// Lower case, single spaces, boolean as tinyint(1), integer display widths dropped.
std::string canonicalType(std::string_view type);

// Whether a declared default literal (empty: none) matches a reported COLUMN_DEFAULT (nullopt:
// SQL NULL).
bool sameDefault(std::string_view declared, const std::optional<std::string>& reported);

}  // namespace velbrook::db

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/value.hpp"

namespace velbrook::db {

// Distinct ids as IN-list parameters with their "?,?,…" text. The list is padded to a power of
// two by repeating an id (harmless inside IN), so lists of any length share a handful of
// prepared statements.
struct IdList {
  std::string placeholders;
  Params params;
};
IdList makeIdList(std::vector<std::uint64_t> ids);

}  // namespace velbrook::db

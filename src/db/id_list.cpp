/*
 * Turns ids into sorted, distinct, padded IN-list parameters.
 */
#include "db/id_list.hpp"

#include <algorithm>
#include <bit>

#include "db/operations.hpp"

namespace velbrook::db {

IdList makeIdList(std::vector<std::uint64_t> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  IdList list;
  // The placeholders stay empty here, and `IN ()` is not valid SQL, so callers must handle this
  // case.
  if (ids.empty()) return list;
  // Ids 9, 3, 9, 5 become 3, 5, 9, 3.
  std::size_t padded = std::bit_ceil(ids.size());
  list.params.reserve(padded);
  for (std::uint64_t id : ids)
    list.params.emplace_back(id);
  while (list.params.size() < padded)
    list.params.emplace_back(ids.front());
  list.placeholders = detail::placeholders(padded);
  return list;
}

}  // namespace velbrook::db

/*
 * Gives each schema name to the first type that claims it and rejects a second type's claim.
 */
#include "docs/schema.hpp"

#include <stdexcept>

namespace velbrook::docs {

bool Components::claim(std::string_view name, const void* owner) {
  auto [at, added] = owners_.emplace(std::string(name), owner);
  if (!added && at->second != owner) {
    throw std::invalid_argument("two kinds of answer named " + std::string(name));
  }
  return added;
}

}  // namespace velbrook::docs

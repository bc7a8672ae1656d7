/*
 * Turns a raw name into one backquoted SQL identifier.
 */
#include "db/sql.hpp"

namespace velbrook::db {

std::string quoteIdentifier(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted += '`';
  for (char c : name) {
    // Doubled, it cannot end the identifier: a`b gives `a``b`.
    if (c == '`') quoted += '`';
    quoted += c;
  }
  quoted += '`';
  return quoted;
}

}  // namespace velbrook::db

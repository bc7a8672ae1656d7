/*
 * Derives the server's traits from its version text and adapts declared column types to them.
 */
#include "db/dialect.hpp"

#include "core/text.hpp"

namespace velbrook::db {

Dialect Dialect::fromVersion(std::string_view version) {
  Dialect dialect;
  dialect.version = std::string(version);
  dialect.mariadb = version.find("MariaDB") != std::string_view::npos;
  // "5.5.62" gives false; "5.7.44" and "8.0.36" give true.
  dialect.fractionalSeconds =
      !(version.starts_with("5.") && !version.starts_with("5.6.") && !version.starts_with("5.7."));
  return dialect;
}

std::string Dialect::columnType(std::string_view declared) const {
  // Any case matches: "DATETIME(3)" becomes "datetime".
  if (!fractionalSeconds && core::toLower(declared).starts_with("datetime(")) return "datetime";
  return std::string(declared);
}

}  // namespace velbrook::db

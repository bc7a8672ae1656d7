#pragma once

#include <string>
#include <string_view>

namespace velbrook::db {

// What the server's version text tells about the SQL it accepts.
struct Dialect {
  std::string version;
  bool mariadb = false;
  // MySQL before 5.6 has no fractions of a second in DATETIME columns.
  bool fractionalSeconds = true;

  static Dialect fromVersion(std::string_view version);

  // The declared column type as this server takes it: "datetime(3)" loses its fraction on old
  // servers.
  std::string columnType(std::string_view declared) const;
};

}  // namespace velbrook::db

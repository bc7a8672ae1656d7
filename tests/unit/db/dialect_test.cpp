/*
 * Checks what is derived from a server's version string, and how that changes column types.
 */
#include "db/dialect.hpp"

#include <gtest/gtest.h>

namespace velbrook::db {
namespace {

TEST(Dialect, VersionDecidesFractionalSecondsAndMariaDB) {
  struct Case {
    const char* version;
    bool mariadb;
    bool fractionalSeconds;
  };
  const Case cases[] = {
      {"10.11.19-MariaDB-0+deb12u1", true, true},
      {"5.5.5-10.4.8-MariaDB", true, false},
      {"8.0.36", false, true},
      {"5.7.44-log", false, true},
      {"5.6.51", false, true},
      {"5.5.62", false, false},
      {"5.1.73", false, false},
  };
  for (const Case& c : cases) {
    Dialect dialect = Dialect::fromVersion(c.version);
    EXPECT_EQ(dialect.mariadb, c.mariadb) << c.version;
    EXPECT_EQ(dialect.fractionalSeconds, c.fractionalSeconds) << c.version;
    // Without fractional seconds the precision is dropped, so "datetime(3)" becomes "datetime", as
    // for 5.5.62. The same "(3)" on a varchar is a length and has to stay.
    EXPECT_EQ(dialect.columnType("datetime(3)"), c.fractionalSeconds ? "datetime(3)" : "datetime")
        << c.version;
    EXPECT_EQ(dialect.columnType("varchar(3)"), "varchar(3)");
  }
}

}  // namespace
}  // namespace velbrook::db

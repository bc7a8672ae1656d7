/*
 * Checks the comparisons that decide whether a live table matches its model, for column types and
 * for defaults. Servers spell both differently from the declarations, so equal meanings must
 * compare equal without hiding real differences.
 */
#include "db/schema_compare.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velbrook::db {
namespace {

TEST(CanonicalType, MakesDeclaredAndReportedTypesComparable) {
  struct Case {
    const char* declared;
    const char* reported;
  };
  // Integer display widths such as the 20 in "bigint(20)" carry no meaning and are ignored, as are
  // letter case and repeated spaces.
  const Case same[] = {
      {"boolean", "tinyint(1)"},
      {"bigint", "bigint(20)"},
      {"bigint unsigned", "bigint(20) unsigned"},
      {"BIGINT  UNSIGNED", "bigint unsigned"},
      {"int", "int(11)"},
      {"integer", "int(11)"},
      {"varchar(255)", "varchar(255)"},
      {"decimal(10,2)", "decimal(10,2)"},
      {"datetime(3)", "datetime(3)"},
      {"longtext", "longtext"},
  };
  for (const Case& c : same) {
    EXPECT_EQ(canonicalType(c.declared), canonicalType(c.reported)) << c.declared;
  }
  // Lengths, precision and sign do count. The width matters for tinyint, where "tinyint(1)" is the
  // boolean and "tinyint(4)" is not.
  const Case different[] = {
      {"boolean", "tinyint(4)"},
      {"bigint", "int(11)"},
      {"bigint unsigned", "bigint(20)"},
      {"varchar(10)", "varchar(20)"},
      {"decimal(10,2)", "decimal(12,2)"},
      {"datetime(3)", "datetime"},
      {"text", "longtext"},
  };
  for (const Case& c : different) {
    EXPECT_NE(canonicalType(c.declared), canonicalType(c.reported)) << c.declared;
  }
}

TEST(SameDefault, ComparesDeclaredLiteralsWithWhatTheServerReports) {
  struct Case {
    const char* declared;
    std::optional<std::string> reported;
    bool same;
  };
  // Numbers compare by value, so "0" equals "0.00", but "'1x'" is not taken as 1. Text compares
  // exactly, including case. A bare "NULL" means no default, whereas the declared "'NULL'" is a
  // four-letter text.
  const Case cases[] = {
      {"", std::nullopt, true},
      {"", "NULL", true},  // MariaDB: nullable column without default
      {"false", "0", true},
      {"true", "1", true},
      {"0", "0.00", true},  // decimal column
      {"1", "1", true},
      {"'avif'", "'avif'", true},  // MariaDB quotes text defaults
      {"'avif'", "avif", true},    // MySQL does not
      {"CURRENT_TIMESTAMP", "current_timestamp()", true},
      {"'it''s'", "'it''s'", true},
      {"", "0", false},
      {"0", std::nullopt, false},
      {"0", "NULL", false},
      {"true", "0", false},
      {"'avif'", "'webp'", false},
      {"'avif'", "'AVIF'", false},
      {"'NULL'", "NULL", false},
      {"1", "'1x'", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameDefault(c.declared, c.reported), c.same)
        << c.declared << " vs " << c.reported.value_or("(SQL NULL)");
  }
}

}  // namespace
}  // namespace velbrook::db

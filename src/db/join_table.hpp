#pragma once

#include <string_view>

#include "db/model.hpp"

namespace velbrook::db {

// One side of a join table: its key column, the table it points at, and the foreign key's name.
struct JoinSide {
  std::string_view column;
  std::string_view table;
  std::string_view foreignKey;
};

// A link table of two bigint unsigned keys, primary key over both in the given order, a foreign
// key without action on each side, and no RecordBase columns (links are removed outright).
inline TableSpec joinTable(std::string_view name, JoinSide own, JoinSide other) {
  TableSpec spec{name, {}, {own.column, other.column}, {}, {}};
  for (const JoinSide& side : {own, other}) {
    spec.columns.push_back(
        ColumnSpec{.name = side.column, .type = "bigint unsigned", .nullable = false});
    spec.foreignKeys.push_back(
        ForeignKeySpec{.name = side.foreignKey, .column = side.column, .refTable = side.table});
  }
  return spec;
}

}  // namespace velbrook::db

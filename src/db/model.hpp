#pragma once

// Record descriptors: one declaration per stored record drives migration, the column list of
// SELECT, row decoding, INSERT with the default rule, UPDATE of named columns and the JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.hpp"

namespace velbrook::db {

using core::Time;

// The four fields every stored record begins with.
struct RecordBase {
  std::uint64_t ID = 0;
  std::optional<Time> CreatedAt;
  std::optional<Time> UpdatedAt;
  std::optional<Time> DeletedAt;
};

struct ColumnSpec {
  std::string_view name = {};
  // MySQL type as declared; "datetime(3)" loses its fraction on old servers.
  std::string_view type = {};
  bool nullable = true;
  std::string_view defaultValue = {};  // SQL literal ("true", "0", "'avif'"); empty means none
  bool autoIncrement = false;
};

struct IndexSpec {
  std::string name;
  std::vector<std::string_view> columns;
  bool unique = false;
  bool fullText = false;  // a word index for MATCH … AGAINST
};

struct ForeignKeySpec {
  std::string_view name;
  std::string_view column;
  std::string_view refTable;
  std::string_view refColumn = "id";
  std::string_view onDelete = {};  // empty: no action clause
  std::string_view onUpdate = {};
};

// Everything migration needs to know about one table.
struct TableSpec {
  std::string_view name;
  std::vector<ColumnSpec> columns;
  std::vector<std::string_view> primaryKey;
  std::vector<IndexSpec> indexes;
  std::vector<ForeignKeySpec> foreignKeys;
};

// A field's zero value: false, 0, empty text, or an unset optional (a present false or 0 is not
// zero). Zero fields take their column default on insert and are left out of the JSON form when
// marked omit-when-empty.
template <class V>
bool isZero(const V& value) {
  if constexpr (requires { value.has_value(); }) {
    return !value.has_value();
  } else {
    return value == V{};
  }
}

// Where a field lives in its record; the alternative also says how it is stored and written.
template <class T>
using Member = std::variant<std::uint64_t T::*, std::optional<std::uint64_t> T::*,
                            std::int64_t T::*, bool T::*, std::optional<bool> T::*, double T::*,
                            std::string T::*, std::optional<Time> T::*>;

template <class T>
struct Field {
  ColumnSpec column;
  Member<T> member;
  std::string_view jsonKey;  // empty: never serialised
  bool omitEmpty = false;
  std::string_view indexName;  // empty with `indexed`: idx_<table>_<column>
  bool indexed = false;
  bool unique = false;
  bool fullText = false;

  constexpr Field notNull() const {
    Field f = *this;
    f.column.nullable = false;
    return f;
  }
  constexpr Field defaults(std::string_view literal) const {
    Field f = *this;
    f.column.defaultValue = literal;
    return f;
  }
  // Shown in the JSON form under `key`, by default the column's name.
  constexpr Field json(std::string_view key = {}) const {
    Field f = *this;
    f.jsonKey = key.empty() ? column.name : key;
    return f;
  }
  constexpr Field omitEmptyJson(std::string_view key = {}) const {
    Field f = json(key);
    f.omitEmpty = true;
    return f;
  }
  constexpr Field index(std::string_view name = {}) const {
    Field f = *this;
    f.indexed = true;
    f.indexName = name;
    return f;
  }
  constexpr Field uniqueIndex(std::string_view name) const {
    Field f = index(name);
    f.unique = true;
    return f;
  }
  // Part of the full-text index `name`, which the fields that name it form together.
  constexpr Field fullTextIndex(std::string_view name) const {
    Field f = index(name);
    f.fullText = true;
    return f;
  }
};

// A column of record T held in `member`; JSON key, null rule, default and index are added with
// the builder calls above.
template <class T, class M>
constexpr Field<T> column(std::string_view name, std::string_view type, M T::*member) {
  Field<T> field{};
  field.column.name = name;
  field.column.type = type;
  field.member = member;
  return field;
}

template <class T>
struct Model {
  std::string_view table;
  std::vector<Field<T>> fields;  // RecordBase's four first, then the record's own in order
  std::vector<ForeignKeySpec> foreignKeys;
  // Columns that long lists sort by, each with an index of its own (idx_<table>_<column>) besides
  // any index its field declares, so that a page in their order reads an index range instead of
  // sorting the table.
  std::vector<Member<T>> sortedBy = {};

  // The table this record migrates to: single-column indexes named idx_<table>_<column> unless
  // named, fields sharing an index name forming one composite index in declaration order.
  TableSpec tableSpec() const {
    TableSpec spec{table, {}, {"id"}, {}, foreignKeys};
    const auto ownName = [this](const Field<T>& field) {
      return "idx_" + std::string(table) + "_" + std::string(field.column.name);
    };
    for (const Field<T>& field : fields) {
      spec.columns.push_back(field.column);
      if (!field.indexed) continue;
      std::string name = field.indexName.empty() ? ownName(field) : std::string(field.indexName);
      IndexSpec* existing = nullptr;
      for (IndexSpec& index : spec.indexes) {
        if (index.name == name) existing = &index;
      }
      if (existing) {
        existing->columns.push_back(field.column.name);
      } else {
        spec.indexes.push_back(
            IndexSpec{std::move(name), {field.column.name}, field.unique, field.fullText});
      }
    }
    for (const Member<T>& member : sortedBy) {
      for (const Field<T>& field : fields) {
        if (field.member != member) continue;
        spec.indexes.push_back(IndexSpec{ownName(field), {field.column.name}});
      }
    }
    return spec;
  }
};

// The four RecordBase fields as fields of record T.
template <class T>
std::vector<Field<T>> baseFields() {
  Field<T> id = column<T>("id", "bigint unsigned", static_cast<std::uint64_t T::*>(&RecordBase::ID))
                    .notNull()
                    .json("ID");
  id.column.autoIncrement = true;
  return {
      id,
      column<T>("created_at", "datetime(3)",
                static_cast<std::optional<Time> T::*>(&RecordBase::CreatedAt))
          .json("CreatedAt"),
      column<T>("updated_at", "datetime(3)",
                static_cast<std::optional<Time> T::*>(&RecordBase::UpdatedAt))
          .json("UpdatedAt"),
      column<T>("deleted_at", "datetime(3)",
                static_cast<std::optional<Time> T::*>(&RecordBase::DeletedAt))
          .json("DeletedAt")
          .index(),
  };
}

// The creation and update times of record T, which every list sorts by, followed by `own`.
template <class T>
std::vector<Member<T>> timesAnd(std::vector<Member<T>> own) {
  std::vector<Member<T>> all{static_cast<std::optional<Time> T::*>(&RecordBase::CreatedAt),
                             static_cast<std::optional<Time> T::*>(&RecordBase::UpdatedAt)};
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// baseFields followed by the record's own fields.
template <class T>
std::vector<Field<T>> withBase(std::vector<Field<T>> own) {
  std::vector<Field<T>> all = baseFields<T>();
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

}  // namespace velbrook::db

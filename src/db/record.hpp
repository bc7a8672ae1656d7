#pragma once

// Moving records between their fields and statement values, driven by the record's model.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "db/model.hpp"
#include "db/sql.hpp"
#include "db/value.hpp"

namespace velbrook::db {

// The model's columns in declaration order, quoted and comma-separated, each prefixed with
// the table name `qualifier` when one is given ("`posts`.`id`,`posts`.`created_at`,...").
template <class T>
std::string columnList(const Model<T>& model, std::string_view qualifier = {}) {
  std::string list;
  for (const Field<T>& field : model.fields) {
    if (!list.empty()) list += ',';
    if (!qualifier.empty()) list.append(quoteIdentifier(qualifier)).append(".");
    list += quoteIdentifier(field.column.name);
  }
  return list;
}

// columnList of T::model(), built once: the SELECT list that decodeRecord expects.
template <class T>
const std::string& selectColumns() {
  static const std::string list = columnList(T::model());
  return list;
}

// The value a field of the record holds, as a statement parameter.
template <class T>
Value fieldValue(const T& record, const Field<T>& field) {
  return std::visit([&](auto member) { return Value(record.*member); }, field.member);
}

template <class T>
void assignField(T& record, const Field<T>& field, const Value& value) {
  std::visit([&](auto member) { decodeInto(record.*member, value); }, field.member);
}

// A record from a row (or the part of one) whose columns follow the model's fields in order.
template <class T>
T decodeRecord(const Model<T>& model, std::span<const Value> row) {
  T record{};
  std::size_t count = std::min(row.size(), model.fields.size());
  for (std::size_t i = 0; i < count; ++i)
    assignField(record, model.fields[i], row[i]);
  return record;
}

}  // namespace velbrook::db

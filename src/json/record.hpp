#pragma once

// The JSON form of stored records, driven by their descriptor: keys in field order, fields
// without a JSON key left out, omit-empty fields left out when empty.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/model.hpp"
#include "json/writer.hpp"

namespace velbrook::json {

namespace detail {

// Empty as omit-empty means it. An optional is empty only when unset, so a present false or 0
// is still written.
template <class V>
bool isEmpty(const V& value) {
  if constexpr (requires { value.has_value(); }) {
    return !value.has_value();
  } else if constexpr (std::is_same_v<V, std::string>) {
    return value.empty();
  } else {
    return value == V{};
  }
}

template <class T>
void writeColumn(Writer& writer, const T& record, const db::Field<T>& field) {
  if (field.jsonKey.empty()) return;
  std::visit(
      [&](auto member) {
        const auto& value = record.*member;
        if (field.omitEmpty && isEmpty(value)) return;
        writer.member(field.jsonKey, value);
      },
      field.member);
}

}  // namespace detail

// `extra(writer, columnName)` runs right after each column's place in the JSON form and may
// write further members there; this is how members that are not columns (loaded relations)
// take their position after a named column.
template <class T, class Extra>
void writeRecord(Writer& writer, const T& record, Extra&& extra) {
  writer.beginObject();
  for (const db::Field<T>& field : T::model().fields) {
    detail::writeColumn(writer, record, field);
    extra(writer, field.column.name);
  }
  writer.endObject();
}

template <class T>
void writeRecord(Writer& writer, const T& record) {
  writeRecord(writer, record, [](Writer&, std::string_view) {});
}

// A JSON array of records, "[]" when there are none.
template <class T>
void writeRecords(Writer& writer, const std::vector<T>& records) {
  writer.beginArray();
  for (const T& record : records)
    writeRecord(writer, record);
  writer.endArray();
}

}  // namespace velbrook::json

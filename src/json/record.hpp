#pragma once

// The JSON form of stored records, driven by their descriptor: keys in field order, fields
// without a JSON key left out, omit-empty fields left out when empty.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "db/model.hpp"
#include "db/relation.hpp"
#include "json/writer.hpp"

namespace velbrook::json {

namespace detail {

template <class T>
void writeColumn(Writer& writer, const T& record, const db::Field<T>& field) {
  if (field.jsonKey.empty()) return;
  std::visit(
      [&](auto member) {
        const auto& value = record.*member;
        if (field.omitEmpty && db::isZero(value)) return;
        writer.member(field.jsonKey, value);
      },
      field.member);
}

// Loaded relations placed after `column` (or, for "", at the end), each left out when empty.
template <class T>
void writeRelations(Writer& writer, const T& record, std::string_view column);

}  // namespace detail

// `extra(writer, columnName)` runs right after each column's place in the JSON form, and once
// with "" after the last, and may write further members there: this is how members that are not
// columns (loaded relations) take their position.
template <class T, class Extra>
void writeRecord(Writer& writer, const T& record, Extra&& extra) {
  writer.beginObject();
  for (const db::Field<T>& field : T::model().fields) {
    detail::writeColumn(writer, record, field);
    extra(writer, field.column.name);
  }
  extra(writer, std::string_view());
  writer.endObject();
}

// The record's JSON form with its loaded relations.
template <class T>
void writeRecord(Writer& writer, const T& record) {
  if constexpr (db::HasRelations<T>) {
    writeRecord(writer, record, [&record](Writer& w, std::string_view column) {
      detail::writeRelations(w, record, column);
    });
  } else {
    writeRecord(writer, record, [](Writer&, std::string_view) {});
  }
}

// A JSON array of records, "[]" when there are none.
template <class T>
void writeRecords(Writer& writer, const std::vector<T>& records) {
  writer.beginArray();
  for (const T& record : records)
    writeRecord(writer, record);
  writer.endArray();
}

namespace detail {

template <class T>
void writeRelations(Writer& writer, const T& record, std::string_view column) {
  std::apply(
      [&](const auto&... relation) {
        auto writeOne = [&](const auto& one) {
          if (one.after != column) return;
          const auto& value = record.*one.member;
          if constexpr (requires { value.has_value(); }) {
            if (!value) return;
            writer.key(one.jsonKey);
            json::writeRecord(writer, *value);
          } else {
            if (value.empty()) return;
            writer.key(one.jsonKey);
            writeRecords(writer, value);
          }
        };
        (writeOne(relation), ...);
      },
      T::relations());
}

}  // namespace detail

}  // namespace velbrook::json

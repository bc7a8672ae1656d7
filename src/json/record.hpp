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

// The written keys of T's fields, in field order, made once.
template <class T>
const std::vector<KeyText>& keyTexts() {
  static const std::vector<KeyText> keys = [] {
    std::vector<KeyText> texts;
    for (const db::Field<T>& field : T::model().fields)
      texts.emplace_back(field.jsonKey);
    return texts;
  }();
  return keys;
}

template <class T>
void writeColumn(Writer& writer, const T& record, const db::Field<T>& field, const KeyText& key) {
  if (field.jsonKey.empty()) return;
  std::visit(
      [&](auto member) {
        const auto& value = record.*member;
        if (field.omitEmpty && db::isZero(value)) return;
        writer.key(key).value(value);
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
  const std::vector<db::Field<T>>& fields = T::model().fields;
  const std::vector<KeyText>& keys = detail::keyTexts<T>();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    detail::writeColumn(writer, record, fields[i], keys[i]);
    extra(writer, fields[i].column.name);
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

// A JSON array of records, "[]" when there are none; each written by `writeOne(writer, record)`.
template <class T, class WriteOne>
void writeRecords(Writer& writer, const std::vector<T>& records, WriteOne&& writeOne) {
  writer.beginArray();
  for (const T& record : records)
    writeOne(writer, record);
  writer.endArray();
}

template <class T>
void writeRecords(Writer& writer, const std::vector<T>& records) {
  writeRecords(writer, records, [](Writer& w, const T& record) { writeRecord(w, record); });
}

namespace detail {

// Whether a relation member holds something: a set optional, a list that is not empty.
template <class V>
bool holdsRecords(const V& value) {
  if constexpr (requires { value.has_value(); }) {
    return value.has_value();
  } else {
    return !value.empty();
  }
}

// Whether any relation of the record holds something.
template <class T>
bool hasLoaded(const T& record) {
  if constexpr (db::HasRelations<T>) {
    return std::apply(
        [&](const auto&... relation) { return (holdsRecords(record.*relation.member) || ...); },
        T::relations());
  } else {
    return false;
  }
}

// A related record, in a relation (`place`) of an owner of type T. The related records of one
// relation come from one statement and recur across owners (a category shared by many
// products): one with nothing loaded under it is written once per answer and copied after.
template <class T, class C>
void writeRelated(Writer& writer, const C& record, const void* place) {
  if (hasLoaded(record)) {
    json::writeRecord(writer, record);
    return;
  }
  const RecallKey key{&T::model(), place, record.ID};
  if (const std::string* text = writer.recalled(key)) {
    writer.raw(*text);
    return;
  }
  const std::size_t start = writer.mark();
  json::writeRecord(writer, record);
  writer.remember(key, start);
}

template <class T>
void writeRelations(Writer& writer, const T& record, std::string_view column) {
  std::apply(
      [&](const auto&... relation) {
        auto writeOne = [&](const auto& one) {
          const auto& value = record.*one.member;
          if (one.after != column || !holdsRecords(value)) return;
          writer.key(one.jsonKey);
          // The key's text is the relation's own: it tells the relation apart.
          const void* place = one.jsonKey.data();
          if constexpr (requires { value.has_value(); }) {
            writeRelated<T>(writer, *value, place);
          } else {
            writeRecords(writer, value, [place](Writer& w, const auto& related) {
              writeRelated<T>(w, related, place);
            });
          }
        };
        (writeOne(relation), ...);
      },
      T::relations());
}

}  // namespace detail

}  // namespace velbrook::json

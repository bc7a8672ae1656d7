#pragma once

// The common operations on any record, all seeing live rows only: list, lookup, create with
// the default rule, update of named columns, soft delete.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "db/model.hpp"
#include "db/record.hpp"
#include "db/session.hpp"
#include "db/sql.hpp"

namespace velbrook::db {

namespace detail {

// A column default literal as a value: true/false, a quoted text, or a number.
Value defaultLiteral(std::string_view literal);

// "?,?,?" for `count` placeholders.
std::string placeholders(std::size_t count);

// The column of record T held in `member` (a member of T or of RecordBase); a member that is no
// column of T's model is a fault of the caller.
template <class T, class M, class Owner>
std::string_view columnOf(M Owner::*member) {
  static_assert(std::is_base_of_v<Owner, T>, "the member must belong to the record");
  const Member<T> wanted = static_cast<M T::*>(member);
  for (const Field<T>& field : T::model().fields) {
    if (field.member == wanted) return field.column.name;
  }
  throw std::logic_error("a member without a column in " + std::string(T::model().table));
}

// "SELECT … ORDER BY `id` DESC": the live rows of T, newest first.
template <class T>
const std::string& listStatement() {
  static const std::string sql =
      fmt::format("SELECT {} FROM {} WHERE `deleted_at` IS NULL ORDER BY `id` DESC",
                  selectColumns<T>(), quoteIdentifier(T::model().table));
  return sql;
}

}  // namespace detail

// All live rows, newest first.
template <class T>
core::Result<std::vector<T>> listAll(Session& session,
                                     std::source_location where = std::source_location::current()) {
  return session.records<T>(detail::listStatement<T>(), {}, where);
}

// All live rows, newest first, each handed to `sink` (as a T&&) while the rows arrive, so a long
// list is never held whole; gives the row count.
template <class T, class Sink>
core::Result<std::int64_t> eachLive(Session& session, Sink&& sink,
                                    std::source_location where = std::source_location::current()) {
  const Model<T>& model = T::model();
  return session.each(
      detail::listStatement<T>(), {}, [&](const Row& row) { sink(decodeRecord(model, row)); },
      where);
}

// The live row with that id; an error of kind NotFound when there is none.
template <class T>
core::Result<T> findByID(Session& session, std::uint64_t id,
                         std::source_location where = std::source_location::current()) {
  static const std::string sql =
      fmt::format("SELECT {} FROM {} WHERE `id` = ? AND `deleted_at` IS NULL ORDER BY `id` LIMIT 1",
                  selectColumns<T>(), quoteIdentifier(T::model().table));
  return session.first<T>(sql, {id}, where);
}

// The live row with the highest id; an error of kind NotFound when there is none.
template <class T>
core::Result<T> findLatest(Session& session,
                           std::source_location where = std::source_location::current()) {
  static const std::string sql =
      fmt::format("SELECT {} FROM {} WHERE `deleted_at` IS NULL ORDER BY `id` DESC LIMIT 1",
                  selectColumns<T>(), quoteIdentifier(T::model().table));
  return session.first<T>(sql, {}, where);
}

// A condition on one column: the member's column equals the value.
template <class Owner, class M>
struct Equals {
  M Owner::*member;
  Value value;
};

// Conditions that must all hold.
template <class... Tests>
struct Where {
  std::tuple<Tests...> tests;
};

// `member` equals `value`: findFirst<Cart>(session, where(&Cart::UserID, userID)).
template <class Owner, class M, class V>
Where<Equals<Owner, M>> where(M Owner::*member, V&& value) {
  return {std::tuple{Equals<Owner, M>{member, Value(std::forward<V>(value))}}};
}

// Both sets of conditions: where(&A::X, x) && where(&A::Y, y).
template <class... Left, class... Right>
Where<Left..., Right...> operator&&(Where<Left...> left, Where<Right...> right) {
  return {std::tuple_cat(std::move(left.tests), std::move(right.tests))};
}

namespace detail {

// "`a` = ? AND `b` = ?" and its parameters.
template <class T, class... Tests>
std::pair<std::string, Params> conditionOf(const Where<Tests...>& conditions) {
  std::pair<std::string, Params> result;
  auto& [text, params] = result;
  std::apply(
      [&](const auto&... test) {
        auto add = [&](const auto& one) {
          if (!text.empty()) text += " AND ";
          text += quoteIdentifier(detail::columnOf<T>(one.member)) + " = ?";
          params.push_back(one.value);
        };
        (add(test), ...);
      },
      conditions.tests);
  return result;
}

}  // namespace detail

// The first live row (by id) that meets the conditions; an error of kind NotFound when there is
// none.
template <class T, class... Tests>
core::Result<T> findFirst(Session& session, const Where<Tests...>& conditions,
                          std::source_location caller = std::source_location::current()) {
  auto [condition, params] = detail::conditionOf<T>(conditions);
  std::string sql =
      fmt::format("SELECT {} FROM {} WHERE ({}) AND `deleted_at` IS NULL ORDER BY `id` LIMIT 1",
                  selectColumns<T>(), quoteIdentifier(T::model().table), condition);
  return session.first<T>(sql, params, caller);
}

// Whether any row, live or soft-deleted, meets the conditions.
template <class T, class... Tests>
core::Result<bool> existsEver(Session& session, const Where<Tests...>& conditions,
                              std::source_location caller = std::source_location::current()) {
  auto [condition, params] = detail::conditionOf<T>(conditions);
  std::string sql = fmt::format("SELECT `id` FROM {} WHERE {} ORDER BY `id` LIMIT 1",
                                quoteIdentifier(T::model().table), condition);
  auto rows = session.query(sql, params, caller);
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

// The live row of T with that id whose owner, the row of Owner that T's `key` holds the id of,
// has `member` equal to `value` (a cart line of one user's cart); only T's columns are read. An
// error of kind NotFound when there is none.
template <class T, class Owner, class M, class V>
core::Result<T> findOwned(Session& session, std::uint64_t id, std::uint64_t T::*key,
                          M Owner::*member, const V& value,
                          std::source_location caller = std::source_location::current()) {
  const Model<T>& model = T::model();
  std::string table = quoteIdentifier(model.table);
  std::string owner = quoteIdentifier(Owner::model().table);
  std::string sql = fmt::format(
      "SELECT {columns} FROM {table} JOIN {owner} ON {owner}.`id` = {table}.{key} WHERE "
      "({table}.`id` = ? AND {owner}.{member} = ?) AND {table}.`deleted_at` IS NULL ORDER BY "
      "{table}.`id` LIMIT 1",
      fmt::arg("columns", columnList(model, model.table)), fmt::arg("table", table),
      fmt::arg("owner", owner), fmt::arg("key", quoteIdentifier(detail::columnOf<T>(key))),
      fmt::arg("member", quoteIdentifier(detail::columnOf<Owner>(member))));
  return session.first<T>(sql, {id, value}, caller);
}

// Inserts the record: CreatedAt and UpdatedAt take the current time, every zero field whose
// column declares a default takes that default (in the row and in the record), and the record
// gets its new ID. A duplicate unique value is an error of kind Duplicate.
template <class T>
core::Result<void> create(Session& session, T& record,
                          std::source_location where = std::source_location::current()) {
  const Model<T>& model = T::model();
  Time now = core::nowMillis();
  record.CreatedAt = now;
  record.UpdatedAt = now;
  std::string columns;
  Params params;
  for (const Field<T>& field : model.fields) {
    if (field.column.autoIncrement && record.ID == 0) continue;
    if (!field.column.defaultValue.empty()) {
      std::visit(
          [&](auto member) {
            if (isZero(record.*member)) {
              decodeInto(record.*member, detail::defaultLiteral(field.column.defaultValue));
            }
          },
          field.member);
    }
    if (!columns.empty()) columns += ',';
    columns += quoteIdentifier(field.column.name);
    params.push_back(fieldValue(record, field));
  }
  std::string sql = fmt::format("INSERT INTO {} ({}) VALUES ({})", quoteIdentifier(model.table),
                                columns, detail::placeholders(params.size()));
  auto result = session.exec(sql, params, where);
  if (!result) return std::unexpected(result.error());
  if (record.ID == 0) record.ID = result->insertId;
  return {};
}

// Writes exactly the named columns (zero values included) and updated_at to the live row with
// the record's ID; gives the number of rows it matched, so 0 means the row was deleted meanwhile
// (it is left alone). A record without an ID writes nothing and fails.
template <class T>
core::Result<std::uint64_t> updateColumns(
    Session& session, T& record, std::span<const std::string_view> columns,
    std::source_location where = std::source_location::current()) {
  if (record.ID == 0) return core::fail("update without a record id");
  const Model<T>& model = T::model();
  record.UpdatedAt = core::nowMillis();
  std::string assignments = "`updated_at` = ?";
  Params params;
  params.reserve(columns.size() + 2);
  params.emplace_back(record.UpdatedAt);
  for (std::string_view name : columns) {
    const Field<T>* found = nullptr;
    for (const Field<T>& field : model.fields) {
      if (field.column.name == name) found = &field;
    }
    if (!found)
      throw std::logic_error("no column " + std::string(name) + " in " + std::string(model.table));
    assignments += fmt::format(",{} = ?", quoteIdentifier(name));
    params.push_back(fieldValue(record, *found));
  }
  params.emplace_back(record.ID);
  std::string sql = fmt::format("UPDATE {} SET {} WHERE `id` = ? AND `deleted_at` IS NULL",
                                quoteIdentifier(model.table), assignments);
  auto result = session.exec(sql, params, where);
  if (!result) return std::unexpected(result.error());
  return result->affectedRows;
}

// Columns named by their members, for updateColumns.
template <class... Members>
struct Columns {
  std::tuple<Members...> members;
};

template <class... Members>
Columns<Members...> columns(Members... members) {
  return {std::tuple{members...}};
}

// The same for the columns of the given members:
// updateColumns(session, user, columns(&User::Email, &User::Password)).
template <class T, class... Members>
core::Result<std::uint64_t> updateColumns(
    Session& session, T& record, const Columns<Members...>& named,
    std::source_location caller = std::source_location::current()) {
  const std::array<std::string_view, sizeof...(Members)> names = std::apply(
      [](auto... member) { return std::array{detail::columnOf<T>(member)...}; }, named.members);
  return updateColumns(session, record, std::span<const std::string_view>(names), caller);
}

// A count of matched rows as a result: 0 means the row was deleted meanwhile, an error of kind
// NotFound ("record not found").
inline core::Result<void> counted(const core::Result<std::uint64_t>& rows) {
  if (!rows) return std::unexpected(rows.error());
  if (*rows == 0) return core::fail(std::string(kRecordNotFound), core::ErrorKind::NotFound);
  return {};
}

// Adds `amount` to the integer column of the live row with the record's ID in one statement, so
// concurrent additions all count, and sets updated_at; gives the number of rows it matched (0:
// the row was deleted meanwhile). The record itself is not changed: read it again for the sum.
template <class T>
core::Result<std::uint64_t> increment(
    Session& session, const T& record, std::int64_t T::*member, std::int64_t amount,
    std::source_location where = std::source_location::current()) {
  if (record.ID == 0) return core::fail("increment without a record id");
  std::string name = quoteIdentifier(detail::columnOf<T>(member));
  std::string sql = fmt::format(
      "UPDATE {} SET {} = {} + ?, `updated_at` = ? WHERE `id` = ? AND `deleted_at` IS NULL",
      quoteIdentifier(T::model().table), name, name);
  auto result = session.exec(sql, {amount, core::nowMillis(), record.ID}, where);
  if (!result) return std::unexpected(result.error());
  return result->affectedRows;
}

// Marks the live row with that id deleted; the number of rows affected (0: no such live row).
template <class T>
core::Result<std::uint64_t> softDelete(
    Session& session, std::uint64_t id,
    std::source_location where = std::source_location::current()) {
  static const std::string sql =
      fmt::format("UPDATE {} SET `deleted_at` = ? WHERE `id` = ? AND `deleted_at` IS NULL",
                  quoteIdentifier(T::model().table));
  auto result = session.exec(sql, {core::nowMillis(), id}, where);
  if (!result) return std::unexpected(result.error());
  return result->affectedRows;
}

// Removes the row with that id outright; the number of rows removed. Only for a row that never
// became visible to anyone, such as a registration whose verification mail could not be sent, or
// one whose use is over, such as a password-reset token once used.
template <class T>
core::Result<std::uint64_t> hardDelete(
    Session& session, std::uint64_t id,
    std::source_location where = std::source_location::current()) {
  static const std::string sql =
      fmt::format("DELETE FROM {} WHERE `id` = ?", quoteIdentifier(T::model().table));
  auto result = session.exec(sql, {id}, where);
  if (!result) return std::unexpected(result.error());
  return result->affectedRows;
}

}  // namespace velbrook::db

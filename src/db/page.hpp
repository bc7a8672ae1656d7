#pragma once

// One page of the live rows of a table: conditions on columns, on many-to-many links and on a
// full-text index; an order of columns with the id as the last tie-break; and either an offset
// or a keyset cursor (the id of the last row of the page before), so a deep page costs what the
// first does. Conditions and order are named by member; the statements are built here.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "db/model.hpp"
#include "db/operations.hpp"
#include "db/relation.hpp"
#include "db/session.hpp"
#include "db/sql.hpp"
#include "db/value.hpp"

namespace velbrook::db {

enum class Test {
  Equals,    // the column equals the value
  AtLeast,   // the column is at least the value
  AtMost,    // the column is at most the value
  LinkedTo,  // a live row of the relation's other table with the value as id is linked
  Matches,   // the words of the value, in the full-text index of the columns
};

template <class T>
struct Condition {
  Test test = Test::Equals;
  Member<T> member{};                // Equals, AtLeast, AtMost
  std::string_view relation{};       // LinkedTo: a many-to-many relation of T by name
  std::array<Member<T>, 2> index{};  // Matches: the columns of one full-text index
  Value value;
};

template <class T>
struct OrderBy {
  Member<T> member{};
  bool descending = false;
};

template <class T>
struct PageQuery {
  std::vector<Condition<T>> conditions;
  std::vector<OrderBy<T>> order;  // empty: newest first
  std::uint64_t limit = 0;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> after;
};

namespace detail {

template <class T>
std::string columnNamed(const Member<T>& member) {
  for (const Field<T>& field : T::model().fields) {
    if (field.member == member) return quoteIdentifier(field.column.name);
  }
  throw std::logic_error("a member without a column in " + std::string(T::model().table));
}

// "EXISTS (…)" for a live row of the other table of T's many-to-many relation `name`, linked to
// the row, whose id is the next parameter.
template <class T>
std::string linkedTest(std::string_view name) {
  std::optional<std::string> test;
  if constexpr (HasRelations<T>) {
    std::apply(
        [&](const auto&... relation) {
          const auto one = [&](const auto& candidate) {
            using R = std::remove_cvref_t<decltype(candidate)>;
            if constexpr (std::is_same_v<R, ManyToMany<T, typename R::Related>>) {
              if (candidate.name != name) return;
              const std::string join = quoteIdentifier(candidate.joinTable);
              const std::string other = quoteIdentifier(R::Related::model().table);
              test = fmt::format(
                  "EXISTS (SELECT 1 FROM {} JOIN {} ON {}.`id` = {}.{} WHERE {}.{} = {}.`id` AND "
                  "{}.`id` = ? AND {}.`deleted_at` IS NULL)",
                  join, other, other, join, quoteIdentifier(candidate.otherKey), join,
                  quoteIdentifier(candidate.ownKey), quoteIdentifier(T::model().table), other,
                  other);
            }
          };
          (one(relation), ...);
        },
        T::relations());
  }
  if (!test) {
    throw std::logic_error("no many-to-many relation " + std::string(name) + " in " +
                           std::string(T::model().table));
  }
  return *test;
}

// The WHERE clause of the conditions (live rows only), its parameters appended to `params`.
template <class T>
std::string whereClause(const std::vector<Condition<T>>& conditions, Params& params) {
  std::string clause = "`deleted_at` IS NULL";
  for (const Condition<T>& condition : conditions) {
    switch (condition.test) {
      case Test::Equals:
        clause += " AND " + columnNamed<T>(condition.member) + " = ?";
        break;
      case Test::AtLeast:
        clause += " AND " + columnNamed<T>(condition.member) + " >= ?";
        break;
      case Test::AtMost:
        clause += " AND " + columnNamed<T>(condition.member) + " <= ?";
        break;
      case Test::LinkedTo:
        clause += " AND " + linkedTest<T>(condition.relation);
        break;
      case Test::Matches:
        clause +=
            fmt::format(" AND MATCH({},{}) AGAINST (? IN NATURAL LANGUAGE MODE)",
                        columnNamed<T>(condition.index[0]), columnNamed<T>(condition.index[1]));
        break;
    }
    params.push_back(condition.value);
  }
  return clause;
}

}  // namespace detail

// The page: at most `limit` rows, and one more when there are more, so the caller can tell the
// last page without counting. After a cursor, the rows that follow the cursor's row in the
// order: a soft-deleted cursor row still places the page; with sort keys an id of no row gives
// no rows, by id alone the rows past that id.
template <class T>
core::Result<std::vector<T>> readPage(
    Session& session, const PageQuery<T>& query,
    std::source_location where = std::source_location::current()) {
  const std::string table = quoteIdentifier(T::model().table);
  Params params;
  std::string clause = detail::whereClause(query.conditions, params);
  std::vector<std::pair<std::string, bool>> order;
  for (const OrderBy<T>& key : query.order)
    order.emplace_back(detail::columnNamed<T>(key.member), key.descending);
  // The id breaks ties, in the direction of the last key (newest first with none).
  order.emplace_back("`id`", order.empty() || order.back().second);
  // Nearly every row has no deletion time, so the deleted_at index selects almost nothing; left
  // to it, the server scans half the table for a page from the middle instead of 25 rows of the
  // primary key (or the sort column's index).
  std::string from =
      fmt::format("{} IGNORE INDEX ({})", table,
                  quoteIdentifier("idx_" + std::string(T::model().table) + "_deleted_at"));
  if (query.after) {
    // (k1, k2, …, id) beyond the cursor row's values in the order's directions. The cursor row is
    // joined by its primary key, so the server reads it once as constants and the comparison
    // becomes an index range; the id is the cursor itself.
    std::string cursorColumns;
    std::vector<std::string> values;
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      cursorColumns += fmt::format("{}{} AS `c{}`", i ? "," : "", order[i].first, i);
      values.push_back(fmt::format("`cursor`.`c{}`", i));
    }
    values.push_back("?");
    if (!cursorColumns.empty()) {
      from +=
          fmt::format(" JOIN (SELECT {} FROM {} WHERE `id` = ?) AS `cursor`", cursorColumns, table);
      params.insert(params.begin(), Value(*query.after));
    }
    std::string beyond;
    for (std::size_t i = 0; i < order.size(); ++i) {
      std::string step;
      for (std::size_t j = 0; j < i; ++j)
        step += fmt::format("{}.{} = {} AND ", table, order[j].first, values[j]);
      step +=
          fmt::format("{}.{} {} {}", table, order[i].first, order[i].second ? "<" : ">", values[i]);
      beyond += (beyond.empty() ? "(" : " OR (") + step + ")";
    }
    params.emplace_back(*query.after);
    clause += " AND (" + beyond + ")";
  }
  std::string orderText;
  for (const auto& [column, descending] : order)
    orderText += (orderText.empty() ? "" : ",") + column + (descending ? " DESC" : "");
  std::string sql = fmt::format("SELECT {} FROM {} WHERE {} ORDER BY {} LIMIT {}",
                                selectColumns<T>(), from, clause, orderText, query.limit + 1);
  if (query.offset > 0) sql += fmt::format(" OFFSET {}", query.offset);
  return session.records<T>(sql, params, where);
}

// The number of live rows that meet the conditions, whatever the cursor. Counting visits every
// matching row, the largest cost of a page, so an unchanged count comes from the query cache.
template <class T>
core::Result<std::uint64_t> countMatching(
    Session& session, const std::vector<Condition<T>>& conditions,
    std::source_location where = std::source_location::current()) {
  Params params;
  std::string sql =
      fmt::format("{} COUNT(*) FROM {} WHERE {}", kCachedSelect, quoteIdentifier(T::model().table),
                  detail::whereClause(conditions, params));
  auto rows = session.query(sql, params, where);
  if (!rows) return std::unexpected(rows.error());
  return rows->empty() ? 0 : asUnsigned(rows->front().at(0));
}

}  // namespace velbrook::db

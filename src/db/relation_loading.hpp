#pragma once

// Loading named relations for a whole result with one query per relation, skipping
// soft-deleted related rows; each record's related records come in id order, so equal data
// gives equal answers. "Items.Product" loads a cart's items and then, for all of them at once,
// each item's product.

#include <fmt/format.h>

#include <cstdint>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "db/id_list.hpp"
#include "db/record.hpp"
#include "db/relation.hpp"
#include "db/session.hpp"
#include "db/sql.hpp"

namespace velbrook::db {

template <class T>
core::Result<void> loadRelation(Session& session, std::vector<T>& records, std::string_view path,
                                std::source_location where = std::source_location::current());

namespace detail {

template <class T>
std::unordered_map<std::uint64_t, std::size_t> indexByID(const std::vector<T>& records) {
  std::unordered_map<std::uint64_t, std::size_t> index;
  for (std::size_t i = 0; i < records.size(); ++i)
    index.emplace(records[i].ID, i);
  return index;
}

template <class T>
std::vector<std::uint64_t> idsOf(const std::vector<T>& records) {
  std::vector<std::uint64_t> ids;
  ids.reserve(records.size());
  for (const T& record : records)
    ids.push_back(record.ID);
  return ids;
}

template <class C>
const Field<C>& fieldNamed(std::string_view column) {
  for (const Field<C>& field : C::model().fields) {
    if (field.column.name == column) return field;
  }
  throw std::logic_error("no column " + std::string(column) + " in " +
                         std::string(C::model().table));
}

// Loads `then` (the rest of a dotted path) on freshly loaded related records.
template <class C>
core::Result<void> loadNested(Session& session, std::vector<C>& related, std::string_view then,
                              std::source_location where) {
  if (then.empty()) return {};
  if constexpr (HasRelations<C>) {
    return loadRelation(session, related, then, where);
  } else {
    return core::fail("no relation " + std::string(then) + " in " + std::string(C::model().table));
  }
}

// The rows of a statement that selects an owner's id and then a related record's columns, with
// the records' `then` relations loaded; row i links owners[i] to records[picks[i]]. Each related
// record is held once, however many owners share it.
template <class C>
struct OwnedRecords {
  std::vector<std::uint64_t> owners;
  std::vector<std::size_t> picks;
  std::vector<C> records;

  const C& of(std::size_t row) const { return records[picks[row]]; }
};

template <class C>
core::Result<OwnedRecords<C>> readOwned(Session& session, std::string_view sql,
                                        const Params& params, std::string_view then,
                                        std::source_location where) {
  const Model<C>& model = C::model();
  // The rows come in the related records' id order, so a record shared by several owners (a
  // category of many products) fills consecutive rows: it is decoded from the first of them.
  static const std::size_t idColumn =
      1 + static_cast<std::size_t>(&fieldNamed<C>("id") - model.fields.data());
  OwnedRecords<C> found;
  auto rows = session.each(
      sql, params,
      [&](const Row& row) {
        found.owners.push_back(asUnsigned(row.at(0)));
        if (found.records.empty() || asUnsigned(row.at(idColumn)) != found.records.back().ID) {
          found.records.push_back(decodeRecord(model, std::span(row).subspan(1)));
        }
        found.picks.push_back(found.records.size() - 1);
      },
      where);
  if (!rows) return std::unexpected(rows.error());
  if (auto nested = loadNested(session, found.records, then, where); !nested) {
    return std::unexpected(nested.error());
  }
  return found;
}

template <class T, class C>
core::Result<void> load(Session& session, std::vector<T>& records, const HasMany<T, C>& relation,
                        std::string_view then, std::source_location where) {
  IdList ids = makeIdList(idsOf(records));
  std::string sql =
      fmt::format("SELECT {} FROM {} WHERE {} IN ({}) AND `deleted_at` IS NULL ORDER BY `id`",
                  selectColumns<C>(), quoteIdentifier(C::model().table),
                  quoteIdentifier(relation.foreignKey), ids.placeholders);
  auto related = session.records<C>(sql, ids.params, where);
  if (!related) return std::unexpected(related.error());
  if (auto nested = loadNested(session, *related, then, where); !nested) return nested;
  const Field<C>& key = fieldNamed<C>(relation.foreignKey);
  auto index = indexByID(records);
  for (C& child : *related) {
    auto owner = index.find(asUnsigned(fieldValue(child, key)));
    if (owner != index.end()) (records[owner->second].*relation.member).push_back(std::move(child));
  }
  return {};
}

template <class T, class O>
core::Result<void> load(Session& session, std::vector<T>& records, const ManyToMany<T, O>& relation,
                        std::string_view then, std::source_location where) {
  IdList ids = makeIdList(idsOf(records));
  const Model<O>& model = O::model();
  // The links of the owners come first, by the join table's primary key: left to itself the
  // server reads the other table in id order to spare the sort, and with it every link of every
  // row there (15,000 links to give 72 for a page of 24 products). Links of posts and products
  // change when an administrator edits them, and each page reads them again: an unchanged
  // answer comes from the query cache.
  std::string sql = fmt::format(
      "{select} {join}.{own},{columns} FROM {join} STRAIGHT_JOIN {table} ON {join}.{other} = "
      "{table}.`id` WHERE {join}.{own} IN ({ids}) AND {table}.`deleted_at` IS NULL ORDER BY "
      "{table}.`id`",
      fmt::arg("select", kCachedSelect), fmt::arg("join", quoteIdentifier(relation.joinTable)),
      fmt::arg("own", quoteIdentifier(relation.ownKey)),
      fmt::arg("other", quoteIdentifier(relation.otherKey)),
      fmt::arg("columns", columnList(model, model.table)),
      fmt::arg("table", quoteIdentifier(model.table)), fmt::arg("ids", ids.placeholders));
  auto related = readOwned<O>(session, sql, ids.params, then, where);
  if (!related) return std::unexpected(related.error());
  auto index = indexByID(records);
  for (std::size_t i = 0; i < related->owners.size(); ++i) {
    auto owner = index.find(related->owners[i]);
    if (owner != index.end()) (records[owner->second].*relation.member).push_back(related->of(i));
  }
  return {};
}

template <class T, class P>
core::Result<void> load(Session& session, std::vector<T>& records, const BelongsTo<T, P>& relation,
                        std::string_view then, std::source_location where) {
  std::vector<std::uint64_t> keys;
  for (const T& record : records)
    keys.push_back(record.*relation.key);
  IdList ids = makeIdList(std::move(keys));
  std::string sql =
      fmt::format("SELECT {} FROM {} WHERE `id` IN ({}) AND `deleted_at` IS NULL",
                  selectColumns<P>(), quoteIdentifier(P::model().table), ids.placeholders);
  auto related = session.records<P>(sql, ids.params, where);
  if (!related) return std::unexpected(related.error());
  if (auto nested = loadNested(session, *related, then, where); !nested) return nested;
  auto index = indexByID(*related);
  for (T& record : records) {
    auto found = index.find(record.*relation.key);
    if (found != index.end()) record.*relation.member = (*related)[found->second];
  }
  return {};
}

}  // namespace detail

// Loads the relation named by the first part of `path` (a name from T::relations()) for all
// records, then the rest of the path on what it loaded.
template <class T>
core::Result<void> loadRelation(Session& session, std::vector<T>& records, std::string_view path,
                                std::source_location where) {
  std::size_t dot = path.find('.');
  std::string_view name = path.substr(0, dot);
  std::string_view then = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  bool matched = false;
  core::Result<void> result;
  std::apply(
      [&](const auto&... relation) {
        auto visit = [&](const auto& one) {
          if (matched || one.name != name) return;
          matched = true;
          if (!records.empty()) result = detail::load(session, records, one, then, where);
        };
        (visit(relation), ...);
      },
      T::relations());
  if (!matched) {
    throw std::logic_error("no relation " + std::string(name) + " in " +
                           std::string(T::model().table));
  }
  return result;
}

// The same for one record.
template <class T>
core::Result<void> loadRelation(Session& session, T& record, std::string_view path,
                                std::source_location where = std::source_location::current()) {
  std::vector<T> one{std::move(record)};
  auto result = loadRelation(session, one, path, where);
  record = std::move(one.front());
  return result;
}

}  // namespace velbrook::db

#pragma once

// Replacing the links of a many-to-many relation with the live records named by a list of ids.

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/error.hpp"
#include "db/id_list.hpp"
#include "db/relation.hpp"
#include "db/session.hpp"
#include "db/sql.hpp"

namespace velbrook::db {

// No list (absent or null in the request): the links stay. Otherwise the record's links become
// exactly the live records among `ids` (missing or deleted ids dropped, duplicates once): the
// missing links are inserted, then the others deleted. These are separate statements, so a
// failure after the insert leaves the added links in place.
template <class T, class O>
core::Result<void> replaceLinks(Session& session, const T& record, const ManyToMany<T, O>& relation,
                                const std::optional<std::vector<std::uint64_t>>& ids,
                                std::source_location where = std::source_location::current()) {
  if (!ids) return {};
  if (record.ID == 0) return core::fail("link replacement without a record id");
  std::string join = quoteIdentifier(relation.joinTable);
  std::string own = quoteIdentifier(relation.ownKey);
  std::string other = quoteIdentifier(relation.otherKey);

  std::vector<std::uint64_t> live;
  if (!ids->empty()) {
    IdList requested = makeIdList(*ids);
    std::string sql = fmt::format("SELECT `id` FROM {} WHERE `id` IN ({}) AND `deleted_at` IS NULL",
                                  quoteIdentifier(O::model().table), requested.placeholders);
    auto rows = session.query(sql, requested.params, where);
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      live.push_back(asUnsigned(row.at(0)));
  }

  if (live.empty()) {
    std::string sql = fmt::format("DELETE FROM {} WHERE {} = ?", join, own);
    auto removed = session.exec(sql, {record.ID}, where);
    if (!removed) return std::unexpected(removed.error());
    return {};
  }

  std::string values;
  Params params;
  for (std::uint64_t id : live) {
    values += values.empty() ? "(?,?)" : ",(?,?)";
    params.emplace_back(record.ID);
    params.emplace_back(id);
  }
  std::string insert =
      fmt::format("INSERT INTO {} ({},{}) VALUES {} ON DUPLICATE KEY UPDATE {} = {}", join, own,
                  other, values, own, own);
  auto inserted = session.exec(insert, params, where);
  if (!inserted) return std::unexpected(inserted.error());

  IdList keep = makeIdList(std::move(live));
  Params deleteParams{record.ID};
  deleteParams.insert(deleteParams.end(), keep.params.begin(), keep.params.end());
  std::string remove = fmt::format("DELETE FROM {} WHERE {} = ? AND {} NOT IN ({})", join, own,
                                   other, keep.placeholders);
  auto removed = session.exec(remove, deleteParams, where);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

// The same for T's many-to-many relation at `path` (one step, as relation() names it).
template <class T>
core::Result<void> replaceLinks(Session& session, const T& record, const RelationPath& path,
                                const std::optional<std::vector<std::uint64_t>>& ids,
                                std::source_location where = std::source_location::current()) {
  std::optional<core::Result<void>> replaced;
  std::apply(
      [&](const auto&... relation) {
        auto visit = [&](const auto& one) {
          using Relation = std::remove_cvref_t<decltype(one)>;
          if constexpr (std::is_same_v<Relation, ManyToMany<T, typename Relation::Related>>) {
            if (!replaced && one.name == path.text()) {
              replaced = replaceLinks(session, record, one, ids, where);
            }
          }
        };
        (visit(relation), ...);
      },
      T::relations());
  if (!replaced) throw std::logic_error("no many-to-many relation " + std::string(path.text()));
  return std::move(*replaced);
}

}  // namespace velbrook::db

#pragma once

// Relations of every live row of a table, read before the rows themselves so that the rows can
// be streamed into an answer as they arrive: each named relation costs one statement whatever
// the number of rows (the owners are joined in, not listed), skips soft-deleted related rows,
// and gives each owner its related records in id order.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "db/record.hpp"
#include "db/relation.hpp"
#include "db/relation_loading.hpp"
#include "db/session.hpp"
#include "db/sql.hpp"

namespace velbrook::db {

template <class T>
class LiveRelations {
 public:
  // Reads the relations named by `paths` (names from T::relations(), dotted for nested ones as
  // in loadRelation) for all live rows of T.
  static core::Result<LiveRelations> load(
      Session& session, std::span<const std::string_view> paths,
      std::source_location where = std::source_location::current()) {
    LiveRelations loaded;
    if constexpr (HasRelations<T>) {
      for (std::string_view path : paths) {
        auto attach = read(session, path, where);
        if (!attach) return std::unexpected(attach.error());
        loaded.attachers_.push_back(std::move(*attach));
      }
    } else if (!paths.empty()) {
      throw std::logic_error("no relations in " + std::string(T::model().table));
    }
    return loaded;
  }

  // Moves the related records of `record` (a live row of T, by its ID) into it; each record is
  // attached once.
  void attach(T& record) const {
    for (const auto& attachOne : attachers_)
      attachOne(record);
  }

 private:
  using Attach = std::function<void(T&)>;

  // The rows of a statement whose first column is the owner's id and the rest the columns of a
  // related record of C, loaded further along `then`, grouped by owner.
  template <class C>
  static core::Result<std::shared_ptr<std::unordered_map<std::uint64_t, std::vector<C>>>> related(
      Session& session, const std::string& sql, std::string_view then, std::source_location where) {
    auto found = detail::readOwned<C>(session, sql, {}, then, where);
    if (!found) return std::unexpected(found.error());
    auto byOwner = std::make_shared<std::unordered_map<std::uint64_t, std::vector<C>>>();
    // Each owner's list sized once: a list grown record by record moves its records again.
    std::unordered_map<std::uint64_t, std::size_t> counts;
    for (std::uint64_t owner : found->owners)
      ++counts[owner];
    byOwner->reserve(counts.size());
    for (const auto& [owner, count] : counts)
      (*byOwner)[owner].reserve(count);
    for (std::size_t i = 0; i < found->owners.size(); ++i)
      (*byOwner)[found->owners[i]].push_back(found->of(i));
    return byOwner;
  }

  static std::string owners() { return quoteIdentifier(T::model().table) + " AS `owner`"; }

  // The FROM clause of each kind of relation: the related table joined to the rows of T as
  // `owner`.
  template <class C>
  static std::string from(const HasMany<T, C>& relation) {
    std::string table = quoteIdentifier(C::model().table);
    return fmt::format("FROM {} JOIN {} ON `owner`.`id` = {}.{}", table, owners(), table,
                       quoteIdentifier(relation.foreignKey));
  }
  template <class O>
  static std::string from(const ManyToMany<T, O>& relation) {
    std::string table = quoteIdentifier(O::model().table);
    std::string join = quoteIdentifier(relation.joinTable);
    return fmt::format("FROM {} JOIN {} ON {}.{} = {}.`id` JOIN {} ON `owner`.`id` = {}.{}", table,
                       join, join, quoteIdentifier(relation.otherKey), table, owners(), join,
                       quoteIdentifier(relation.ownKey));
  }
  template <class P>
  static std::string from(const BelongsTo<T, P>& relation) {
    std::string_view key;
    for (const Field<T>& field : T::model().fields) {
      if (field.member == Member<T>(relation.key)) key = field.column.name;
    }
    std::string table = quoteIdentifier(P::model().table);
    return fmt::format("FROM {} JOIN {} ON `owner`.{} = {}.`id`", table, owners(),
                       quoteIdentifier(key), table);
  }

  template <class Relation>
  static core::Result<Attach> reader(Session& session, const Relation& relation,
                                     std::string_view then, std::source_location where) {
    using C = typename Relation::Related;
    std::string table = quoteIdentifier(C::model().table);
    std::string sql = fmt::format(
        "SELECT `owner`.`id`,{} {} WHERE `owner`.`deleted_at` IS NULL AND {}.`deleted_at` IS NULL "
        "ORDER BY {}.`id`",
        columnList(C::model(), C::model().table), from(relation), table, table);
    auto byOwner = related<C>(session, sql, then, where);
    if (!byOwner) return std::unexpected(byOwner.error());
    return Attach([member = relation.member, found = *byOwner](T& record) {
      auto it = found->find(record.ID);
      if (it == found->end()) return;
      if constexpr (requires { (record.*member).has_value(); }) {
        record.*member = std::move(it->second.front());
      } else {
        record.*member = std::move(it->second);
      }
    });
  }

  static core::Result<Attach> read(Session& session, std::string_view path,
                                   std::source_location where) {
    std::size_t dot = path.find('.');
    std::string_view name = path.substr(0, dot);
    std::string_view then =
        dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    std::optional<core::Result<Attach>> found;
    std::apply(
        [&](const auto&... relation) {
          auto visit = [&](const auto& one) {
            if (!found && one.name == name) found = reader(session, one, then, where);
          };
          (visit(relation), ...);
        },
        T::relations());
    if (!found) {
      throw std::logic_error("no relation " + std::string(name) + " in " +
                             std::string(T::model().table));
    }
    return std::move(*found);
  }

  std::vector<Attach> attachers_;
};

}  // namespace velbrook::db

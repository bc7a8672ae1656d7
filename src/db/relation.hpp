#pragma once

// Relation descriptors. A record that has relations declares them with a static
// `relations()` returning a std::tuple of these; the loader and the JSON writer walk the
// tuple at compile time, so each relation keeps its related record's real type.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velbrook::db {

// Records whose `foreignKey` column holds this record's id (a category's children, a cart's
// items).
template <class T, class C>
struct HasMany {
  using Related = C;
  std::string_view name;
  std::vector<C> T::*member;
  std::string_view foreignKey;
  std::string_view jsonKey;
  std::string_view after;  // JSON key after which the relation is written; empty: at the end
};

// The record whose id this record's `key` field holds (a cart item's product).
template <class T, class P>
struct BelongsTo {
  using Related = P;
  std::string_view name;
  std::optional<P> T::*member;
  std::uint64_t T::*key;
  std::string_view jsonKey;
  std::string_view after;
};

// Records linked through a join table (a post's categories through post_categories).
template <class T, class O>
struct ManyToMany {
  using Related = O;
  std::string_view name;
  std::vector<O> T::*member;
  std::string_view joinTable;
  std::string_view ownKey;
  std::string_view otherKey;
  std::string_view jsonKey;
  std::string_view after;
};

template <class T>
concept HasRelations = requires {
  T::relations();
};

}  // namespace velbrook::db

#pragma once

// Relation descriptors. A record that has relations declares them with a static
// `relations()` returning a std::tuple of these; the loader and the JSON writer walk the
// tuple at compile time, so each relation keeps its related record's real type.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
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

// A relation path as the loaders take it: relation names joined by dots ("Items.Product").
// Built from members by `relation`, so a path that names no relation does not compile.
class RelationPath {
 public:
  constexpr RelationPath() = default;

  constexpr std::string_view text() const { return {chars_.data(), size_}; }
  constexpr bool empty() const { return size_ == 0; }

  // Appends a name, after a dot unless the path is empty; a path longer than the room there is
  // does not compile.
  constexpr void append(std::string_view name) {
    if (size_ != 0) put('.');
    for (char c : name)
      put(c);
  }

 private:
  constexpr void put(char c) {
    if (size_ == chars_.size()) throw "relation path too long";
    chars_[size_++] = c;
  }

  std::array<char, 62> chars_{};
  std::size_t size_ = 0;
};

namespace detail {

// The record type a relation member holds: C of std::vector<C> or std::optional<C>.
template <class M>
struct RelatedOf;
template <class C>
struct RelatedOf<std::vector<C>> {
  using type = C;
};
template <class C>
struct RelatedOf<std::optional<C>> {
  using type = C;
};

// The name of T's relation held in `member`; a member that holds no relation of T stops the
// compilation (a throw is not a constant expression).
template <class T, class M>
consteval std::string_view relationName(M T::*member) {
  std::string_view name;
  if constexpr (HasRelations<T>) {
    std::apply(
        [&](const auto&... relation) {
          auto visit = [&](const auto& one) {
            if constexpr (std::is_same_v<decltype(one.member), M T::*>) {
              if (one.member == member) name = one.name;
            }
          };
          (visit(relation), ...);
        },
        T::relations());
  }
  if (name.empty()) throw "the member holds no relation of its record";
  return name;
}

template <class T, class M>
consteval void appendRelations(RelationPath& path, M T::*member) {
  path.append(relationName(member));
}

// Each further member must be a relation of the record the previous one holds.
template <class T, class M, class U, class N, class... Rest>
consteval void appendRelations(RelationPath& path, M T::*member, N U::*next, Rest... rest) {
  static_assert(std::is_same_v<typename RelatedOf<M>::type, U>,
                "a nested relation must belong to the record the relation before it holds");
  path.append(relationName(member));
  appendRelations(path, next, rest...);
}

}  // namespace detail

// The relation path through the given members: relation(&Product::Categories) is
// "Categories", relation(&Cart::Items, &CartItem::Product) is "Items.Product".
template <class... Members>
consteval RelationPath relation(Members... members) {
  RelationPath path;
  detail::appendRelations(path, members...);
  return path;
}

}  // namespace velbrook::db

#pragma once

// What a list route accepts beyond answering its whole table: paging (`limit` with `offset` or
// the keyset cursor `after`), `sort` over declared columns, and declared filters. One declaration
// per route serves the handler (reading and checking the query) and the API document (its
// parameters). A request that uses none of these parameters is answered as before: the whole
// list, newest first, without paging headers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "db/model.hpp"
#include "db/page.hpp"
#include "db/relation.hpp"
#include "docs/operation.hpp"
#include "web/context.hpp"

namespace velbrook::app {

inline constexpr std::uint64_t kMaxPageSize = 100;
// The headers of a page: how many rows match, and the links to its neighbours.
inline constexpr std::string_view kTotalCountHeader = "X-Total-Count";
inline constexpr std::string_view kLinkHeader = "Link";
// Shorter words are not in the full-text index (the server's default token size).
inline constexpr std::size_t kMinSearchLength = 3;

// A column `sort` accepts, by its name there.
template <class T>
struct SortKey {
  std::string_view name;
  db::Member<T> member{};
};

// A filter: its query parameter, its test, and what the API document says of it.
template <class T>
struct Filter {
  std::string_view param;
  std::string_view description;
  db::Test test = db::Test::Equals;
  db::Member<T> member{};                // Equals (text), AtLeast and AtMost (number)
  db::RelationPath relation{};           // LinkedTo: a many-to-many relation (an id)
  std::array<db::Member<T>, 2> index{};  // Matches: the columns of a full-text index
};

// Besides id, created_at and updated_at, which every list sorts by: up to three more sortable
// columns and up to six filters.
template <class T>
struct Listing {
  std::array<SortKey<T>, 3> sortable{};
  std::array<Filter<T>, 6> filters{};
};

template <class T>
constexpr std::array<SortKey<T>, 3> kCommonSortKeys{{
    {"id", static_cast<std::uint64_t T::*>(&db::RecordBase::ID)},
    {"created_at", static_cast<std::optional<core::Time> T::*>(&db::RecordBase::CreatedAt)},
    {"updated_at", static_cast<std::optional<core::Time> T::*>(&db::RecordBase::UpdatedAt)},
}};

// A page request read from the query, and where its page sits.
template <class T>
struct PageRequest {
  db::PageQuery<T> query;
  bool byOffset = false;  // paging by offset rather than by cursor
};

namespace detail {

core::Result<std::uint64_t> readCount(std::string_view param, const std::string& text,
                                      std::uint64_t min, std::uint64_t max);
core::Result<double> readNumber(std::string_view param, const std::string& text);
core::Result<void> checkSearch(std::string_view param, const std::string& text);
// The sort keys of a `sort` value: names with an optional leading "-" (descending).
core::Result<std::vector<std::pair<std::string, bool>>> readSort(const std::string& text);
core::Error sortKeyUnknown(std::string_view key, const std::vector<std::string_view>& known);
core::Error boundsCrossed(std::string_view low, std::string_view high);
std::string sortDescription(const std::vector<std::string_view>& known);

// The names `sort` accepts for `listing`.
template <class T>
std::vector<std::string_view> sortNames(const Listing<T>& listing) {
  std::vector<std::string_view> known;
  for (const auto* list : {&kCommonSortKeys<T>, &listing.sortable}) {
    for (const SortKey<T>& key : *list) {
      if (!key.name.empty()) known.push_back(key.name);
    }
  }
  return known;
}

}  // namespace detail

// The page the query asks for; nothing when it uses none of the paging, sort and filter
// parameters of `listing`. An invalid value fails with a text naming the parameter.
template <class T>
core::Result<std::optional<PageRequest<T>>> readPageRequest(const web::Context& ctx,
                                                            const Listing<T>& listing) {
  // Most list requests carry no query at all.
  if (ctx.rawQuery().empty()) return std::nullopt;
  PageRequest<T> page;
  bool used = false;
  page.query.limit = kMaxPageSize;
  if (auto limit = ctx.getQuery("limit")) {
    used = true;
    auto count = detail::readCount("limit", *limit, 1, kMaxPageSize);
    if (!count) return std::unexpected(count.error());
    page.query.limit = *count;
  }
  auto offset = ctx.getQuery("offset");
  auto after = ctx.getQuery("after");
  if (offset && after) return core::fail("offset and after cannot be used together");
  if (offset) {
    used = page.byOffset = true;
    auto count = detail::readCount("offset", *offset, 0, UINT64_MAX / 2);
    if (!count) return std::unexpected(count.error());
    page.query.offset = *count;
  }
  if (after) {
    used = true;
    auto id = detail::readCount("after", *after, 1, UINT64_MAX);
    if (!id) return std::unexpected(id.error());
    page.query.after = *id;
  }
  if (auto sort = ctx.getQuery("sort")) {
    used = true;
    auto keys = detail::readSort(*sort);
    if (!keys) return std::unexpected(keys.error());
    for (const auto& [name, descending] : *keys) {
      const SortKey<T>* found = nullptr;
      for (const auto* list : {&kCommonSortKeys<T>, &listing.sortable}) {
        for (const SortKey<T>& key : *list) {
          if (!key.name.empty() && key.name == name) found = &key;
        }
      }
      if (!found) return std::unexpected(detail::sortKeyUnknown(name, detail::sortNames(listing)));
      page.query.order.push_back({found->member, descending});
    }
  }
  struct Bound {
    std::string_view param;
    double value;
  };
  std::optional<Bound> atLeast, atMost;
  for (const Filter<T>& filter : listing.filters) {
    if (filter.param.empty()) continue;
    auto value = ctx.getQuery(filter.param);
    if (!value) continue;
    used = true;
    db::Condition<T> condition;
    condition.test = filter.test;
    condition.member = filter.member;
    switch (filter.test) {
      case db::Test::Equals:
        condition.value = *value;
        break;
      case db::Test::LinkedTo: {
        auto id = detail::readCount(filter.param, *value, 1, UINT64_MAX);
        if (!id) return std::unexpected(id.error());
        condition.relation = filter.relation.text();
        condition.value = *id;
        break;
      }
      case db::Test::AtLeast:
      case db::Test::AtMost: {
        auto number = detail::readNumber(filter.param, *value);
        if (!number) return std::unexpected(number.error());
        (filter.test == db::Test::AtLeast ? atLeast : atMost) = Bound{filter.param, *number};
        condition.value = *number;
        break;
      }
      case db::Test::Matches:
        if (auto checked = detail::checkSearch(filter.param, *value); !checked) {
          return std::unexpected(checked.error());
        }
        condition.index = filter.index;
        condition.value = *value;
        break;
    }
    page.query.conditions.push_back(std::move(condition));
  }
  if (atLeast && atMost && atLeast->value > atMost->value) {
    return std::unexpected(detail::boundsCrossed(atLeast->param, atMost->param));
  }
  if (!used) return std::nullopt;
  return page;
}

// The query parameters of a list route, for the API document.
template <class T>
std::vector<docs::Param> listParams(const Listing<T>& listing) {
  std::vector<docs::Param> params = {
      docs::optionalQuery("limit", "page size (paged answers carry X-Total-Count and Link)",
                          "integer", 1, kMaxPageSize),
      docs::optionalQuery("offset", "rows to skip (not with after)", "integer", 0),
      docs::optionalQuery("after", "id of the last row of the previous page (not with offset)",
                          "integer", 1),
      docs::optionalQuery("sort", detail::sortDescription(detail::sortNames(listing)), "string"),
  };
  for (const Filter<T>& filter : listing.filters) {
    if (filter.param.empty()) continue;
    switch (filter.test) {
      case db::Test::Equals:
      case db::Test::Matches:
        params.push_back(docs::optionalQuery(filter.param, filter.description, "string"));
        break;
      case db::Test::LinkedTo:
        params.push_back(docs::optionalQuery(filter.param, filter.description, "integer", 1));
        break;
      case db::Test::AtLeast:
      case db::Test::AtMost:
        params.push_back(docs::optionalQuery(filter.param, filter.description, "number"));
        break;
    }
  }
  return params;
}

// The Link header of a page: first, next (when `more`) and, by offset, prev; each keeps the
// request's other parameters.
std::string pageLinks(const web::Context& ctx, std::uint64_t limit, bool byOffset,
                      std::uint64_t offset, std::optional<std::uint64_t> lastID, bool more);

}  // namespace velbrook::app

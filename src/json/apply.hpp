#pragma once

// Applying an accepted request record to its stored record, driven by the request's declaration:
// every field declared `into` a stored field is copied there, and the columns of those stored
// fields are the ones an update writes.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "db/model.hpp"

namespace velbrook::json {

template <class R>
using StoredOf = typename std::remove_cvref_t<decltype(R::model())>::Stored;

// Copies each request field declared `into` a stored field onto `record`.
template <class R>
void applyRequest(const R& request, StoredOf<R>& record) {
  for (const auto& field : R::model().fields) {
    if (!field.stored) continue;
    std::visit(
        [&](auto from, auto to) {
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(request.*from)>,
                                       std::remove_cvref_t<decltype(record.*to)>>) {
            record.*to = request.*from;
          }
        },
        field.member, *field.stored);
  }
}

// A new stored record holding the request's values.
template <class R>
StoredOf<R> recordFrom(const R& request) {
  StoredOf<R> record{};
  applyRequest(request, record);
  return record;
}

// The columns of the stored fields the request writes, in declaration order; resolved once. A
// stored field without a column is a declaration fault.
template <class R>
std::span<const std::string_view> writtenColumns() {
  using T = StoredOf<R>;
  static const std::vector<std::string_view> columns = [] {
    std::vector<std::string_view> names;
    for (const auto& field : R::model().fields) {
      if (!field.stored) continue;
      const db::Field<T>* column = nullptr;
      for (const db::Field<T>& candidate : T::model().fields) {
        if (candidate.member == *field.stored) column = &candidate;
      }
      if (!column) {
        throw std::logic_error(std::string(R::model().name) + "." + std::string(field.name) +
                               " is written to a field without a column");
      }
      names.push_back(column->column.name);
    }
    return names;
  }();
  return columns;
}

}  // namespace velbrook::json

#pragma once

// Applying an accepted request record to its stored record, driven by the request's declaration:
// every stored field it writes is copied there, and the columns of those fields are the ones an
// update writes.

#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "db/model.hpp"

namespace velbrook::json {

template <class R>
using StoredOf = typename std::remove_cvref_t<decltype(R::model())>::Stored;

// Copies the stored fields the request writes from the record it carries onto `record`.
template <class R>
void applyRequest(const R& request, StoredOf<R>& record) {
  const auto& model = R::model();
  const StoredOf<R>& carried = request.*model.record;
  for (const auto& field : model.fields) {
    if (const auto* written = field.written()) {
      std::visit([&](auto member) { record.*member = carried.*member; }, *written);
    }
  }
}

// A new stored record holding the request's values.
template <class R>
StoredOf<R> recordFrom(const R& request) {
  StoredOf<R> record{};
  applyRequest(request, record);
  return record;
}

// The columns of the stored fields the request writes, in declaration order.
template <class R>
std::span<const std::string_view> writtenColumns() {
  return R::model().columns;
}

}  // namespace velbrook::json

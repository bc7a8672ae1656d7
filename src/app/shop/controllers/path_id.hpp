#pragma once

#include <string_view>

#include "app/common/path_id.hpp"

namespace velbrook::app::shop {

// The named path parameter ("id" or "itemId") of the shop routes; answers 400 "invalid id"
// when it is not one.
inline std::optional<std::uint64_t> parseShopID(web::Context& ctx, std::string_view name) {
  return readPathID(ctx, name);
}

// The "id" of the category, tag and product routes, for their resources.
inline std::optional<std::uint64_t> parseShopRecordID(web::Context& ctx) {
  return parseShopID(ctx, "id");
}

}  // namespace velbrook::app::shop

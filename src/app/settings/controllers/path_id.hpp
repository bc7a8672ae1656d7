#pragma once

#include "app/common/path_id.hpp"

namespace velbrook::app::settings {

// The "id" path parameter of the settings routes; answers 400 "invalid id" when it is not one.
inline std::optional<std::uint64_t> parseID(web::Context& ctx) {
  return readPathID(ctx, "id");
}

}  // namespace velbrook::app::settings

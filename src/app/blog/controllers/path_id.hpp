#pragma once

#include "app/common/path_id.hpp"

namespace velbrook::app::blog {

// The "id" path parameter of the blog routes; answers 400 "invalid id" when it is not one.
inline std::optional<std::uint64_t> parseBlogID(web::Context& ctx) {
  return readPathID(ctx, "id");
}

}  // namespace velbrook::app::blog

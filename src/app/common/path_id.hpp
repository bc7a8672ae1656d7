#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "web/context.hpp"

namespace velbrook::app {

// The path parameter `name` (by default "id") as a record id: white space trimmed, base-10 digits
// only, 1 to 18446744073709551615. Anything else is answered 400 "invalid id" and gives nothing, so
// the handler returns at once (before it reads the body).
std::optional<std::uint64_t> readPathID(web::Context& ctx, std::string_view name = "id");

}  // namespace velbrook::app

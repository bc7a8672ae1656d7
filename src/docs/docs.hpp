#pragma once

#include <string_view>

#include "docs/operation.hpp"

namespace velbrook::docs {

inline constexpr std::string_view kInstanceName = "swagger";

// Registers the API document of the documented routes under kInstanceName, with the service's
// title, version, description, schemes, an empty host (the UI calls the host that served it)
// and base path "/".
void RegisterDocument(const Routes& routes);

}  // namespace velbrook::docs

#pragma once

#include <string>
#include <string_view>

#include "docs/openapi.hpp"
#include "docs/operation.hpp"
#include "web/context.hpp"

namespace velbrook::docs {

inline constexpr std::string_view kInstanceName = "swagger";

// Registers the API document of the documented routes under kInstanceName, with the service's
// title, version, description, schemes, an empty host (the UI calls the host that served it)
// and base path "/".
void RegisterDocument(const Routes& routes);

// The handler of GET /openapi.json: the OpenAPI 3.1 document of the documented routes, made
// now, with the same title, version and description.
web::Handler OpenAPIHandler(const Routes& routes, const Conventions& conventions);

}  // namespace velbrook::docs

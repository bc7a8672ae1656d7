#pragma once

#include <string>

#include "docs/operation.hpp"

namespace velbrook::docs {

// The Swagger 2.0 document of the documented routes, as a template whose registration values
// (schemes, description, title, version, host, base path) are placeholders between "{{" and "}}".
// Without `withHost` the document has no host, which tells clients to call the host that served
// it (Swagger 2.0 allows no empty host). Throws std::invalid_argument for a status without a
// reason phrase or two different request records of one name.
std::string documentTemplate(const Routes& routes, bool withHost);

}  // namespace velbrook::docs

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "docs/swagger_info.hpp"

namespace velbrook::docs {

// Registers a description under its instance name, replacing one registered before.
void Register(SwaggerInfo info);

// The filled document registered under the name; nothing when none is.
std::optional<std::string> ReadDoc(std::string_view instanceName);

}  // namespace velbrook::docs

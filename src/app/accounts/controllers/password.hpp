#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace velbrook::app::accounts {

// The standard bcrypt text ($2a$, cost 10). bcrypt reads at most 72 bytes, so a longer password
// is refused rather than silently cut.
core::Result<std::string> hashPassword(std::string_view password);

// True when the password matches the stored bcrypt text; false for any other stored value.
bool checkPassword(std::string_view password, const std::string& storedHash);

}  // namespace velbrook::app::accounts

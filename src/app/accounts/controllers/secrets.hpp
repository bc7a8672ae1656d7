#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace velbrook::app::accounts {

// `bytes` bytes from the secure random source as lower-case hex, high nibble first.
core::Result<std::string> randomHex(std::size_t bytes);

// The pending e-mail verification token: 32 random bytes, 64 hex characters.
core::Result<std::string> generateEmailVerifyToken();

// SHA-256 of a text as lower-case hex. Verification tokens are stored only as this digest, so
// the database never holds a usable link.
std::string sha256Hex(std::string_view text);

}  // namespace velbrook::app::accounts

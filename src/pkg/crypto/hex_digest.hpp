#pragma once

// Random and digest values as lower-case hex text, for tokens, ids and tags.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace velbrook::crypto {

// `bytes` bytes from the secure random source as lower-case hex, high nibble first.
core::Result<std::string> randomHex(std::size_t bytes);

// SHA-256 of a text as lower-case hex (64 characters).
std::string sha256Hex(std::string_view text);

}  // namespace velbrook::crypto

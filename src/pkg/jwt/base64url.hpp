#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velbrook::jwt {

// The URL-safe base64 alphabet without '=' padding: the encoding of every token segment.
std::string encodeSegment(std::string_view bytes);

// Strict inverse of encodeSegment: padding, characters outside the alphabet, impossible lengths
// and non-zero spare bits are all refused, so every byte string has exactly one spelling.
std::optional<std::string> decodeSegment(std::string_view text);

}  // namespace velbrook::jwt

#pragma once

// UTF-8 decoding as the JSON writer, the binder and the JSON log need it: an invalid byte is one
// error of its own, so every invalid byte becomes exactly one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace velbrook::core::utf8 {

inline constexpr char32_t invalid = 0xFFFFFFFF;

struct Rune {
  char32_t value;    // `invalid` for a byte that starts no valid sequence
  std::size_t size;  // bytes taken: 1 for an invalid byte
};

// The code point at `pos` (pos < text.size()). Overlong forms, surrogates, code points above
// U+10FFFF and truncated sequences are invalid.
Rune decode(std::string_view text, std::size_t pos);

// Code points in the text, each invalid byte counting as one.
std::size_t count(std::string_view text);

// The text with every invalid byte replaced by U+FFFD.
std::string sanitize(std::string_view text);

}  // namespace velbrook::core::utf8

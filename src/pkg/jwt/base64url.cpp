/*
 * Converts between bytes and base64url text by shifting input through a small bit buffer and
 * taking out 6 or 8 bits at a time.
 */
#include "pkg/jwt/base64url.hpp"

#include <array>
#include <cstdint>

namespace velbrook::jwt {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Built at compile time; -1 marks bytes outside the alphabet, and the unsigned index keeps bytes
// above 127 inside the table.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return values;
}();

}  // namespace

std::string encodeSegment(std::string_view bytes) {
  std::string out;
  // Rounds up to the exact length: 1 byte needs 2 characters, 2 need 3, 3 need 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(bits >> count) & 0x3F];
    }
  }
  // Left-over bits are padded with zeros on the right: "M" (0x4D) gives 19, then 01 shifted to 16,
  // so "TQ".
  if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
  return out;
}

std::optional<std::string> decodeSegment(std::string_view text) {
  // A lone trailing character carries fewer than 8 bits: no byte string encodes to it.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    std::int8_t value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  // "TQ" leaves four zero bits and passes; "TR" would give the same byte but leaves 0001, so it is
  // refused.
  if ((bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace velbrook::jwt

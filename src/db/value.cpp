/*
 * Reads a column value as the type a record field wants, whatever alternative the Value holds. The
 * numeric readers and decodeInto() overloads rest on asNumber(), which picks the conversion by the
 * alternative held. What has no reading, such as NULL or a Time asked for as a number, gives zero,
 * false, empty text or nullopt rather than an error.
 */
#include "db/value.hpp"

#include <charconv>

namespace velbrook::db {

namespace {

// std::from_chars takes the longest numeric prefix and leaves the number untouched on failure, so
// its result needs no check here: "12abc" gives 12, while "abc", an empty text or a number out of
// range gives 0.
template <class Number>
Number parseNumber(const std::string& text) {
  Number number{};
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// Plain casts between kinds: the double 2.9 read as an integer gives 2, and -1 read as unsigned
// wraps to 18446744073709551615.
template <class Number>
Number asNumber(const Value& value) {
  if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<Number>(*i);
  if (auto* u = std::get_if<std::uint64_t>(&value)) return static_cast<Number>(*u);
  if (auto* d = std::get_if<double>(&value)) return static_cast<Number>(*d);
  if (auto* s = std::get_if<std::string>(&value)) return parseNumber<Number>(*s);
  return Number{};
}

}  // namespace

bool isNull(const Value& value) {
  return std::holds_alternative<std::monostate>(value);
}

std::int64_t asSigned(const Value& value) {
  return asNumber<std::int64_t>(value);
}

std::uint64_t asUnsigned(const Value& value) {
  return asNumber<std::uint64_t>(value);
}

double asDouble(const Value& value) {
  return asNumber<double>(value);
}

std::string asText(const Value& value) {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (auto* u = std::get_if<std::uint64_t>(&value)) return std::to_string(*u);
  if (auto* d = std::get_if<double>(&value)) {
    // The shortest form that reads back as the same double takes at most 24 characters, so the
    // buffer suffices and ec is not looked at.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *d);
    return std::string(buffer, end);
  }
  return {};
}

void decodeInto(std::uint64_t& target, const Value& value) {
  target = asUnsigned(value);
}

// Keeps NULL apart from 0, which the plain overload merges.
void decodeInto(std::optional<std::uint64_t>& target, const Value& value) {
  target = isNull(value) ? std::nullopt : std::optional(asUnsigned(value));
}

void decodeInto(std::int64_t& target, const Value& value) {
  target = asSigned(value);
}

void decodeInto(bool& target, const Value& value) {
  target = asSigned(value) != 0;
}

void decodeInto(std::optional<bool>& target, const Value& value) {
  target = isNull(value) ? std::nullopt : std::optional(asSigned(value) != 0);
}

void decodeInto(double& target, const Value& value) {
  target = asDouble(value);
}

void decodeInto(std::string& target, const Value& value) {
  // Straight into the target's own buffer: no temporary for the common case of a text column.
  if (const auto* text = std::get_if<std::string>(&value)) {
    target.assign(*text);
  } else {
    target = asText(value);
  }
}

// Text or a number becomes nullopt just as NULL does; nothing is parsed into a Time.
void decodeInto(std::optional<Time>& target, const Value& value) {
  auto* time = std::get_if<Time>(&value);
  target = time ? std::optional(*time) : std::nullopt;
}

}  // namespace velbrook::db

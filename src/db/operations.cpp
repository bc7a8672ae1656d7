/*
 * Helpers for the INSERT that create builds: one turns a column's declared default into a value,
 * the other writes the parameter marks.
 */
#include "db/operations.hpp"

#include <charconv>

namespace velbrook::db::detail {

Value defaultLiteral(std::string_view literal) {
  if (literal == "true") return Value(true);
  if (literal == "false") return Value(false);
  // The size test keeps a lone quote from counting as both ends.
  if (literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'') {
    return Value(literal.substr(1, literal.size() - 2));
  }
  std::int64_t integer = 0;
  auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), integer);
  // "1.5" stops at the point, so it falls through to the double.
  if (ec == std::errc() && end == literal.data() + literal.size()) return Value(integer);
  double number = 0;
  auto [dend, dec] = std::from_chars(literal.data(), literal.data() + literal.size(), number);
  if (dec == std::errc() && dend == literal.data() + literal.size()) return Value(number);
  return Value(literal);
}

std::string placeholders(std::size_t count) {
  std::string text;
  // Three marks take 5 of 6 reserved characters.
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i)
    text += i == 0 ? "?" : ",?";
  return text;
}

}  // namespace velbrook::db::detail

/*
 * Decides whether a declared column type or default means the same as the one the server reports.
 * Types are reduced to one spelling by canonicalType. For defaults, sameDefault turns each side
 * into a DefaultValue, remembering whether it was quoted, and compares first presence, then
 * numeric value, then text. The functions keep no state.
 */
#include "db/schema_compare.hpp"

#include <array>
#include <charconv>

#include "core/text.hpp"

namespace velbrook::db {

namespace {

constexpr std::array<std::string_view, 5> kIntegerTypes = {"tinyint", "smallint", "mediumint",
                                                           "int", "bigint"};

// A default in one comparable form: absent, a text literal (quotes removed) or a bare
// expression or number.
struct DefaultValue {
  bool present = false;
  bool quoted = false;
  std::string text;
};

// Expects a literal that passed isQuoted. 'it''s' gives it's: the outer quotes are left out, and
// the second of two adjacent quotes is stepped over.
DefaultValue unquoted(std::string_view literal) {
  std::string text;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    text += literal[i];
    if (literal[i] == '\'' && literal[i + 1] == '\'') ++i;
  }
  return {true, true, std::move(text)};
}

bool isQuoted(std::string_view literal) {
  return literal.size() >= 2 && literal.front() == '\'' && literal.back() == '\'';
}

// A bare value (a number or an expression) compares without regard to case or an empty
// argument list, so that CURRENT_TIMESTAMP matches current_timestamp().
DefaultValue bare(std::string_view literal) {
  // Booleans become digits so that a declared false equals a reported '0' when both are read as
  // numbers.
  if (core::equalsIgnoreCase(literal, "true")) return {true, false, "1"};
  if (core::equalsIgnoreCase(literal, "false")) return {true, false, "0"};
  if (literal.ends_with("()")) literal.remove_suffix(2);
  return {true, false, std::string(literal)};
}

DefaultValue declaredDefault(std::string_view literal) {
  literal = core::trimSpace(literal);
  if (literal.empty() || core::equalsIgnoreCase(literal, "null")) return {};
  return isQuoted(literal) ? unquoted(literal) : bare(literal);
}

DefaultValue reportedDefault(const std::optional<std::string>& reported) {
  // MariaDB reports a nullable column without default as the text NULL.
  if (!reported || *reported == "NULL") return {};
  return isQuoted(*reported) ? unquoted(*reported) : bare(*reported);
}

std::optional<double> asNumber(const std::string& text) {
  double number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must parse, so 10 is a number but 10 days is compared as text.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

}  // namespace

std::string canonicalType(std::string_view type) {
  std::string text;
  for (char c : core::toLower(core::trimSpace(type))) {
    if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
    text += c;
  }
  if (text == "boolean" || text == "bool") return "tinyint(1)";
  if (text.starts_with("integer")) text.replace(0, 7, "int");
  for (std::string_view name : kIntegerTypes) {
    // Requiring the bracket right after the name leaves a type without a display width as it is.
    // BIGINT(20) UNSIGNED loses its four characters "(20)" and becomes bigint unsigned.
    if (!text.starts_with(name) || text.size() == name.size() || text[name.size()] != '(') {
      continue;
    }
    std::size_t close = text.find(')', name.size());
    if (close == std::string::npos) break;
    // This width is kept because it is the form that boolean is mapped to above.
    if (name == "tinyint" && text.compare(name.size(), close + 1 - name.size(), "(1)") == 0) break;
    text.erase(name.size(), close + 1 - name.size());
    break;
  }
  return text;
}

bool sameDefault(std::string_view declared, const std::optional<std::string>& reported) {
  DefaultValue want = declaredDefault(declared);
  DefaultValue have = reportedDefault(reported);
  // An empty text default '' is present, so it differs from having no default.
  if (!want.present || !have.present) return want.present == have.present;
  auto wantNumber = asNumber(want.text);
  auto haveNumber = asNumber(have.text);
  if (wantNumber && haveNumber) return *wantNumber == *haveNumber;
  if (!want.quoted && !have.quoted) return core::equalsIgnoreCase(want.text, have.text);
  // Reached with at least one side quoted, where case matters: 'draft' matches a bare draft but
  // not Draft.
  return want.text == have.text;
}

}  // namespace velbrook::db

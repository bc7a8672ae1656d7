#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/text.hpp"
#include "json/bind.hpp"
#include "json/overloaded.hpp"
#include "core/utf8.hpp"

namespace velbrook::json::detail {

namespace {

using Measure = std::variant<std::int64_t, std::uint64_t, double>;

// What the rules look at: whether the field holds something other than its zero value, the
// quantity that min and max compare (code points, the number, or the count of ids), the text.
struct Facts {
  bool present = false;
  Measure measure;
  const std::string* text = nullptr;
};

Facts factsOf(const Target& target) {
  return std::visit(
      Overloaded{
          [](const std::string* v) {
            return Facts{!v->empty(), static_cast<std::uint64_t>(core::utf8::count(*v)), v};
          },
          [](const bool* v) {
            return Facts{*v, std::int64_t{*v}};
          },
          [](const std::int64_t* v) {
            return Facts{*v != 0, *v};
          },
          [](const std::uint64_t* v) {
            return Facts{*v != 0, *v};
          },
          [](const double* v) {
            return Facts{*v != 0, *v};
          },
          // an absent value measures as 0
          [](const std::optional<std::uint64_t>* v) {
            return Facts{v->has_value(), v->value_or(0)};
          },
          [](const std::optional<std::vector<std::uint64_t>>* v) {
            return Facts{v->has_value(), static_cast<std::uint64_t>(*v ? (*v)->size() : 0)};
          },
      },
      target);
}

// Below, at or above the bound: <0, 0, >0.
int compare(const Measure& measure, std::int64_t bound) {
  return std::visit(Overloaded{
                        [&](double v) {
                          const double b = static_cast<double>(bound);
                          return v < b ? -1 : (v > b ? 1 : 0);
                        },
                        [&](auto v) {
                          return std::cmp_less(v, bound) ? -1
                                                         : (std::cmp_greater(v, bound) ? 1 : 0);
                        },
                    },
                    measure);
}

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Non-ASCII bytes are allowed in both parts, for internationalised addresses.
bool isAtomChar(unsigned char c) {
  static constexpr std::string_view specials = "!#$%&'*+-/=?^_`{|}~";
  return isAlnum(c) || c >= 0x80 || specials.find(static_cast<char>(c)) != std::string_view::npos;
}

bool isLabelChar(unsigned char c) {
  return isAlnum(c) || c == '-' || c >= 0x80;
}

// local@domain: the local part dot-separated atoms, the domain two or more dot-separated labels
// that neither begin nor end with a hyphen. No quoted local parts, no address literals.
bool isEmail(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) {
    return false;
  }
  for (std::string_view atom : core::split(text.substr(0, at), '.')) {
    if (atom.empty() || !std::ranges::all_of(atom, isAtomChar)) return false;
  }
  const std::vector<std::string_view> labels = core::split(text.substr(at + 1), '.');
  if (labels.size() < 2) return false;
  for (std::string_view label : labels) {
    if (label.empty() || label.front() == '-' || label.back() == '-' ||
        !std::ranges::all_of(label, isLabelChar)) {
      return false;
    }
  }
  return true;
}

bool passes(const Rule& rule, const Facts& facts) {
  switch (rule.kind) {
    case RuleKind::Required:
      return facts.present;
    case RuleKind::Email:
      return facts.text && isEmail(*facts.text);
    case RuleKind::Min:
      return compare(facts.measure, rule.bound) >= 0;
    case RuleKind::Max:
      return compare(facts.measure, rule.bound) <= 0;
    case RuleKind::OmitEmpty:
      return true;
  }
  return true;
}

// The first rule the field fails, if any.
std::optional<RuleKind> firstFailure(const BoundField& field) {
  const Facts facts = factsOf(field.target);
  if (!facts.present && field.rules->has(RuleKind::OmitEmpty)) return std::nullopt;
  for (const Rule& rule : *field.rules) {
    if (!passes(rule, facts)) return rule.kind;
  }
  return std::nullopt;
}

}  // namespace

core::Result<void> validate(std::string_view record, std::span<const BoundField> fields) {
  std::string text;
  for (const BoundField& field : fields) {
    const std::optional<RuleKind> failed = firstFailure(field);
    if (!failed) continue;
    if (!text.empty()) text.push_back('\n');
    text.append("Key: '")
        .append(record)
        .append(".")
        .append(field.name)
        .append("' Error:Field validation for '")
        .append(field.name)
        .append("' failed on the '")
        .append(ruleName(*failed))
        .append("' tag");
  }
  if (text.empty()) return {};
  return core::fail(std::move(text));
}

}  // namespace velbrook::json::detail

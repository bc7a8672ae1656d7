#pragma once

// Binding a request body to its request record, then validating it by the record's rules.
//
// The body is one JSON value (whatever follows it is ignored); an empty body fails with "EOF".
// Object keys match JSON keys without regard to case, unknown keys are ignored, the last of
// duplicate keys wins, a missing key or null leaves the zero value. Values of the wrong kind fail
// with a short text naming the key. Validation failures give one line per failing field:
// "Key: 'Record.Field' Error:Field validation for 'Field' failed on the 'rule' tag".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "json/request.hpp"

namespace velbrook::json {

namespace detail {

using Target =
    std::variant<std::string*, bool*, std::int64_t*, std::uint64_t*, double*,
                 std::optional<std::uint64_t>*, std::optional<std::vector<std::uint64_t>>*>;

// A declared field tied to the record being filled.
struct BoundField {
  std::string_view key;
  std::string_view name;
  const Rules* rules;
  Target target;
};

core::Result<void> decode(std::string_view body, std::span<const BoundField> fields);
core::Result<void> validate(std::string_view record, std::span<const BoundField> fields);

}  // namespace detail

// Named apart from std::bind, which argument-dependent lookup would find for std::string bodies.
template <class R>
core::Result<R> bindBody(std::string_view body) {
  R record{};
  const auto& model = R::model();
  std::vector<detail::BoundField> fields;
  fields.reserve(model.fields.size());
  for (const auto& field : model.fields) {
    fields.push_back(
        {field.key, field.name, &field.rules,
         model.visitValue(record, field, [](auto value) -> detail::Target { return value; })});
  }
  if (auto decoded = detail::decode(body, fields); !decoded)
    return std::unexpected(decoded.error());
  if (auto valid = detail::validate(model.name, fields); !valid) {
    return std::unexpected(valid.error());
  }
  return record;
}

}  // namespace velbrook::json

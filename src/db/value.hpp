#pragma once

// Statement parameters and result values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.hpp"

namespace velbrook::db {

using core::Time;

using ValueBase =
    std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::string, Time>;

// One parameter or column value: NULL (monostate), a signed or unsigned integer, a double, text
// (also DECIMAL columns arrive as double), or a DATETIME as a point in time. Booleans are
// integers 0/1; an empty optional is NULL.
struct Value : ValueBase {
  using ValueBase::ValueBase;
  Value() = default;
  Value(bool flag) : ValueBase(std::int64_t{flag}) {}
  Value(std::string_view text) : ValueBase(std::string(text)) {}
  template <class T>
  Value(const std::optional<T>& value) : ValueBase() {
    if (value) *this = Value(*value);
  }
};

using Row = std::vector<Value>;
using Params = std::vector<Value>;

struct ExecResult {
  std::uint64_t affectedRows = 0;
  std::uint64_t insertId = 0;
};

// Lenient readers of a column value: NULL reads as zero, empty text or false; numbers convert
// between the numeric kinds.
bool isNull(const Value& value);
std::int64_t asSigned(const Value& value);
std::uint64_t asUnsigned(const Value& value);
double asDouble(const Value& value);
std::string asText(const Value& value);

// Reading a column value into each kind of record field.
void decodeInto(std::uint64_t& target, const Value& value);
void decodeInto(std::optional<std::uint64_t>& target, const Value& value);
void decodeInto(std::int64_t& target, const Value& value);
void decodeInto(bool& target, const Value& value);
void decodeInto(std::optional<bool>& target, const Value& value);
void decodeInto(double& target, const Value& value);
void decodeInto(std::string& target, const Value& value);
void decodeInto(std::optional<Time>& target, const Value& value);

}  // namespace velbrook::db

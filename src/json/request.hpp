#pragma once

// Request records: plain structs whose fields are declared once with JSON key, field name (as in
// validation texts), member and validation rules, and, for requests that write a stored record,
// the stored field each one is written to. The declaration drives binding, validation, applying
// the request to its stored record and, through `kind` and `rules`, the API documentation.
//
//   static const json::RequestModel<UpsertTagRequest, Tag>& model() {
//     static const json::RequestModel<UpsertTagRequest, Tag> model{
//         "UpsertTagRequest",
//         {json::field("name", "Name", &UpsertTagRequest::Name, "required,max=254")
//              .into(&Tag::Name)}};
//     return model;
//   }

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "db/model.hpp"

namespace velbrook::json {

enum class Kind {
  Text,          // std::string
  Bool,          // bool
  Int,           // std::int64_t
  Uint,          // std::uint64_t
  Number,        // double
  OptionalUint,  // std::optional<std::uint64_t>: absent or null is no value
  IdList,  // std::optional<std::vector<std::uint64_t>>: absent or null is no list, [] is empty
};

enum class RuleKind {
  Required,   // not the zero value: text not empty, number not 0, bool true, optional present
  Email,      // a syntactically valid address (text only)
  Min,        // text: at least N code points; number: at least N; list: at least N ids
  Max,        // the same, at most N
  OmitEmpty,  // an empty value skips the field's other rules
};

// The rule's name in validation texts and in rule declarations.
constexpr std::string_view ruleName(RuleKind kind) {
  switch (kind) {
    case RuleKind::Required:
      return "required";
    case RuleKind::Email:
      return "email";
    case RuleKind::Min:
      return "min";
    case RuleKind::Max:
      return "max";
    case RuleKind::OmitEmpty:
      return "omitempty";
  }
  return {};
}

struct Rule {
  RuleKind kind = RuleKind::Required;
  std::int64_t bound = 0;  // N of min=N and max=N
};

// A field's rules in the order they are tried, read at compile time from text such as
// "required,min=3,max=50"; a malformed text does not compile.
class Rules {
 public:
  constexpr Rules() = default;

  consteval Rules(const char* text) {  // implicit: declarations pass plain text
    std::string_view rest(text);
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      add(parse(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
  }

  constexpr const Rule* begin() const { return items_.data(); }
  constexpr const Rule* end() const { return items_.data() + count_; }
  constexpr bool empty() const { return count_ == 0; }

  constexpr bool has(RuleKind kind) const {
    for (const Rule& rule : *this) {
      if (rule.kind == kind) return true;
    }
    return false;
  }

 private:
  static constexpr std::size_t capacity = 6;

  static consteval Rule parse(std::string_view item) {
    if (item == "required") return {RuleKind::Required};
    if (item == "email") return {RuleKind::Email};
    if (item == "omitempty") return {RuleKind::OmitEmpty};
    const bool min = item.starts_with("min=");
    if (!min && !item.starts_with("max=")) throw "unknown validation rule";
    std::string_view digits = item.substr(4);
    if (digits.empty()) throw "min= and max= need a number";
    std::int64_t bound = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') throw "min= and max= need a number";
      bound = bound * 10 + (c - '0');
    }
    return {min ? RuleKind::Min : RuleKind::Max, bound};
  }

  consteval void add(Rule rule) {
    if (count_ == capacity) throw "too many validation rules";
    items_[count_++] = rule;
  }

  std::array<Rule, capacity> items_{};
  std::size_t count_ = 0;
};

template <class R>
using RequestMember =
    std::variant<std::string R::*, bool R::*, std::int64_t R::*, std::uint64_t R::*, double R::*,
                 std::optional<std::uint64_t> R::*, std::optional<std::vector<std::uint64_t>> R::*>;

namespace detail {

// Where a request field is written in the stored record T; nothing for requests without one.
template <class T>
struct StoredMember {
  using type = std::optional<db::Member<T>>;
};
template <>
struct StoredMember<void> {
  using type = std::monostate;
};

}  // namespace detail

// A field of request record R. With a stored record T, `stored` names the field of T that
// applying the request writes (see json/apply.hpp).
template <class R, class T = void>
struct RequestField {
  using Stored = typename detail::StoredMember<T>::type;

  std::string_view key;   // JSON key
  std::string_view name;  // field name, upper camel case
  RequestMember<R> member;
  Kind kind = Kind::Text;
  Rules rules;
  Stored stored{};

  constexpr RequestField(std::string_view key, std::string_view name, RequestMember<R> member,
                         Kind kind, Rules rules, Stored stored = {})
      : key(key), name(name), member(member), kind(kind), rules(rules), stored(stored) {}

  // A field that is bound and validated but written to no stored field (a list of link ids).
  template <class U>
  requires(std::is_void_v<U> && !std::is_void_v<T>) constexpr RequestField(
      const RequestField<R, U>& plain)  // NOLINT: implicit by design
      : RequestField(plain.key, plain.name, plain.member, plain.kind, plain.rules) {}

  // The same field, written to `target` of stored record U when a request is applied; a
  // target of another value type does not compile.
  template <class U, class M>
  requires std::is_void_v<T>
  consteval RequestField<R, U> into(M U::*target) const {
    if (!std::holds_alternative<M R::*>(member)) throw "request and stored field types differ";
    return RequestField<R, U>(key, name, member, kind, rules, db::Member<U>(target));
  }
};

// A request record's declaration; T is the stored record it is applied to (void: none).
template <class R, class T = void>
struct RequestModel {
  using Stored = T;
  std::string_view name;  // record name, as in validation texts
  std::vector<RequestField<R, T>> fields;
};

template <class M>
consteval Kind kindOf() {
  if constexpr (std::is_same_v<M, std::string>)
    return Kind::Text;
  else if constexpr (std::is_same_v<M, bool>)
    return Kind::Bool;
  else if constexpr (std::is_same_v<M, std::int64_t>)
    return Kind::Int;
  else if constexpr (std::is_same_v<M, std::uint64_t>)
    return Kind::Uint;
  else if constexpr (std::is_same_v<M, double>)
    return Kind::Number;
  else if constexpr (std::is_same_v<M, std::optional<std::uint64_t>>)
    return Kind::OptionalUint;
  else {
    static_assert(std::is_same_v<M, std::optional<std::vector<std::uint64_t>>>,
                  "unsupported request field type");
    return Kind::IdList;
  }
}

// One field of a request record; rules that make no sense for its kind do not compile.
template <class R, class M>
consteval RequestField<R> field(std::string_view key, std::string_view name, M R::*member,
                                Rules rules = {}) {
  constexpr Kind kind = kindOf<M>();
  for (const Rule& rule : rules) {
    if (rule.kind == RuleKind::Email && kind != Kind::Text) throw "email applies to text only";
    if ((rule.kind == RuleKind::Min || rule.kind == RuleKind::Max) && kind == Kind::Bool) {
      throw "min and max do not apply to booleans";
    }
  }
  return RequestField<R>(key, name, member, kind, rules);
}

}  // namespace velbrook::json

#pragma once

// Request records: plain structs, described with BOOST_DESCRIBE_CLASS, whose fields are
// declared once with JSON key, member and validation rules; the field name (as in validation
// texts) is the member's own. A request that writes a stored record carries one and declares the
// stored fields it writes by member only: their JSON keys and columns are the stored record's.
// The declaration drives binding, validation, applying the request to its stored record and,
// through `kind` and `rules`, the API documentation.
//
//   struct UpsertTagRequest {
//     Tag record;
//     static const json::RequestModel<UpsertTagRequest, Tag>& model() {
//       static const json::RequestModel<UpsertTagRequest, Tag> model{
//           "UpsertTagRequest", &UpsertTagRequest::record,
//           {json::writes(&Tag::Name, "required,max=254")}};
//       return model;
//     }
//   };

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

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

// The name of `member` as BOOST_DESCRIBE_STRUCT lists it; a member left out does not compile.
template <class S, class M>
consteval std::string_view memberName(M S::*member) {
  std::string_view name;
  boost::mp11::mp_for_each<boost::describe::describe_members<S, boost::describe::mod_public>>(
      [&](auto described) {
        if constexpr (std::is_same_v<std::remove_cv_t<decltype(described.pointer)>, M S::*>) {
          if (described.pointer == member) name = described.name;
        }
      });
  if (name.empty()) throw "member is not described";
  return name;
}

// The name, kind and rules of a field of S; rules that make no sense for its kind do not compile.
template <class S, class M>
struct Declared {
  std::string_view name;
  Kind kind;
  Rules rules;
  M S::*member;
};

template <class S, class M>
consteval Declared<S, M> declare(M S::*member, Rules rules) {
  constexpr Kind kind = kindOf<M>();
  for (const Rule& rule : rules) {
    if (rule.kind == RuleKind::Email && kind != Kind::Text) throw "email applies to text only";
    if ((rule.kind == RuleKind::Min || rule.kind == RuleKind::Max) && kind == Kind::Bool) {
      throw "min and max do not apply to booleans";
    }
  }
  return {memberName(member), kind, rules, member};
}

// A stored field of T that a request writes: bound into the record the request carries.
template <class T>
struct WrittenField {
  std::string_view name;
  Kind kind = Kind::Text;
  Rules rules;
  RequestMember<T> member;
};

namespace detail {

// Where a field's value is bound: a member of the request itself or, for requests that write
// stored record T, a member of the T they carry.
template <class R, class T>
struct Place {
  using type = std::variant<RequestMember<R>, RequestMember<T>>;
};
template <class R>
struct Place<R, void> {
  using type = std::variant<RequestMember<R>>;
};

}  // namespace detail

// A field of request record R that writes stored record T (void: none).
template <class R, class T = void>
struct RequestField {
  using Place = typename detail::Place<R, T>::type;

  std::string_view key;   // JSON key; a written field's is its stored field's
  std::string_view name;  // field name, upper camel case
  Kind kind = Kind::Text;
  Rules rules;
  Place place;

  // A field of the request itself.
  template <class U>
  requires(std::is_void_v<U> && !std::is_void_v<T>)
      RequestField(const RequestField<R, U>& own)  // NOLINT: implicit by design
      : key(own.key),
        name(own.name),
        kind(own.kind),
        rules(own.rules),
        place(std::get<0>(own.place)) {}

  // A stored field the request writes; its key is filled in by RequestModel.
  RequestField(const WrittenField<T>& written)  // NOLINT: implicit by design
      requires(!std::is_void_v<T>)
      : name(written.name), kind(written.kind), rules(written.rules), place(written.member) {}

  constexpr RequestField(std::string_view key, std::string_view name, Kind kind, Rules rules,
                         Place place)
      : key(key), name(name), kind(kind), rules(rules), place(place) {}

  // The stored field this one writes, if any.
  auto written() const requires(!std::is_void_v<T>) { return std::get_if<1>(&place); }
};

// A request record's declaration. With a stored record T, `record` is the member of R holding
// the T whose written fields are bound. Their JSON keys and columns are taken from T's model when
// the declaration is made; a written field that T's model does not serialise is a declaration
// fault.
template <class R, class T = void>
struct RequestModel {
  using Stored = T;
  std::string_view name;  // record name, as in validation texts
  T R::*record;
  std::vector<RequestField<R, T>> fields;
  std::vector<std::string_view> columns;  // of the written fields, in declaration order

  RequestModel(std::string_view name, T R::*record, std::vector<RequestField<R, T>> fields)
      : name(name), record(record), fields(std::move(fields)) {
    for (RequestField<R, T>& field : this->fields) {
      const auto* written = field.written();
      if (!written) continue;
      const db::Field<T>& stored = storedField(*written);
      field.key = stored.jsonKey;
      columns.push_back(stored.column.name);
    }
  }

  // Calls `use` with a pointer to the value `field` binds in `request` (R or const R).
  template <class Q, class F>
  requires std::is_same_v<std::remove_const_t<Q>, R>
  decltype(auto) visitValue(Q& request, const RequestField<R, T>& field, F&& use) const {
    return std::visit(
        [&](const auto& place) -> decltype(auto) {
          return std::visit(
              [&](auto member) -> decltype(auto) {
                if constexpr (std::is_same_v<decltype(place), const RequestMember<R>&>) {
                  return use(&(request.*member));
                } else {
                  return use(&((request.*record).*member));
                }
              },
              place);
        },
        field.place);
  }

 private:
  const db::Field<T>& storedField(const RequestMember<T>& written) const {
    for (const db::Field<T>& stored : T::model().fields) {
      const bool same = std::visit(
          [](auto a, auto b) {
            if constexpr (std::is_same_v<decltype(a), decltype(b)>) return a == b;
            return false;
          },
          written, stored.member);
      if (same && !stored.jsonKey.empty()) return stored;
    }
    throw std::logic_error(std::string(name) + " writes a field its stored record does not show");
  }
};

template <class R>
struct RequestModel<R, void> {
  using Stored = void;
  std::string_view name;
  std::vector<RequestField<R>> fields;

  template <class Q, class F>
  requires std::is_same_v<std::remove_const_t<Q>, R>
  decltype(auto) visitValue(Q& request, const RequestField<R>& field, F&& use) const {
    return std::visit([&](auto member) -> decltype(auto) { return use(&(request.*member)); },
                      std::get<0>(field.place));
  }
};

// A field of request record R, under JSON key `key`.
template <class R, class M>
consteval RequestField<R> field(std::string_view key, M R::*member, Rules rules = {}) {
  const Declared<R, M> declared = declare(member, rules);
  return RequestField<R>(key, declared.name, declared.kind, declared.rules,
                         RequestMember<R>(member));
}

// A field of stored record T that a request writes, under T's JSON key.
template <class T, class M>
consteval WrittenField<T> writes(M T::*member, Rules rules = {}) {
  const Declared<T, M> declared = declare(member, rules);
  return {declared.name, declared.kind, declared.rules, RequestMember<T>(member)};
}

}  // namespace velbrook::json

#pragma once

// The JSON form of an answer that is not a stored record (a token pair, the error envelope):
// a plain struct whose static `form()` names its keys in order, each with its member. The one
// declaration drives the writer and the API document.
//
//   struct AuthURL {
//     std::string URL;
//     static constexpr auto form() {
//       return json::Form{"AuthURL", std::tuple{json::key("auth_url", &AuthURL::URL)}};
//     }
//   };

#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "db/model.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

namespace velbrook::json {

// One key of a form: its name and the member holding its value (text, a number, or a list of
// stored records); left out of the answer when `omitEmpty` and the value is its zero value.
template <class T, class V>
struct FormKey {
  using Owner = T;
  using Value = V;
  std::string_view name;
  V T::*member;
  bool omitEmpty = false;
};

template <class T, class V>
constexpr FormKey<T, V> key(std::string_view name, V T::*member) {
  return {name, member, false};
}

template <class T, class V>
constexpr FormKey<T, V> omitEmptyKey(std::string_view name, V T::*member) {
  return {name, member, true};
}

// A form's name (its schema's name in the API document) and its keys in written order.
template <class... Keys>
struct Form {
  std::string_view name;
  std::tuple<Keys...> keys;
};
template <class... Keys>
Form(std::string_view, std::tuple<Keys...>) -> Form<Keys...>;

template <class T>
concept HasForm = requires {
  T::form();
};

namespace detail {

template <class V>
struct IsRecordList : std::false_type {};
template <class R>
struct IsRecordList<std::vector<R>> : std::true_type {};

template <class V>
bool isEmpty(const V& value) {
  if constexpr (IsRecordList<V>::value) {
    return value.empty();
  } else {
    return db::isZero(value);
  }
}

}  // namespace detail

template <HasForm T>
void writeForm(Writer& writer, const T& answer) {
  writer.beginObject();
  std::apply(
      [&](const auto&... key) {
        auto writeOne = [&](const auto& one) {
          const auto& value = answer.*one.member;
          if (one.omitEmpty && detail::isEmpty(value)) return;
          writer.key(one.name);
          if constexpr (detail::IsRecordList<std::remove_cvref_t<decltype(value)>>::value) {
            writeRecords(writer, value);
          } else {
            writer.value(value);
          }
        };
        (writeOne(key), ...);
      },
      T::form().keys);
  writer.endObject();
}

}  // namespace velbrook::json

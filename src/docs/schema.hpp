#pragma once

// JSON Schemas (draft 2020-12, as OpenAPI 3.1 has them) of answers, made from the declarations
// that the answers are written from: a stored record's model and relations, or an answer's
// form. Every key of the declaration is a property; keys that are written always are required
// and the rest (omitted when empty, relations that are left out when not loaded or empty) are
// not; no other key is allowed. A value that the writer shows as null when unset may be null.
//
//   .responses = {docs::records<shop::Product>(), 400}    an array of products
//   .responses = {docs::record<accounts::TokenPair>()}    one token pair

#include <boost/core/type_name.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "db/model.hpp"
#include "db/relation.hpp"
#include "docs/operation.hpp"
#include "json/form.hpp"
#include "json/writer.hpp"

namespace velbrook::docs {

// The named schemas of a document, each made once however often it is referred to.
class Components {
 public:
  // The reference to T's schema ("#/components/schemas/<name>"), made on first use with those
  // it refers to. Throws std::invalid_argument when two types claim one name.
  template <class T>
  std::string refTo();

  // Name → schema text, in name order.
  const std::map<std::string, std::string, std::less<>>& schemas() const { return schemas_; }

 private:
  // Whether `name` is still to be made for the type `owner`; claims it if so.
  bool claim(std::string_view name, const void* owner);

  std::map<std::string, std::string, std::less<>> schemas_;
  std::map<std::string, const void*, std::less<>> owners_;
};

namespace detail {

// One address per type, which tells types apart.
template <class T>
inline constexpr char kTypeTag = 0;

template <class T>
concept StoredRecord = requires {
  T::model().fields;
};

// A stored record's name: its type's own name, without namespaces.
template <class T>
std::string recordName() {
  std::string name = boost::core::type_name<T>();
  const std::size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

template <class T>
std::string schemaName() {
  if constexpr (json::HasForm<T>) {
    return std::string(T::form().name);
  } else {
    return recordName<T>();
  }
}

template <class V>
struct Optional : std::false_type {};
template <class V>
struct Optional<std::optional<V>> : std::true_type {
  using type = V;
};

template <class V>
struct List : std::false_type {};
template <class V>
struct List<std::vector<V>> : std::true_type {
  using type = V;
};

// The "type" member and its details of a value of C++ type V, as the JSON writer writes it.
template <class V>
void writeType(json::Writer& w, bool nullable) {
  auto type = [&](std::string_view name) {
    if (!nullable) {
      w.member("type", name);
      return;
    }
    w.key("type").beginArray().string(name).string("null").endArray();
  };
  if constexpr (std::is_same_v<V, bool>) {
    type("boolean");
  } else if constexpr (std::is_same_v<V, std::uint64_t>) {
    type("integer");
    w.member("minimum", 0);
  } else if constexpr (std::is_integral_v<V>) {
    type("integer");
  } else if constexpr (std::is_floating_point_v<V>) {
    type("number");
  } else if constexpr (std::is_same_v<V, core::Time>) {
    type("string");
    w.member("format", "date-time");
  } else {
    static_assert(std::is_convertible_v<const V&, std::string_view>, "no schema for this type");
    type("string");
  }
}

// The schema of one value: a record list refers to the record's schema, an optional value that
// is written even when unset may be null.
template <class V>
void writeValue(json::Writer& w, Components& components, bool omitEmpty) {
  w.beginObject();
  if constexpr (List<V>::value) {
    w.member("type", "array")
        .key("items")
        .beginObject()
        .member("$ref", components.refTo<typename List<V>::type>())
        .endObject();
  } else if constexpr (Optional<V>::value) {
    writeType<typename Optional<V>::type>(w, !omitEmpty);
  } else {
    writeType<V>(w, false);
  }
  w.endObject();
}

// One property: the key, its schema, and whether every answer carries it.
struct Property {
  std::string_view key;
  std::string schema;
  bool required = false;
};

inline void writeObject(json::Writer& w, const std::vector<Property>& properties) {
  w.beginObject().member("type", "object");
  w.key("properties").beginObject();
  for (const Property& property : properties)
    w.key(property.key).raw(property.schema);
  w.endObject();
  w.key("required").beginArray();
  for (const Property& property : properties) {
    if (property.required) w.string(property.key);
  }
  w.endArray();
  w.member("additionalProperties", false);
  w.endObject();
}

template <class Write>
std::string schemaText(Write&& write) {
  std::string text;
  json::Writer w(text);
  write(w);
  return text;
}

// A stored record: its columns that have a JSON key, then its relations.
template <StoredRecord T>
std::vector<Property> propertiesOf(Components& components) {
  std::vector<Property> properties;
  for (const db::Field<T>& field : T::model().fields) {
    if (field.jsonKey.empty()) continue;
    std::visit(
        [&]<class V>(V T::*) {
          properties.push_back({field.jsonKey, schemaText([&](json::Writer& w) {
                                  writeValue<V>(w, components, field.omitEmpty);
                                }),
                                !field.omitEmpty});
        },
        field.member);
  }
  if constexpr (db::HasRelations<T>) {
    std::apply(
        [&](const auto&... relation) {
          auto add = [&](const auto& one) {
            using Related = typename std::remove_cvref_t<decltype(one)>::Related;
            using Held = std::remove_cvref_t<decltype(std::declval<T>().*one.member)>;
            properties.push_back(
                {one.jsonKey, schemaText([&](json::Writer& w) {
                   if constexpr (List<Held>::value) {
                     writeValue<Held>(w, components, true);
                   } else {
                     w.beginObject().member("$ref", components.refTo<Related>()).endObject();
                   }
                 }),
                 false});
          };
          (add(relation), ...);
        },
        T::relations());
  }
  return properties;
}

// An answer's form: its keys.
template <json::HasForm T>
std::vector<Property> propertiesOf(Components& components) {
  std::vector<Property> properties;
  std::apply(
      [&](const auto&... key) {
        auto add = [&](const auto& one) {
          using V = typename std::remove_cvref_t<decltype(one)>::Value;
          properties.push_back({one.name, schemaText([&](json::Writer& w) {
                                  writeValue<V>(w, components, one.omitEmpty);
                                }),
                                !one.omitEmpty});
        };
        (add(key), ...);
      },
      T::form().keys);
  return properties;
}

template <class T>
void writeRef(json::Writer& w, Components& components) {
  w.beginObject().member("$ref", components.refTo<T>()).endObject();
}

template <class T>
void writeArrayOf(json::Writer& w, Components& components) {
  w.beginObject().member("type", "array").key("items");
  writeRef<T>(w, components);
  w.endObject();
}

template <class... T>
void writeOneOf(json::Writer& w, Components& components) {
  w.beginObject().key("oneOf").beginArray();
  (writeRef<T>(w, components), ...);
  w.endArray().endObject();
}

}  // namespace detail

template <class T>
std::string Components::refTo() {
  const std::string name = detail::schemaName<T>();
  if (claim(name, &detail::kTypeTag<T>)) {
    // Claimed first, so that a record that holds its own kind (a category's children) refers to
    // itself instead of recurring.
    std::vector<detail::Property> properties = detail::propertiesOf<T>(*this);
    schemas_[name] =
        detail::schemaText([&](json::Writer& w) { detail::writeObject(w, properties); });
  }
  return "#/components/schemas/" + name;
}

// An answer of `status` holding one T (a stored record or an answer's form), with the headers
// it carries besides those every answer of its kind carries.
template <class T>
constexpr Response record(int status = 200, std::span<const Header> headers = {}) {
  return {status, Shape::Usual, &detail::writeRef<T>, headers};
}

// A 200 answer holding a list of stored records T.
template <class T>
constexpr Response records() {
  return {200, Shape::List, &detail::writeArrayOf<T>};
}

// A success answer of `status` holding one of the given kinds, whichever the case is.
template <class... T>
constexpr Response either(int status = 200) {
  return {status, Shape::Usual, &detail::writeOneOf<T...>};
}

}  // namespace velbrook::docs

#pragma once

// The documentation of one API route, declared where the route is entered:
//
//   admin.PUT("/blog/tags/:id", blog::UpdateTag,
//             {.tag = "Blog",
//              .summary = "Update blog tag",
//              .params = {docs::path("id", "tag id")},
//              .body = docs::body<blog::UpsertTagRequest>("tag payload"),
//              .responses = {200, 400, 404, 409}});

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "docs/definition.hpp"

namespace velbrook::json {
class Writer;
}

namespace velbrook::docs {

class Components;

enum class In { Path, Query };

// A path parameter (an integer) or a query parameter (by default a required text).
struct Param {
  In in = In::Path;
  std::string_view name;
  std::string description;
  std::string_view type = {};  // empty: integer in the path, string in the query
  bool required = true;
  std::optional<std::uint64_t> minimum{};
  std::optional<std::uint64_t> maximum{};
};

inline Param path(std::string_view name, std::string_view description) {
  return {In::Path, name, std::string(description)};
}

inline Param query(std::string_view name, std::string_view description) {
  return {In::Query, name, std::string(description)};
}

// An optional query parameter of a Swagger type ("string", "integer", "number"), with bounds.
inline Param optionalQuery(std::string_view name, std::string_view description,
                           std::string_view type, std::optional<std::uint64_t> minimum = {},
                           std::optional<std::uint64_t> maximum = {}) {
  return {In::Query, name, std::string(description), type, false, minimum, maximum};
}

// The JSON body: a request record, shown as its definition.
struct Body {
  std::string_view description;
  Definition (*definition)() = nullptr;
};

template <class R>
Body body(std::string_view description) {
  return {description, &definitionOf<R>};
}

enum class Shape {
  Usual,    // failures: the error envelope; successes: a JSON object
  List,     // an array of JSON objects
  Message,  // the message envelope
};

// Writes the JSON Schema of an answer's body, adding the named schemas it refers to
// (docs/schema.hpp makes these from the records' declarations).
using BodySchema = void (*)(json::Writer&, Components&);

// A header an answer may carry.
struct Header {
  std::string_view name;
  std::string_view description;
  std::string_view type = "integer";
};

struct Response {
  int status = 200;
  Shape shape = Shape::Usual;
  // The body's schema in the OpenAPI document; none: the error envelope for failures and the
  // message envelope for Shape::Message. The Swagger 2.0 document shows the shape alone.
  BodySchema body = nullptr;
  std::span<const Header> headers{};

  constexpr Response(int status, Shape shape = Shape::Usual,  // NOLINT: a bare status is usual
                     BodySchema body = nullptr, std::span<const Header> headers = {})
      : status(status), shape(shape), body(body), headers(headers) {}
};

inline constexpr Response okList{200, Shape::List};
inline constexpr Response okMessage{200, Shape::Message};

struct Operation {
  std::string_view tag{};
  std::string_view summary{};
  std::string_view description{};  // empty: none
  std::vector<Param> params{};
  std::optional<Body> body{};
  std::vector<Response> responses{};
  // Further answers of the route that its Swagger 2.0 entry has always left out; the OpenAPI
  // document shows them.
  std::vector<Response> alsoAnswers{};
};

// A documented route; `secured` when it runs behind the bearer token guard, `administrator`
// when the administrator guard follows it.
struct Route {
  std::string method;
  std::string pattern;
  bool secured = false;
  Operation operation;
  bool administrator = false;
};

using Routes = std::vector<Route>;

}  // namespace velbrook::docs

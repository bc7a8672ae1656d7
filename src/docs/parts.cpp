/*
 * Turns route and request-record declarations into the pieces of an API document. A flat list of
 * routes is grouped by path and ordered by method, or reduced to the distinct request records it
 * carries. For one such record, writeProperty gives the schema of a single property, while
 * requiredKeys gives the list that belongs to the object around it. Nothing is kept between calls;
 * an unlisted status or a clash of record names surfaces as std::invalid_argument.
 */
#include "docs/parts.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "web/path.hpp"

namespace velbrook::docs {

namespace {

// The order of methods within one path.
constexpr std::string_view kMethods[] = {"GET",   "PUT",     "POST", "DELETE",
                                         "PATCH", "OPTIONS", "HEAD"};

// Length bounds for texts, item counts for lists, values for numbers.
std::string_view boundKey(json::Kind kind, json::RuleKind rule) {
  const bool min = rule == json::RuleKind::Min;
  switch (kind) {
    case json::Kind::Text:
      return min ? "minLength" : "maxLength";
    case json::Kind::IdList:
      return min ? "minItems" : "maxItems";
    default:
      return min ? "minimum" : "maximum";
  }
}

}  // namespace

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, which bytes from 0x80 up can
  // become where char is signed, hence the detour through unsigned char.
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
  }
  // A status without a case above, such as 204, ends here, so a new status needs its own case
  // first.
  throw std::invalid_argument("no reason phrase for status " + std::to_string(status));
}

std::string_view typeName(json::Kind kind) {
  switch (kind) {
    case json::Kind::Text:
      return "string";
    case json::Kind::Bool:
      return "boolean";
    case json::Kind::Number:
      return "number";
    case json::Kind::IdList:
      return "array";
    case json::Kind::Int:
    case json::Kind::Uint:
    case json::Kind::OptionalUint:
      return "integer";
  }
  return {};
}

std::string_view paramType(const Param& param) {
  if (!param.type.empty()) return param.type;
  return param.in == In::Path ? "integer" : "string";
}

void writeProperty(json::Writer& w, const Property& property) {
  w.beginObject().member("type", typeName(property.kind));
  if (property.kind == json::Kind::IdList) {
    w.key("items").beginObject().member("type", "integer").endObject();
  }
  // Rules other than the bounds write nothing here: Required, for one, concerns the enclosing
  // object and is gathered by requiredKeys.
  for (const json::Rule& rule : property.rules) {
    if (rule.kind == json::RuleKind::Min || rule.kind == json::RuleKind::Max) {
      w.member(boundKey(property.kind, rule.kind), rule.bound);
    }
  }
  w.endObject();
}

std::vector<std::string_view> requiredKeys(const Definition& definition) {
  std::vector<std::string_view> required;
  for (const Property& property : definition.properties) {
    if (property.rules.has(json::RuleKind::Required)) required.push_back(property.key);
  }
  return required;
}

// The entries point at the Route objects themselves, so these must outlive the map.
std::map<std::string, std::vector<const Route*>> routesByPath(const Routes& routes) {
  std::map<std::string, std::vector<const Route*>> paths;
  for (const Route& route : routes)
    paths[web::templatedPath(route.pattern)].push_back(&route);
  for (auto& [path, entries] : paths) {
    // The sort key is the position in kMethods: GET gives 0 and DELETE 3, while an unlisted method
    // gives 7 and lands last.
    std::ranges::sort(entries, {}, [](const Route* route) {
      return std::ranges::find(kMethods, route->method) - std::begin(kMethods);
    });
  }
  return paths;
}

std::map<std::string_view, Definition> definitionsOf(const Routes& routes) {
  std::map<std::string_view, Definition (*)()> sources;
  for (const Route& route : routes) {
    if (!route.operation.body) continue;
    auto definition = route.operation.body->definition;
    auto [at, added] = sources.emplace(definition().name, definition);
    // Several routes may carry one record: the same function again is accepted, but another
    // function yielding that name throws, since a name can stand for one definition.
    if (!added && at->second != definition) {
      throw std::invalid_argument("two request records named " + std::string(at->first));
    }
  }
  std::map<std::string_view, Definition> definitions;
  for (const auto& [name, definition] : sources)
    definitions.emplace(name, definition());
  return definitions;
}

}  // namespace velbrook::docs

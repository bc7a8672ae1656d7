#include "docs/document.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "json/writer.hpp"

namespace velbrook::docs {

namespace {

// The order of methods within one path.
constexpr std::string_view kMethods[] = {"GET",   "PUT",     "POST", "DELETE",
                                         "PATCH", "OPTIONS", "HEAD"};

constexpr std::string_view kBearerDescription =
    "Paste the access token. Swagger UI sends it as: Bearer <token>";

// ":id" segments written as "{id}".
std::string swaggerPath(std::string_view pattern) {
  std::string path;
  std::size_t start = 0;
  while (start < pattern.size()) {
    std::size_t end = pattern.find('/', start + 1);
    std::string_view segment = pattern.substr(start, end - start);
    if (segment.starts_with("/:")) {
      path += "/{" + std::string(segment.substr(2)) + "}";
    } else {
      path += segment;
    }
    start = end;
  }
  return path;
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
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
  throw std::invalid_argument("no reason phrase for status " + std::to_string(status));
}

std::string definitionKey(std::string_view name) {
  return "controllers." + std::string(name);
}

void writeAnyObject(json::Writer& w) {
  w.beginObject().member("type", "object").member("additionalProperties", true).endObject();
}

void writeSchema(json::Writer& w, const Response& response) {
  w.key("schema");
  if (response.status >= 400 || response.shape == Shape::Message) {
    w.beginObject().member("type", "object").key("additionalProperties");
    w.beginObject().member("type", "string").endObject();
    w.endObject();
  } else if (response.shape == Shape::List) {
    w.beginObject().member("type", "array").key("items");
    writeAnyObject(w);
    w.endObject();
  } else {
    writeAnyObject(w);
  }
}

void writeParameters(json::Writer& w, const Operation& operation) {
  w.key("parameters").beginArray();
  for (const Param& param : operation.params) {
    const bool inPath = param.in == In::Path;
    std::string_view type = param.type;
    if (type.empty()) type = inPath ? "integer" : "string";
    w.beginObject()
        .member("type", type)
        .member("description", param.description)
        .member("name", param.name)
        .member("in", inPath ? "path" : "query")
        .member("required", param.required);
    if (param.minimum) w.member("minimum", *param.minimum);
    if (param.maximum) w.member("maximum", *param.maximum);
    w.endObject();
  }
  if (operation.body) {
    w.beginObject()
        .member("description", operation.body->description)
        .member("name", "request")
        .member("in", "body")
        .member("required", true)
        .key("schema")
        .beginObject()
        .member("$ref", "#/definitions/" + definitionKey(operation.body->definition().name))
        .endObject()
        .endObject();
  }
  w.endArray();
}

void writeOperation(json::Writer& w, const Route& route) {
  const Operation& operation = route.operation;
  w.key(lowerCase(route.method)).beginObject();
  if (!operation.description.empty()) w.member("description", operation.description);
  if (operation.body) w.key("consumes").beginArray().string("application/json").endArray();
  w.key("produces").beginArray().string("application/json").endArray();
  w.key("tags").beginArray().string(operation.tag).endArray();
  w.member("summary", operation.summary);
  if (!operation.params.empty() || operation.body) writeParameters(w, operation);
  w.key("responses").beginObject();
  for (const Response& response : operation.responses) {
    w.key(std::to_string(response.status)).beginObject();
    w.member("description", reasonPhrase(response.status));
    // A 304 has no body.
    if (response.status != 304) writeSchema(w, response);
    w.endObject();
  }
  w.endObject();
  if (route.secured) {
    w.key("security").beginArray().beginObject().key("BearerAuth").beginArray().endArray();
    w.endObject().endArray();
  }
  w.endObject();
}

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

void writeDefinition(json::Writer& w, const Definition& definition) {
  w.key(definitionKey(definition.name)).beginObject().member("type", "object");
  std::vector<std::string_view> required;
  for (const Property& property : definition.properties) {
    if (property.rules.has(json::RuleKind::Required)) required.push_back(property.key);
  }
  // Swagger allows no empty list here.
  if (!required.empty()) {
    w.key("required").beginArray();
    for (std::string_view key : required)
      w.string(key);
    w.endArray();
  }
  w.key("properties").beginObject();
  for (const Property& property : definition.properties) {
    w.key(property.key).beginObject().member("type", typeName(property.kind));
    if (property.kind == json::Kind::IdList) {
      w.key("items").beginObject().member("type", "integer").endObject();
    }
    for (const json::Rule& rule : property.rules) {
      if (rule.kind == json::RuleKind::Min || rule.kind == json::RuleKind::Max) {
        w.member(boundKey(property.kind, rule.kind), rule.bound);
      }
    }
    w.endObject();
  }
  w.endObject().endObject();
}

// The request records that the routes carry, by name; one record per name.
std::map<std::string_view, Definition> definitionsOf(const Routes& routes) {
  std::map<std::string_view, Definition (*)()> sources;
  for (const Route& route : routes) {
    if (!route.operation.body) continue;
    auto definition = route.operation.body->definition;
    auto [at, added] = sources.emplace(definition().name, definition);
    if (!added && at->second != definition) {
      throw std::invalid_argument("two request records named " + std::string(at->first));
    }
  }
  std::map<std::string_view, Definition> definitions;
  for (const auto& [name, definition] : sources)
    definitions.emplace(name, definition());
  return definitions;
}

}  // namespace

std::string documentTemplate(const Routes& routes, bool withHost) {
  // Paths in alphabetical order, methods within a path in a fixed order.
  std::map<std::string, std::vector<const Route*>> paths;
  for (const Route& route : routes)
    paths[swaggerPath(route.pattern)].push_back(&route);
  for (auto& [path, entries] : paths) {
    std::ranges::sort(entries, {}, [](const Route* route) {
      return std::ranges::find(kMethods, route->method) - std::begin(kMethods);
    });
  }

  std::string text;
  json::Writer w(text);
  w.beginObject();
  w.key("schemes").raw("{{ marshal .Schemes }}");
  w.member("swagger", "2.0");
  w.key("info").beginObject();
  w.member("description", "{{escape .Description}}");
  w.member("title", "{{.Title}}");
  w.key("contact").beginObject().endObject();
  w.member("version", "{{.Version}}");
  w.endObject();
  if (withHost) w.member("host", "{{.Host}}");
  w.member("basePath", "{{.BasePath}}");
  w.key("paths").beginObject();
  for (const auto& [path, entries] : paths) {
    w.key(path).beginObject();
    for (const Route* route : entries)
      writeOperation(w, *route);
    w.endObject();
  }
  w.endObject();
  w.key("definitions").beginObject();
  for (const auto& [name, definition] : definitionsOf(routes))
    writeDefinition(w, definition);
  w.endObject();
  w.key("securityDefinitions").beginObject().key("BearerAuth").beginObject();
  w.member("description", kBearerDescription)
      .member("type", "apiKey")
      .member("name", "Authorization")
      .member("in", "header");
  w.endObject().endObject();
  w.endObject();
  return text;
}

}  // namespace velbrook::docs

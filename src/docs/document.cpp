/*
 * Writes the Swagger 2.0 document in one pass through a json::Writer: the paths with their
 * operations, then the request records as definitions, then the bearer scheme. The parts are tied
 * together by name: an operation refers to its request record through definitionKey() and to the
 * scheme as "BearerAuth", and the same names must be entered further down. Values known at
 * registration stay as placeholders, so the text is a template and becomes JSON once they are
 * filled in.
 */
#include "docs/document.hpp"

#include <string_view>
#include <vector>

#include "docs/parts.hpp"
#include "json/writer.hpp"

namespace velbrook::docs {

namespace {

constexpr std::string_view kBearerDescription =
    "Paste the access token. Swagger UI sends it as: Bearer <token>";

// "UpsertTagRequest" becomes "controllers.UpsertTagRequest". Both the reference in
// writeParameters() and the entry in writeDefinition() use this, so a change here keeps them
// matched.
std::string definitionKey(std::string_view name) {
  return "controllers." + std::string(name);
}

void writeAnyObject(json::Writer& w) {
  w.beginObject().member("type", "object").member("additionalProperties", true).endObject();
}

// Failures are tested first, so a 404 is shown as an object of strings whatever its shape says. A
// success shows its shape alone: response.body is not consulted here.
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
    w.beginObject()
        .member("type", paramType(param))
        .member("description", param.description)
        .member("name", param.name)
        .member("in", inPath ? "path" : "query")
        .member("required", param.required);
    if (param.minimum) w.member("minimum", *param.minimum);
    if (param.maximum) w.member("maximum", *param.maximum);
    w.endObject();
  }
  // Swagger 2.0 has no separate place for a request body: it is one more parameter, with "in" set
  // to "body" and a schema in place of a type.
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
  // The keys of a path item are lower case in Swagger, so "PUT" is entered as "put".
  w.key(lowerCase(route.method)).beginObject();
  if (!operation.description.empty()) w.member("description", operation.description);
  if (operation.body) w.key("consumes").beginArray().string("application/json").endArray();
  w.key("produces").beginArray().string("application/json").endArray();
  w.key("tags").beginArray().string(operation.tag).endArray();
  w.member("summary", operation.summary);
  // A route with a body but no parameters still needs the list, since the body is an entry of it.
  if (!operation.params.empty() || operation.body) writeParameters(w, operation);
  w.key("responses").beginObject();
  // Each status becomes a key of this object, so a route must list a status once. The answers in
  // alsoAnswers are not written here.
  for (const Response& response : operation.responses) {
    w.key(std::to_string(response.status)).beginObject();
    w.member("description", reasonPhrase(response.status));
    // A 304 has no body.
    if (response.status != 304) writeSchema(w, response);
    w.endObject();
  }
  w.endObject();
  // Gives [{"BearerAuth":[]}]: one scheme, with an empty scope list because an API key has no
  // scopes.
  if (route.secured) {
    w.key("security").beginArray().beginObject().key("BearerAuth").beginArray().endArray();
    w.endObject().endArray();
  }
  w.endObject();
}

void writeDefinition(json::Writer& w, const Definition& definition) {
  w.key(definitionKey(definition.name)).beginObject().member("type", "object");
  std::vector<std::string_view> required = requiredKeys(definition);
  // Swagger allows no empty list here.
  if (!required.empty()) {
    w.key("required").beginArray();
    for (std::string_view key : required)
      w.string(key);
    w.endArray();
  }
  w.key("properties").beginObject();
  for (const Property& property : definition.properties) {
    w.key(property.key);
    writeProperty(w, property);
  }
  // Closes "properties" first, then the definition itself.
  w.endObject().endObject();
}

}  // namespace

std::string documentTemplate(const Routes& routes, bool withHost) {
  std::string text;
  json::Writer w(text);
  w.beginObject();
  // Written raw because the placeholder expands to a whole JSON array; quotes around it would turn
  // the list into a string.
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
  // Grouped by path so that the methods of one path share one object; writing route by route could
  // repeat the path as a key.
  for (const auto& [path, entries] : routesByPath(routes)) {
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
  // This key must stay equal to the one the secured operations name in their "security".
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

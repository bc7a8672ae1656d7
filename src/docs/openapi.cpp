/*
 * Builds the OpenAPI 3.1 document in two stages. The paths are written first, into a text of their
 * own, and on the way each operation records in a Referred the answer schemas and headers it
 * points to. The final text then takes in those paths and writes the collected parts under
 * components, together with the request records. answersOf() settles beforehand which answers an
 * operation shows, and the Conventions supply the headers that depend on the kind of answer.
 */
#include "docs/openapi.hpp"

#include <cctype>
#include <map>
#include <set>
#include <stdexcept>

#include "docs/parts.hpp"
#include "docs/schema.hpp"
#include "json/answer.hpp"
#include "json/writer.hpp"

namespace velbrook::docs {

namespace {

// Names the scheme both in an operation's "security" and under "securitySchemes"; the two must
// agree.
constexpr std::string_view kBearer = "bearerAuth";
constexpr std::string_view kMediaType = "application/json";

// What the operations refer to, written once under components.
struct Referred {
  Components schemas;
  // The headers are not owned: the pointers lead into the Conventions or the arrays behind a
  // response's span, which must outlive the building of the document.
  std::map<std::string_view, const Header*> headers;
};

// "get" and "/api/v1/shop/products/{id}" → "getApiV1ShopProductsById".
std::string operationID(const Route& route) {
  std::string id = lowerCase(route.method);
  std::string_view path = route.pattern;
  bool upper = true;
  // Separators are dropped and make the next letter a capital; a colon adds "By" as well. "PUT"
  // with "/blog/tags/:id" starts as "put", grows by "Blog" and "Tags", then by "By" and "Id", and
  // gives "putBlogTagsById".
  for (std::size_t at = 0; at < path.size(); ++at) {
    const char c = path[at];
    if (c == ':') {
      id += "By";
      upper = true;
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      id += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return id;
}

// An answer of an operation, and whether the rate limiter counted the request before it.
struct Answer {
  Response response;
  // False for the answers of the policy steps, which then go without the rate limiter's headers.
  bool counted = true;
};

// The route's answers: its own, the further ones it is documented with, then those that reading
// its input, its guards and the policy add; the first of a status stands.
std::vector<Answer> answersOf(const Route& route, const Conventions& conventions) {
  std::vector<Answer> answers;
  std::set<int> statuses;
  // The insertion succeeds for a status not seen yet, so the order of the calls below is the order
  // of precedence. A route that lists {200, 400} and has a body keeps its own 400, and the
  // add(400) further down does nothing.
  auto add = [&](const Response& response, bool counted = true) {
    if (statuses.insert(response.status).second) answers.push_back({response, counted});
  };
  for (const Response& response : route.operation.responses)
    add(response);
  for (const Response& response : route.operation.alsoAnswers)
    add(response);
  if (route.operation.body || !route.operation.params.empty()) add(400);
  if (route.secured) add(conventions.signedIn);
  if (route.administrator) add(conventions.administrator);
  // Last, so that a route's own entry for the same status wins and stays marked as counted.
  for (const Response& response : conventions.policy)
    add(response, false);
  return answers;
}

// Headers are described once, under components, and referred to.
void writeHeaders(json::Writer& w, const std::vector<std::span<const Header>>& lists,
                  Referred& referred) {
  // Looks through the lists first, so that an answer without headers gets no empty "headers"
  // object.
  bool any = false;
  for (std::span<const Header> list : lists)
    any = any || !list.empty();
  if (!any) return;
  w.key("headers").beginObject();
  for (std::span<const Header> list : lists) {
    for (const Header& header : list) {
      // Keeps the first header of a name, whose description and type then serve every answer that
      // refers to it. Within one answer the lists must not share a name, as each name becomes a
      // key.
      referred.headers.emplace(header.name, &header);
      w.key(header.name)
          .beginObject()
          .member("$ref", "#/components/headers/" + std::string(header.name))
          .endObject();
    }
  }
  w.endObject();
}

// A declared body schema goes before the defaults, even for a failure. A success that is no
// message has no default: okList as it stands, with no body given, ends in the exception, which
// stops the whole document.
void writeBody(json::Writer& w, const Route& route, const Response& response,
               Components& components) {
  w.key("content").beginObject().key(kMediaType).beginObject().key("schema");
  if (response.body) {
    response.body(w, components);
  } else if (response.status >= 400) {
    detail::writeRef<json::ErrorEnvelope>(w, components);
  } else if (response.shape == Shape::Message) {
    detail::writeRef<json::MessageEnvelope>(w, components);
  } else {
    throw std::invalid_argument(route.method + " " + route.pattern + ": the " +
                                std::to_string(response.status) +
                                " answer declares no body (docs::record or docs::records)");
  }
  w.endObject().endObject();
}

void writeResponse(json::Writer& w, const Route& route, const Answer& answer,
                   const Conventions& conventions, bool revalidated, Referred& referred) {
  const Response& response = answer.response;
  w.key(std::to_string(response.status)).beginObject();
  w.member("description", reasonPhrase(response.status));
  std::vector<std::span<const Header>> headers;
  if (answer.counted) headers.emplace_back(conventions.counted);
  headers.push_back(response.headers);
  if (response.shape == Shape::List) headers.emplace_back(conventions.paged);
  // The flag covers the whole operation, but other statuses, such as a 404 of the same route, do
  // not get these headers.
  if (revalidated && (response.status == 200 || response.status == 304)) {
    headers.emplace_back(conventions.revalidated);
  }
  writeHeaders(w, headers, referred);
  // A 304 has no body.
  if (response.status != 304) writeBody(w, route, response, referred.schemas);
  w.endObject();
}

void writeParameterList(json::Writer& w, const Operation& operation) {
  w.key("parameters").beginArray();
  for (const Param& param : operation.params) {
    w.beginObject()
        .member("name", param.name)
        .member("in", param.in == In::Path ? "path" : "query")
        .member("description", param.description)
        .member("required", param.required);
    // Unlike in Swagger 2.0, the type and the bounds belong inside a schema object and not beside
    // the name.
    w.key("schema").beginObject().member("type", paramType(param));
    if (param.minimum) w.member("minimum", *param.minimum);
    if (param.maximum) w.member("maximum", *param.maximum);
    w.endObject().endObject();
  }
  w.endArray();
}

void writeOperationObject(json::Writer& w, const Route& route, const Conventions& conventions,
                          Referred& referred) {
  const Operation& operation = route.operation;
  w.key(lowerCase(route.method)).beginObject();
  w.member("operationId", operationID(route));
  w.key("tags").beginArray().string(operation.tag).endArray();
  w.member("summary", operation.summary);
  if (!operation.description.empty()) w.member("description", operation.description);
  if (!operation.params.empty()) writeParameterList(w, operation);
  // The record is referred to by its bare name and is not noted in Referred; its schema comes from
  // definitionsOf() in openAPIDocument().
  if (operation.body) {
    w.key("requestBody").beginObject();
    w.member("description", operation.body->description).member("required", true);
    w.key("content").beginObject().key(kMediaType).beginObject().key("schema");
    w.beginObject()
        .member("$ref", "#/components/schemas/" + std::string(operation.body->definition().name))
        .endObject();
    w.endObject().endObject().endObject();
  }
  // The full list is needed before the first answer is written: with {200, 304} the 200 comes
  // first, yet its headers depend on the 304 after it.
  const std::vector<Answer> answers = answersOf(route, conventions);
  bool revalidated = false;
  for (const Answer& answer : answers)
    revalidated = revalidated || answer.response.status == 304;
  w.key("responses").beginObject();
  for (const Answer& answer : answers)
    writeResponse(w, route, answer, conventions, revalidated, referred);
  w.endObject();
  // An empty list says the operation needs no sign-in.
  w.key("security").beginArray();
  if (route.secured) w.beginObject().key(kBearer).beginArray().endArray().endObject();
  w.endArray();
  w.endObject();
}

void writeRequestSchema(json::Writer& w, const Definition& definition) {
  w.key(definition.name).beginObject().member("type", "object");
  w.key("properties").beginObject();
  for (const Property& property : definition.properties) {
    w.key(property.key);
    writeProperty(w, property);
  }
  w.endObject();
  // Written even when no key is required: the JSON Schema of OpenAPI 3.1 allows an empty list,
  // which Swagger 2.0 does not.
  w.key("required").beginArray();
  for (std::string_view key : requiredKeys(definition))
    w.string(key);
  w.endArray();
  w.endObject();
}

}  // namespace

std::string openAPIDocument(const Routes& routes, const Conventions& conventions,
                            const Info& info) {
  // Filled while the paths are written, so that loop must finish before anything under components
  // is written.
  Referred referred;
  std::string paths;
  json::Writer p(paths);
  // A set, so a tag used by many routes is listed once, and in alphabetical order.
  std::set<std::string_view> tags;
  p.beginObject();
  for (const auto& [path, entries] : routesByPath(routes)) {
    p.key(path).beginObject();
    for (const Route* route : entries) {
      writeOperationObject(p, *route, conventions, referred);
      tags.insert(route->operation.tag);
    }
    p.endObject();
  }
  p.endObject();

  const auto requests = definitionsOf(routes);
  std::string text;
  json::Writer w(text);
  w.beginObject();
  w.member("openapi", "3.1.0");
  w.key("info").beginObject();
  w.member("title", info.title).member("version", info.version);
  w.member("description", info.description);
  w.endObject();
  // The host that served the document.
  w.key("servers").beginArray().beginObject().member("url", "/").endObject().endArray();
  w.key("tags").beginArray();
  for (std::string_view tag : tags)
    w.beginObject().member("name", tag).endObject();
  w.endArray();
  // The finished JSON goes in as it is; written as a string it would be quoted and escaped.
  w.key("paths").raw(paths);
  w.key("components").beginObject();
  w.key("schemas").beginObject();
  // Checked before the merge, since two schemas of one name would put the same key into the object
  // twice.
  for (const auto& [name, schema] : referred.schemas.schemas()) {
    if (requests.contains(name)) {
      throw std::invalid_argument("an answer and a request record are both named " + name);
    }
  }
  // Requests and answers in one alphabetical list.
  auto request = requests.begin();
  // A merge of two lists that must both be in order of name. With requests A and C and answers B
  // and D, A is written before B and C before D.
  for (const auto& [name, schema] : referred.schemas.schemas()) {
    for (; request != requests.end() && request->first < name; ++request)
      writeRequestSchema(w, request->second);
    w.key(name).raw(schema);
  }
  // Requests whose names come after the last answer's, or all of them when no answer added a
  // schema.
  for (; request != requests.end(); ++request)
    writeRequestSchema(w, request->second);
  w.endObject();
  w.key("headers").beginObject();
  for (const auto& [name, header] : referred.headers) {
    w.key(name).beginObject().member("description", header->description);
    w.key("schema").beginObject().member("type", header->type).endObject();
    w.endObject();
  }
  w.endObject();
  w.key("securitySchemes").beginObject().key(kBearer).beginObject();
  w.member("type", "http").member("scheme", "bearer").member("bearerFormat", "JWT");
  w.member("description", "The access token of a sign-in, sent as: Bearer <token>");
  w.endObject().endObject();
  w.endObject();
  w.endObject();
  return text;
}

}  // namespace velbrook::docs

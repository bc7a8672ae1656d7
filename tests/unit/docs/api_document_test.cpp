// The API document as the route table registers it: every route documented once, the
// registration values, the shapes of operations and the definitions of the request records.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cctype>
#include <regex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/accounts/controllers/requests.hpp"
#include "app/blog/controllers/requests.hpp"
#include "app/policy/controllers/requests.hpp"
#include "app/settings/controllers/requests.hpp"
#include "app/shop/controllers/requests.hpp"
#include "core/background_queue.hpp"
#include "docs/document.hpp"
#include "docs/registry.hpp"
#include "routes/documented_group.hpp"
#include "routes/route_table.hpp"

namespace velbrook::routes {
namespace {

namespace bj = boost::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// These are the members of a Swagger path item that hold operations. Looking up only these keys
// means that another member of a path item would not be counted as an operation.
constexpr const char* kMethods[] = {"get", "put", "post", "delete", "patch", "options", "head"};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold. The result turns a route's "GET" into the "get" that keys an operation.
std::string lowerCase(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The routes that serve the two API documents, which are no operations of them.
bool servesDocument(const web::RouteInfo& route) {
  // Patterns are compared as registered, wildcard included. These two routes are also the 2
  // subtracted in DocumentsEveryRouteOfTheTableOnce, so a further exempt route means changing both
  // places.
  return route.pattern == "/swagger/*any" || route.pattern == "/openapi.json";
}

// The routes of the engine, documentation routes aside, that have no operation in the document.
std::vector<std::string> undocumented(const web::Engine& engine, const bj::object& document) {
  // Rewrites the engine's parameter form into the document's, so "/heroes/:id" is looked up as
  // "/heroes/{id}". The name class takes letters only: ":item_id" would become "{item}_id", match
  // no path and be reported as missing.
  static const std::regex param(":([A-Za-z]+)");
  std::vector<std::string> missing;
  const bj::object& paths = document.at("paths").as_object();
  for (const web::RouteInfo& route : engine.routes()) {
    if (servesDocument(route)) continue;
    // if_contains gives null for a path the document lacks, and the test of item below must come
    // first so that the method lookup never goes through a null pointer.
    const bj::value* item = paths.if_contains(std::regex_replace(route.pattern, param, "{$1}"));
    if (!item || !item->as_object().contains(lowerCase(route.method))) {
      missing.push_back(route.method + " " + route.pattern);
    }
  }
  return missing;
}

// Flattens the path items into one list of operations. The pointers lead into the given document,
// so it must outlive the list and stay unchanged while the list is used.
std::vector<const bj::object*> operations(const bj::object& document) {
  std::vector<const bj::object*> found;
  for (const auto& item : document.at("paths").as_object()) {
    for (const char* method : kMethods) {
      if (const bj::value* op = item.value().as_object().if_contains(method)) {
        found.push_back(&op->as_object());
      }
    }
  }
  return found;
}

// GoogleTest builds a new fixture for each test, so a route that one test enters in engine_ is not
// seen by the others.
class ApiDocument : public ::testing::Test {
 protected:
  ApiDocument() {
    // Must run before ReadDoc: the text read next is the document that the route table registers
    // while it is set up.
    routes::Setup(engine_, *database_, mailer_, background_);
    // The raw text is kept beside the parsed form because parsing resolves escape sequences, and
    // one test checks how a character was escaped.
    text_ = docs::ReadDoc("swagger").value_or("");
    document_ = bj::parse(text_).as_object();
  }

  // Each at() throws when its key is absent, so a wrong path or method fails the test at once. The
  // reference points into document_ and lasts as long as the fixture.
  const bj::value& operation(std::string_view path, std::string_view method) const {
    return document_.at("paths").at(path).at(method);
  }

  // The three objects handed to Setup are declared before engine_. Members are destroyed in
  // reverse order, so the engine and its handlers go first and cannot outlive what they were
  // given.
  std::unique_ptr<db::Database> database_ = db::Database::closed();
  const mailer::Mailer mailer_{};
  core::BackgroundQueue background_;
  web::Engine engine_;
  std::string text_;
  bj::object document_;
};

// The first check finds routes without an operation. The count finds the opposite, an operation
// without a route, and also two routes that fall on the same path and method: with n + 2 routes in
// the engine the document must hold exactly n operations.
TEST_F(ApiDocument, DocumentsEveryRouteOfTheTableOnce) {
  EXPECT_THAT(undocumented(engine_, document_), IsEmpty());
  EXPECT_EQ(operations(document_).size(), engine_.routes().size() - 2);
}

// Shows that undocumented() can report something, without which its empty result in the test above
// would prove little. The route goes straight to the engine, past the documentation, and document_
// was already parsed in the constructor, so only the engine's side changes.
TEST_F(ApiDocument, FindsARouteEnteredWithoutDocumentation) {
  engine_.group("/api/v1").GET("/undocumented", [](web::Context&) {});
  EXPECT_THAT(undocumented(engine_, document_), ElementsAre("GET /api/v1/undocumented"));
}

TEST_F(ApiDocument, CarriesTheRegistrationValues) {
  // Boost.JSON compares two objects without regard to the order of their members. The keys are
  // therefore collected in a vector, which makes the order of the top-level members part of the
  // check.
  std::vector<std::string> keys;
  for (const auto& member : document_)
    keys.emplace_back(member.key());
  // No "host" key: Swagger 2.0 allows no empty host; without one the UI calls its own host.
  EXPECT_THAT(keys, ElementsAre("schemes", "swagger", "info", "basePath", "paths", "definitions",
                                "securityDefinitions"));
  EXPECT_EQ(document_.at("schemes"), bj::parse(R"(["http","https"])"));
  EXPECT_EQ(document_.at("swagger"), "2.0");
  EXPECT_EQ(document_.at("info"), bj::parse(R"({"description":"Authentication API for velbrook.",
      "title":"velbrook API","contact":{},"version":"1.0"})"));
  EXPECT_EQ(document_.at("basePath"), "/");
  EXPECT_EQ(document_.at("securityDefinitions"), bj::parse(R"({"BearerAuth":{"type":"apiKey",
      "name":"Authorization","in":"header",
      "description":"Paste the access token. Swagger UI sends it as: Bearer <token>"}})"));
  // Searches the raw text because the parsed description above holds plain angle brackets
  // whichever way they were written. Only here would a change in the escaping show.
  EXPECT_NE(text_.find(R"(sends it as: Bearer \u003ctoken\u003e")"), std::string::npos);
}

// Each operation picked here stands for one shape: a secured change with path and body parameters,
// a public read with a query parameter, a secured delete that answers with a message, and lists
// with paging and filters.
TEST_F(ApiDocument, DescribesOperationsWithParametersBodiesResponsesAndSecurity) {
  // Two answer schemas recur below: an object open to values of any kind, and an envelope whose
  // values must be strings.
  const bj::value object = bj::parse(R"({"type":"object","additionalProperties":true})");
  const bj::value envelope =
      bj::parse(R"({"type":"object","additionalProperties":{"type":"string"}})");
  // Boost.JSON reads a braced list as an object when each element is a pair that begins with a
  // string, so this gives an object with two members and not an array of arrays. The expected
  // values built with braces further down rely on the same rule.
  auto response = [](std::string_view description, const bj::value& schema) {
    return bj::value{{"description", description}, {"schema", schema}};
  };
  const bj::value bearer = bj::parse(R"([{"BearerAuth":[]}])");

  bj::object updateHero = operation("/api/v1/settings/heroes/{id}", "put").as_object();
  EXPECT_EQ(updateHero.at("consumes"), bj::parse(R"(["application/json"])"));
  EXPECT_EQ(updateHero.at("produces"), bj::parse(R"(["application/json"])"));
  EXPECT_EQ(updateHero.at("tags"), bj::parse(R"(["Settings"])"));
  EXPECT_EQ(updateHero.at("summary"), "Update hero");
  // JSON arrays compare in order, so the path parameter has to come before the body. The body
  // parameter refers to the record's definition and does not repeat its fields.
  EXPECT_EQ(updateHero.at("parameters"), bj::parse(R"([
      {"type":"integer","description":"hero id","name":"id","in":"path","required":true},
      {"description":"hero payload","name":"request","in":"body","required":true,
       "schema":{"$ref":"#/definitions/controllers.UpsertHeroRequest"}}])"));
  EXPECT_EQ(updateHero.at("responses"),
            (bj::value{{"200", response("OK", object)},
                       {"400", response("Bad Request", envelope)},
                       {"404", response("Not Found", envelope)},
                       {"500", response("Internal Server Error", envelope)}}));
  EXPECT_EQ(updateHero.at("security"), bearer);

  const bj::object& verify = operation("/api/v1/auth/verify-email", "get").as_object();
  // A read without a body names no accepted content type. A public operation has no "security"
  // member at all, and as the document has none at the top level either, nothing asks for a token
  // here.
  EXPECT_FALSE(verify.contains("consumes"));
  EXPECT_FALSE(verify.contains("security"));
  EXPECT_EQ(verify.at("tags"), bj::parse(R"(["Auth"])"));
  EXPECT_EQ(verify.at("parameters"), bj::parse(R"([{"type":"string",
      "description":"email verification token","name":"token","in":"query","required":true}])"));

  const bj::object& deleteOrigin =
      operation("/api/v1/settings/cors/whitelist/{id}", "delete").as_object();
  // The 200 of this delete uses the string envelope, where the 200 of the hero update uses the
  // open object.
  EXPECT_EQ(deleteOrigin.at("responses").at("200"), response("OK", envelope));
  EXPECT_EQ(deleteOrigin.at("security"), bearer);

  const bj::object& listRules = operation("/api/v1/settings/rate-limits", "get").as_object();
  EXPECT_EQ(listRules.at("responses").at("200"),
            response("OK", bj::value{{"type", "array"}, {"items", object}}));
  // The raw string needs the delimiter json because the text contains a closing parenthesis
  // followed by a quote, which would end a plain raw string early.
  EXPECT_EQ(listRules.at("parameters"), bj::parse(R"json([
      {"type":"integer","description":"page size (paged answers carry X-Total-Count and Link)",
       "name":"limit","in":"query","required":false,"minimum":1,"maximum":100
},
      {"type":"integer","description":"rows to skip (not with after)","name":"offset",
       "in":"query","required":false,"minimum":0},
      {"type":"integer","description":"id of the last row of the previous page (not with offset)",
       "name":"after","in":"query","required":false,"minimum":1},
      {"type":"string","description":"comma-separated keys of id, created_at, updated_at, each with '-' in front for descending",
       "name":"sort","in":"query","required":false}])json"));
  EXPECT_EQ(listRules.at("security"), bearer);
  // A list's own sort keys and filters, from the declaration its handler reads.
  std::vector<std::string> productParams;
  const bj::value products = operation("/api/v1/shop/products", "get");
  for (const bj::value& param : products.at("parameters").as_array())
    productParams.emplace_back(param.at("name").as_string());
  // The four paging parameters come first, then the list's own filters. The positions matter to
  // the checks that follow: index 3 is "sort" and index 7 is "price_min".
  EXPECT_THAT(productParams, ElementsAre("limit", "offset", "after", "sort", "slug", "category_id",
                                         "tag_id", "price_min", "price_max", "q"));
  EXPECT_EQ(products.at("parameters").at(3).at("description"),
            "comma-separated keys of id, created_at, updated_at, title, price, each with '-' in "
            "front for descending");
  EXPECT_EQ(products.at("parameters").at(7).at("type"), "number");
  // Public reads may answer 304 to a matching If-None-Match; signed-in reads do not.
  EXPECT_EQ(products.at("responses").at("304"), bj::parse(R"({"description":"Not Modified"})"));
  EXPECT_FALSE(listRules.at("responses").as_object().contains("304"));
  EXPECT_FALSE(
      operation("/api/v1/auth/verify-email", "get").at("responses").as_object().contains("304"));

  EXPECT_EQ(operation("/api/v1/me", "get").at("tags"), bj::parse(R"(["User"])"));
  EXPECT_EQ(operation("/api/v1/settings", "put").at("description"),
            "Creates the first setting record if none exists, otherwise updates the latest one.");
}

// Two definitions are spelled out to show how rules become schema keywords. The remaining records
// are then compared with their models by key and required list only.
TEST_F(ApiDocument, DefinesEachRequestRecordFromItsDeclaration) {
  const bj::object& definitions = document_.at("definitions").as_object();
  // A minimum or maximum on a text becomes minLength or maxLength, and the required fields are
  // gathered in one list beside the properties.
  EXPECT_EQ(definitions.at("controllers.RegisterRequest"), bj::parse(R"({"type":"object",
      "required":["username","email","password","confirm_password"],
      "properties":{"username":{"type":"string","minLength":3,"maxLength":50},
                    "email":{"type":"string"},
                    "password":{"type":"string","minLength":8},
                    "confirm_password":{"type":"string","minLength":8}}})"));
  // The same kind of bound on an integer becomes "minimum", so the keyword follows the field's
  // kind.
  EXPECT_EQ(definitions.at("controllers.UpsertRateLimitRequest"), bj::parse(R"({"type":"object",
      "required":["name","max_requests","window_seconds"],
      "properties":{"name":{"type":"string","maxLength":100},
                    "description":{"type":"string","maxLength":255},
                    "max_requests":{"type":"integer","minimum":1},
                    "window_seconds":{"type":"integer","minimum":1},
                    "is_active":{"type":"boolean"},
                    "updated_by":{"type":"string","maxLength":255}}})"));

  // Every request record that a route takes, with its keys in declaration order and the keys
  // of its required fields; no other definition.
  std::vector<std::string> names;
  // A lambda has no convenient way to be called with an explicit type, so the type travels in an
  // empty std::type_identity value from which R is deduced. Each call also adds to names, which
  // the last check needs complete.
  auto expect = [&]<class R>(std::type_identity<R>) {
    const auto& model = R::model();
    std::string name = "controllers." + std::string(model.name);
    names.push_back(name);
    std::vector<std::string> keys, required;
    for (const auto& field : model.fields) {
      keys.emplace_back(field.key);
      if (field.rules.has(json::RuleKind::Required)) required.emplace_back(field.key);
    }
    const bj::object& definition = definitions.at(name).as_object();
    std::vector<std::string> shownKeys, shownRequired;
    for (const auto& property : definition.at("properties").as_object())
      shownKeys.emplace_back(property.key());
    // "required" may be left out of a definition. The shown list then stays empty and equals the
    // model's list exactly when the model has no required field either.
    if (const bj::value* list = definition.if_contains("required")) {
      for (const bj::value& key : list->as_array())
        shownRequired.emplace_back(key.as_string());
    }
    EXPECT_EQ(shownKeys, keys) << name;
    EXPECT_EQ(shownRequired, required) << name;
  };
  // This list has to follow the routes: a record missing here, or one listed that the document
  // does not define, fails the comparison at the end.
  expect(std::type_identity<app::accounts::RegisterRequest>{});
  expect(std::type_identity<app::accounts::LoginRequest>{});
  expect(std::type_identity<app::accounts::RefreshRequest>{});
  expect(std::type_identity<app::accounts::EmailRequest>{});
  expect(std::type_identity<app::accounts::ResetPasswordRequest>{});
  expect(std::type_identity<app::accounts::ChangePasswordRequest>{});
  expect(std::type_identity<app::settings::UpsertSettingRequest>{});
  expect(std::type_identity<app::settings::UpsertHeroRequest>{});
  expect(std::type_identity<app::policy::UpsertCorsWhitelistRequest>{});
  expect(std::type_identity<app::policy::UpsertCorsBlacklistRequest>{});
  expect(std::type_identity<app::policy::UpsertRateLimitRequest>{});
  expect(std::type_identity<app::blog::UpsertCategoryRequest>{});
  expect(std::type_identity<app::blog::UpsertTagRequest>{});
  expect(std::type_identity<app::blog::UpsertPostRequest>{});
  expect(std::type_identity<app::shop::UpsertProductCategoryRequest>{});
  expect(std::type_identity<app::shop::UpsertProductTagRequest>{});
  expect(std::type_identity<app::shop::UpsertProductRequest>{});
  expect(std::type_identity<app::shop::UpsertCartItemRequest>{});
  std::vector<std::string> defined;
  for (const auto& definition : definitions)
    defined.emplace_back(definition.key());
  // ElementsAreArray compares position by position. Only names is sorted, not defined, so the
  // check also fixes that the document writes its definitions in sorted order.
  std::ranges::sort(names);
  EXPECT_THAT(defined, ElementsAreArray(names));
}

// The first four registrations each break one rule and must throw while the route is being
// entered. The last one fits and shows what a nested group passes on.
TEST(DocumentedGroup, RefusesDocumentationThatDoesNotFitItsRoute) {
  web::Engine engine;
  docs::Routes routes;
  DocumentedGroup group(engine.group("/api"), routes, Security::BearerToken);
  auto noop = [](web::Context&) {};
  // The pattern has the parameter ":id" but the documentation names no path parameter.
  EXPECT_THROW(group.GET("/a/:id", noop, {.tag = "T", .summary = "S", .responses = {200}}),
               std::invalid_argument);
  // The reverse case: a path parameter "id" is documented that the pattern "/b" does not contain.
  EXPECT_THROW(group.GET("/b", noop,
                         {.tag = "T",
                          .summary = "S",
                          .params = {docs::path("id", "thing id")},
                          .responses = {200}}),
               std::invalid_argument);
  // Documentation without a response is refused here, and documentation without a tag in the next
  // call.
  EXPECT_THROW(group.GET("/c", noop, {.tag = "T", .summary = "S"}), std::invalid_argument);
  EXPECT_THROW(group.GET("/d", noop, {.summary = "S", .responses = {200}}), std::invalid_argument);
  // A refused registration must leave no entry behind, or the list would describe routes that were
  // turned down.
  EXPECT_THAT(routes, IsEmpty());

  // The inner group joins its prefix to the outer one, so "/api", "/x" and the pattern give
  // "/api/x/e/:id/items/:itemId". It also takes over the bearer requirement, checked below as
  // secured being true.
  group.group("/x").DELETE(
      "/e/:id/items/:itemId", noop,
      {.tag = "T",
       .summary = "S",
       .params = {docs::path("id", "thing id"), docs::path("itemId", "item id")},
       .responses = {docs::okMessage}});
  // Has to be fatal, since routes[0] is read next and would be out of range in an empty list.
  ASSERT_EQ(routes.size(), 1u);
  EXPECT_EQ(
      std::tie(routes[0].method, routes[0].pattern, routes[0].secured),
      std::make_tuple(std::string("DELETE"), std::string("/api/x/e/:id/items/:itemId"), true));
}

TEST(DocumentTemplate, RefusesUnknownStatusesAndTwoRecordsOfOneName) {
  struct Other {
    static const json::RequestModel<Other>& model() {
      // A local class may not have static data members, so the model is a static inside the
      // function. It is built on the first call and the returned reference stays valid afterwards.
      static const json::RequestModel<Other> model{"LoginRequest", {}};
      return model;
    }
  };
  auto route = [](std::string pattern, docs::Operation operation) {
    return docs::Route{"POST", std::move(pattern), false, std::move(operation)};
  };
  // The operation is complete apart from the status 418, so the status is what causes the refusal.
  EXPECT_THROW(docs::documentTemplate(
                   {route("/a", {.tag = "T", .summary = "S", .responses = {418}})}, false),
               std::invalid_argument);
  // Both bodies are valid, but their two different types share the model name "LoginRequest". A
  // definition is keyed by that name, so the document could not hold both.
  EXPECT_THROW(docs::documentTemplate(
                   {route("/a", {.tag = "T",
                                 .summary = "S",
                                 .body = docs::body<app::accounts::LoginRequest>("login payload"),
                                 .responses = {200}}),
                    route("/b", {.tag = "T",
                                 .summary = "S",
                                 .body = docs::body<Other>("other payload"),
                                 .responses = {200}})},
                   false),
               std::invalid_argument);
}

}  // namespace
}  // namespace velbrook::routes

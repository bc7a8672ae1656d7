// The OpenAPI 3.1 document as the route table makes it: the operations of the Swagger document,
// each answer's schema made from the declaration its handler writes from, the answers and headers
// that the steps around the handlers add, and the refusal of answers declared without a body.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/accounts/controllers/token_pair.hpp"
#include "app/blog/models/blog.hpp"
#include "app/settings/models/setting.hpp"
#include "app/shop/models/shop.hpp"
#include "core/background_queue.hpp"
#include "docs/openapi.hpp"
#include "docs/registry.hpp"
#include "docs/schema.hpp"
#include "routes/route_table.hpp"

namespace velbrook::routes {
namespace {

namespace bj = boost::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

// Keeps the keys in document order. Comparing two of these lists checks the order as well, which
// comparing the objects themselves would not do.
std::vector<std::string> keysOf(const bj::value& object) {
  std::vector<std::string> keys;
  for (const auto& member : object.as_object())
    keys.emplace_back(member.key());
  return keys;
}

// as_string throws for an element of another kind, so a list that is not made of texts fails the
// test and is not partly read.
std::vector<std::string> textsOf(const bj::value& array) {
  std::vector<std::string> texts;
  for (const bj::value& text : array.as_array())
    texts.emplace_back(text.as_string());
  return texts;
}

// Unlike the Swagger tests, which read the registry, this fixture fetches its document through the
// engine, so the route that serves it is exercised too.
class OpenApiDocument : public ::testing::Test {
 protected:
  OpenApiDocument() {
    routes::Setup(engine_, *database_, mailer_, background_);
    // The route exists only after Setup. The status is checked with EXPECT because the ASSERT
    // macros return from the function, which a constructor does not allow.
    web::Context reply = engine_.serve(web::Request{"GET", "/openapi.json", {}, {}, "127.0.0.1"});
    EXPECT_EQ(reply.status(), 200);
    document_ = bj::parse(reply.responseBody()).as_object();
  }

  const bj::value& schema(std::string_view name) const {
    return document_.at("components").at("schemas").at(name);
  }
  const bj::value& operation(std::string_view path, std::string_view method) const {
    return document_.at("paths").at(path).at(method);
  }
  // Follows an answer down to its JSON schema. It throws for an answer without content, so a 304
  // has to be examined through operation() instead.
  const bj::value& bodyOf(std::string_view path, std::string_view method,
                          std::string_view status) const {
    return operation(path, method)
        .at("responses")
        .at(status)
        .at("content")
        .at("application/json")
        .at("schema");
  }

  // Declared before engine_ and so destroyed after it, because the handlers entered by Setup were
  // given these objects.
  std::unique_ptr<db::Database> database_ = db::Database::closed();
  const mailer::Mailer mailer_{};
  core::BackgroundQueue background_;
  web::Engine engine_;
  bj::object document_;
};

// Walks the Swagger document and looks up each of its operations here. As the paths and the
// members of each path item must be equal, neither document can have an operation that the other
// lacks.
TEST_F(OpenApiDocument, HasTheOperationsOfTheSwaggerDocument) {
  // If the Swagger document is missing, the fallback has no "paths", and the first at("paths")
  // throws, so the test cannot pass by looping over nothing.
  bj::object swagger = bj::parse(docs::ReadDoc("swagger").value_or("{}")).as_object();
  EXPECT_EQ(document_.at("openapi"), "3.1.0");
  EXPECT_EQ(keysOf(document_.at("paths")), keysOf(swagger.at("paths")));
  for (const auto& [path, item] : swagger.at("paths").as_object()) {
    EXPECT_EQ(keysOf(document_.at("paths").at(path)), keysOf(item)) << path;
    for (const auto& [method, entry] : item.as_object()) {
      // "security" is read with at(), so it must be present on each operation: a public one
      // carries an empty list here, where the Swagger document leaves the member out.
      const bj::value& mine = operation(path, method);
      EXPECT_EQ(mine.at("summary"), entry.at("summary")) << path;
      EXPECT_EQ(mine.at("tags"), entry.at("tags")) << path;
      // The bearer scheme exactly where the Swagger document has its token.
      EXPECT_EQ(mine.at("security"), entry.as_object().contains("security")
                                         ? bj::parse(R"([{"bearerAuth":[]}])")
                                         : bj::array{})
          << path;
      // Every answer the Swagger document lists is there, with more where the route gives more.
      for (const auto& [status, response] : entry.at("responses").as_object()) {
        // Checked in one direction only. The step answers such as 401, 403 and 429 may be extra in
        // this document.
        EXPECT_TRUE(mine.at("responses").as_object().contains(status)) << path << " " << status;
      }
    }
  }
  EXPECT_EQ(document_.at("components").at("securitySchemes").at("bearerAuth"),
            bj::parse(R"({"type":"http","scheme":"bearer","bearerFormat":"JWT",
                "description":"The access token of a sign-in, sent as: Bearer <token>"})"));
}

// A stored record's schema against its model: its JSON keys and relations in order, those
// written always required, no other key.
template <class T>
void expectRecordSchema(const bj::value& schema, std::vector<std::string> relations) {
  std::vector<std::string> keys, required;
  for (const auto& field : T::model().fields) {
    // A stored field without a JSON key never appears in an answer, so the schema must not mention
    // it.
    if (field.jsonKey.empty()) continue;
    keys.emplace_back(field.jsonKey);
    if (!field.omitEmpty) required.emplace_back(field.jsonKey);
  }
  // Relations follow the columns. They are added to keys alone and not to required, so the schema
  // must treat a relation as optional.
  keys.insert(keys.end(), relations.begin(), relations.end());
  EXPECT_EQ(keysOf(schema.at("properties")), keys);
  EXPECT_EQ(textsOf(schema.at("required")), required);
  EXPECT_EQ(schema.at("additionalProperties"), false);
}

TEST_F(OpenApiDocument, MakesEachAnswerSchemaFromItsDeclaration) {
  // The second argument names the relations in the order expected after the columns. Setting has
  // none, so its schema is its columns alone.
  expectRecordSchema<app::settings::Setting>(schema("Setting"), {});
  expectRecordSchema<app::blog::Category>(schema("Category"), {"children"});
  expectRecordSchema<app::shop::Product>(schema("Product"), {"categories", "tags"});
  expectRecordSchema<app::shop::CartItem>(schema("CartItem"), {"product"});

  const bj::value& category = schema("Category").at("properties");
  // A time written as null when unset; an omit-empty id that is left out instead.
  EXPECT_EQ(category.at("CreatedAt"),
            bj::parse(R"({"type":["string","null"],"format":"date-time"})"));
  // The id is unsigned, hence the minimum of 0. Its type does not allow null, because an unset
  // value leaves the key out.
  EXPECT_EQ(category.at("parent_id"), bj::parse(R"({"type":"integer","minimum":0})"));
  // A category holds categories. The reference back to the same schema name is what lets the
  // document describe this nesting without end.
  EXPECT_EQ(category.at("children"),
            bj::parse(R"({"type":"array","items":{"$ref":"#/components/schemas/Category"}})"));
  // A relation to a single record is a bare reference, while "children" above is an array of
  // references.
  EXPECT_EQ(schema("CartItem").at("properties").at("product"),
            bj::parse(R"({"$ref":"#/components/schemas/Product"})"));
  EXPECT_EQ(schema("Product").at("properties").at("price"), bj::parse(R"({"type":"number"})"));
  EXPECT_EQ(schema("Setting").at("properties").at("is_active"), bj::parse(R"({"type":"boolean"})"));

  // Forms: the keys of the declaration, omit-empty ones optional.
  EXPECT_EQ(schema("TokenPair"), bj::parse(R"({"type":"object","properties":{
      "access_token":{"type":"string"},"provider":{"type":"string"},
      "refresh_token":{"type":"string"},"token_type":{"type":"string"}},
      "required":["access_token","refresh_token","token_type"],"additionalProperties":false})"));
  // The single key "error" is required and no other is admitted, which fixes the form of an error
  // answer.
  EXPECT_EQ(schema("ErrorEnvelope"), bj::parse(R"({"type":"object",
      "properties":{"error":{"type":"string"}},"required":["error"],
      "additionalProperties":false})"));
  // Only "items" is compared, so the other members of this form can change without touching this
  // test.
  EXPECT_EQ(schema("NoCart").at("properties").at("items"),
            bj::parse(R"({"type":"array","items":{"$ref":"#/components/schemas/CartItem"}})"));
  // Request records keep their definitions' keys and rules.
  EXPECT_EQ(schema("UpsertRateLimitRequest").at("required"),
            bj::parse(R"(["name","max_requests","window_seconds"])"));
}

// Compares status and header names in order where ElementsAre is used, which pins the place of the
// added answers as well as their presence.
TEST_F(OpenApiDocument, AddsTheAnswersAndHeadersOfTheStepsAroundTheHandlers) {
  auto statuses = [&](std::string_view path, std::string_view method) {
    return keysOf(operation(path, method).at("responses"));
  };
  // An answer without headers gives an empty list where at() would throw, so a missing "headers"
  // member shows up as an ordinary mismatch.
  auto headers = [&](std::string_view path, std::string_view method, std::string_view status) {
    const bj::object& response = operation(path, method).at("responses").at(status).as_object();
    return response.contains("headers") ? keysOf(response.at("headers"))
                                        : std::vector<std::string>{};
  };
  // These headers are expected on the 404 and on the 403 below, but not on the 429, which carries
  // only Retry-After.
  const std::vector<std::string> counted = {"X-RateLimit-Limit", "X-RateLimit-Remaining",
                                            "X-RateLimit-Reset"};
  // An administrator's route: its own answers, then the guards' and the policy's.
  EXPECT_THAT(statuses("/api/v1/settings/heroes/{id}", "put"),
              ElementsAre("200", "400", "404", "500", "401", "403", "429"));
  EXPECT_EQ(bodyOf("/api/v1/settings/heroes/{id}", "put", "200"),
            bj::parse(R"({"$ref":"#/components/schemas/Hero"})"));
  EXPECT_EQ(bodyOf("/api/v1/settings/heroes/{id}", "put", "429"),
            bj::parse(R"({"$ref":"#/components/schemas/RateLimited"})"));
  EXPECT_THAT(headers("/api/v1/settings/heroes/{id}", "put", "404"), ElementsAreArray(counted));
  EXPECT_THAT(headers("/api/v1/settings/heroes/{id}", "put", "429"), ElementsAre("Retry-After"));
  EXPECT_THAT(headers("/api/v1/settings/heroes/{id}", "put", "403"), ElementsAreArray(counted));
  // A signed-in route's list: no 304; a public one: paging and entity-tag headers, and a 304
  // without a body.
  EXPECT_THAT(statuses("/api/v1/settings/rate-limits", "get"),
              ElementsAre("200", "400", "500", "401", "403", "429"));
  // Being public, this list has no 401, yet 403 and 429 remain. The 304 stands among the handler's
  // own answers, between 400 and 500, and before the added ones.
  EXPECT_THAT(statuses("/api/v1/blog/tags", "get"),
              ElementsAre("200", "400", "304", "500", "403", "429"));
  // The order of the headers does not matter to this check, but the set must be complete: the
  // three counters, the two paging headers and the entity tag.
  EXPECT_THAT(headers("/api/v1/shop/products", "get", "200"),
              UnorderedElementsAre("X-RateLimit-Limit", "X-RateLimit-Remaining",
                                   "X-RateLimit-Reset", "X-Total-Count", "Link", "ETag"));
  EXPECT_EQ(bodyOf("/api/v1/shop/products", "get", "200"),
            bj::parse(R"({"type":"array","items":{"$ref":"#/components/schemas/Product"}})"));
  const bj::object& notModified =
      operation("/api/v1/shop/products", "get").at("responses").at("304").as_object();
  EXPECT_FALSE(notModified.contains("content"));
  EXPECT_THAT(keysOf(notModified.at("headers")), ::testing::Contains("ETag"));
  // Messages and the cart's two forms.
  EXPECT_EQ(bodyOf("/api/v1/blog/tags/{id}", "delete", "200"),
            bj::parse(R"({"$ref":"#/components/schemas/MessageEnvelope"})"));
  // The cart answers with one of two forms under the same status, so the schema is a choice
  // between two references.
  EXPECT_EQ(bodyOf("/api/v1/shop/cart", "get", "200"), bj::parse(R"({"oneOf":[
      {"$ref":"#/components/schemas/Cart"},{"$ref":"#/components/schemas/NoCart"}]})"));
  // Query parameters with their types and ranges.
  EXPECT_EQ(operation("/api/v1/shop/products", "get").at("parameters").at(0),
            bj::parse(R"json({"name":"limit","in":"query",
                "description":"page size (paged answers carry X-Total-Count and Link)",
                "required":false,"schema":{"type":"integer","minimum":1,"maximum":100}})json"));
}

TEST(OpenApiDocumentOf, RefusesAnAnswerWithoutBodyAndTwoKindsOfOneName) {
  // Gives its form the name "Product", which the stored shop product also uses, although the two
  // are different types.
  struct Product {
    std::string Name;
    static constexpr auto form() {
      return json::Form{"Product", std::tuple{json::key("name", &Product::Name)}};
    }
  };
  auto route = [](std::vector<docs::Response> responses) {
    return docs::Route{"GET", "/a", false, {.tag = "T", .summary = "S", .responses = responses}};
  };
  const docs::Info info{"t", "1", "d"};
  // A bare 200 says nothing about the body that is sent, so the document is refused.
  EXPECT_THROW(docs::openAPIDocument({route({200})}, {}, info), std::invalid_argument);
  // The two records sit under different statuses, 200 and 201, so only the shared schema name can
  // be at fault.
  EXPECT_THROW(
      docs::openAPIDocument(
          {route({docs::record<Product>(), docs::record<app::shop::Product>(201)})}, {}, info),
      std::invalid_argument);
  // The control case: okMessage brings its own body, and an error status such as 404 may be given
  // as a bare number.
  EXPECT_NO_THROW(docs::openAPIDocument({route({docs::okMessage, 404})}, {}, info));
}

}  // namespace
}  // namespace velbrook::routes

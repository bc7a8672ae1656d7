// The OpenAPI 3.1 document against the real service: real answers of every operation, taken from
// the binary on its own database, match the schemas the document gives them; the document is
// valid by @redocly/cli and @apidevtools/swagger-parser; types generated from it by
// openapi-typescript compile a small client with tsc, and stop compiling when the document
// changes under it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/accounts/controllers/password.hpp"
#include "support/api_fixture.hpp"
#include "support/http_client.hpp"
#include "support/node_script.hpp"
#include "support/service_process.hpp"
#include "support/smtp_server.hpp"

namespace velbrook::routes {
namespace {

namespace bj = boost::json;

using test::nodeScript;
using test::Outcome;
using test::run;

// One request of the table and the status it must get. "{name}" in the target, the body or a
// header value stands for the id of the record that an earlier row saved under that name, and
// "{etag}" for the last ETag answered.
struct Row {
  std::string method;
  std::string target;
  int status = 200;
  std::string body{};
  std::string token{};   // whose access token ("admin", "user", …); empty: none
  std::string saveAs{};  // the answer's "ID" is kept under this name
  test::HeaderList headers{};
};

class OpenApiDocument : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (HasFatalFailure()) return;
    tokens_["admin"] = tokenOfNewUser("admin", true);
    tokens_["user"] = tokenOfNewUser("reader", false);
    tokens_["shopper"] = tokenOfNewUser("shopper", false);
    tokens_["lonely"] = tokenOfNewUser("lonely", false);
    passwordUser("changer@example.com", true);
    tokens_["changer"] =
        jwt::GenerateAccessToken(idOf("changer@example.com"), "changer@example.com", "changer")
            .value_or("");
    passwordUser("member@example.com", true);
    passwordUser("waiting@example.com", false);
  }

  static void passwordUser(const std::string& email, bool verified) {
    app::accounts::User user;
    user.UserName = email.substr(0, email.find('@'));
    user.Email = email;
    user.Password = app::accounts::hashPassword("password123").value_or("");
    user.EmailVerified = verified;
    auto created = db::create(db(), user);
    ASSERT_TRUE(created) << created.error().message;
  }

  test::ServiceProcess start(std::uint16_t port, std::uint16_t mailPort) const {
    test::Environment environment =
        test::inheritedEnvironment({"PATH", "TZ", "DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"});
    environment["DB_NAME"] = database;
    environment["JWT_SECRET"] = kAccessSecret;
    environment["JWT_REFRESH_SECRET"] = kRefreshSecret;
    environment["PORT"] = std::to_string(port);
    environment["EMAIL_HOST"] = "127.0.0.1";
    environment["EMAIL_PORT"] = std::to_string(mailPort);
    environment["EMAIL_FROM"] = kMailFrom;
    // Room for the whole table, except registration, whose third attempt is refused.
    environment["RL_BOOTSTRAP_API_MAX_REQUESTS"] = "100000";
    environment["RL_BOOTSTRAP_LOGIN_MAX_REQUESTS"] = "100000";
    environment["RL_BOOTSTRAP_REGISTER_MAX_REQUESTS"] = "2";
    environment["CORS_BOOTSTRAP_BLACKLIST_ORIGINS"] = "http://blocked.test";
    environment["SOCIAL_AUTH_GOOGLE_OAUTH2_KEY"] = "google-client";
    environment["SOCIAL_AUTH_GOOGLE_OAUTH2_SECRET"] = "google-secret";
    return test::ServiceProcess(test::ServiceOptions{VELBROOK_BINARY, environment});
  }

  std::string fill(std::string text) const {
    for (const auto& [name, value] : saved_) {
      const std::string mark = "{" + name + "}";
      for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
        text.replace(at, mark.size(), value);
    }
    return text;
  }

  // Sends each row, checks its status and keeps (method, path, status, headers, body).
  void send(test::HttpClient& client, const std::vector<Row>& rows, bj::array& answers) {
    for (const Row& row : rows) {
      test::HttpRequest request{row.method, fill(row.target), {}, fill(row.body)};
      if (!row.body.empty()) request.headers.emplace_back("Content-Type", "application/json");
      if (!row.token.empty()) {
        request.headers.emplace_back("Authorization", "Bearer " + tokens_.at(row.token));
      }
      for (const auto& [name, value] : row.headers)
        request.headers.emplace_back(name, fill(value));
      test::HttpResponse answer = client.send(request);
      const std::string what = row.method + " " + request.target;
      EXPECT_EQ(answer.status, row.status) << what << ": " << answer.body;
      bj::object headers;
      for (const auto& [name, value] : answer.headers)
        headers[name] = value;
      answers.push_back(bj::object{{"method", row.method},
                                   {"path", request.target.substr(0, request.target.find('?'))},
                                   {"status", answer.status},
                                   {"headers", std::move(headers)},
                                   {"body", answer.body}});
      if (answer.hasHeader("ETag")) saved_["etag"] = answer.header("ETag");
      if (!row.saveAs.empty() && answer.status < 300) {
        saved_[row.saveAs] = bj::serialize(bj::parse(answer.body).at("ID"));
      }
    }
  }

  std::map<std::string, std::string> tokens_;
  std::map<std::string, std::string> saved_;
};

std::vector<Row> contentRows() {
  const std::string setting =
      R"({"title":"Site","meta_title":"Meta","meta_description":"About","phone":"1",)"
      R"("url":"http://site.test","email":"site@example.com"})";
  const std::string product =
      R"({"title":"Lamp","images":"a.avif","price":12.5,"slug":"lamp","content":"bright",)"
      R"("category_ids":[{shopRoot}],"tag_ids":[{shopTag}]})";
  return {
      // Settings: none yet, then made, changed, read and revalidated.
      {"GET", "/api/v1/settings", 404},
      {"PUT", "/api/v1/settings", 201, setting, "admin"},
      {"PUT", "/api/v1/settings", 200,
       R"({"title":"Site","meta_title":"Meta","meta_description":"About","phone":"1",)"
       R"("url":"http://site.test","email":"site@example.com","facebook":"fb","slogan":"Hi"})",
       "admin"},
      {"PUT", "/api/v1/settings", 400, R"({"title":""})", "admin"},
      {"GET", "/api/v1/settings", 200},
      {"GET", "/api/v1/settings", 304, {}, {}, {}, {{"If-None-Match", "{etag}"}}},
      {"PUT", "/api/v1/settings", 401, setting},
      {"PUT", "/api/v1/settings", 403, setting, "user"},
      {"GET", "/api/v1/settings", 403, {}, {}, {}, {{"Origin", "http://blocked.test"}}},
      // Heroes.
      {"POST", "/api/v1/settings/heroes", 201, R"({"color":"red"})", "admin", "hero"},
      {"POST", "/api/v1/settings/heroes", 201,
       R"({"color":"blue","title":"T","text1":"a","text2":"b","text4":"c","text5":"d"})", "admin"},
      {"POST", "/api/v1/settings/heroes", 400, R"({"title":"no colour"})", "admin"},
      {"PUT", "/api/v1/settings/heroes/{hero}", 200, R"({"color":"green"})", "admin"},
      {"PUT", "/api/v1/settings/heroes/999999", 404, R"({"color":"green"})", "admin"},
      {"GET", "/api/v1/settings/heroes", 200},
      {"GET", "/api/v1/settings/heroes?limit=1", 200},
      {"GET", "/api/v1/settings/heroes?limit=0", 400},
      {"DELETE", "/api/v1/settings/heroes/{hero}", 200, {}, "admin"},
      {"DELETE", "/api/v1/settings/heroes/{hero}", 404, {}, "admin"},
      {"DELETE", "/api/v1/settings/heroes/x", 400, {}, "admin"},
      // The request policy's lists and rules.
      {"POST", "/api/v1/settings/cors/whitelist", 201, R"({"origin":"http://a.test"})", "admin",
       "allowed"},
      {"POST", "/api/v1/settings/cors/whitelist", 409, R"({"origin":"http://a.test"})", "admin"},
      {"PUT", "/api/v1/settings/cors/whitelist/{allowed}", 200,
       R"({"origin":"http://b.test","description":"partner"})", "admin"},
      {"PUT", "/api/v1/settings/cors/whitelist/999999", 404, R"({"origin":"http://c.test"})",
       "admin"},
      {"GET", "/api/v1/settings/cors/whitelist?limit=2", 200, {}, "user"},
      {"DELETE", "/api/v1/settings/cors/whitelist/{allowed}", 200, {}, "admin"},
      {"POST", "/api/v1/settings/cors/blacklist", 201, R"({"origin":"http://bad.test"})", "admin",
       "blocked"},
      {"POST", "/api/v1/settings/cors/blacklist", 409, R"({"origin":"http://bad.test"})", "admin"},
      {"PUT", "/api/v1/settings/cors/blacklist/{blocked}", 200,
       R"({"origin":"http://worse.test","reason":"spam"})", "admin"},
      {"PUT", "/api/v1/settings/cors/blacklist/999999", 404, R"({"origin":"http://c.test"})",
       "admin"},
      {"GET", "/api/v1/settings/cors/blacklist", 200, {}, "user"},
      {"DELETE", "/api/v1/settings/cors/blacklist/{blocked}", 200, {}, "admin"},
      {"POST", "/api/v1/settings/rate-limits", 201,
       R"({"name":"api/v1/x","max_requests":5,"window_seconds":60})", "admin", "rule"},
      {"POST", "/api/v1/settings/rate-limits", 409,
       R"({"name":"api/v1/x","max_requests":5,"window_seconds":60})", "admin"},
      {"PUT", "/api/v1/settings/rate-limits/{rule}", 200,
       R"({"name":"api/v1/y","max_requests":6,"window_seconds":60,"description":"y"})", "admin"},
      {"PUT", "/api/v1/settings/rate-limits/999999", 404,
       R"({"name":"api/v1/z","max_requests":6,"window_seconds":60})", "admin"},
      {"GET", "/api/v1/settings/rate-limits", 200, {}, "user"},
      {"DELETE", "/api/v1/settings/rate-limits/{rule}", 200, {}, "admin"},
      // Blog: a category tree, tags and posts with and without links.
      {"POST", "/api/v1/blog/categories", 201, R"({"title":"News","slug":"news"})", "admin",
       "root"},
      {"POST", "/api/v1/blog/categories", 201,
       R"({"title":"Local","slug":"local","description":"near","parent_id":{root}})", "admin",
       "child"},
      {"POST", "/api/v1/blog/categories", 409, R"({"title":"News","slug":"news"})", "admin"},
      {"PUT", "/api/v1/blog/categories/{child}", 200,
       R"({"title":"Nearby","slug":"local","parent_id":{root}})", "admin"},
      {"PUT", "/api/v1/blog/categories/999999", 404, R"({"title":"A","slug":"a"})", "admin"},
      {"GET", "/api/v1/blog/categories", 200},
      {"GET", "/api/v1/blog/categories?sort=title", 200},
      {"POST", "/api/v1/blog/tags", 201, R"({"name":"go"})", "admin", "tag"},
      {"POST", "/api/v1/blog/tags", 201, R"({"name":"spare"})", "admin", "spareTag"},
      {"PUT", "/api/v1/blog/tags/{tag}", 200, R"({"name":"cpp"})", "admin"},
      {"GET", "/api/v1/blog/tags", 200},
      {"POST", "/api/v1/blog/posts", 201,
       R"({"title":"Hello","images":"i","images_mid":"m","images_min":"s","slug":"hello",)"
       R"("content":"words","category_ids":[{root}],"tag_ids":[{tag}]})",
       "admin", "post"},
      {"POST", "/api/v1/blog/posts", 201,
       R"({"title":"Bare","images":"i","images_mid":"m","images_min":"s","slug":"bare"})", "admin",
       "barePost"},
      {"POST", "/api/v1/blog/posts", 409,
       R"({"title":"Again","images":"i","images_mid":"m","images_min":"s","slug":"bare"})",
       "admin"},
      {"PUT", "/api/v1/blog/posts/{barePost}", 200,
       R"({"title":"Bare","images":"i","images_mid":"m","images_min":"s","slug":"bare"})", "admin"},
      {"GET", "/api/v1/blog/posts/{post}", 200},
      {"GET", "/api/v1/blog/posts/999999", 404},
      {"GET", "/api/v1/blog/posts", 200},
      {"GET", "/api/v1/blog/posts?limit=1&offset=1", 200},
      {"DELETE", "/api/v1/blog/posts/{barePost}", 200, {}, "admin"},
      {"DELETE", "/api/v1/blog/tags/{spareTag}", 200, {}, "admin"},
      {"DELETE", "/api/v1/blog/categories/{child}", 200, {}, "admin"},
      {"DELETE", "/api/v1/blog/categories/999999", 404, {}, "admin"},
      // Shop: categories, tags and products.
      {"POST", "/api/v1/shop/categories", 201, R"({"title":"Home","slug":"home"})", "admin",
       "shopRoot"},
      {"POST", "/api/v1/shop/categories", 201,
       R"({"title":"Lights","slug":"lights","description":"d","keywords":"k",)"
       R"("parent_id":{shopRoot}})",
       "admin", "shopChild"},
      {"POST", "/api/v1/shop/categories", 409, R"({"title":"Home","slug":"home"})", "admin"},
      {"PUT", "/api/v1/shop/categories/{shopChild}", 200,
       R"({"title":"Lamps","slug":"lights","parent_id":{shopRoot}})", "admin"},
      {"PUT", "/api/v1/shop/categories/999999", 404, R"({"title":"A","slug":"a"})", "admin"},
      {"GET", "/api/v1/shop/categories", 200},
      {"POST", "/api/v1/shop/tags", 201, R"({"name":"sale"})", "admin", "shopTag"},
      {"POST", "/api/v1/shop/tags", 201, R"({"name":"old"})", "admin", "oldTag"},
      {"PUT", "/api/v1/shop/tags/{oldTag}", 200, R"({"name":"older"})", "admin"},
      {"PUT", "/api/v1/shop/tags/999999", 404, R"({"name":"none"})", "admin"},
      {"GET", "/api/v1/shop/tags", 200},
      {"POST", "/api/v1/shop/products", 201, product, "admin", "product"},
      {"POST", "/api/v1/shop/products", 201, R"({"title":"Chair","images":"c","slug":"chair"})",
       "admin", "chair"},
      {"POST", "/api/v1/shop/products", 409, R"({"title":"Chair","images":"c","slug":"chair"})",
       "admin"},
      {"PUT", "/api/v1/shop/products/{chair}", 200,
       R"({"title":"Chair","images":"c","slug":"chair","price":40})", "admin"},
      {"PUT", "/api/v1/shop/products/999999", 404, R"({"title":"A","images":"a","slug":"a"})",
       "admin"},
      {"GET", "/api/v1/shop/products/{product}", 200},
      {"GET", "/api/v1/shop/products/999999", 404},
      {"GET", "/api/v1/shop/products/0", 400},
      {"GET", "/api/v1/shop/products", 200},
      {"GET", "/api/v1/shop/products?limit=1&sort=-price&price_min=1", 200},
      {"GET", "/api/v1/shop/products?q=ab", 400},
      {"DELETE", "/api/v1/shop/tags/{oldTag}", 200, {}, "admin"},
      {"DELETE", "/api/v1/shop/categories/{shopChild}", 200, {}, "admin"},
      {"DELETE", "/api/v1/shop/categories/999999", 404, {}, "admin"},
      // The cart: none yet, lines added, merged, changed and removed, and a cart left empty.
      {"GET", "/api/v1/shop/cart", 200, {}, "shopper"},
      {"POST", "/api/v1/shop/cart/items", 201, R"({"product_id":{product},"quantity":1})",
       "shopper", "line"},
      {"POST", "/api/v1/shop/cart/items", 200, R"({"product_id":{product},"quantity":2})",
       "shopper"},
      {"POST", "/api/v1/shop/cart/items", 400, R"({"product_id":{product},"quantity":0})",
       "shopper"},
      {"GET", "/api/v1/shop/cart", 200, {}, "shopper"},
      {"PUT", "/api/v1/shop/cart/items/{line}", 200, R"({"product_id":{chair},"quantity":3})",
       "shopper"},
      {"PUT", "/api/v1/shop/cart/items/999999", 404, R"({"product_id":{chair},"quantity":3})",
       "shopper"},
      {"POST", "/api/v1/shop/cart/items", 201, R"({"product_id":{chair},"quantity":1})", "lonely",
       "lonelyLine"},
      {"DELETE", "/api/v1/shop/cart/items/{lonelyLine}", 200, {}, "lonely"},
      {"DELETE", "/api/v1/shop/cart/items/{lonelyLine}", 404, {}, "lonely"},
      {"GET", "/api/v1/shop/cart", 200, {}, "lonely"},
      {"GET", "/api/v1/shop/cart", 401},
      {"DELETE", "/api/v1/shop/products/{chair}", 200, {}, "admin"},
      {"DELETE", "/api/v1/shop/products/{chair}", 404, {}, "admin"},
  };
}

std::vector<Row> accountRows() {
  return {
      {"POST", "/api/v1/auth/login", 200, loginBody("member@example.com", "password123")},
      {"POST", "/api/v1/auth/login", 401, loginBody("member@example.com", "wrong-password")},
      {"POST", "/api/v1/auth/login", 403, loginBody("waiting@example.com", "password123")},
      {"POST", "/api/v1/auth/login", 400, R"({"email":"not an address"})"},
      {"POST", "/api/v1/auth/refresh", 401, refreshBody("not.a.token")},
      {"POST", "/api/v1/auth/refresh", 400, "{}"},
      {"GET", "/api/v1/me", 200, {}, "user"},
      {"GET", "/api/v1/me", 401},
      {"POST", "/api/v1/me/password", 400,
       R"({"current_password":"wrong-password","new_password":"password456",)"
       R"("confirm_password":"password456"})",
       "changer"},
      {"POST", "/api/v1/me/password", 200,
       R"({"current_password":"password123","new_password":"password456",)"
       R"("confirm_password":"password456"})",
       "changer"},
      {"POST", "/api/v1/auth/logout", 200, {}, "changer"},
      {"POST", "/api/v1/auth/logout", 401},
      {"POST", "/api/v1/auth/verify-email/resend", 200, R"({"email":"nobody@example.com"})"},
      {"POST", "/api/v1/auth/verify-email/resend", 400, R"({"email":"x"})"},
      {"POST", "/api/v1/auth/password/forgot", 200, R"({"email":"nobody@example.com"})"},
      {"POST", "/api/v1/auth/password/forgot", 400, "{}"},
      {"POST", "/api/v1/auth/password/reset", 400,
       R"({"token":"unknown","password":"password789","confirm_password":"password789"})"},
      {"GET", "/api/v1/auth/verify-email?token=unknown", 400},
      {"GET", "/api/v1/auth/google/login", 200},
      {"GET", "/api/v1/auth/github/login", 503},
      {"GET", "/api/v1/auth/google/callback", 400},
      {"GET", "/api/v1/auth/github/callback?state=s&code=c", 503},
  };
}

TEST_F(OpenApiDocument, RealAnswersOfEveryOperationMatchTheirSchemas) {
  mailer::test::SmtpServer mail{mailer::test::ServerOptions{}};
  const std::uint16_t port = test::freePort();
  test::ServiceProcess service = start(port, mail.port());
  ASSERT_TRUE(service.waitListening(port)) << service.standardError();
  test::HttpClient client(port);
  bj::array answers;

  // Registration: made (its mail to the local server), refused, then over its rule's limit.
  send(client,
       {{"POST", "/api/v1/auth/register", 201,
         registerBody("newcomer", "newcomer@example.com", "password123", "password123")},
        {"POST", "/api/v1/auth/register", 400,
         registerBody("newcomer", "newcomer@example.com", "password123", "other-password")},
        {"POST", "/api/v1/auth/register", 429,
         registerBody("late", "late@example.com", "password123", "password123")}},
       answers);
  saved_["verification"] = mailedToken(mail.finish().data);
  ASSERT_FALSE(saved_["verification"].empty());
  send(client, {{"GET", "/api/v1/auth/verify-email?token={verification}", 200}}, answers);
  // A refresh token of a password sign-in, for the refresh.
  test::HttpResponse signedIn = client.send({"POST",
                                             "/api/v1/auth/login",
                                             {{"Content-Type", "application/json"}},
                                             loginBody("newcomer@example.com", "password123")});
  ASSERT_EQ(signedIn.status, 200) << signedIn.body;
  saved_["refresh"] = bj::parse(signedIn.body).at("refresh_token").as_string().c_str();
  send(client, {{"POST", "/api/v1/auth/refresh", 200, refreshBody("{refresh}")}}, answers);
  send(client, accountRows(), answers);
  send(client, contentRows(), answers);

  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) /
                                     ("openapi-answers-" + std::to_string(port) + ".json");
  std::ofstream(file) << bj::serialize(answers);
  Outcome validated =
      run(nodeScript("validate_answers.mjs") + " 'http://127.0.0.1:" + std::to_string(port) +
          "/openapi.json' '" + file.string() + "'");
  EXPECT_EQ(validated.status, 0) << validated.output;
  std::filesystem::remove(file);
}

TEST_F(OpenApiDocument, IsValidAndGivesTypesThatCompileAClient) {
  const std::uint16_t port = test::freePort();
  test::ServiceProcess service = start(port, test::freePort());
  ASSERT_TRUE(service.waitListening(port)) << service.standardError();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/openapi.json";
  const std::filesystem::path work =
      std::filesystem::path(::testing::TempDir()) / ("openapi-" + std::to_string(port));
  std::filesystem::create_directories(work);

  std::size_t operations = 0, secured = 0;
  bj::object swagger = bj::parse(docs::ReadDoc("swagger").value_or("{}")).as_object();
  for (const auto& item : swagger.at("paths").as_object()) {
    for (const auto& operation : item.value().as_object()) {
      ++operations;
      secured += operation.value().as_object().contains("security") ? 1 : 0;
    }
  }
  Outcome valid = run(nodeScript("validate_openapi.mjs") + " '" + url + "' '" + work.string() +
                      "' " + std::to_string(operations) + " " + std::to_string(secured));
  EXPECT_EQ(valid.status, 0) << valid.output;

  Outcome typed = run(nodeScript("typed_client.mjs") + " '" + url + "' '" + work.string() + "'");
  EXPECT_EQ(typed.status, 0) << typed.output;
  std::filesystem::remove_all(work);
}

}  // namespace
}  // namespace velbrook::routes

// The API document against the running routes: its security matches the guards, it validates
// as Swagger 2.0, and the Swagger UI in headless Chromium renders every operation and sends the
// authorised token behind "Bearer ".

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cctype>
#include <regex>
#include <string>

#include "docs/registry.hpp"
#include "support/api_fixture.hpp"
#include "support/node_script.hpp"
#include "support/service_process.hpp"

namespace velbrook::routes {
namespace {

namespace bj = boost::json;

using test::nodeScript;
using test::Outcome;
using test::run;

// Compares two sources for the same routes: the generated document and the behaviour of the
// in-process engine. The second test passes the resulting counts on to scripts that look at a real
// service process.
class ApiDocumentation : public ApiTest {
 protected:
  struct Probed {
    std::string route;
    bool documentedSecured = false;
    bool guarded = false;
  };

  // Every API route of the table called without a token: whether the document marks it secured
  // and whether the token guard refused it.
  std::vector<Probed> probeRoutes() const {
    static const std::regex param(":([A-Za-z]+)");
    bj::object document = bj::parse(docs::ReadDoc("swagger").value_or("{}")).as_object();
    std::vector<Probed> probed;
    for (const web::RouteInfo& route : engine_.routes()) {
      // Skipped before the lookup below, since at() throws for a path the document lacks.
      if (route.pattern == "/swagger/*any" || route.pattern == "/openapi.json") continue;
      std::string method = route.method;
      // The document keys its operations by lower-case method, "GET" as "get". The cast matters
      // because tolower is undefined for negative char values.
      for (char& c : method)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // "/api/v1/blog/posts/:id" is looked up as "/api/v1/blog/posts/{id}". A route without
      // documentation throws here and so fails the test.
      const bj::value& operation =
          document.at("paths").at(std::regex_replace(route.pattern, param, "{$1}")).at(method);
      web::Context reply = call(route.method, std::regex_replace(route.pattern, param, "1"));
      // The body is compared as well, so a 401 that a handler gives for a reason of its own does
      // not count as guarded.
      probed.push_back({route.method + " " + route.pattern,
                        operation.as_object().contains("security"),
                        reply.status() == 401 && reply.responseBody() == kMalformed});
    }
    return probed;
  }
};

TEST_F(ApiDocumentation, MarksExactlyTheGuardedRoutesAsSecured) {
  for (const Probed& route : probeRoutes()) {
    EXPECT_EQ(route.documentedSecured, route.guarded) << route.route;
  }
}

TEST_F(ApiDocumentation, ValidatesAsSwagger20AndTheUiSendsTheBearerToken) {
  std::size_t operations = 0, secured = 0;
  for (const Probed& route : probeRoutes()) {
    ++operations;
    secured += route.guarded ? 1 : 0;
  }
  const std::string token = tokenOfNewUser("swagger", false);

  test::Environment environment =
      test::inheritedEnvironment({"PATH", "TZ", "DB_HOST", "DB_PORT", "DB_USER", "DB_PASSWORD"});
  // The service shares the fixture's database and secrets; with another access secret it would
  // refuse the token signed above.
  environment["DB_NAME"] = database;
  environment["JWT_SECRET"] = kAccessSecret;
  environment["JWT_REFRESH_SECRET"] = kRefreshSecret;
  const std::uint16_t port = test::freePort();
  environment["PORT"] = std::to_string(port);
  test::ServiceProcess service(test::ServiceOptions{VELBROOK_BINARY, environment});
  ASSERT_TRUE(service.waitListening(port)) << service.standardError();
  const std::string base = "http://127.0.0.1:" + std::to_string(port);

  // The script gets the expected totals as arguments and reports by exit status; its output
  // becomes the failure message.
  Outcome validated =
      run(nodeScript("validate_document.mjs") + " '" + base + "/swagger/doc.json' " +
          std::to_string(operations) + " " + std::to_string(secured));
  EXPECT_EQ(validated.status, 0) << validated.output;

  Outcome browsed = run(nodeScript("swagger_ui.mjs") + " '" + base + "' " +
                        std::to_string(operations) + " '" + token + "'");
  EXPECT_EQ(browsed.status, 0) << browsed.output;
}

}  // namespace
}  // namespace velbrook::routes

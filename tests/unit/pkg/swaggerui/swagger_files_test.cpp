// GET /swagger/*any through the route table: the page, the document, our start-up script and the
// distribution's files, their content types, and the answers for unknown names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/background_queue.hpp"
#include "docs/registry.hpp"
#include "pkg/swaggerui/ui_handler.hpp"
#include "routes/route_table.hpp"
#include "web/engine.hpp"

namespace velbrook::routes {
namespace {

// Reads in binary mode so the bytes can be compared exactly with a response body. A file that
// cannot be opened gives an empty string, not an error.
std::string fileText(const std::filesystem::path& relative) {
  std::ifstream in(std::filesystem::path(VELBROOK_SOURCE_DIR) / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Needs the swagger-ui-dist package to be present in node_modules under the source directory.
std::string distFile(std::string_view name) {
  return fileText(std::filesystem::path("node_modules/swagger-ui-dist") / name);
}

// Runs the real route table without a socket. GoogleTest builds a new fixture for each test, so no
// test sees what another one's requests left in the engine. The engine is declared last and so
// destroyed first, while the objects handed to Setup still exist.
class SwaggerFiles : public ::testing::Test {
 protected:
  SwaggerFiles() { routes::Setup(engine_, *database_, mailer_, background_); }

  web::Context get(std::string target) const {
    return engine_.serve(web::Request{"GET", std::move(target), {}, {}, "127.0.0.1"});
  }

  std::unique_ptr<db::Database> database_ = db::Database::closed();
  const mailer::Mailer mailer_{};
  core::BackgroundQueue background_;
  web::Engine engine_;
};

TEST_F(SwaggerFiles, AnswersNotFoundForATargetNamingNoKnownFile) {
  for (std::string target : {"/swagger/", "/swagger/other.html", "/swagger/index.htm"}) {
    web::Context reply = get(target);
    EXPECT_EQ(reply.status(), 404) << target;
    EXPECT_EQ(reply.responseBody(), "Not Found") << target;
  }
  // The route is for GET only, so a POST to a known file gets the engine's own 404. Its body
  // differs from the "Not Found" of the file handler above, which shows who answered.
  web::Context post =
      engine_.serve(web::Request{"POST", "/swagger/index.html", {}, {}, "127.0.0.1"});
  EXPECT_EQ(post.status(), 404);
  EXPECT_EQ(post.responseBody(), "404 page not found");
}

TEST_F(SwaggerFiles, ServesThePageThatLoadsTheUi) {
  web::Context reply = get("/swagger/index.html");
  ASSERT_EQ(reply.status(), 200);
  EXPECT_EQ(reply.responseHeader("Content-Type"), "text/html; charset=utf-8");
  const std::string& page = reply.responseBody();
  EXPECT_NE(page.find("<title>Swagger UI</title>"), std::string::npos);
  EXPECT_NE(page.find(R"(<div id="swagger-ui"></div>)"), std::string::npos);
  // The scripts must load in this order. A missing bundle or preset gives npos, the largest value,
  // and fails one of the EXPECT_LT checks; a missing start script would pass them, so it has its
  // own check.
  const std::size_t bundle = page.find(R"(src="./swagger-ui-bundle.js")");
  const std::size_t preset = page.find(R"(src="./swagger-ui-standalone-preset.js")");
  const std::size_t start = page.find(R"(src="./swagger-initializer.js")");
  EXPECT_LT(bundle, preset);
  EXPECT_LT(preset, start);
  EXPECT_NE(start, std::string::npos);
}

TEST_F(SwaggerFiles, ServesTheDocumentAlsoWithAQueryString) {
  // The query of the second target ends in the name of a served file, so it fails if the query
  // takes part in choosing the file.
  for (std::string target : {"/swagger/doc.json", "/swagger/doc.json?v=swagger-ui.css"}) {
    web::Context reply = get(target);
    EXPECT_EQ(reply.status(), 200) << target;
    EXPECT_EQ(reply.responseHeader("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.responseBody(), docs::ReadDoc("swagger")) << target;
  }
}

TEST_F(SwaggerFiles, ServesOurStartUpScriptForAnyPathEndingInItsName) {
  const std::string ours = fileText("src/pkg/swaggerui/swagger-initializer.js");
  // If both scripts were equal, the loop below could not tell which one was served.
  ASSERT_NE(ours, distFile("swagger-initializer.js"));
  for (std::string target :
       {"/swagger/swagger-initializer.js", "/swagger/a/b/swagger-initializer.js",
        "/swagger/swagger-initializer.js?x=1"}) {
    web::Context reply = get(target);
    EXPECT_EQ(reply.status(), 200) << target;
    EXPECT_EQ(reply.responseHeader("Content-Type"), "application/javascript") << target;
    EXPECT_EQ(reply.responseBody(), ours) << target;
  }
}

TEST_F(SwaggerFiles, ServesTheDistributionFilesWithTheirContentTypes) {
  // The last extension decides the type: "swagger-ui.css.map" is sent as a plain byte stream, not
  // as CSS.
  const struct {
    std::string name;
    std::string type;
  } cases[] = {
      {"swagger-ui.css", "text/css; charset=utf-8"},
      {"swagger-ui.css.map", "application/octet-stream"},
      {"swagger-ui-bundle.js", "application/javascript"},
      {"swagger-ui-standalone-preset.js", "application/javascript"},
      {"swagger-ui.js", "application/javascript"},
      {"favicon-32x32.png", "image/png"},
      {"favicon-16x16.png", "image/png"},
      {"oauth2-redirect.html", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    web::Context reply = get("/swagger/" + c.name);
    EXPECT_EQ(reply.status(), 200) << c.name;
    EXPECT_EQ(reply.responseHeader("Content-Type"), c.type) << c.name;
    // EXPECT_TRUE on the comparison prints only the name on failure; EXPECT_EQ would print both
    // files in full.
    EXPECT_TRUE(reply.responseBody() == distFile(c.name)) << c.name;
  }
  // This stylesheet comes from the project's own sources, not from the distribution.
  web::Context css = get("/swagger/index.css");
  EXPECT_EQ(css.responseHeader("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(css.responseBody(), fileText("src/pkg/swaggerui/index.css"));
}

TEST_F(SwaggerFiles, ServesFilesOnlyUnderThePrefixOfTheFirstRequest) {
  // Has to be the first request on this engine, because it fixes "/swagger/" as the prefix. The
  // same file name is then found directly under it but not under "/swagger/deeper/".
  ASSERT_EQ(get("/swagger/index.html").status(), 200);
  EXPECT_EQ(get("/swagger/deeper/swagger-ui.css").status(), 404);
  EXPECT_EQ(get("/swagger/swagger-ui.css").status(), 200);
  // The page and the document are answered under any prefix.
  EXPECT_EQ(get("/swagger/deeper/index.html").status(), 200);
  EXPECT_EQ(get("/swagger/deeper/doc.json").status(), 200);
}

// Uses a bare engine in place of the fixture, so the handler can be given an instance name that
// has no document.
TEST(SwaggerUiHandler, AnswersTheDocumentWith500WhenNoneIsRegistered) {
  web::Engine engine;
  engine.GET("/swagger/*any", swaggerui::uiHandler("nothing-registered"));
  web::Context reply = engine.serve(web::Request{"GET", "/swagger/doc.json", {}, {}, "127.0.0.1"});
  EXPECT_EQ(reply.status(), 500);
  EXPECT_EQ(reply.responseBody(), "");
}

}  // namespace
}  // namespace velbrook::routes

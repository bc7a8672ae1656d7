/*
 * Publishes the documented routes in two forms that share the texts of kInfo: a Swagger 2.0
 * template handed to Register(), and an OpenAPI 3.1 document served by a handler.
 */
#include "docs/docs.hpp"

#include <memory>

#include "docs/document.hpp"
#include "docs/registry.hpp"
#include "json/answer.hpp"

namespace velbrook::docs {

namespace {

constexpr Info kInfo{
    .title = "velbrook API",
    .version = "1.0",
    .description = "Authentication API for velbrook.",
};

}  // namespace

void RegisterDocument(const Routes& routes) {
  SwaggerInfo info{
      .version = std::string(kInfo.version),
      .host = "",
      .basePath = "/",
      .schemes = {"http", "https"},
      .title = std::string(kInfo.title),
      .description = std::string(kInfo.description),
      .instanceName = std::string(kInstanceName),
  };
  // Needs info.host, so it runs before info is moved away; with the empty host above, the template
  // gets no host member.
  info.swaggerTemplate = documentTemplate(routes, !info.host.empty());
  Register(std::move(info));
}

web::Handler OpenAPIHandler(const Routes& routes, const Conventions& conventions) {
  // Built once, so an invalid route throws here and not during a request; copies of the handler
  // share the one text.
  auto document = std::make_shared<const std::string>(openAPIDocument(routes, conventions, kInfo));
  return [document](web::Context& ctx) { ctx.respond(200, json::kContentType, *document); };
}

}  // namespace velbrook::docs

#include "docs/docs.hpp"

#include "docs/document.hpp"
#include "docs/registry.hpp"

namespace velbrook::docs {

void RegisterDocument(const Routes& routes) {
  SwaggerInfo info{
      .version = "1.0",
      .host = "",
      .basePath = "/",
      .schemes = {"http", "https"},
      .title = "velbrook API",
      .description = "Authentication API for velbrook.",
      .instanceName = std::string(kInstanceName),
  };
  info.swaggerTemplate = documentTemplate(routes, !info.host.empty());
  Register(std::move(info));
}

}  // namespace velbrook::docs

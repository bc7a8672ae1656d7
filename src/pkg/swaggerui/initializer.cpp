/*
 * Answers the start-up script before the UI's file handler sees the request, so such a request
 * never fixes the prefix which that handler takes from its first match.
 */
#include "pkg/swaggerui/initializer.hpp"

#include <string>

#include "docs/docs.hpp"
#include "pkg/swaggerui/embedded.hpp"
#include "pkg/swaggerui/ui_handler.hpp"

namespace velbrook::swaggerui {

web::Handler Handler() {
  web::Handler files = uiHandler(std::string(docs::kInstanceName));
  return [files](web::Context& ctx) {
    if (ctx.path().ends_with("/swagger-initializer.js")) {
      return ctx.respond(200, "application/javascript",
                         std::string(*embeddedFile("swagger-initializer.js")));
    }
    files(ctx);
  };
}

}  // namespace velbrook::swaggerui

#pragma once

#include <string_view>
#include <utility>

#include "docs/operation.hpp"
#include "web/engine.hpp"

namespace velbrook::routes {

enum class Security {
  None,
  BearerToken,    // the group's middleware includes the access token guard
  Administrator,  // … followed by the administrator guard
};

enum class Revalidation {
  None,
  ETag,  // the group's middleware includes web::conditionalGet(): GETs may answer 304
};

// A route group whose routes are entered only together with their documentation, which is
// collected for the API document.
class DocumentedGroup {
 public:
  DocumentedGroup(web::RouteGroup group, docs::Routes& routes, Security security,
                  Revalidation revalidation = Revalidation::None)
      : group_(std::move(group)),
        routes_(&routes),
        security_(security),
        revalidation_(revalidation) {}

  // A group below this one, with the same security.
  template <class... Middleware>
  DocumentedGroup group(std::string_view prefix, Middleware&&... middleware) const {
    return DocumentedGroup(group_.group(prefix, std::forward<Middleware>(middleware)...), *routes_,
                           security_, revalidation_);
  }

  // A group below this one whose middleware adds the administrator guard.
  template <class... Middleware>
  DocumentedGroup administrators(std::string_view prefix, Middleware&&... middleware) const {
    return DocumentedGroup(group_.group(prefix, std::forward<Middleware>(middleware)...), *routes_,
                           Security::Administrator, revalidation_);
  }

  void GET(std::string_view path, web::Handler handler, docs::Operation operation) const {
    handle("GET", path, std::move(handler), std::move(operation));
  }
  void POST(std::string_view path, web::Handler handler, docs::Operation operation) const {
    handle("POST", path, std::move(handler), std::move(operation));
  }
  void PUT(std::string_view path, web::Handler handler, docs::Operation operation) const {
    handle("PUT", path, std::move(handler), std::move(operation));
  }
  void DELETE(std::string_view path, web::Handler handler, docs::Operation operation) const {
    handle("DELETE", path, std::move(handler), std::move(operation));
  }

 private:
  // Throws std::invalid_argument when the documentation lacks a tag, a summary or responses, or
  // its path parameters are not those of the pattern.
  void handle(std::string_view method, std::string_view path, web::Handler handler,
              docs::Operation operation) const;

  web::RouteGroup group_;
  docs::Routes* routes_;
  Security security_;
  Revalidation revalidation_;
};

}  // namespace velbrook::routes

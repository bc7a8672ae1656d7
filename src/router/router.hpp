#pragma once

#include "web/engine.hpp"

namespace velbrook::router {

// Enters every route of the service with its guards: the documentation, then the account
// entry points, the public reads, the signed-in routes and the administrator routes. Each API
// route is entered with its documentation, from which the API document is then registered.
void Setup(web::Engine& engine);

}  // namespace velbrook::router

#pragma once

#include "web/context.hpp"

namespace velbrook::swaggerui {

// The handler of GET /swagger/*any: any path ending in "/swagger-initializer.js" gets our own
// start-up script; everything else goes to the UI's file handler for the registered document.
web::Handler Handler();

}  // namespace velbrook::swaggerui
